// Move ordering of the strong search: every move of a node gets an ordering value (the
// table's move, good captures and promotions, killers, quiet moves by history, captures
// that lose material), and the loop picks the best remaining one each time.
#pragma once

#include <utility>

#include "board/makemove.h"
#include "search/history.h"
#include "search/tt.h"

namespace sach {

constexpr int kTableMoveOrder = 1 << 30;
constexpr int kGoodCaptureOrder = 1 << 28;
constexpr int kKillerOrder = 1 << 27;
constexpr int kBadCaptureOrder = -(1 << 28);

// An ordering value of a capture that loses material (or of an under-promotion).
inline bool losing(int order) { return order < kBadCaptureOrder / 2; }

// Orders list[0 .. count - 1] of the calling thread's game position at `ply` into
// order[]. The capture search skips the exchange test (it tests the captures it keeps).
void scoreMoves(const MoveRecord* list, int* order, int count, PackedMove tableMove,
                bool captureSearch, const History& history, int ply);

// Selection: the best-ordered move of from .. count - 1 moves to `from`.
inline int pickMove(MoveRecord* list, int* order, int from, int count) {
  int best = from;
  for (int i = from + 1; i < count; ++i)
    if (order[i] > order[best]) best = i;
  if (best != from) {
    std::swap(list[from], list[best]);
    std::swap(order[from], order[best]);
  }
  return from;
}

}  // namespace sach
