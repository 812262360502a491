// The engine move deepened 1, 2, 3, ... plies: each depth exactly the engine move at that
// depth, a depth cut short thrown away; and the engine move bounded by a time per move.
#pragma once

#include <functional>

namespace sach {

// Runs the engine move of the game position at depths 1 .. maxDepth, each from the move
// list and the static evaluation of the position (as the prompt's answer 0 at that depth
// would), calling completed(depth, number) after each depth that ended; false from it
// ends the deepening. A depth stopped through searchStop is thrown away: gmove, hodn and
// variant are then those of the deepest completed depth. Returns that depth's move number
// in gmove, 0 when none completed.
int deepenMove(int maxDepth, const std::function<bool(int depth, int number)>& completed);

// The engine move bounded by `seconds`: deepens up to maxDepth (2 or more) and plays the
// deepest depth completed in time (depth 1 at least). Returns its move number, or 0 when the
// search was stopped from outside (searchInterrupt, or searchStop not by its timer):
// nothing has changed then, and searchStop stays set.
// Without a thread for its timer the search keeps the time itself, and *untimed (when
// given) is set.
int timedMove(int maxDepth, double seconds, bool* untimed = nullptr);

}  // namespace sach
