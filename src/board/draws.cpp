// The draws of standard chess.
//
// The draws are read from the game position alone: the half-move clock, the pieces in
// the list, and the keys that the history keeps of every position before a move, so
// that the console, the protocols and the search ask the same questions.

#include "board/draws.h"

#include "board/makemove.h"
#include "board/movegen.h"
#include "board/position.h"

namespace sach {

bool insufficientMaterial() {
  int minors = 0, knights = 0;
  int bishopColours = 0;  // bit 0: a bishop on a dark square, bit 1: on a light one
  for (int side = 0; side < 2; ++side) {
    for (int kind = kQueen; kind <= kPawn; ++kind) {
      const int first = slotsBegin(side, kind);
      for (int slot = first; slot < first + slotCount(side, kind); ++slot) {
        const Slot& at = gpos.gpiece[slot];
        if (!holds(at)) continue;
        if (kind == kQueen || kind == kRook || kind == kPawn) return false;
        ++minors;
        if (kind == kKnight)
          ++knights;
        else
          bishopColours |= 1 << ((at.row + at.col) % 2);
      }
    }
  }
  return minors <= 1 || (knights == 0 && bishopColours != 3);
}

int repetitions() {
  int n = 1;
  const int back = gpos.gclock < gpos.pgt ? gpos.gclock : gpos.pgt;
  for (int k = 2; k <= back; k += 2) {
    const PlyState& s = gstates[gpos.pgt - k];
    if (s.keyIndex == gpos.hindex && s.keyMark == gpos.hmark) ++n;
  }
  return n;
}

DrawReason gameDrawn() {
  if (!standardRules()) return DrawReason::kNone;
  if (insufficientMaterial()) return DrawReason::kMaterial;
  if (repetitions() >= 3) return DrawReason::kRepetition;
  if (gpos.gclock >= kFiftyMoveClock) {
    // A mate given with the hundredth half-move stands.
    const bool mated = generateMoves(nullptr, GenMode::kAny) == 0 && gameInCheck();
    if (!mated) return DrawReason::kFiftyMoves;
  }
  return DrawReason::kNone;
}

bool searchDrawn() {
  return gpos.gclock >= kFiftyMoveClock || insufficientMaterial() || repetitions() > 1;
}

}  // namespace sach
