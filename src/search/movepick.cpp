// The ordering values of a node's moves.

#include "search/movepick.h"

#include "board/position.h"
#include "search/packedmove.h"
#include "search/see.h"

namespace sach {

void scoreMoves(const MoveRecord* list, int* order, int count, PackedMove tableMove,
                bool captureSearch, const History& history, int ply) {
  const int side = gpos.gonmove;
  for (int i = 0; i < count; ++i) {
    const MoveRecord& m = list[i];
    const PackedMove p = packMove(m);
    if (p == tableMove) {
      order[i] = kTableMoveOrder;
      continue;
    }
    const int victim = isEnPassant(m.special) ? kPawn : gpos.ga[squareCode(m.toRow, m.toCol)];
    const int attacker = gpos.ga[squareCode(m.fromRow, m.fromCol)];
    if (victim != kEmpty || m.special == kQueen) {
      const int v = pieceValue(victim) + (isPromotion(m.special) ? pieceValue(m.special) : 0);
      const int mvvLva = v * 16 - pieceValue(attacker) / 16;
      const bool losing = !captureSearch && victim != kEmpty &&
                          pieceValue(attacker) > pieceValue(victim) && staticExchange(m) < 0;
      order[i] = (losing ? kBadCaptureOrder : kGoodCaptureOrder) + mvvLva;
      continue;
    }
    if (isPromotion(m.special)) {
      order[i] = kBadCaptureOrder - 1;  // an under-promotion comes last
      continue;
    }
    if (p == history.killers[ply][0]) {
      order[i] = kKillerOrder + 1;
    } else if (p == history.killers[ply][1]) {
      order[i] = kKillerOrder;
    } else {
      order[i] = history.butterfly[side][packedFrom(p)][packedTo(p)];
    }
  }
}

}  // namespace sach
