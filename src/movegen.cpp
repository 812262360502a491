// The scratch position, the check test and the move generator.
//
// Every candidate move is made on the scratch board, the mover's king is tested, and
// the move is unmade; only moves that leave the king safe are recorded. Pieces are
// found through the piece list, never by scanning the board, and the border marker
// stops every ray and fails every jump, so no square needs a bounds test.

#include "movegen.h"

#include <cstring>

namespace sach {

thread_local constinit int a[kBoardSize];
thread_local constinit Slot piece[kSlotCount];
thread_local constinit int wq, wn, wb, wr, wp, bq, bn, bb, br, bp;
thread_local constinit int onmove;
thread_local constinit int enp;
thread_local constinit MoveRecord move[kMoveListSize];
thread_local constinit int cm;

// A board whose playing squares are empty and whose border holds the marker. Every
// search thread has its own scratch board and sets its border once when it starts.
void initScratchBoard() {
  for (int sq = 0; sq < kBoardSize; ++sq) {
    const int row = sq / kRowLen, col = sq % kRowLen;
    a[sq] = (row >= 2 && row <= 9 && col >= 2 && col <= 9) ? kEmpty : kBorder;
  }
}

namespace {
const bool scratchBorderSet = (initScratchBoard(), true);

// Copies the 64 playing squares; the borders of both boards are left alone.
inline void copyPlayingSquares(int* to, const int* from) {
  for (int row = 2; row <= 9; ++row) {
    std::memcpy(to + row * kRowLen + 2, from + row * kRowLen + 2, 8 * sizeof(int));
  }
}

inline void copySlots(Slot* to, const Slot* from, int first, int count) {
  for (int s = first; s < first + count; ++s) to[s] = from[s];
}
}  // namespace

// jeSach() loads the board, side, king square and knight counts that the test reads.
// The generator passes the scratch board itself, and then nothing needs copying.
int jeSach(const int* board, int side, int kingRow, int kingCol, int whiteKnights,
           int blackKnights) {
  if (board != a) copyPlayingSquares(a, board);
  onmove = side;
  piece[side * kBlackSlots] = Slot{kingRow, kingCol};
  wn = whiteKnights;
  bn = blackKnights;
  return jeSach_();
}

// jeSach_() looks along the eight rays from the king for the first piece on each, then
// at the knight squares; knights are skipped when the opponent never had a knight slot.
int jeSach_() {
  const int s = onmove;
  const Slot& k = piece[s * kBlackSlots];
  const int king = squareCode(k.row, k.col);
  const int opp = s == 0 ? -1 : 1;  // opposing code = opp * kind
  const int pawnRow = sideSign(s);  // row step toward a pawn that attacks the king
  for (int dc = -1; dc <= 1; ++dc) {
    for (int dr = -1; dr <= 1; ++dr) {
      if (dr == 0 && dc == 0) continue;
      const int step = dr * kRowLen + dc;
      int sq = king + step;
      int dist = 1;
      while (a[sq] == kEmpty) {
        sq += step;
        ++dist;
      }
      const int e = a[sq];
      if (dr != 0 && dc != 0) {
        if (e == opp * kQueen || e == opp * kBishop) return 1;
        if (dist == 1 && e == opp * kPawn && dr == pawnRow) return 1;
      } else if (e == opp * kRook || e == opp * kQueen) {
        return 1;
      }
      if (dist == 1 && e == opp * kKing) return 1;
    }
  }
  if ((s == 0 ? bn : wn) < 1) return 0;
  static constexpr int kJumps[8] = {25, 14, -10, -23, -25, -14, 10, 23};
  for (int j : kJumps) {
    if (a[king + j] == opp * kKnight) return 1;
  }
  return 0;
}

void generujGTahy() {
  gcm = 0;
  generujStranu(ga, gonmove, genp, gwq, gwn, gwb, gwr, gwp, gbq, gbn, gbb, gbr, gbp, gpiece, gcm,
                gmove);
}

int generateGame(MoveRecord* dest) {
  int count = 0;
  generujStranu(ga, gonmove, genp, gwq, gwn, gwb, gwr, gwp, gbq, gbn, gbb, gbr, gbp, gpiece, count,
                dest);
  return count;
}

bool gameInCheck() {
  const Slot& k = gpiece[gonmove * kBlackSlots];
  return jeSach(ga, gonmove, k.row, k.col, gwn, gbn) != 0;
}

int generujStranu(const int* board, int side, int enPassant, int wQueens, int wKnights,
                  int wBishops, int wRooks, int wPawns, int bQueens, int bKnights, int bBishops,
                  int bRooks, int bPawns, const Slot* pieces, int& count, MoveRecord* dest) {
  // 1-3. Load the scratch position: board, side, counts, and only the counted slots.
  copyPlayingSquares(a, board);
  onmove = side;
  enp = enPassant;
  wq = wQueens, wn = wKnights, wb = wBishops, wr = wRooks, wp = wPawns;
  bq = bQueens, bn = bKnights, bb = bBishops, br = bRooks, bp = bPawns;
  piece[kKingSlot] = pieces[kKingSlot];
  copySlots(piece, pieces, kQueenSlots, wq);
  copySlots(piece, pieces, kKnightSlots, wn);
  copySlots(piece, pieces, kBishopSlots, wb);
  copySlots(piece, pieces, kRookSlots, wr);
  copySlots(piece, pieces, kPawnSlots, wp);
  piece[kBlackSlots + kKingSlot] = pieces[kBlackSlots + kKingSlot];
  copySlots(piece, pieces, kBlackSlots + kQueenSlots, bq);
  copySlots(piece, pieces, kBlackSlots + kKnightSlots, bn);
  copySlots(piece, pieces, kBlackSlots + kBishopSlots, bb);
  copySlots(piece, pieces, kBlackSlots + kRookSlots, br);
  copySlots(piece, pieces, kBlackSlots + kPawnSlots, bp);

  // 4. Generate.
  cm = count;
  generujStranu_();
  count = cm;

  // 5. Hand over the integer fields only; the caller's texts stay as they were.
  constexpr std::size_t kFields = offsetof(MoveRecord, text);
  for (int i = 0; i < cm; ++i) std::memcpy(&dest[i], &move[i], kFields);
  return cm;
}

namespace {

inline bool holds(const Slot& s) { return s.row > 1; }

// The piece of `slot` tries each (dr, dc) of `steps` as a jump onto an empty or
// opposing square: target code times the sign between -6 and 0.
inline void tryJumps(int slot, const int (*steps)[2], int o) {
  const Slot& s = piece[slot];
  for (int i = 0; i < 8; ++i) {
    const int dr = steps[i][0] * o, dc = steps[i][1];
    const int t = a[squareCode(s.row + dr, s.col + dc)] * o;
    if (t >= -6 && t <= 0) pridajTah(slot, dr, dc);
  }
}

// Directions as (forward rows, columns); forward is multiplied by the side sign.
constexpr int kQueenDirs[8][2] = {{1, 0}, {1, -1}, {1, 1},   {0, -1},
                                  {0, 1}, {-1, 0}, {-1, -1}, {-1, 1}};
constexpr int kKnightJumps[8][2] = {{2, -1},  {2, 1},  {1, -2},  {1, 2},
                                    {-1, -2}, {-1, 2}, {-2, -1}, {-2, 1}};
constexpr int kBishopDirs[4][2] = {{1, -1}, {1, 1}, {-1, -1}, {-1, 1}};
constexpr int kRookDirs[4][2] = {{1, 0}, {0, -1}, {0, 1}, {-1, 0}};

template <int N>
inline void slidePieces(int first, int count, const int (&dirs)[N][2], int o) {
  for (int slot = first; slot < first + count; ++slot) {
    if (!holds(piece[slot])) continue;
    for (const auto& d : dirs) zistiLiniu(slot, d[0] * o, d[1], o);
  }
}

}  // namespace

// generujStranu_() walks the side's pieces kind by kind in slot order, so the list
// reads queens, knights, bishops, rooks, king, pawns: the order the user sees.
void generujStranu_() {
  const int side = onmove;
  const int base = side * kBlackSlots;
  const int nq = side == 0 ? wq : bq, nn = side == 0 ? wn : bn, nb = side == 0 ? wb : bb;
  const int nr = side == 0 ? wr : br, np = side == 0 ? wp : bp;
  const int o = sideSign(side);
  onmove = o;

  slidePieces(base + kQueenSlots, nq, kQueenDirs, o);
  for (int slot = base + kKnightSlots; slot < base + kKnightSlots + nn; ++slot) {
    if (holds(piece[slot])) tryJumps(slot, kKnightJumps, o);
  }
  slidePieces(base + kBishopSlots, nb, kBishopDirs, o);
  slidePieces(base + kRookSlots, nr, kRookDirs, o);
  tryJumps(base + kKingSlot, kQueenDirs, o);

  const int startRow = side == 0 ? 3 : 8;
  for (int slot = base + kPawnSlots; slot < base + kPawnSlots + np; ++slot) {
    const Slot& s = piece[slot];
    if (!holds(s)) continue;
    const int ahead = squareCode(s.row + o, s.col);
    for (int dc = -1; dc <= 1; dc += 2) {
      const int t = a[ahead + dc] * o;
      if (t >= -6 && t <= -1) pridajTah(slot, o, dc);
    }
    if (enp > 0 && s.row == enp / kRowLen) {
      const int dc = enp % kRowLen - s.col;
      if (dc == 1 || dc == -1) pridajTah(slot, o, dc);
    }
    if (a[ahead] == kEmpty) {
      if (s.row == startRow && a[ahead + o * kRowLen] == kEmpty) pridajTah(slot, 2 * o, 0);
      pridajTah(slot, o, 0);
    }
  }
  onmove = side;
}

// zistiLiniu() tries every empty square along a ray, then the capture that ends it.
void zistiLiniu(int slot, int dr, int dc, int sign) {
  const Slot& s = piece[slot];
  const int step = dr * kRowLen + dc;
  int sq = squareCode(s.row, s.col) + step;
  int k = 1;
  while (a[sq] == kEmpty) {
    pridajTah(slot, k * dr, k * dc);
    sq += step;
    ++k;
  }
  const int t = a[sq] * sign;
  if (t >= -6 && t <= -1) pridajTah(slot, k * dr, k * dc);
}

// pridajTah() makes the move on the scratch board, asks whether the mover's king is
// attacked, unmakes it, and records it only if the king was safe.
void pridajTah(int slot, int dr, int dc) {
  const int o = onmove;
  const int side = o == 1 ? 0 : 1;
  const int fromRow = piece[slot].row, fromCol = piece[slot].col;
  const int from = squareCode(fromRow, fromCol);
  const int to = from + dr * kRowLen + dc;
  const int p = a[from];
  const bool pawn = p * o == kPawn;

  // 1-2. Make the move; a pawn moving sideways onto an empty square takes en passant.
  const bool enPassant = pawn && dc != 0 && a[to] == kEmpty;
  const int epSquare = from + dc;
  if (enPassant) a[epSquare] = kEmpty;
  const int captured = a[to];
  a[from] = kEmpty;
  a[to] = p;
  // 3. The king test reads the king's slot.
  const bool king = p * o == kKing;
  if (king) piece[slot] = Slot{fromRow + dr, fromCol + dc};
  // 4. A captured knight no longer attacks; only the opponent's count matters.
  const bool knightTaken = captured == kKnight || captured == -kKnight;
  if (knightTaken) --wn, --bn;

  // 5. Test the mover's king on the scratch board as it stands.
  onmove = side;
  const int attacked = jeSach_();
  onmove = o;

  // 6. Unmake.
  if (knightTaken) ++wn, ++bn;
  if (king) piece[slot] = Slot{fromRow, fromCol};
  a[from] = p;
  a[to] = captured;
  if (enPassant) a[epSquare] = -kPawn * o;

  // 7. Record.
  if (attacked) return;
  const int toRow = fromRow + dr, toCol = fromCol + dc;
  auto add = [&](int special) {
    MoveRecord& r = move[cm++];
    r.fromRow = fromRow;
    r.fromCol = fromCol;
    r.toRow = toRow;
    r.toCol = toCol;
    r.special = special;
  };
  if (enPassant) {
    add(enp);
  } else if (pawn && toRow == (o == 1 ? 9 : 2)) {
    for (int kind = kQueen; kind <= kRook; ++kind) add(kind);
  } else {
    add(0);
  }
}

}  // namespace sach
