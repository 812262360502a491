// Sets of squares as 64-bit masks beside the mailbox: the squares each piece attacks, and
// the pieces of a position by side and kind, for the questions that would otherwise walk
// the board square by square (the attackers of a square, the squares a piece reaches).
// Squares are numbered as squareIndex numbers them: 0 (a1) .. 63 (h8), bit n for square n.
#pragma once

#include <cstdint>

#include "board/makemove.h"
#include "board/position.h"

namespace sach {

using Bits = std::uint64_t;

inline constexpr Bits bitOf(int sq) { return Bits{1} << sq; }
inline int firstSquare(Bits b) { return __builtin_ctzll(b); }
inline int squareCount(Bits b) { return __builtin_popcountll(b); }
// The 0..63 number of a mailbox square code of the playing area.
inline constexpr int indexOfCode(int code) {
  return (code / kRowLen - kFirstRow) * 8 + code % kRowLen - kFirstCol;
}
inline constexpr int codeOfIndex(int sq) {
  return squareCode(sq / 8 + kFirstRow, sq % 8 + kFirstCol);
}

// The eight directions, the diagonals first: north-east, north-west, south-east,
// south-west, then east, west, north, south (north is up the board, toward rank 8). The
// first four (of each group, the rising ones) number squares upward from the square.
enum Direction { kNorthEast, kNorthWest, kSouthEast, kSouthWest, kEast, kWest, kNorth, kSouth };

// Attack tables, built at compile time.
struct AttackTables {
  Bits knight[64];
  Bits king[64];
  Bits pawn[2][64];         // [side][square]: the squares a pawn of `side` on it takes on
  Bits ray[8][64];          // [direction][square]: every square beyond it that way to the edge
  std::int8_t dir[64][64];  // [from][to]: the direction from `from` to `to`, -1 off any line
};
extern const AttackTables kAttacks;

// The squares a slider on sq reaches along direction d when `occupied` stands in its way:
// up to and including the first occupied square. A rising direction's first blocker is
// the lowest set bit, a falling one's the highest; the edge square's ray is empty, so a
// blocker is added there and no branch is needed.
inline Bits rayAttacks(int d, int sq, Bits occupied) {
  const Bits ray = kAttacks.ray[d][sq];
  const Bits blockers = ray & occupied;
  const int first = d == kNorthEast || d == kNorthWest || d == kEast || d == kNorth
                        ? __builtin_ctzll(blockers | bitOf(63))
                        : 63 - __builtin_clzll(blockers | 1);
  return ray ^ kAttacks.ray[d][first];
}
inline Bits bishopAttacks(int sq, Bits occupied) {
  return rayAttacks(kNorthEast, sq, occupied) | rayAttacks(kNorthWest, sq, occupied) |
         rayAttacks(kSouthEast, sq, occupied) | rayAttacks(kSouthWest, sq, occupied);
}
inline Bits rookAttacks(int sq, Bits occupied) {
  return rayAttacks(kEast, sq, occupied) | rayAttacks(kWest, sq, occupied) |
         rayAttacks(kNorth, sq, occupied) | rayAttacks(kSouth, sq, occupied);
}

// The pieces of a position: [side][kind] for king .. pawn, [side][0] every piece of the side.
struct Bitboards {
  Bits pieces[2][kPawn + 1];

  Bits occupied() const { return pieces[0][0] | pieces[1][0]; }
  bool operator==(const Bitboards&) const = default;
};

// The sets of the calling thread's game position, from its piece list.
void setBitboards(Bitboards* b);

// The sets after move m of the side to move, from those before it (b, of the game position
// as it stands, before m is made) into *after.
void bitboardsAfter(const Bitboards& b, const MoveRecord& m, Bitboards* after);

// Every piece of either side in `occupied` that attacks square sq when only `occupied`
// stands in the way (the exchange and a trial move lift pieces off it).
inline Bits attackersTo(const Bitboards& b, int sq, Bits occupied) {
  const Bits* w = b.pieces[0];
  const Bits* k = b.pieces[1];
  return ((kAttacks.pawn[1][sq] & w[kPawn]) | (kAttacks.pawn[0][sq] & k[kPawn]) |
          (kAttacks.knight[sq] & (w[kKnight] | k[kKnight])) |
          (kAttacks.king[sq] & (w[kKing] | k[kKing])) |
          (bishopAttacks(sq, occupied) & (w[kBishop] | k[kBishop] | w[kQueen] | k[kQueen])) |
          (rookAttacks(sq, occupied) & (w[kRook] | k[kRook] | w[kQueen] | k[kQueen]))) &
         occupied;
}

// Whether a piece of `side` attacks square sq when only `occupied` stands in the way;
// every piece of the side's sets is one of `occupied`.
inline bool attackedBySide(const Bitboards& b, int sq, int side, Bits occupied) {
  const Bits* p = b.pieces[side];
  return (kAttacks.pawn[1 - side][sq] & p[kPawn]) != 0 || (kAttacks.knight[sq] & p[kKnight]) != 0 ||
         (kAttacks.king[sq] & p[kKing]) != 0 ||
         (bishopAttacks(sq, occupied) & (p[kBishop] | p[kQueen])) != 0 ||
         (rookAttacks(sq, occupied) & (p[kRook] | p[kQueen])) != 0;
}

}  // namespace sach
