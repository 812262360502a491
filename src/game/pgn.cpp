// The game in Portable Game Notation. The history holds the moves of the game, so the
// game is written by taking every move back to the starting position and playing it
// again, each move in SAN against the legal moves of its own position.

#include "game/pgn.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <vector>

#include "board/draws.h"
#include "board/fen.h"
#include "board/language.h"
#include "board/movegen.h"
#include "board/notation.h"
#include "board/position.h"
#include "board/rules.h"

namespace sach {

PgnExtras pgnExtras;

namespace {

constexpr std::size_t kLineWidth = 79;  // movetext lines stay below 80 characters
// The moves of the position after a move, for its check and mate marks.
MoveRecord replies[kMoveListSize];

// Result of the game position: decided when the side to move has no move, or under
// standard chess by a draw of its rules.
const char* resultOf() {
  if (generateMoves(replies, GenMode::kAll) > 0)
    return gameDrawn() != DrawReason::kNone ? "1/2-1/2" : "*";
  if (!gameInCheck()) return "1/2-1/2";
  return gpos.gonmove == 0 ? "0-1" : "1-0";
}

// A tag value as PGN writes it: a quote and a backslash escaped by a backslash.
std::string tagValue(const std::string& v) {
  std::string out;
  for (char c : v) {
    if (c == '"' || c == '\\') out += '\\';
    out += c;
  }
  return out;
}

// gamePgn() is the text writePgn writes.
std::string gamePgn() {
  // Step 1. Back to the starting position, keeping the moves
  const std::vector<MoveRecord> played(globtahy, globtahy + gpos.pgt);
  for (std::size_t i = 0; i < played.size(); ++i) backwardMove();
  char fen[128];
  getFen(fen, sizeof fen);

  // Step 2. The moves again, each in SAN against its own position
  std::vector<MoveRecord> legal(kMoveListSize);
  std::string text, line;
  auto word = [&](const std::string& w) {
    if (!line.empty() && line.size() + 1 + w.size() > kLineWidth) {
      text += line + "\n";
      line.clear();
    }
    if (!line.empty()) line += ' ';
    line += w;
  };
  int number = gpos.gfullmove;  // the FEN's move number
  for (std::size_t i = 0; i < played.size(); ++i) {
    if (gpos.gonmove == 0)
      word(std::to_string(number) + ".");
    else if (i == 0)
      word(std::to_string(number) + "...");
    const int count = generateMoves(legal.data(), GenMode::kAll);
    char san[16];
    formatSan(played[i], legal.data(), count, san, sizeof san);
    word(san);
    const std::size_t ply = static_cast<std::size_t>(gpos.pgt);
    if (ply < pgnExtras.clocks.size() && !pgnExtras.clocks[ply].empty())
      word("{[%clk " + pgnExtras.clocks[ply] + "]}");
    forwardMove(played[i]);
    if (gpos.gonmove == 0) ++number;
  }
  const std::string result = pgnExtras.result.empty() ? resultOf() : pgnExtras.result;
  word(result);
  text += line + "\n";

  // Step 3. The tags
  char date[16] = "????.??.??";
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  if (localtime_r(&now, &local) != nullptr) std::strftime(date, sizeof date, "%Y.%m.%d", &local);
  std::string tags = "[Event \"?\"]\n[Site \"?\"]\n[Date \"" + std::string(date) +
                     "\"]\n[Round \"-\"]\n[White \"" + tagValue(pgnExtras.white) +
                     "\"]\n[Black \"" + tagValue(pgnExtras.black) + "\"]\n[Result \"" + result +
                     "\"]\n";
  if (std::strcmp(fen, standardRules() ? kStandardStartFen : kStartFen) != 0)
    tags += "[SetUp \"1\"]\n[FEN \"" + std::string(fen) + "\"]\n";
  if (!pgnExtras.timeControl.empty()) tags += "[TimeControl \"" + pgnExtras.timeControl + "\"]\n";
  if (!pgnExtras.termination.empty()) tags += "[Termination \"" + pgnExtras.termination + "\"]\n";
  return tags + "\n" + text;
}

}  // namespace

namespace {

constexpr int kMaxLinks = 40;  // symbolic links followed before giving up, as the system does

// The file a path names once its symbolic links are followed (a link to a file not yet
// there names that file). False with errno for a loop.
bool followLinks(const std::string& path, std::string* target) {
  std::string p = path;
  for (int i = 0; i < kMaxLinks; ++i) {
    struct stat st {};
    if (::lstat(p.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) {
      *target = p;
      return true;
    }
    std::vector<char> buf(static_cast<std::size_t>(st.st_size > 0 ? st.st_size : 255) + 2);
    const ssize_t n = ::readlink(p.c_str(), buf.data(), buf.size() - 1);
    if (n < 0) return false;
    std::string link(buf.data(), static_cast<std::size_t>(n));
    const std::size_t slash = p.rfind('/');
    if (link[0] != '/' && slash != std::string::npos) link = p.substr(0, slash + 1) + link;
    p = link;
  }
  errno = ELOOP;
  return false;
}

std::string directoryOf(const std::string& file) {
  const std::size_t slash = file.rfind('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : file.substr(0, slash);
}

// Why the file `target` (links followed) cannot take the game, or nullptr.
const char* unwritable(const std::string& target) {
  struct stat st {};
  if (::stat(target.c_str(), &st) == 0) {
    if (S_ISDIR(st.st_mode)) return std::strerror(EISDIR);
    if (!S_ISREG(st.st_mode)) return say("nie je obycajny subor", "not a regular file");
    if (::access(target.c_str(), W_OK) != 0) return std::strerror(errno);
  } else if (errno != ENOENT) {
    return std::strerror(errno);
  }
  const std::string dir = directoryOf(target);
  if (::stat(dir.c_str(), &st) != 0) return std::strerror(errno);
  if (!S_ISDIR(st.st_mode)) return std::strerror(ENOTDIR);
  if (::access(dir.c_str(), W_OK | X_OK) != 0) return std::strerror(errno);
  return nullptr;
}

}  // namespace

bool pgnWritable(const char* path, char* err, std::size_t errSize) {
  std::string target;
  const char* why = followLinks(path, &target) ? unwritable(target) : std::strerror(errno);
  if (why == nullptr) return true;
  std::snprintf(err, errSize, "%s", why);
  return false;
}

bool writePgn(const char* path, char* err, std::size_t errSize) {
  const std::string text = gamePgn();
  auto fail = [&](const char* why) {
    std::snprintf(err, errSize, "%s", why);
    return false;
  };
  std::string target;
  if (!followLinks(path, &target)) return fail(std::strerror(errno));
  struct stat old {};
  const bool exists = ::stat(target.c_str(), &old) == 0;
  if (exists && !S_ISREG(old.st_mode))
    return fail(S_ISDIR(old.st_mode) ? std::strerror(EISDIR)
                                     : say("nie je obycajny subor", "not a regular file"));

  // A new file beside the target, made with the permissions the umask gives a new file.
  std::string temp;
  int fd = -1;
  for (int attempt = 0; fd < 0 && attempt < 100; ++attempt) {
    temp = target + ".tmp" + std::to_string(::getpid()) + "-" + std::to_string(attempt);
    fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd < 0 && errno != EEXIST) break;
  }
  if (fd < 0) return fail(std::strerror(errno));
  int e = 0;
  if (exists) {
    // The file replaced keeps its permissions and, where the system lets us, its owner.
    if (::fchmod(fd, old.st_mode & 07777) != 0) e = errno;
    // Only root may give a file away: for anyone else it stays theirs.
    if (e == 0 && ::fchown(fd, old.st_uid, old.st_gid) != 0 && errno != EPERM) e = errno;
  }
  for (std::size_t done = 0; e == 0 && done < text.size();) {
    const ssize_t n = ::write(fd, text.data() + done, text.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      e = n < 0 ? errno : EIO;
      break;
    }
    done += static_cast<std::size_t>(n);
  }
  if (e == 0 && ::fsync(fd) != 0) e = errno;
  if (::close(fd) != 0 && e == 0) e = errno;
  if (e == 0 && std::rename(temp.c_str(), target.c_str()) != 0) e = errno;
  if (e != 0) {
    ::unlink(temp.c_str());
    return fail(std::strerror(e));
  }
  return true;
}

}  // namespace sach
