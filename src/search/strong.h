// The strong search, for play at a clock: iterative deepening with aspiration windows,
// principal variation search over the transposition table, pruning and reductions, a
// capture search, and Lazy SMP threads sharing the table. It searches the game position
// of the calling thread and is driven by any front-end (UCI, xboard, the console) through
// the limits, the reports and the result below.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "game/console.h"
#include "search/timeman.h"
#include "search/tt.h"

namespace sach {

// ---------------------------------------------------------------------------------------
// The evaluation it calls

// A static evaluation of the calling thread's game position, in centipawns for the side to
// move. It may keep state of its own per thread, but must not write shared globals (hodn),
// since every search thread calls it.
using Evaluation = int (*)();

struct NamedEvaluation {
  const char* name;
  Evaluation evaluate;
};

// The program's own evaluation terms (material, piece squares, mobility, pawn files),
// from scratch, with the phase of the position itself.
int classicEvaluation();

// The evaluations to choose from, the first the default; count in *count.
const NamedEvaluation* strongEvaluations(int* count);
// Selects one by name (outside a search); false, with the choice unchanged, when unknown.
bool selectEvaluation(const std::string& name);
const char* selectedEvaluation();

// Loads the net of the learned evaluation (EvalFile) from `path`, or the one built into
// the program for "builtin", and empties the table, whose scores came from the old net;
// outside a search. A file that is no net of this program is refused with one line in
// err, and the net in use stays.
constexpr char kBuiltinNet[] = "builtin";
bool loadEvalFile(const std::string& path, char* err, std::size_t errSize);

// ---------------------------------------------------------------------------------------
// Limits, reports, result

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

// Searches the calling thread's game position within `limits` on the strong threads and
// returns when a limit ends it or strongStop is called; a ponder or infinite search does
// not return before strongStop (or, pondering, strongPonderHit and then its limits).
SearchResult strongSearch(const SearchLimits& limits, const SearchCallbacks& callbacks);

// From any thread, while strongSearch runs.
void strongStop();
void strongPonderHit();

// Threads of the strong search (1 .. kStrongMaxThreads), outside a search. Their results
// vary from run to run when there is more than one.
void setStrongThreads(int threads);
int strongThreads();

// A new game: empties the table and the move-ordering statistics.
void strongNewGame();

// The 64-bit key of the game position for the table: pieces, side to move, en passant.
std::uint64_t strongKey();

// The bench of the strong search: a fixed suite of positions at `depth` on one thread;
// returns the nodes searched (the same on every run), *ms the time taken and the share of
// the table's probes that hit, per mille.
std::uint64_t strongBench(int depth, std::int64_t* ms, int* hitsPerMille = nullptr);

}  // namespace sach
