// The player's view: the turn drawn for a terminal of 80x24, the clocks, the engine's
// moves by the strong search, and the commands a person types beside moves.
#include "game/play.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "board/draws.h"
#include "board/movegen.h"
#include "board/notation.h"
#include "board/position.h"
#include "board/rules.h"
#include "engine/book.h"
#include "engine/level.h"
#include "eval/nnue.h"
#include "game/console.h"
#include "game/pgn.h"
#include "game/signals.h"
#include "game/texts.h"
#include "search/mate.h"
#include "search/search.h"
#include "search/strong.h"

namespace sach {

namespace {

// ---------------------------------------------------------------------------------------
// Constants

constexpr int kScreenWidth = 79;  // no line reaches the 80th column
constexpr int kMoveLines = 8;     // the move list's lines below the board, at most
constexpr int kPageLines = 20;    // lines of a listing before it asks to go on
constexpr int kPanelColumn = 31;  // the side panel starts here beside the board
constexpr int kNameWidth = 22;    // a player's name in the panel, cut to fit
constexpr int kLineSize = 256;    // a line of input kept; the rest is read and dropped
// The engine takes a draw when its winning chance by the evaluation's scale is below this
// (about -0.30 pawns at a scale of 160).
constexpr double kDrawChance = 0.45;
constexpr std::int64_t kDefaultMoveMs = 1000;
constexpr std::int64_t kHintMs = 1000;
constexpr std::int64_t kShowTenthsBelowMs = 20000;
constexpr char kDefaultPgn[] = "partia.pgn";

// ---------------------------------------------------------------------------------------
// Variables: the game as the player's view keeps it beside the game position

PlayOptions opts;
MoveRecord legal[kMoveListSize];  // legal moves of the game position, in generator order
int legalCount = 0;
std::vector<std::string> sanAt;  // SAN of the move at each history index
int person = 0;                  // the person's side
bool flipped = false;            // the board is shown from the engine's side

bool clockOn = false;
std::array<std::int64_t, 2> clockLeft{};                // ms left, White and Black
std::vector<std::array<std::int64_t, 2>> clocksBefore;  // both clocks before each half-move
std::array<std::int64_t, 2> clocksAtTurn{};  // both clocks as the turn being played began

// The engine's last search, for the panel.
struct EngineReport {
  bool valid = false;
  int score = 0;  // from White's view, the strong search's scale
  int depth = 0;
  std::int64_t ms = 0;
} lastReport;

// A result that is not the board's: a flag, a resignation, a draw by agreement.
const char* declared = nullptr;  // its text, or nullptr while the game goes on

using Clock = std::chrono::steady_clock;

// ---------------------------------------------------------------------------------------
// Texts

std::string format(const char* fmt, const std::string& a) {
  char buf[512];
  std::snprintf(buf, sizeof buf, fmt, a.c_str());
  return buf;
}

// A score from White's view as pawns ("+0.35") or a mate ("mat v 3 pre bieleho").
std::string scoreText(int whiteScore) {
  char buf[64];
  if (const int moves = strongMateMoves(whiteScore); moves != 0) {
    std::snprintf(buf, sizeof buf, tr(moves > 0 ? Text::kMateIn : Text::kMatedIn),
                  moves > 0 ? moves : -moves);
    return buf;
  }
  const int m = whiteScore < 0 ? -whiteScore : whiteScore;
  std::snprintf(buf, sizeof buf, "%s%d.%02d",
                whiteScore > 0   ? "+"
                : whiteScore < 0 ? "-"
                                 : "",
                m / 100, m % 100);
  return buf;
}

std::string secondsText(std::int64_t ms) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "%.1f s", static_cast<double>(ms) / 1000);
  return buf;
}

// A clock as m:ss, with tenths when little is left.
std::string clockText(std::int64_t ms) {
  if (ms < 0) ms = 0;
  char buf[32];
  const std::int64_t s = ms / 1000;
  if (ms < kShowTenthsBelowMs)
    std::snprintf(buf, sizeof buf, "%lld:%02lld.%lld", static_cast<long long>(s / 60),
                  static_cast<long long>(s % 60), static_cast<long long>(ms % 1000 / 100));
  else
    std::snprintf(buf, sizeof buf, "%lld:%02lld", static_cast<long long>(s / 60),
                  static_cast<long long>(s % 60));
  return buf;
}

// A clock as PGN's [%clk] writes it: h:mm:ss.
std::string pgnClock(std::int64_t ms) {
  if (ms < 0) ms = 0;
  const std::int64_t s = ms / 1000;
  char buf[32];
  std::snprintf(buf, sizeof buf, "%lld:%02lld:%02lld", static_cast<long long>(s / 3600),
                static_cast<long long>(s / 60 % 60), static_cast<long long>(s % 60));
  return buf;
}

// Reads a [%clk] clock, H:MM:SS or M:SS with an optional fraction of a second, into ms.
bool parsePgnClock(const std::string& text, std::int64_t* ms) {
  std::int64_t seconds = 0;
  std::size_t at = 0;
  for (int field = 0; field < 3; ++field) {
    const std::size_t end = std::min(text.find(':', at), text.size());
    if (end == at || end - at > 6) return false;
    std::int64_t v = 0;
    for (std::size_t i = at; i < end; ++i) {
      if (text[i] == '.' && end == text.size()) break;  // the fraction, read below
      if (text[i] < '0' || text[i] > '9') return false;
      v = v * 10 + (text[i] - '0');
    }
    seconds = seconds * 60 + v;
    if (end == text.size()) {
      std::int64_t fraction = 0, scale = 1000;
      const std::size_t point = text.find('.', at);
      for (std::size_t i = point == std::string::npos ? end : point + 1; i < end; ++i) {
        if (text[i] < '0' || text[i] > '9') return false;
        scale /= 10;
        fraction += (text[i] - '0') * scale;
      }
      *ms = seconds * 1000 + fraction;
      return field > 0;
    }
    at = end + 1;
  }
  return false;
}

// The letter of a piece code on the board: capitals White, small letters Black.
char pieceLetter(int code) {
  const char* letters = tr(Text::kPieceLetters);  // K Q N B R P
  static constexpr int kOrder[kPawn + 1] = {0, 0, 1, 2, 3, 4, 5};
  const int kind = code < 0 ? -code : code;
  const char c = letters[kOrder[kind]];
  return code < 0 ? static_cast<char>(std::tolower(static_cast<unsigned char>(c))) : c;
}

// SAN as the screen shows it: the piece letters of the console's language (Jf3, exd8=D
// in Slovak); the PGN keeps the English ones.
std::string shownSan(const std::string& san) {
  const char* letters = tr(Text::kPieceLetters);  // K Q N B R P
  static constexpr char kEnglish[] = "KQNBRP";
  std::string out = san;
  for (std::size_t i = 0; i < out.size(); ++i) {
    if (i != 0 && out[i - 1] != '=') continue;
    const char* at = std::strchr(kEnglish, out[i]);
    if (at != nullptr && *at != '\0') out[i] = letters[at - kEnglish];
  }
  return out;
}

// ---------------------------------------------------------------------------------------
// The game's state

std::int64_t msSince(Clock::time_point t) {
  return std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - t).count();
}

bool roomForPlay() { return gpos.pgt + 2 + kStrongMaxPly <= kHistorySize; }

// The result the board shows, or nullptr: mate, stalemate, a draw by rule, a full history.
std::string boardResult() {
  if (legalCount == 0) {
    if (!gameInCheck()) return tr(Text::kStalemate);
    return tr(gpos.gonmove == 0 ? Text::kMateBlackWins : Text::kMateWhiteWins);
  }
  switch (gameDrawn()) {
    case DrawReason::kRepetition:
      return format(tr(Text::kDrawByRule), tr(Text::kRepetition));
    case DrawReason::kFiftyMoves:
      return format(tr(Text::kDrawByRule), tr(Text::kFiftyMoves));
    case DrawReason::kMaterial:
      return format(tr(Text::kDrawByRule), tr(Text::kMaterial));
    case DrawReason::kNone:
      break;
  }
  if (!roomForPlay()) return tr(Text::kHistoryFull);
  return "";
}

std::string gameResult() { return declared != nullptr ? declared : boardResult(); }

// The SAN of every move of the history (a game loaded from PGN has moves before the view
// began): the moves are taken back and played again, each read in its own position.
void rebuildSan() {
  const std::vector<MoveRecord> played(globtahy, globtahy + gpos.pgt);
  for (std::size_t i = 0; i < played.size(); ++i) backwardMove();
  sanAt.clear();
  MoveRecord list[kMoveListSize];
  for (const MoveRecord& m : played) {
    const int count = generateMoves(list, GenMode::kAll);
    char san[16];
    formatSan(m, list, count, san, sizeof san);
    sanAt.emplace_back(san);
    forwardMove(m);
  }
}

// The move "12...Nf6" of history index i, numbered from the side and move number at
// the history's start.
std::string numbered(int i) {
  const int firstSide = gpos.pgt % 2 == 0 ? gpos.gonmove : 1 - gpos.gonmove;
  const int firstMove = gpos.gfullmove - (firstSide + gpos.pgt) / 2;
  const int mover = (firstSide + i) % 2;
  const int fullmove = firstMove + (firstSide + i) / 2;
  char buf[48];
  std::snprintf(buf, sizeof buf, mover == 0 ? "%d.%s" : "%d...%s", fullmove,
                shownSan(sanAt[static_cast<std::size_t>(i)]).c_str());
  return buf;
}

// Plays legal move m as the next half-move: its SAN and its notation text in the history,
// and the clock of the side that moved.
void playLegal(const MoveRecord& m) {
  char san[16];
  formatSan(m, legal, legalCount, san, sizeof san);
  sanAt.resize(static_cast<std::size_t>(gpos.pgt));
  sanAt.emplace_back(san);
  clocksBefore.resize(static_cast<std::size_t>(gpos.pgt));
  clocksBefore.push_back(clocksAtTurn);
  char* text = globtahy[gpos.pgt].notation();
  text[0] = '\0';
  formatMove(m, text, kNotationSize);
  const int mover = gpos.gonmove;
  forwardMove(m);
  if (gameInCheck()) std::strncat(text, "+", kNotationSize - std::strlen(text) - 1);
  pgnExtras.clocks.resize(static_cast<std::size_t>(gpos.pgt));
  if (clockOn)
    pgnExtras.clocks[static_cast<std::size_t>(gpos.pgt - 1)] = pgnClock(clockLeft[mover]);
}

// Charges `ms` to the clock of the side to move, which has just moved or is about to:
// false when its flag fell, and the game is then over.
bool charge(std::int64_t ms) {
  clocksAtTurn = clockLeft;
  if (!clockOn) return true;
  const int side = gpos.gonmove;
  clockLeft[side] -= ms;
  if (clockLeft[side] > 0) {
    clockLeft[side] += opts.incrementMs;
    return true;
  }
  clockLeft[side] = 0;
  // A flag that falls while the other side has only its king is a draw: it cannot mate.
  int others = 0;
  for (int row = kFirstRow; row <= kLastRow; ++row)
    for (int col = kFirstCol; col <= kLastCol; ++col) {
      const int code = gpos.ga[squareCode(row, col)];
      if (code != kEmpty && (code < 0) == (side == 0)) ++others;
    }
  const bool loneKing = others <= 1;
  declared = tr(side == 0 ? (loneKing ? Text::kFlagWhiteDraw : Text::kFlagWhite)
                          : (loneKing ? Text::kFlagBlackDraw : Text::kFlagBlack));
  pgnExtras.result = loneKing ? "1/2-1/2" : side == 0 ? "0-1" : "1-0";
  pgnExtras.termination = "time forfeit";
  return false;
}

// ---------------------------------------------------------------------------------------
// The engine

struct Thought {
  bool found = false;
  int move = -1;  // index in legal
  int score = 0;  // for the side to move
  int depth = 0;
  std::int64_t ms = 0;
};

// The strong search on the game position: with the engine's clock when `ownMove` and
// clocks run, else to the game's depth or for its time per move (a hint and a draw offer
// think for kHintMs at most).
Thought think(bool ownMove) {
  SearchLimits limits;
  if (ownMove && clockOn) {
    limits.timeMs = clockLeft[gpos.gonmove];
    limits.incrementMs = opts.incrementMs;
    if (opts.hasDepth) limits.depth = opts.depth < 1 ? 1 : opts.depth;
  } else if (opts.hasDepth) {
    limits.depth = opts.depth < 1 ? 1 : opts.depth;
  } else {
    std::int64_t ms =
        opts.moveSeconds > 0 ? static_cast<std::int64_t>(opts.moveSeconds * 1000) : kDefaultMoveMs;
    if (!ownMove && ms > kHintMs) ms = kHintMs;
    limits.moveTimeMs = ms;
  }
  limits.stop = &searchStop;
  searchStop.store(false);
  allowEndSignals(true);
  // The engine's own move at its strength level (--elo); a hint at full strength.
  static std::mt19937_64 random{std::random_device{}()};
  const SearchResult r = ownMove && consoleElo > 0
                             ? levelSearch(limits, consoleElo, SearchCallbacks{}, random())
                             : strongSearch(limits, SearchCallbacks{});
  allowEndSignals(false);
  Thought t;
  if (endSignal() != 0) return t;
  for (int i = 0; i < legalCount && !t.found; ++i) {
    char text[kCoordinateSize];
    coordinateText(legal[i], text);
    if (std::strcmp(text, r.bestMove) == 0) {
      t.found = true;
      t.move = i;
    }
  }
  t.score = r.score;
  t.depth = r.depth;
  t.ms = r.timeMs;
  return t;
}

// The book's move for the engine, while the book has one: a pick weighted by the book.
bool bookTurn() {
  if (consoleBook == nullptr) return false;
  static std::mt19937_64 random{std::random_device{}()};
  BookChoice choice;
  if (!chooseBookMove(*consoleBook, BookVariety::kWeighted, random(), legal, legalCount, &choice))
    return false;
  charge(0);
  playLegal(legal[choice.index]);
  std::fprintf(conOut, tr(Text::kFromBook), shownSan(sanAt.back()).c_str());
  std::fputc('\n', conOut);
  return true;
}

// The engine's move; false when a signal ended the program meanwhile.
bool engineTurn() {
  std::fputs(tr(Text::kThinking), conOut);
  std::fflush(conOut);
  if (bookTurn()) return true;
  const auto start = Clock::now();
  const Thought t = think(true);
  const std::int64_t spent = msSince(start);
  if (!t.found) {
    std::fputc('\n', conOut);
    return endSignal() == 0;
  }
  lastReport = {true, sideSign(gpos.gonmove) * t.score, t.depth, t.ms};
  if (!charge(spent)) {
    std::fputc('\n', conOut);
    return true;
  }
  playLegal(legal[t.move]);
  std::fprintf(conOut, tr(Text::kEnginePlayed), shownSan(sanAt.back()).c_str());
  std::fputc('\n', conOut);
  return true;
}

// ---------------------------------------------------------------------------------------
// The screen

std::string playerName(int side) {
  std::string n = side == 0 ? pgnExtras.white : pgnExtras.black;
  if (static_cast<int>(n.size()) > kNameWidth) n.resize(kNameWidth);
  return n;
}

// The eight lines of the panel beside the board's ranks.
std::array<std::string, 8> panel() {
  std::array<std::string, 8> p;
  for (int side = 0; side < 2; ++side) {
    std::string line = tr(side == 0 ? Text::kWhiteName : Text::kBlackName) + playerName(side);
    if (clockOn) {
      line.resize(8 + kNameWidth + 2, ' ');
      line += clockText(clockLeft[side]);
    }
    p[side] = line;
  }
  p[3] = gpos.pgt > 0 ? format(tr(Text::kLastMove), numbered(gpos.pgt - 1)) : tr(Text::kGameStart);
  const std::string result = gameResult();
  if (result.empty()) {
    p[4] = tr(gpos.gonmove == 0 ? Text::kWhiteToMove : Text::kBlackToMove);
    if (gpos.gonmove == person) p[4] += tr(Text::kYou);
    if (gameInCheck()) p[4] += tr(Text::kCheckMark);
  }
  if (lastReport.valid) {
    char buf[128];
    std::snprintf(buf, sizeof buf, tr(Text::kScore), scoreText(lastReport.score).c_str(),
                  lastReport.depth, secondsText(lastReport.ms).c_str());
    p[5] = buf;
  } else {
    p[5] = tr(Text::kNoScore);
  }
  p[6] = tr(Text::kLegend1);
  p[7] = tr(Text::kLegend2);
  return p;
}

// The board from the side shown at the bottom, the last move's two squares in brackets.
void printBoard() {
  const int bottom = person ^ (flipped ? 1 : 0);
  int markFrom = -1, markTo = -1;
  if (gpos.pgt > 0) {
    const MoveRecord& m = globtahy[gpos.pgt - 1];
    markFrom = squareCode(m.fromRow, m.fromCol);
    markTo = squareCode(m.toRow, m.toCol);
  }
  std::string files = "   ";
  for (int i = 0; i < 8; ++i) {
    const int col = bottom == 0 ? kFirstCol + i : kLastCol - i;
    files += ' ';
    files += fileLetter(col);
    files += ' ';
  }
  files.pop_back();
  const std::array<std::string, 8> side = panel();
  std::fprintf(conOut, "\n%s\n", files.c_str());
  for (int r = 0; r < 8; ++r) {
    const int row = bottom == 0 ? kLastRow - r : kFirstRow + r;
    std::string line = " ";
    line += rankDigit(row);
    line += ' ';
    for (int i = 0; i < 8; ++i) {
      const int col = bottom == 0 ? kFirstCol + i : kLastCol - i;
      const int sq = squareCode(row, col);
      const bool mark = sq == markFrom || sq == markTo;
      line += mark ? '[' : ' ';
      line += gpos.ga[sq] == kEmpty ? '.' : pieceLetter(gpos.ga[sq]);
      line += mark ? ']' : ' ';
    }
    line += ' ';
    line += rankDigit(row);
    if (!side[static_cast<std::size_t>(r)].empty()) {
      line.resize(kPanelColumn, ' ');
      line += side[static_cast<std::size_t>(r)];
    }
    if (static_cast<int>(line.size()) > kScreenWidth) line.resize(kScreenWidth);
    std::fprintf(conOut, "%s\n", line.c_str());
  }
  std::fprintf(conOut, "%s\n", files.c_str());
}

// Words wrapped into lines of the screen's width behind `head`; *counts (if given) gets
// the words of each line.
std::vector<std::string> wrap(const std::string& head, const std::vector<std::string>& words,
                              std::vector<int>* counts = nullptr) {
  std::vector<std::string> lines;
  std::string line = head;
  int inLine = 0;
  for (const std::string& w : words) {
    if (inLine > 0 && static_cast<int>(line.size() + 1 + w.size()) > kScreenWidth) {
      lines.push_back(line);
      if (counts != nullptr) counts->push_back(inLine);
      line.clear();
      inLine = 0;
    }
    if (!line.empty() && line.back() != ' ') line += ' ';
    line += w;
    ++inLine;
  }
  lines.push_back(line);
  if (counts != nullptr) counts->push_back(inLine);
  return lines;
}

std::vector<std::string> legalSan() {
  std::vector<std::string> words;
  for (int i = 0; i < legalCount; ++i) {
    char san[16];
    formatSan(legal[i], legal, legalCount, san, sizeof san);
    words.push_back(shownSan(san));
  }
  return words;
}

std::vector<std::string> moveLines(std::vector<int>* counts = nullptr) {
  char head[64];
  std::snprintf(head, sizeof head, tr(Text::kYourMoves), legalCount);
  return wrap(head, legalSan(), counts);
}

// The whole turn: the board with its panel, then the result or the legal moves; a list
// longer than kMoveLines ends with a line that points to the command that shows it all.
void showTurn() {
  printBoard();
  const std::string result = gameResult();
  if (!result.empty()) {
    std::fprintf(conOut, "%s\n", result.c_str());
    return;
  }
  if (gpos.gonmove != person) return;
  std::vector<int> counts;
  const std::vector<std::string> lines = moveLines(&counts);
  const int fit = static_cast<int>(lines.size()) <= kMoveLines ? kMoveLines : kMoveLines - 1;
  int shown = 0;
  for (int i = 0; i < fit && i < static_cast<int>(lines.size()); ++i) {
    std::fprintf(conOut, "%s\n", lines[static_cast<std::size_t>(i)].c_str());
    shown += counts[static_cast<std::size_t>(i)];
  }
  if (shown < legalCount) {
    std::fprintf(conOut, tr(Text::kMoreMoves), legalCount - shown);
    std::fputc('\n', conOut);
  }
}

// ---------------------------------------------------------------------------------------
// Input

enum class Read { kLine, kTimedOut, kEnded };

// One line of input, waiting at most `ms` (< 0: as long as it takes).
Read readLine(std::string* line, std::int64_t ms) {
  line->clear();
  if (ms >= 0) {
    const InputWait w = waitForInputFor(conIn, ms);
    if (w == InputWait::kTimedOut) return Read::kTimedOut;
    if (w == InputWait::kSignalled) return Read::kEnded;
  } else if (!waitForInput(conIn)) {
    return Read::kEnded;
  }
  int c = std::getc(conIn);
  if (c == EOF) return Read::kEnded;
  while (c != EOF && c != '\n') {
    if (static_cast<int>(line->size()) < kLineSize) line->push_back(static_cast<char>(c));
    c = std::getc(conIn);
  }
  if (!line->empty() && line->back() == '\r') line->pop_back();
  return endSignal() == 0 ? Read::kLine : Read::kEnded;
}

// Prints lines a page at a time; between pages one line of input goes on or stops ("q").
void page(const std::vector<std::string>& lines) {
  for (std::size_t i = 0; i < lines.size(); ++i) {
    if (i > 0 && i % kPageLines == 0) {
      std::fputs(tr(Text::kPageMore), conOut);
      std::fflush(conOut);
      std::string answer;
      if (readLine(&answer, -1) != Read::kLine) return;
      if (!answer.empty() && (answer[0] == 'q' || answer[0] == 'Q' || answer[0] == 'k')) return;
    }
    std::fprintf(conOut, "%s\n", lines[i].c_str());
  }
}

// The game in notation, one full move a line ("  12. Nf3       Nc6").
std::vector<std::string> notationLines() {
  std::vector<std::string> lines;
  if (gpos.pgt == 0) {
    lines.emplace_back(tr(Text::kNoMovesYet));
    return lines;
  }
  std::string line;
  for (int i = 0; i < gpos.pgt; ++i) {
    const std::string n = numbered(i);
    const std::size_t dot = n.find('.');
    const bool black = n.compare(dot, 3, "...") == 0;
    const std::string san = shownSan(sanAt[static_cast<std::size_t>(i)]);
    if (!black) {
      if (!line.empty()) lines.push_back(line);
      char head[16];
      std::snprintf(head, sizeof head, "%4s. ", n.substr(0, dot).c_str());
      line = head + san;
      continue;
    }
    if (line.empty()) {
      char head[16];
      std::snprintf(head, sizeof head, "%4s. ...", n.substr(0, dot).c_str());
      line = head;
    }
    line.resize(16, ' ');
    lines.push_back(line + san);
    line.clear();
  }
  if (!line.empty()) lines.push_back(line);
  return lines;
}

// ---------------------------------------------------------------------------------------
// Commands

enum class Command {
  kNone,
  kHint,
  kBack,
  kResign,
  kDraw,
  kFlip,
  kBoard,
  kMoves,
  kGame,
  kSave,
  kHelp,
  kQuit
};

// Command words in both languages; a command is its word or a start of it that fits
// no other.
struct CommandWord {
  const char* word;
  Command command;
};
constexpr CommandWord kCommands[] = {
    {"napoveda", Command::kHint}, {"hint", Command::kHint},        {"spat", Command::kBack},
    {"back", Command::kBack},     {"takeback", Command::kBack},    {"vzdavam", Command::kResign},
    {"resign", Command::kResign}, {"remiza", Command::kDraw},      {"draw", Command::kDraw},
    {"otoc", Command::kFlip},     {"sachovnica", Command::kBoard}, {"board", Command::kBoard},
    {"flip", Command::kFlip},     {"tahy", Command::kMoves},       {"moves", Command::kMoves},
    {"notacia", Command::kGame},  {"game", Command::kGame},        {"uloz", Command::kSave},
    {"save", Command::kSave},     {"pomoc", Command::kHelp},       {"help", Command::kHelp},
    {"?", Command::kHelp},        {"koniec", Command::kQuit},      {"quit", Command::kQuit},
    {"exit", Command::kQuit},
};

Command commandOf(const std::string& word, bool prefixes) {
  std::string w;
  for (char c : word) w += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  if (w.empty()) return Command::kNone;
  Command found = Command::kNone;
  for (const CommandWord& c : kCommands) {
    if (w == c.word) return c.command;
    if (!prefixes || std::strncmp(c.word, w.c_str(), w.size()) != 0) continue;
    if (found != Command::kNone && found != c.command) return Command::kNone;
    found = c.command;
  }
  return found;
}

void say(Text t) { std::fprintf(conOut, "%s\n", tr(t)); }

void hint() {
  const Thought t = think(false);
  if (!t.found) {
    if (endSignal() == 0) say(Text::kNoHint);
    return;
  }
  char san[16];
  formatSan(legal[t.move], legal, legalCount, san, sizeof san);
  char buf[160];
  std::snprintf(buf, sizeof buf, tr(Text::kHint), shownSan(san).c_str(),
                scoreText(sideSign(gpos.gonmove) * t.score).c_str(), t.depth);
  std::fprintf(conOut, "%s\n", buf);
}

// Takes back the person's last move and the engine's reply (only the person's move when
// the engine has not replied, as after a mate); false when there is none.
bool takeBack() {
  const int plies = gpos.gonmove == person ? 2 : 1;
  if (gpos.pgt < plies) return false;
  for (int i = 0; i < plies; ++i) backwardMove();
  if (static_cast<std::size_t>(gpos.pgt) < clocksBefore.size()) {
    clockLeft = clocksBefore[static_cast<std::size_t>(gpos.pgt)];
    clocksBefore.resize(static_cast<std::size_t>(gpos.pgt));
  }
  sanAt.resize(static_cast<std::size_t>(gpos.pgt));
  pgnExtras.clocks.resize(static_cast<std::size_t>(gpos.pgt));
  lastReport.valid = false;
  say(plies == 2 ? Text::kTakenBack : Text::kTakenBackOne);
  return true;
}

// The engine judges a draw offer by its own score of the position.
void offerDraw() {
  const Thought t = think(false);
  if (endSignal() != 0) return;
  const int engineScore = gpos.gonmove == person ? -t.score : t.score;
  const double chance = 1 / (1 + std::exp(-static_cast<double>(engineScore) / kEvalScale));
  if (chance < kDrawChance) {
    say(Text::kDrawAccepted);
    declared = tr(Text::kDrawAgreed);
    pgnExtras.result = "1/2-1/2";
    return;
  }
  char buf[128];
  std::snprintf(buf, sizeof buf, tr(Text::kDrawRefused),
                scoreText(sideSign(gpos.gonmove) * t.score).c_str());
  std::fprintf(conOut, "%s\n", buf);
}

void save(const std::string& arg) {
  const std::string file = !arg.empty()              ? arg
                           : opts.pgnFile != nullptr ? opts.pgnFile
                                                     : kDefaultPgn;
  char err[512];
  if (writePgn(file.c_str(), err, sizeof err)) {
    std::fprintf(conOut, tr(Text::kSaved), file.c_str());
  } else {
    char buf[768];
    std::snprintf(buf, sizeof buf, tr(Text::kSaveFailed), file.c_str(), err);
    std::fputs(buf, conOut);
  }
  std::fputc('\n', conOut);
}

// A word of input as a reply repeats it: control and non-ASCII bytes as "?", a long one
// cut, so that the reply stays one short line.
std::string echoed(const std::string& word) {
  constexpr std::size_t kLongest = 24;
  std::string out;
  for (char c : word) {
    if (out.size() == kLongest) return out + "...";
    out += c >= 0x20 && c < 0x7f ? c : '?';
  }
  return out;
}

// What one line asks for while the game goes on or is over.
enum class Turn { kAgain, kRedraw, kMoved, kQuit };

// The move a line chose (an index in legal), for kMoved.
int chosen = -1;

Turn answer(const std::string& line) {
  // The first word, and what follows it.
  std::size_t b = line.find_first_not_of(" \t");
  if (b == std::string::npos) return Turn::kAgain;
  const std::size_t e = line.find_first_of(" \t", b);
  const std::string word = line.substr(b, e == std::string::npos ? std::string::npos : e - b);
  std::string arg;
  if (e != std::string::npos) {
    const std::size_t a = line.find_first_not_of(" \t", e);
    if (a != std::string::npos) arg = line.substr(a, line.find_last_not_of(" \t") + 1 - a);
  }
  const bool over = !gameResult().empty();

  // Step 1. A whole command word, then a move, then the start of a command word
  Command c = commandOf(word, false);
  if (c == Command::kNone) {
    static MoveTextResult fit;
    readMoveText(word.c_str(), static_cast<int>(word.size()), legal, over ? 0 : legalCount, &fit);
    if (fit.kind == MoveTextKind::kMove) {
      chosen = fit.fits[0];
      return Turn::kMoved;
    }
    if (fit.kind == MoveTextKind::kIllegal && over) {
      say(Text::kGameOverNoMoves);
      return Turn::kAgain;
    }
    if (fit.kind == MoveTextKind::kIllegal) {
      std::fprintf(conOut, tr(Text::kIllegalMove), echoed(word).c_str());
      std::fputc('\n', conOut);
      return Turn::kAgain;
    }
    if (fit.kind == MoveTextKind::kAmbiguous) {
      std::fprintf(conOut, tr(Text::kAmbiguousMove), echoed(word).c_str());
      for (int i = 0; i < fit.count; ++i) {
        char san[16];
        formatSan(legal[fit.fits[i]], legal, legalCount, san, sizeof san);
        std::fprintf(conOut, " %s", shownSan(san).c_str());
      }
      std::fputc('\n', conOut);
      return Turn::kAgain;
    }
    c = commandOf(word, true);
  }

  // Step 2. The command
  switch (c) {
    case Command::kHint:
      if (over) break;
      hint();
      return Turn::kAgain;
    case Command::kBack:
      if (declared != nullptr) break;
      if (!takeBack()) {
        say(Text::kNothingToTakeBack);
        return Turn::kAgain;
      }
      return Turn::kRedraw;
    case Command::kResign:
      if (over) break;
      declared = tr(person == 0 ? Text::kWhiteResigns : Text::kBlackResigns);
      pgnExtras.result = person == 0 ? "0-1" : "1-0";
      return Turn::kRedraw;
    case Command::kDraw:
      if (over) break;
      offerDraw();
      return declared != nullptr ? Turn::kRedraw : Turn::kAgain;
    case Command::kFlip:
      flipped = !flipped;
      return Turn::kRedraw;
    case Command::kBoard:
      return Turn::kRedraw;
    case Command::kMoves: {
      if (over) break;
      page(moveLines());
      return Turn::kAgain;
    }
    case Command::kGame:
      page(notationLines());
      return Turn::kAgain;
    case Command::kSave:
      save(arg);
      return Turn::kAgain;
    case Command::kHelp:
      std::fputs(tr(Text::kHelp), conOut);
      return Turn::kAgain;
    case Command::kQuit:
      return Turn::kQuit;
    case Command::kNone:
      break;
  }
  if (over && c != Command::kNone) {
    say(Text::kGameOverNoMoves);
    return Turn::kAgain;
  }
  std::fprintf(conOut, tr(Text::kNotUnderstood), echoed(word).c_str());
  std::fputc('\n', conOut);
  return Turn::kAgain;
}

}  // namespace

bool parseClock(const char* text, std::int64_t* clockMs, std::int64_t* incrementMs) {
  const char* plus = std::strchr(text, '+');
  if (plus == nullptr || plus == text || plus[1] == '\0') return false;
  // Minutes: digits with an optional fraction, read to the millisecond.
  std::int64_t ms = 0, scale = 60000;
  bool point = false;
  for (const char* s = text; s < plus; ++s) {
    if (*s >= '0' && *s <= '9') {
      if (point) {
        scale /= 10;
        ms += (*s - '0') * scale;
      } else {
        ms = ms * 10 + (*s - '0') * 60000;
        if (ms > 600 * 60000) return false;
      }
    } else if ((*s == '.' || *s == ',') && !point) {
      point = true;
    } else {
      return false;
    }
  }
  std::int64_t inc = 0;
  for (const char* s = plus + 1; *s != '\0'; ++s) {
    if (*s < '0' || *s > '9') return false;
    inc = inc * 10 + (*s - '0');
    if (inc > 600) return false;
  }
  if (ms > 600 * 60000 || (ms == 0 && inc == 0)) return false;
  *clockMs = ms;
  *incrementMs = inc * 1000;
  return true;
}

// playGame() runs the turns: the engine moves on its side, the person's turn shows the
// screen and reads lines until one moves, redraws or quits. The person's clock runs from
// the screen to the move, commands included, and its flag falls while the prompt waits.
void playGame(const PlayOptions& options) {
  // Step 1. The players, the clocks and the moves already played
  opts = options;
  person = 1 - options.engineSide;
  flipped = false;
  declared = nullptr;
  lastReport = EngineReport{};
  clockOn = options.clockMs >= 0;
  // The increment is also credited before the first move, so that 0+1 is a game.
  clockLeft = {options.clockMs + options.incrementMs, options.clockMs + options.incrementMs};
  // A loaded game's clocks go on from its last [%clk] of each side.
  std::vector<std::string> loaded = std::move(pgnExtras.clocks);
  loaded.resize(static_cast<std::size_t>(gpos.pgt));
  for (int i = 0; clockOn && i < gpos.pgt; ++i) {
    const int side = (gpos.pgt - i) % 2 == 0 ? gpos.gonmove : 1 - gpos.gonmove;
    std::int64_t ms = 0;
    if (parsePgnClock(loaded[static_cast<std::size_t>(i)], &ms)) clockLeft[side] = ms;
  }
  clocksBefore.assign(static_cast<std::size_t>(gpos.pgt), clockLeft);
  pgnExtras = PgnExtras{};
  pgnExtras.clocks = std::move(loaded);
  const std::string me = options.name != nullptr ? options.name : "Player";
  // The engine with its level: its rating under --elo, else the full strong search.
  const std::string engineName =
      std::string("sach ") + SACH_VERSION +
      (consoleElo > 0 ? " (Elo " + std::to_string(consoleElo) + ")" : " (strong)");
  pgnExtras.white = person == 0 ? me : engineName;
  pgnExtras.black = person == 0 ? engineName : me;
  if (clockOn) {
    pgnExtras.timeControl =
        std::to_string(options.clockMs / 1000) + "+" + std::to_string(options.incrementMs / 1000);
  }
  rebuildSan();

  // Step 2. The turns
  for (;;) {
    legalCount = generateMoves(legal, GenMode::kAll);
    const bool over = !gameResult().empty();
    if (!over && gpos.gonmove != person) {
      if (!engineTurn()) return;
      continue;
    }
    showTurn();
    const auto start = Clock::now();
    Turn turn = Turn::kAgain;
    while (turn == Turn::kAgain) {
      std::fputs(tr(over ? Text::kOverPrompt : Text::kYourPrompt), conOut);
      if (std::fflush(conOut) != 0 || std::ferror(conOut)) return;
      std::string line;
      const std::int64_t wait =
          clockOn && !over ? clockLeft[gpos.gonmove] - msSince(start) : std::int64_t{-1};
      const Read r = readLine(&line, clockOn && !over && wait < 0 ? 0 : wait);
      if (r == Read::kEnded) return;
      if (r == Read::kTimedOut) {
        std::fputc('\n', conOut);
        // The wait ended with the clock, whatever the rounding of the two timers.
        charge(std::max(msSince(start), clockLeft[gpos.gonmove]));
        turn = Turn::kRedraw;
        break;
      }
      turn = answer(line);
      if (turn == Turn::kQuit) return;
      // The move counts when it was typed, unless the flag fell first.
      if (turn == Turn::kMoved && charge(msSince(start))) playLegal(legal[chosen]);
    }
  }
}

}  // namespace sach
