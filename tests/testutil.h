// Helpers shared by the tests of the rules core: setting up positions, naming squares and
// moves, counting move paths and snapshotting the whole game position.
#pragma once

#include <gtest/gtest.h>
#include <poll.h>
#include <unistd.h>

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "board/fen.h"
#include "board/hashtable.h"
#include "board/makemove.h"
#include "board/movegen.h"
#include "board/position.h"
#include "board/rules.h"
#include "board/setup.h"
#include "game/console.h"

namespace sach::test {

// A build under AddressSanitizer or ThreadSanitizer: it reserves more address space than
// any memory limit, and runs too slowly for the tests' bounds on time.
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
constexpr bool kSanitized = true;
#else
constexpr bool kSanitized = false;
#endif

// Sets up a FEN position and fails the test when it is refused.
inline ::testing::AssertionResult loadFen(const std::string& fen) {
  char err[256];
  if (setFen(fen.c_str(), err, sizeof err)) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << "setFen refused \"" << fen << "\": " << err;
}

inline std::string fenOf() {
  char buf[128];
  getFen(buf, sizeof buf);
  return buf;
}

// The same position with the colours exchanged: ranks reversed, letters swapped, the
// other side to move.
inline std::string flipFen(const std::string& fen) {
  const std::size_t space = fen.find(' ');
  const std::string board = fen.substr(0, space);
  std::string ranks[8];
  int r = 0;
  for (char c : board) {
    if (c == '/')
      ++r;
    else
      ranks[r] += c;
  }
  std::string out;
  for (int i = 7; i >= 0; --i) {
    for (char c : ranks[i]) {
      if (c >= 'a' && c <= 'z')
        out += static_cast<char>(c - 'a' + 'A');
      else if (c >= 'A' && c <= 'Z')
        out += static_cast<char>(c - 'A' + 'a');
      else
        out += c;
    }
    if (i > 0) out += '/';
  }
  const char side = fen[space + 1] == 'w' ? 'b' : 'w';
  return out + ' ' + side + " - - 0 1";
}

// Every invariant of the game position, with the checker's reason on failure.
inline ::testing::AssertionResult positionOk() {
  char why[256] = "";
  if (positionIsOk(why, sizeof why)) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << "broken invariant: " << why << " in " << fenOf();
}

// "e4" -> square code.
inline int sq(const char* name) { return (name[1] - '1' + 2) * kRowLen + (name[0] - 'a' + 2); }
inline int rowOf(const char* name) { return name[1] - '1' + 2; }
inline int colOf(const char* name) { return name[0] - 'a' + 2; }

inline std::string squareName(int row, int col) {
  return std::string{static_cast<char>('a' + col - 2), static_cast<char>('1' + row - 2)};
}

// Coordinate text of a move as other engines write it: e2e4, e7e8q.
inline std::string uci(const MoveRecord& m) {
  char text[kCoordinateSize];
  coordinateText(m, text);
  return text;
}

// Legal moves of the game position as "e2e4"-texts in generation order.
inline std::vector<std::string> legalMoves() {
  static MoveRecord list[kMoveListSize];
  const int n = generateMoves(list, GenMode::kAll);
  std::vector<std::string> out;
  for (int i = 0; i < n; ++i) out.push_back(uci(list[i]));
  return out;
}

// The move of the game position with the given coordinate text; fails when absent.
inline ::testing::AssertionResult findMove(const std::string& text, MoveRecord* out) {
  static MoveRecord list[kMoveListSize];
  const int n = generateMoves(list, GenMode::kAll);
  for (int i = 0; i < n; ++i) {
    if (uci(list[i]) == text) {
      *out = list[i];
      return ::testing::AssertionSuccess();
    }
  }
  return ::testing::AssertionFailure() << text << " is not legal in " << fenOf();
}

// Plays a move given by its coordinate text.
inline ::testing::AssertionResult play(const std::string& text) {
  MoveRecord m{};
  auto found = findMove(text, &m);
  if (found) forwardMove(m);
  return found;
}

// Move lists by ply for the tests' own walks.
constexpr int kMaxTestPly = 16;
inline MoveRecord perftLists[kMaxTestPly][kMoveListSize];

// Everything making and taking back a move must restore: the whole game position.
struct Snapshot {
  Position position;

  static Snapshot take() { return Snapshot{gpos}; }
};

// The fields of Position by name, only to name the one that differs in a failure; the
// size check below fails the build when a field is added to Position and not here.
struct NamedField {
  const char* name;
  std::size_t offset;
  std::size_t size;
};
#define SACH_FIELD(f) \
  NamedField { #f, offsetof(Position, f), sizeof(Position::f) }
inline constexpr NamedField kPositionFields[] = {
    SACH_FIELD(ga),        SACH_FIELD(gb),     SACH_FIELD(gpiece),    SACH_FIELD(gwq),
    SACH_FIELD(gwn),       SACH_FIELD(gwb),    SACH_FIELD(gwr),       SACH_FIELD(gwp),
    SACH_FIELD(gbq),       SACH_FIELD(gbn),    SACH_FIELD(gbb),       SACH_FIELD(gbr),
    SACH_FIELD(gbp),       SACH_FIELD(cols),   SACH_FIELD(gonmove),   SACH_FIELD(genp),
    SACH_FIELD(gcastling), SACH_FIELD(gclock), SACH_FIELD(gfullmove), SACH_FIELD(pgt),
    SACH_FIELD(hindex),    SACH_FIELD(hmark),  SACH_FIELD(ending)};
#undef SACH_FIELD
constexpr std::size_t namedSize() {
  std::size_t total = 0;
  for (const NamedField& f : kPositionFields) total += f.size;
  return total;
}
static_assert(namedSize() == sizeof(Position), "a field of Position has no name here");

// Names the first field that differs, and the first of its words that does, for a
// readable failure.
inline ::testing::AssertionResult sameSnapshot(const Snapshot& x, const Snapshot& y) {
  if (x.position == y.position) return ::testing::AssertionSuccess();
  const auto* xb = reinterpret_cast<const unsigned char*>(&x.position);
  const auto* yb = reinterpret_cast<const unsigned char*>(&y.position);
  for (const NamedField& f : kPositionFields) {
    for (std::size_t w = 0; w < f.size / sizeof(int); ++w) {
      int a = 0, b = 0;
      std::memcpy(&a, xb + f.offset + w * sizeof(int), sizeof(int));
      std::memcpy(&b, yb + f.offset + w * sizeof(int), sizeof(int));
      if (a == b) continue;
      ::testing::AssertionResult failure = ::testing::AssertionFailure();
      failure << f.name;
      if (f.size > sizeof(int)) failure << "[" << w << "]";
      return failure << " " << a << " vs " << b;
    }
  }
  return ::testing::AssertionFailure() << "the positions differ";
}

// Standard chess for the lifetime of the object, the own rules again after it.
struct StandardChess {
  StandardChess() { rules = Rules::kStandard; }
  ~StandardChess() { rules = Rules::kOwn; }
  StandardChess(const StandardChess&) = delete;
  StandardChess& operator=(const StandardChess&) = delete;
};

// Small deterministic generator for random play (the same games on every machine).
struct Rng {
  std::uint64_t s;
  explicit Rng(std::uint64_t seed) : s(seed * 0x9E3779B97F4A7C15ull + 1) {}
  std::uint64_t next() {
    s ^= s << 13;
    s ^= s >> 7;
    s ^= s << 17;
    return s;
  }
  int below(int n) { return static_cast<int>(next() % static_cast<std::uint64_t>(n)); }
};

// Positions of the published perft table in tests/data/perft-positions.txt.
struct PerftCase {
  std::string name;
  std::string fen;
  std::vector<std::uint64_t> counts;
};

inline std::string trim(const std::string& s) {
  const auto b = s.find_first_not_of(" \t\r");
  if (b == std::string::npos) return "";
  const auto e = s.find_last_not_of(" \t\r");
  return s.substr(b, e - b + 1);
}

// The table of tests/data/<file>: perft-positions.txt without castling rights,
// castling-perft.txt with them (counted under standard chess).
inline std::vector<PerftCase> readPerftCases(const std::string& file = "perft-positions.txt") {
  std::vector<PerftCase> cases;
  std::ifstream in(std::string(SACH_SOURCE_DIR "/tests/data/") + file);
  std::string line;
  while (std::getline(in, line)) {
    if (trim(line).empty() || trim(line)[0] == '#') continue;
    const auto bar1 = line.find('|');
    const auto bar2 = line.find('|', bar1 + 1);
    PerftCase c{trim(line.substr(0, bar1)), trim(line.substr(bar1 + 1, bar2 - bar1 - 1)), {}};
    std::istringstream counts(line.substr(bar2 + 1));
    std::uint64_t n = 0;
    while (counts >> n) c.counts.push_back(n);
    cases.push_back(c);
  }
  return cases;
}

// A board for the check test: border everywhere, the playing area empty.
inline void emptyBoard(int* board) {
  for (int i = 0; i < kBoardSize; ++i) board[i] = kBorder;
  for (int r = kFirstRow; r <= kLastRow; ++r)
    for (int c = kFirstCol; c <= kLastCol; ++c) board[squareCode(r, c)] = kEmpty;
}

// Starts argv[0] with argv on two pipes: *to writes its standard input, *from reads its
// standard output. Returns the child's pid, or -1 (with nothing open) when it cannot.
inline pid_t spawnOnPipes(const std::vector<std::string>& args, int* to, int* from) {
  int in[2], out[2];
  if (pipe(in) != 0) return -1;
  if (pipe(out) != 0) {
    close(in[0]);
    close(in[1]);
    return -1;
  }
  const pid_t pid = fork();
  if (pid == 0) {
    dup2(in[0], STDIN_FILENO);
    dup2(out[1], STDOUT_FILENO);
    close(in[1]);
    close(out[0]);
    std::vector<char*> argv;
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    execv(argv[0], argv.data());
    _exit(127);
  }
  close(in[0]);
  close(out[1]);
  *to = in[1];
  *from = out[0];
  return pid;
}

// Appends what the child wrote on `fd` to *out, waiting at most until `deadline`. False
// when the deadline passed or the child closed its output.
inline bool readSome(int fd, std::string* out, std::chrono::steady_clock::time_point deadline) {
  for (;;) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                          deadline - std::chrono::steady_clock::now())
                          .count();
    if (left <= 0) return false;
    pollfd p{fd, POLLIN, 0};
    if (poll(&p, 1, static_cast<int>(left)) <= 0) continue;
    char buf[4096];
    const ssize_t n = read(fd, buf, sizeof buf);
    if (n <= 0) return false;
    out->append(buf, static_cast<std::size_t>(n));
    return true;
  }
}

// The whole content of a file; empty when it cannot be read.
inline std::string slurp(const std::filesystem::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

// A fresh directory per test, open to every user (a test may run a program as another
// user), removed afterwards with whatever a test made read-only inside it.
class Scratch {
 public:
  Scratch() {
    const auto* t = ::testing::UnitTest::GetInstance()->current_test_info();
    std::string name =
        "sach-" + std::to_string(::getpid()) + "-" + t->test_suite_name() + "-" + t->name();
    for (char& c : name)
      if (c == '/') c = '_';  // a parameterized test's names hold slashes
    dir_ = std::filesystem::path(::testing::TempDir()) / name;
    std::filesystem::remove_all(dir_);
    std::filesystem::create_directories(dir_);
    std::filesystem::permissions(dir_, std::filesystem::perms::all);
  }
  ~Scratch() {
    std::error_code ec;
    for (const auto& e : std::filesystem::recursive_directory_iterator(dir_, ec))
      if (e.is_directory(ec) && !e.is_symlink(ec))
        std::filesystem::permissions(e.path(), std::filesystem::perms::owner_all,
                                     std::filesystem::perm_options::add, ec);
    std::filesystem::remove_all(dir_, ec);
  }
  Scratch(const Scratch&) = delete;
  Scratch& operator=(const Scratch&) = delete;
  const std::filesystem::path& path() const { return dir_; }
  std::string operator/(const std::string& name) const { return (dir_ / name).string(); }

 private:
  std::filesystem::path dir_;
};

}  // namespace sach::test
