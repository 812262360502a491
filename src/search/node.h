// The node search of the strong search: one worker's iterative deepening, its root, the
// principal variation search with its pruning and reductions, and the capture search.
#pragma once

#include "search/strongpool.h"
#include "search/worker.h"

namespace sach {

// Sets up a worker's root from the calling thread's game position: its legal moves (those
// the control's filter allows) and the path's first entries.
void prepareWorker(Worker& w, const SearchControl& control);

// Runs the worker's iterative deepening on the calling thread's game position until a
// limit or the control stops it; the main worker reports and stops the others.
void searchWorker(Worker& w, StrongPool& pool);

// A helper's whole search: prepareWorker, then searchWorker.
void helperSearch(Worker& w, StrongPool& pool);

}  // namespace sach
