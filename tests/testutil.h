// Helpers shared by the tests of the rules core: setting up positions, naming squares and
// moves, counting move paths and snapshotting the whole game position.
#pragma once

#include <gtest/gtest.h>
#include <poll.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "console.h"
#include "fen.h"
#include "hashtable.h"
#include "makemove.h"
#include "movegen.h"
#include "position.h"
#include "rules.h"

namespace sach::test {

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

// Everything making and taking back a move must restore.
struct Snapshot {
  int board[kBoardSize];
  int index[kBoardSize];
  Slot slots[kSlotCount];
  int counts[10];
  int files[2 * kBlackFiles];
  int enPassant;
  int side;
  int historyDepth;
  int32_t keyIndex;
  int32_t keyMark;
  int castling;
  int clock;
  int fullMove;

  static Snapshot take() {
    Snapshot s;
    std::memcpy(s.board, ga, sizeof ga);
    std::memcpy(s.index, gb, sizeof gb);
    std::memcpy(s.slots, gpiece, sizeof gpiece);
    const int counts[10] = {gwq, gwn, gwb, gwr, gwp, gbq, gbn, gbb, gbr, gbp};
    std::memcpy(s.counts, counts, sizeof counts);
    std::memcpy(s.files, cols, sizeof cols);
    s.enPassant = genp;
    s.side = gonmove;
    s.historyDepth = pgt;
    s.keyIndex = hindex;
    s.keyMark = hmark;
    s.castling = gcastling;
    s.clock = gclock;
    s.fullMove = gfullmove;
    return s;
  }
};

// Names the first table that differs, for a readable failure.
inline ::testing::AssertionResult sameSnapshot(const Snapshot& x, const Snapshot& y) {
  for (int i = 0; i < kBoardSize; ++i) {
    if (x.board[i] != y.board[i])
      return ::testing::AssertionFailure()
             << "ga[" << i << "] " << x.board[i] << " vs " << y.board[i];
    if (x.index[i] != y.index[i])
      return ::testing::AssertionFailure()
             << "gb[" << i << "] " << x.index[i] << " vs " << y.index[i];
  }
  for (int i = 0; i < kSlotCount; ++i) {
    if (x.slots[i].row != y.slots[i].row || x.slots[i].col != y.slots[i].col)
      return ::testing::AssertionFailure()
             << "gpiece[" << i << "] (" << x.slots[i].row << "," << x.slots[i].col << ") vs ("
             << y.slots[i].row << "," << y.slots[i].col << ")";
  }
  static const char* kNames[10] = {"gwq", "gwn", "gwb", "gwr", "gwp",
                                   "gbq", "gbn", "gbb", "gbr", "gbp"};
  for (int i = 0; i < 10; ++i)
    if (x.counts[i] != y.counts[i])
      return ::testing::AssertionFailure()
             << kNames[i] << " " << x.counts[i] << " vs " << y.counts[i];
  for (int i = 0; i < 2 * kBlackFiles; ++i)
    if (x.files[i] != y.files[i])
      return ::testing::AssertionFailure()
             << "cols[" << i << "] " << x.files[i] << " vs " << y.files[i];
  if (x.enPassant != y.enPassant)
    return ::testing::AssertionFailure() << "genp " << x.enPassant << " vs " << y.enPassant;
  if (x.side != y.side)
    return ::testing::AssertionFailure() << "gonmove " << x.side << " vs " << y.side;
  if (x.historyDepth != y.historyDepth)
    return ::testing::AssertionFailure() << "pgt " << x.historyDepth << " vs " << y.historyDepth;
  if (x.keyIndex != y.keyIndex || x.keyMark != y.keyMark)
    return ::testing::AssertionFailure() << "key differs";
  if (x.castling != y.castling)
    return ::testing::AssertionFailure() << "gcastling " << x.castling << " vs " << y.castling;
  if (x.clock != y.clock)
    return ::testing::AssertionFailure() << "gclock " << x.clock << " vs " << y.clock;
  if (x.fullMove != y.fullMove)
    return ::testing::AssertionFailure() << "gfullmove " << x.fullMove << " vs " << y.fullMove;
  return ::testing::AssertionSuccess();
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

}  // namespace sach::test
