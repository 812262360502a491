// Time management: how much of the clock one move may use.

#include "search/timeman.h"

#include <algorithm>

namespace sach {

namespace {

// A game without moves to go is planned as if this many moves remained.
constexpr int kMovesHorizon = 30;
// The hard limit: this many budgets, and never more than this share of what is left.
constexpr int kHardFactor = 5;
constexpr int kExactHardFactor = 4;
constexpr int kHardShareNum = 1;
constexpr int kHardShareDen = 3;
constexpr std::int64_t kReserveOverheads = 20;
// The budget's scale by the best move's share s of the nodes: (centre - s) * weight,
// clamped.
constexpr double kShareCentre = 1.5;
constexpr double kShareWeight = 1.1;
constexpr double kShareMin = 0.5;
constexpr double kShareMax = 1.5;

}  // namespace

TimeLimits moveLimits(bool exact, std::int64_t moveTimeMs, std::int64_t remainingMs,
                      std::int64_t incrementMs, int movesToGo, std::int64_t overheadMs) {
  TimeLimits t{kNoTimeLimit, kNoTimeLimit};
  if (moveTimeMs >= 0)
    t = exact ? exactFixedLimits(moveTimeMs, overheadMs) : fixedLimits(moveTimeMs, overheadMs);
  if (remainingMs >= 0) {
    const TimeLimits c = exact ? exactClockLimits(remainingMs, incrementMs, movesToGo, overheadMs)
                               : clockLimits(remainingMs, incrementMs, movesToGo, overheadMs);
    t = {std::min(t.softMs, c.softMs), std::min(t.hardMs, c.hardMs)};
  }
  return t;
}

TimeLimits clockLimits(std::int64_t remainingMs, std::int64_t incrementMs, int movesToGo,
                       std::int64_t overheadMs) {
  incrementMs = std::max<std::int64_t>(incrementMs, 0);
  overheadMs = std::max<std::int64_t>(overheadMs, 0);
  // What may be spent: the clock less the overhead of this move and a reserve for the
  // overhead of the moves still to come.
  const int moves = movesToGo > 0 ? std::min(movesToGo, kMovesHorizon) : kMovesHorizon;
  const std::int64_t avail = std::max<std::int64_t>(1, remainingMs - overheadMs * 2);
  // The increment is spent in full only above a reserve of kReserveOverheads overheads:
  // spent to the last, it left the clock at a few overheads, and one move's lag on a
  // loaded machine (pipes, adapters, a GUI waiting for the processor) lost the game.
  std::int64_t incrementPart = incrementMs * 9 / 10;
  const std::int64_t reserve = overheadMs * kReserveOverheads;
  if (avail < reserve)
    incrementPart =
        static_cast<std::int64_t>(static_cast<double>(incrementPart) * static_cast<double>(avail) /
                                  static_cast<double>(reserve));
  std::int64_t soft = avail / moves + incrementPart;
  // The last move before the control may use nearly everything that is left.
  std::int64_t cap = movesToGo == 1 ? avail * 3 / 4 : avail * kHardShareNum / kHardShareDen;
  cap = std::max<std::int64_t>(1, cap);
  soft = std::clamp<std::int64_t>(soft, 1, cap);
  const std::int64_t hard = std::clamp<std::int64_t>(soft * kHardFactor, soft, cap);
  return TimeLimits{soft, hard};
}

TimeLimits fixedLimits(std::int64_t moveTimeMs, std::int64_t overheadMs) {
  const std::int64_t t =
      std::max<std::int64_t>(1, moveTimeMs - std::max<std::int64_t>(overheadMs, 0));
  return TimeLimits{t, t};
}

int nodeShareScale(std::uint64_t bestMoveNodes, std::uint64_t totalNodes) {
  if (totalNodes == 0) return 1000;
  const double share =
      std::min(1.0, static_cast<double>(bestMoveNodes) / static_cast<double>(totalNodes));
  // No change where the best move takes 0.59 of the nodes; at the depths of a short clock
  // the share here is commonly 0.3 to 0.7 by the end of a move.
  const double scale = (kShareCentre - share) * kShareWeight;
  return static_cast<int>(std::clamp(scale, kShareMin, kShareMax) * 1000.0 + 0.5);
}

bool stopAfterDepth(const TimeLimits& limits, std::int64_t elapsedMs, int stableDepths,
                    int scoreDrop, std::uint64_t bestMoveNodes, std::uint64_t totalNodes) {
  // A stable best move needs less time, a falling score more (in tenths of the budget).
  int tenths = 12 - std::min(stableDepths, 6);  // 12 .. 6
  if (scoreDrop > 20) tenths += 3;
  if (scoreDrop > 60) tenths += 4;
  // Whole milliseconds: without the node share (scale 1000) this is softMs * tenths / 10.
  const std::int64_t budget =
      limits.softMs * tenths * nodeShareScale(bestMoveNodes, totalNodes) / 10000;
  // The next depth takes longer than all before it: start it only when it may end in time.
  return elapsedMs >= std::min(budget, limits.hardMs) || elapsedMs * 2 >= limits.hardMs;
}

TimeLimits exactClockLimits(std::int64_t remainingMs, std::int64_t incrementMs, int movesToGo,
                            std::int64_t overheadMs) {
  incrementMs = std::max<std::int64_t>(incrementMs, 0);
  const std::int64_t reserve = std::max<std::int64_t>(overheadMs, 0) + kExactStopMarginMs;
  const std::int64_t avail = std::max<std::int64_t>(1, remainingMs - reserve);
  const int moves = movesToGo > 0 ? std::min(movesToGo, kMovesHorizon) : kMovesHorizon;
  const std::int64_t cap = std::max<std::int64_t>(1, avail / 2);
  const std::int64_t soft = avail / moves + incrementMs * 3 / 4;
  const std::int64_t hard = std::min(cap, std::max<std::int64_t>(1, soft) * kExactHardFactor);
  return TimeLimits{std::clamp<std::int64_t>(soft, 1, hard), hard};
}

TimeLimits exactFixedLimits(std::int64_t moveTimeMs, std::int64_t overheadMs) {
  return fixedLimits(moveTimeMs, std::max<std::int64_t>(overheadMs, 0) + kExactStopMarginMs);
}

bool exactNextDepthFits(const TimeLimits& limits, std::int64_t elapsedMs, double depthUs,
                        double lastDepthUs) {
  const double growth = lastDepthUs > 0 ? std::clamp(depthUs / lastDepthUs, 2.0, 12.0) : 4.0;
  return static_cast<double>(elapsedMs) + depthUs * growth / 1000.0 <=
         static_cast<double>(limits.softMs);
}

}  // namespace sach
