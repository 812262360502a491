// What a front-end hands the strong search (its limits and the hooks it reports through)
// and what it gets back.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "board/notation.h"
#include "search/timeman.h"
#include "search/tt.h"

namespace sach {

constexpr int kMaxMultiPv = 32;
constexpr int kStrongMaxThreads = 64;

struct SearchLimits {
  int depth = 0;                 // deepest iteration; 0: no limit
  std::uint64_t nodes = 0;       // nodes of all threads; 0: no limit
  std::int64_t moveTimeMs = -1;  // fixed time for the move; -1: none
  std::int64_t timeMs = -1;      // clock of the side to move; -1: none
  std::int64_t incrementMs = 0;  // its increment per move
  int movesToGo = 0;             // moves to the next time control; 0: the rest of the game
  std::int64_t overheadMs = kDefaultMoveOverheadMs;
  // Under a clock the budget also weighs the share of the nodes the best move took.
  bool nodeTime = kDefaultNodeTime;
  bool infinite = false;                 // until stopped
  bool ponder = false;                   // the clock starts only at strongPonderHit
  int multiPv = 1;                       // best lines reported, 1 .. kMaxMultiPv
  int mate = 0;                          // look for a mate in this many moves; 0: none
  std::vector<std::string> searchMoves;  // coordinate moves to choose from; empty: all
  // A flag of the front-end that stops the search when set, besides strongStop: a front-end
  // clears it before it hands the search to a thread, so that a stop sent in between holds.
  const std::atomic<bool>* stop = nullptr;
  // Likewise a flag that, set before strongPonderHit is called, makes a ponder hit that
  // comes before the search has begun count.
  const std::atomic<bool>* ponderHit = nullptr;
};

// One line of progress: after each depth (for each of the MultiPV lines) and when a
// depth's window fails.
struct SearchReport {
  int depth;
  int selDepth;
  int multiPv;  // 1 for the best line
  int score;    // centipawns for the side to move, or a mate score (kStrongMate - plies)
  int mate;     // 0, or moves to mate: positive when the side to move mates
  Bound bound;  // kExact, or kLower / kUpper for a failed window
  std::uint64_t nodes;
  std::uint64_t nps;
  int hashfull;  // per mille
  std::int64_t timeMs;
  const char* pv;  // coordinate moves separated by blanks
};

struct SearchCallbacks {
  std::function<void(const SearchReport&)> report;
  // The root move being searched, after the first second: its text and number (from 1).
  std::function<void(int depth, const char* move, int number)> currentMove;
};

struct SearchResult {
  char bestMove[kCoordinateSize];    // "0000" when there is no legal move
  char ponderMove[kCoordinateSize];  // empty when the line has no reply
  int score;
  int depth;  // deepest completed depth
  int selDepth;
  std::uint64_t nodes;
  std::int64_t timeMs;
  std::uint64_t tableProbes;  // of the main thread
  std::uint64_t tableHits;
};

}  // namespace sach
