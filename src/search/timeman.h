// Time for one move under a clock, for both searches: a soft limit after which no new
// depth starts and a hard one that cuts the running depth short. Every limit leaves the
// Move Overhead, the time lost outside the engine on every move (pipes, the GUI,
// adapters in between), on the clock.
#pragma once

#include <cstdint>

namespace sach {

constexpr std::int64_t kNoTimeLimit = INT64_MAX;
constexpr std::int64_t kDefaultMoveOverheadMs = 10;
constexpr std::int64_t kMaxMoveOverheadMs = 5000;
// Whether the strong search's budget weighs the best move's share of the nodes
// (nodeShareScale) unless told otherwise.
constexpr bool kDefaultNodeTime = false;
// The exact search keeps this much more: its depth is stopped from a timer thread and
// must unwind before the move goes out.
constexpr std::int64_t kExactStopMarginMs = 20;

struct TimeLimits {
  std::int64_t softMs;  // the move's budget: stop after a depth once it is used
  std::int64_t hardMs;  // never think longer than this
};

// The limits of a move by the strong search's rule (clockLimits, fixedLimits) or the
// exact one's (exactClockLimits, exactFixedLimits): from a fixed time per move
// (moveTimeMs, -1 for none) and the clock (remainingMs, -1 for none), the tighter of the
// two when both are given; kNoTimeLimit for both when neither is.
TimeLimits moveLimits(bool exact, std::int64_t moveTimeMs, std::int64_t remainingMs,
                      std::int64_t incrementMs, int movesToGo, std::int64_t overheadMs);

// ---------------------------------------------------------------------------------------
// The strong search

// Limits from the clock of the side to move: remaining time, increment per move (ms),
// moves to the next time control (0: the rest of the game), and the time lost outside
// the engine on every move. Both limits are at least 1 ms, soft <= hard, and hard leaves
// the overhead and a margin on the clock.
TimeLimits clockLimits(std::int64_t remainingMs, std::int64_t incrementMs, int movesToGo,
                       std::int64_t overheadMs);

// Limits of "go movetime": the whole time less the overhead, at least 1 ms.
TimeLimits fixedLimits(std::int64_t moveTimeMs, std::int64_t overheadMs);

// How far the budget stretches by the share of the search's nodes that went to the best
// move, in thousandths: a large share means the other moves were refuted quickly and the
// choice is clear, a small one that they needed work and the choice is close. From
// 1.5 times for none down to 0.55 for all; 1000 (no change) without nodes.
int nodeShareScale(std::uint64_t bestMoveNodes, std::uint64_t totalNodes);

// After a completed depth: whether to stop rather than start the next one. The budget
// shrinks while the best move stays the same (stableDepths completed depths in a row)
// and grows when the score has just fallen by scoreDrop centipawns; then it is scaled
// by nodeShareScale of bestMoveNodes of totalNodes.
bool stopAfterDepth(const TimeLimits& limits, std::int64_t elapsedMs, int stableDepths,
                    int scoreDrop, std::uint64_t bestMoveNodes, std::uint64_t totalNodes);

// ---------------------------------------------------------------------------------------
// The exact search

// Limits from the clock: the clock less the overhead and the stop margin, spread over the
// moves to go (at most 30 planned) plus three quarters of the increment; the hard limit
// four times that, and never more than half of what is left, so that the clock can never
// run out however many moves the game still lasts.
TimeLimits exactClockLimits(std::int64_t remainingMs, std::int64_t incrementMs, int movesToGo,
                            std::int64_t overheadMs);

// Limits of a fixed time per move: the whole time less the overhead and the stop margin.
TimeLimits exactFixedLimits(std::int64_t moveTimeMs, std::int64_t overheadMs);

// After a completed depth that took depthUs (the one before it lastDepthUs, 0 for none),
// elapsedMs into the move: whether the next depth is predicted to end within the soft
// limit, from the growth of the last two (between 2 and 12 times, 4 for the first).
bool exactNextDepthFits(const TimeLimits& limits, std::int64_t elapsedMs, double depthUs,
                        double lastDepthUs);

}  // namespace sach
