// Reading a game back from PGN. The text is cut into tokens once; the games are counted
// by their tag sections and result marks, and only the game asked for is played.

#include "game/pgnread.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "board/fen.h"
#include "board/hashtable.h"
#include "board/language.h"
#include "board/movegen.h"
#include "board/notation.h"
#include "board/position.h"
#include "board/setup.h"
#include "game/console.h"
#include "game/pgn.h"

namespace sach {

namespace {

constexpr std::size_t kLargestFile = 64u << 20;  // far above any game
constexpr std::size_t kShownText = 24;           // bytes of a bad move repeated
constexpr int kMaxNesting = 1000;                // variations inside variations

// kBroken marks where the text stops being PGN (a comment or variation that does not end,
// a ")" with no variation open): refused when the game that holds it is played, so that
// the reason names its move number.
enum class TokenKind { kTag, kMove, kResult, kBroken };

struct Token {
  TokenKind kind;
  std::string name, value;  // a tag's name and value; a move's text; a break's reason, mark
  std::string clock{};      // a move's: the clock of a "{[%clk 0:04:58]}" behind it
};

// The clock of a comment's "[%clk H:MM:SS]" (digits, colons and a fraction), or "".
std::string commentClock(const char* text, std::size_t size) {
  static constexpr char kMark[] = "[%clk ";
  const std::string comment(text, size);
  const std::size_t at = comment.find(kMark);
  if (at == std::string::npos) return "";
  const std::size_t from = at + sizeof kMark - 1;
  const std::size_t end = comment.find(']', from);
  if (end == std::string::npos) return "";
  const std::string clock = comment.substr(from, end - from);
  if (clock.empty() || clock.size() > 16 ||
      clock.find_first_not_of("0123456789:.") != std::string::npos)
    return "";
  return clock;
}

// The text of a bad move as it can be shown: printable bytes, cut short.
std::string shown(const std::string& s) {
  std::string out;
  for (char c : s.substr(0, kShownText)) out += c > ' ' && c <= '~' ? c : '?';
  if (s.size() > kShownText) out += "...";
  return out;
}

bool isResult(const std::string& s) {
  return s == "1-0" || s == "0-1" || s == "1/2-1/2" || s == "*";
}

// Cuts the text into tags, moves and results; comments, NAGs, move numbers, escape lines
// and variations are left out, and so is an "e.p." written after a move. False with the
// reason for a tag that does not end.
bool tokenize(const char* data, std::size_t size, std::vector<Token>* out, std::string* why) {
  std::size_t i = 0;
  int nesting = 0;
  bool lineStart = true;
  while (i < size) {
    const char c = data[i];
    if (c == '\n') {
      lineStart = true;
      ++i;
      continue;
    }
    if (c == ' ' || c == '\t' || c == '\r' || c == '\v' || c == '\f') {
      ++i;
      continue;
    }
    const bool atLineStart = lineStart;
    lineStart = false;
    if (c == '%' && atLineStart) {  // an escape line
      while (i < size && data[i] != '\n') ++i;
    } else if (c == ';') {  // a comment to the end of the line
      while (i < size && data[i] != '\n') ++i;
    } else if (c == '{') {  // a comment to the brace; a clock in it goes with its move
      const std::size_t from = i + 1;
      while (i < size && data[i] != '}') ++i;
      if (i < size && nesting == 0 && !out->empty() && out->back().kind == TokenKind::kMove)
        out->back().clock = commentClock(data + from, i - from);
      if (i >= size && nesting == 0)
        out->push_back(Token{TokenKind::kBroken,
                             say("komentar nie je uzavrety", "the comment does not end"), "{"});
      ++i;
    } else if (c == '(') {
      if (++nesting > kMaxNesting) {
        *why = say("varianty su vnorene prilis hlboko", "variations nest too deep");
        return false;
      }
      ++i;
    } else if (c == ')') {
      if (nesting > 0)
        --nesting;
      else
        out->push_back(Token{TokenKind::kBroken,
                             say("zatvorka bez varianty", "a parenthesis without a variation"),
                             ")"});
      ++i;
    } else if (c == '[' && nesting == 0) {
      // [Name "value"], the value with \" and \\ escapes
      ++i;
      Token t{TokenKind::kTag, "", ""};
      while (i < size && (data[i] == ' ' || data[i] == '\t')) ++i;
      while (i < size && data[i] != ' ' && data[i] != '\t' && data[i] != '"' && data[i] != ']' &&
             data[i] != '\n')
        t.name += data[i++];
      while (i < size && (data[i] == ' ' || data[i] == '\t')) ++i;
      if (i < size && data[i] == '"') {
        ++i;
        while (i < size && data[i] != '"' && data[i] != '\n') {
          if (data[i] == '\\' && i + 1 < size) ++i;
          t.value += data[i++];
        }
        if (i < size && data[i] == '"') ++i;
      }
      while (i < size && (data[i] == ' ' || data[i] == '\t')) ++i;
      if (i >= size || data[i] != ']') {
        *why = say("poskodena hlavicka [", "broken tag [") + shown(t.name) + " ...]";
        return false;
      }
      ++i;
      out->push_back(t);
    } else {
      // A word: a move, a move number, a NAG or a result
      std::string w;
      while (i < size && std::strchr(" \t\r\n\v\f{}()[];", data[i]) == nullptr) w += data[i++];
      if (w.empty()) {  // a stray "]" or "}" (or "[" inside a variation)
        ++i;
        continue;
      }
      if (nesting > 0 || w[0] == '$') continue;
      if (w == "e.p." && !out->empty() && out->back().kind == TokenKind::kMove) continue;
      if (isResult(w)) {
        out->push_back(Token{TokenKind::kResult, "", w});
        continue;
      }
      // "12.", "12...", and "12.e4" written together
      std::size_t d = 0;
      while (d < w.size() && w[d] >= '0' && w[d] <= '9') ++d;
      if (d > 0 && d < w.size() && w[d] == '.') {
        while (d < w.size() && w[d] == '.') ++d;
        w = w.substr(d);
        if (w.empty()) continue;
      }
      out->push_back(Token{TokenKind::kMove, "", w});
    }
  }
  // Everything after an open variation was read into it: the break stands where it opened.
  if (nesting > 0)
    out->push_back(Token{TokenKind::kBroken,
                         say("varianta nie je uzavreta", "the variation does not end"), "("});
  return true;
}

}  // namespace

bool loadPgnText(const char* data, std::size_t size, int number, const char* name, int gameDepth,
                 bool seededKeys, char* err, std::size_t errSize) {
  auto fail = [&](const std::string& why) {
    std::snprintf(err, errSize, "%s: %s", name, why.c_str());
    resetGame();
    computeKey(&gpos.hindex, &gpos.hmark);
    return false;
  };
  std::vector<Token> tokens;
  std::string why;
  if (!tokenize(data, size, &tokens, &why)) return fail(why);

  // Step 1. The game asked for: a game is its tags and its moves, up to a result mark or
  // the next tags
  std::size_t at = 0, games = 0;
  std::size_t begin = 0, end = 0;
  bool lastBroken = false;  // the last game read holds a break
  while (at < tokens.size()) {
    begin = at;
    while (at < tokens.size() && tokens[at].kind == TokenKind::kTag) ++at;
    lastBroken = false;
    while (at < tokens.size() &&
           (tokens[at].kind == TokenKind::kMove || tokens[at].kind == TokenKind::kBroken))
      lastBroken = tokens[at++].kind == TokenKind::kBroken || lastBroken;
    if (at < tokens.size() && tokens[at].kind == TokenKind::kResult) ++at;
    end = at;
    if (++games == static_cast<std::size_t>(number)) break;
  }
  // A comment or variation left open swallows the games after it: that game is played so
  // that its break is named in place of the games missing.
  if (games < static_cast<std::size_t>(number) && !lastBroken) {
    if (games == 0) return fail(say("v subore nie je ziadna partia", "the file holds no game"));
    if (refusalLanguage == Language::kEnglish)
      return fail("the file holds only " + std::to_string(games) +
                  (games == 1 ? " game" : " games"));
    return fail("v subore je len " + std::to_string(games) +
                (games == 1  ? " partia"
                 : games < 5 ? " partie"
                             : " partii"));
  }

  // Step 2. Its start
  // [SetUp "0"] says the game began at the standard start, whatever a FEN tag says.
  std::string fen = kStandardStartFen;  // every castling right, which only standard chess reads
  bool setUp = true;
  for (std::size_t i = begin; i < end && tokens[i].kind == TokenKind::kTag; ++i) {
    if (tokens[i].name == "FEN") fen = tokens[i].value;
    if (tokens[i].name == "SetUp" && tokens[i].value == "0") setUp = false;
  }
  if (!setUp) fen = kStandardStartFen;
  char fenErr[256];
  if (!readFen(fen.c_str(), fenErr, sizeof fenErr)) return fail(fenErr);
  depth = gameDepth;
  if (seededKeys)
    initKeysSeeded(1);
  else
    initKeys();

  // Step 3. Its moves, each as the prompt plays it, and the position it reaches recorded
  static MoveTextResult fit;
  pgnExtras.clocks.clear();
  for (std::size_t i = begin; i < end; ++i) {
    if (tokens[i].kind != TokenKind::kMove && tokens[i].kind != TokenKind::kBroken) continue;
    const std::string& text = tokens[i].value;
    const std::string label = say("tah ", "move ") + std::to_string(gpos.gfullmove) +
                              (gpos.gonmove == 0 ? ". " : "... ") + shown(text) + ": ";
    if (tokens[i].kind == TokenKind::kBroken) return fail(label + tokens[i].name);
    if (gpos.pgt + 1 > kHistorySize)
      return fail(label + say("partia je pridlha", "the game is too long"));
    generujGTahy();
    readMoveText(text.data(), static_cast<int>(text.size()), gmove, gcm, &fit);
    switch (fit.kind) {
      case MoveTextKind::kMove:
        break;
      case MoveTextKind::kNotMove:
        return fail(label + say("nie je tah", "not a move"));
      case MoveTextKind::kIllegal:
        return fail(label + say("tento tah nie je mozny", "this move is not possible"));
      case MoveTextKind::kAmbiguous:
        return fail(label + say("tah nie je jednoznacny", "the move is ambiguous"));
    }
    playMove(fit.fits[0] + 1);
    enterGamePosition(true);
    pgnExtras.clocks.resize(static_cast<std::size_t>(gpos.pgt));
    pgnExtras.clocks.back() = tokens[i].clock;
  }
  return true;
}

bool loadPgnFile(const char* path, int number, int gameDepth, char* err, std::size_t errSize) {
  auto fail = [&](const char* why) {
    std::snprintf(err, errSize,
                  say("%s: subor sa neda citat: %s", "%s: the file cannot be read: %s"), path, why);
    return false;
  };
  const int fd = ::open(path, O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return fail(std::strerror(errno));
  struct stat st {};
  const char* reason = nullptr;
  if (::fstat(fd, &st) != 0)
    reason = std::strerror(errno);
  else if (S_ISDIR(st.st_mode))
    reason = std::strerror(EISDIR);
  else if (!S_ISREG(st.st_mode))
    reason = say("nie je obycajny subor", "not a regular file");
  else if (static_cast<std::size_t>(st.st_size) > kLargestFile)
    reason = say("subor je prilis velky", "the file is too large");
  std::string text;
  while (reason == nullptr) {
    char buf[1 << 16];
    const ssize_t n = ::read(fd, buf, sizeof buf);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) reason = std::strerror(errno);
    if (n <= 0) break;
    text.append(buf, static_cast<std::size_t>(n));
    if (text.size() > kLargestFile) reason = say("subor je prilis velky", "the file is too large");
  }
  ::close(fd);
  if (reason != nullptr) return fail(reason);
  return loadPgnText(text.data(), text.size(), number, path, gameDepth, false, err, errSize);
}

}  // namespace sach
