// Time for one move of the strong search under a clock: a soft limit after which no new
// depth starts and a hard one that cuts the running depth short.
#pragma once

#include <cstdint>

namespace sach {

constexpr std::int64_t kDefaultMoveOverheadMs = 10;
constexpr std::int64_t kMaxMoveOverheadMs = 5000;

struct TimeLimits {
  std::int64_t softMs;  // the move's budget: stop after a depth once it is used
  std::int64_t hardMs;  // never think longer than this
};

// Limits from the clock of the side to move: remaining time, increment per move (ms),
// moves to the next time control (0: the rest of the game), and the time lost outside
// the engine on every move. Both limits are at least 1 ms, soft <= hard, and hard leaves
// the overhead and a margin on the clock.
TimeLimits clockLimits(std::int64_t remainingMs, std::int64_t incrementMs, int movesToGo,
                       std::int64_t overheadMs);

// Limits of "go movetime": the whole time less the overhead, at least 1 ms.
TimeLimits fixedLimits(std::int64_t moveTimeMs, std::int64_t overheadMs);

// After a completed depth: whether to stop rather than start the next one. The budget
// shrinks while the best move stays the same (stableDepths completed depths in a row)
// and grows when the score has just fallen by scoreDrop centipawns.
bool stopAfterDepth(const TimeLimits& limits, std::int64_t elapsedMs, int stableDepths,
                    int scoreDrop);

}  // namespace sach
