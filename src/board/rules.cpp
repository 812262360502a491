// The rule set, and the castling rights a board has.

#include "board/rules.h"

#include "board/position.h"

namespace sach {

Rules rules = Rules::kOwn;

int castlingFromBoard() {
  int rights = 0;
  for (int side = 0; side < 2; ++side) {
    const int home = side == 0 ? kFirstRow : kLastRow;
    const int s = sideSign(side);
    if (gpos.ga[squareCode(home, kKingStartCol)] != s * kKing) continue;
    if (gpos.ga[squareCode(home, kKingSideRookCol)] == s * kRook)
      rights |= side == 0 ? kWhiteKingSide : kBlackKingSide;
    if (gpos.ga[squareCode(home, kQueenSideRookCol)] == s * kRook)
      rights |= side == 0 ? kWhiteQueenSide : kBlackQueenSide;
  }
  return rights;
}

}  // namespace sach
