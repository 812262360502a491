// The static exchange and the check tests on the position's piece sets: the capturers leave
// the occupancy one after the other, the cheapest first, so that a slider behind them comes
// into play through the attack sets, and the board itself is never written.

#include "search/see.h"

#include <algorithm>
#include <cstdlib>

#include "board/movegen.h"

namespace sach {

namespace {

// Whether a piece of `kind` moves along direction d (the diagonals are 0..3).
bool slidesAlong(int kind, int d) {
  return kind == kQueen || (kind == kBishop ? d < 4 : kind == kRook && d >= 4);
}

// The pieces of `side` that slide along direction d.
Bits slidersAlong(const Bitboards& b, int side, int d) {
  return b.pieces[side][kQueen] | b.pieces[side][d < 4 ? kBishop : kRook];
}

// Whether a piece of `kind` and `side` on square `to` attacks `king` when `occupied` stands
// in the way.
bool attacksKing(int kind, int side, int to, int king, Bits occupied) {
  switch (kind) {
    case kPawn:
      return (kAttacks.pawn[side][to] & bitOf(king)) != 0;
    case kKnight:
      return (kAttacks.knight[to] & bitOf(king)) != 0;
    case kKing:
      return false;
    default: {
      const int d = kAttacks.dir[king][to];
      return d >= 0 && slidesAlong(kind, d) && (rayAttacks(d, king, occupied) & bitOf(to)) != 0;
    }
  }
}

int indexOf(int row, int col) { return squareIndex(row, col); }

}  // namespace

// The squares come from the attack sets of the king's square with the board as it stands:
// a piece that moves away from the king along a line it slides on cannot have had that line
// open (the king would be in check with the mover to move), so the square it leaves never
// opens its own way.
void findCheckSquares(const Bitboards& b, CheckSquares* cs) {
  const int side = gpos.gonmove;
  const int king = firstSquare(b.pieces[1 - side][kKing]);
  const Bits occupied = b.occupied();
  const Bits diagonal = bishopAttacks(king, occupied), straight = rookAttacks(king, occupied);
  cs->king = king;
  cs->from[kEmpty] = cs->from[kKing] = 0;
  cs->from[kPawn] = kAttacks.pawn[1 - side][king];
  cs->from[kKnight] = kAttacks.knight[king];
  cs->from[kBishop] = diagonal;
  cs->from[kRook] = straight;
  cs->from[kQueen] = diagonal | straight;
  cs->uncovering = 0;
  const Bits* own = b.pieces[side];
  Bits snipers = (bishopAttacks(king, 0) & (own[kBishop] | own[kQueen])) |
                 (rookAttacks(king, 0) & (own[kRook] | own[kQueen]));
  for (; snipers != 0; snipers &= snipers - 1) {
    const int at = firstSquare(snipers);
    const int d = kAttacks.dir[king][at];
    const Bits between = kAttacks.ray[d][king] & ~kAttacks.ray[d][at] & ~bitOf(at) & occupied;
    if (between != 0 && (between & (between - 1)) == 0 && (between & own[0]) != 0)
      cs->uncovering |= between;
  }
}

bool givesCheck(const MoveRecord& m, const CheckSquares& cs) {
  if (m.special != 0) return true;
  const int from = indexOf(m.fromRow, m.fromCol), to = indexOf(m.toRow, m.toCol);
  const int kind = std::abs(gpos.ga[squareCode(m.fromRow, m.fromCol)]);
  if ((cs.from[kind] & bitOf(to)) != 0) return true;
  return (cs.uncovering & bitOf(from)) != 0 &&
         kAttacks.dir[cs.king][to] != kAttacks.dir[cs.king][from];
}

bool checkedAfter(const MoveRecord& m, const Bitboards& b) {
  const int side = gpos.gonmove, mover = 1 - side;
  const int king = firstSquare(b.pieces[side][kKing]);
  const Bits occupied = b.occupied();
  if (m.special != 0) return attackedBySide(b, king, mover, occupied);
  const int from = indexOf(m.fromRow, m.fromCol), to = indexOf(m.toRow, m.toCol);
  const int kind = std::abs(gpos.ga[squareCode(m.toRow, m.toCol)]);
  // Direct: the piece on its new square.
  if (attacksKing(kind, mover, to, king, occupied)) return true;
  // Uncovered: the first piece beyond the square left, seen from the king, is a slider of
  // the mover's along that line.
  const int d = kAttacks.dir[king][from];
  return d >= 0 && (rayAttacks(d, king, occupied) & slidersAlong(b, mover, d)) != 0;
}

bool givesCheck(const MoveRecord& m) {
  Bitboards b;
  setBitboards(&b);
  CheckSquares cs;
  findCheckSquares(b, &cs);
  return givesCheck(m, cs);
}

bool checkedAfter(const MoveRecord& m) {
  Bitboards b;
  setBitboards(&b);
  return checkedAfter(m, b);
}

// The exchange's capturer of `side`: the least valuable piece attacking the square with
// only `occupied` in the way. Of two pawns the one on the higher file goes first, of two
// sliders of a kind the one in the first direction (Direction's order): which piece leaves
// decides which slider behind it joins in, for either side.
namespace {

int leastAttacker(const Bitboards& b, int to, int side, Bits occupied, int* kind) {
  const Bits* p = b.pieces[side];
  const Bits pawns = kAttacks.pawn[1 - side][to] & p[kPawn] & occupied;
  if (pawns != 0) {
    *kind = kPawn;
    return 63 - __builtin_clzll(pawns);
  }
  const Bits knights = kAttacks.knight[to] & p[kKnight] & occupied;
  if (knights != 0) {
    *kind = kKnight;
    return firstSquare(knights);
  }
  const Bits diagonal = bishopAttacks(to, occupied) & occupied;
  const Bits straight = rookAttacks(to, occupied) & occupied;
  Bits set = diagonal & p[kBishop];
  *kind = kBishop;
  if (set == 0) {
    set = straight & p[kRook];
    *kind = kRook;
  }
  if (set == 0) {
    set = (diagonal | straight) & p[kQueen];
    *kind = kQueen;
  }
  if (set != 0) {
    int best = firstSquare(set);
    for (set &= set - 1; set != 0; set &= set - 1) {
      const int sq = firstSquare(set);
      if (kAttacks.dir[to][sq] < kAttacks.dir[to][best]) best = sq;
    }
    return best;
  }
  const Bits king = kAttacks.king[to] & p[kKing] & occupied;
  *kind = kKing;
  return king != 0 ? firstSquare(king) : -1;
}

}  // namespace

int staticExchange(const MoveRecord& m, const Bitboards& b) {
  const int from = indexOf(m.fromRow, m.fromCol), to = indexOf(m.toRow, m.toCol);
  int gain[32];
  gain[0] = isEnPassant(m.special) ? pieceValue(kPawn)
                                   : pieceValue(gpos.ga[squareCode(m.toRow, m.toCol)]);
  int onSquare = pieceValue(gpos.ga[squareCode(m.fromRow, m.fromCol)]);
  Bits occupied = b.occupied() & ~bitOf(from);
  int lifted = 1;
  if (isEnPassant(m.special)) {
    occupied &= ~bitOf(indexOf(m.fromRow, m.toCol));
    ++lifted;
  }
  int side = 1 - gpos.gonmove;
  int d = 0;
  // gain[d]: what the side to capture has when it takes the piece on the square and the
  // exchange stops there, written before that side is known to have a capturer; the last
  // entry, a capture that never comes or one that cannot change the sign, takes no part in
  // the result.
  while (d < 31 && lifted < 31) {
    ++d;
    gain[d] = onSquare - gain[d - 1];
    if (std::max(-gain[d - 1], gain[d]) < 0) break;
    int kind = 0;
    const int at = leastAttacker(b, to, side, occupied, &kind);
    if (at < 0) break;
    onSquare = pieceValue(kind);
    occupied &= ~bitOf(at);
    ++lifted;
    side = 1 - side;
  }
  while (--d > 0) gain[d - 1] = -std::max(-gain[d - 1], gain[d]);
  return gain[0];
}

int staticExchange(const MoveRecord& m) {
  Bitboards b;
  setBitboards(&b);
  return staticExchange(m, b);
}

}  // namespace sach
