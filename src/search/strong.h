// The strong search, for play at a clock: iterative deepening with aspiration windows,
// principal variation search over the transposition table, pruning and reductions, a
// capture search, and Lazy SMP threads sharing the table. It searches the game position
// of the calling thread and is driven by any front-end (UCI, xboard, the console) through
// the limits, the reports and the result of limits.h.
#pragma once

#include <cstdint>

#include "search/evaluation.h"
#include "search/limits.h"
#include "search/tt.h"

namespace sach {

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

// The bench of the strong search: a fixed suite of positions at `depth` on one thread;
// returns the nodes searched (the same on every run), *ms the time taken and the share of
// the table's probes that hit, per mille.
std::uint64_t strongBench(int depth, std::int64_t* ms, int* hitsPerMille = nullptr);

}  // namespace sach
