// The attack tables, and the piece sets of a position built from its piece list or carried
// over a move.

#include "board/bitboard.h"

#include <cstdlib>

#include "board/rules.h"

namespace sach {

namespace {

// Each direction as (ranks, files) per step, in Direction's order.
constexpr int kDirSteps[8][2] = {{1, 1}, {1, -1}, {-1, 1}, {-1, -1},
                                 {0, 1}, {0, -1}, {1, 0},  {-1, 0}};
constexpr int kKnightJumps[8][2] = {{2, 1}, {2, -1}, {-2, 1}, {-2, -1},
                                    {1, 2}, {1, -2}, {-1, 2}, {-1, -2}};

constexpr bool inside(int rank, int file) { return rank >= 0 && rank < 8 && file >= 0 && file < 8; }

constexpr AttackTables makeTables() {
  AttackTables t{};
  for (int sq = 0; sq < 64; ++sq) {
    const int r = sq / 8, f = sq % 8;
    for (const auto& j : kKnightJumps)
      if (inside(r + j[0], f + j[1])) t.knight[sq] |= bitOf((r + j[0]) * 8 + f + j[1]);
    for (const auto& d : kDirSteps)
      if (inside(r + d[0], f + d[1])) t.king[sq] |= bitOf((r + d[0]) * 8 + f + d[1]);
    for (int side = 0; side < 2; ++side) {
      const int ahead = side == 0 ? r + 1 : r - 1;
      for (int df = -1; df <= 1; df += 2)
        if (inside(ahead, f + df)) t.pawn[side][sq] |= bitOf(ahead * 8 + f + df);
    }
    for (int to = 0; to < 64; ++to) t.dir[sq][to] = -1;
    for (int d = 0; d < 8; ++d) {
      for (int rr = r + kDirSteps[d][0], ff = f + kDirSteps[d][1]; inside(rr, ff);
           rr += kDirSteps[d][0], ff += kDirSteps[d][1]) {
        t.ray[d][sq] |= bitOf(rr * 8 + ff);
        t.dir[sq][rr * 8 + ff] = static_cast<std::int8_t>(d);
      }
    }
  }
  return t;
}

inline void take(Bitboards* b, int side, int kind, int sq) {
  b->pieces[side][kind] &= ~bitOf(sq);
  b->pieces[side][0] &= ~bitOf(sq);
}
inline void put(Bitboards* b, int side, int kind, int sq) {
  b->pieces[side][kind] |= bitOf(sq);
  b->pieces[side][0] |= bitOf(sq);
}

}  // namespace

constinit const AttackTables kAttacks = makeTables();

void setBitboards(Bitboards* b) {
  *b = Bitboards{};
  for (int slot = 0; slot < kSlotCount; ++slot) {
    const Slot& s = gpos.gpiece[slot];
    if (!holds(s)) continue;
    const int code = gpos.ga[squareCode(s.row, s.col)];
    put(b, code < 0 ? 1 : 0, std::abs(code), squareIndex(s.row, s.col));
  }
}

// bitboardsAfter() reads the move's kind, the piece that moves and the one it takes from the
// board before the move. A Chess960 castling may put the king onto its rook's square, or
// leave either where it stands, so both are lifted before either is put down.
void bitboardsAfter(const Bitboards& b, const MoveRecord& m, Bitboards* after) {
  *after = b;
  const int side = gpos.gonmove, other = 1 - side;
  const int from = squareIndex(m.fromRow, m.fromCol), to = squareIndex(m.toRow, m.toCol);
  const int kind = std::abs(gpos.ga[squareCode(m.fromRow, m.fromCol)]);
  if (isCastling(m.special)) {
    const int rookFrom = squareIndex(m.fromRow, castlingRookFrom(side, m.toCol));
    const int rookTo = squareIndex(m.fromRow, castlingRookTo(m.toCol));
    take(after, side, kKing, from);
    take(after, side, kRook, rookFrom);
    put(after, side, kKing, to);
    put(after, side, kRook, rookTo);
    return;
  }
  if (isEnPassant(m.special)) {
    take(after, other, kPawn, squareIndex(m.fromRow, m.toCol));
  } else {
    const int victim = gpos.ga[squareCode(m.toRow, m.toCol)];
    if (victim != kEmpty) take(after, other, std::abs(victim), to);
  }
  take(after, side, kind, from);
  put(after, side, isPromotion(m.special) ? m.special : kind, to);
}

}  // namespace sach
