// Making and taking back moves on the game position.
//
// Everything needed to take a move back travels in its history record, so the search
// walks the game position itself and never copies it. Both directions keep the board,
// the index board, the piece list, the slot counts, the pawns per file, the en-passant
// square and the position key exact with a fixed handful of writes.

#include "makemove.h"

#include "hashtable.h"
#include "position.h"

namespace sach {

MoveRecord gmove[kMoveListSize];
thread_local constinit MoveRecord globtahy[kHistorySize]{};

namespace {

inline bool isPawnCode(int p) { return p == kPawn || p == -kPawn; }

inline int& fileCount(int side, int col) { return cols[side * 10 + col - 1]; }

// Slot count of `kind` (queen .. rook) of `side`: where promotions take their slots.
// The counts are per search thread, so no table of their addresses can stand in here.
int& promotionCount(int side, int kind) {
  switch (kind) {
    case kQueen:
      return side == 0 ? gwq : gbq;
    case kKnight:
      return side == 0 ? gwn : gbn;
    case kBishop:
      return side == 0 ? gwb : gbb;
    default:
      return side == 0 ? gwr : gbr;
  }
}

// First slot of the range of `kind` (queen .. rook) on White's side.
int rangeStart(int kind) {
  static constexpr int kStarts[4] = {kQueenSlots, kKnightSlots, kBishopSlots, kRookSlots};
  return kStarts[kind - kQueen];
}

// Kind whose slot range holds `slot` (one of the promotion ranges).
int kindOfSlot(int slot) {
  const int s = slot % kBlackSlots;
  if (s < kKnightSlots) return kQueen;
  if (s < kBishopSlots) return kKnight;
  if (s < kRookSlots) return kBishop;
  return kRook;
}

constexpr Slot kNoSquare{0, 0};

}  // namespace

// forwardMove() saves what the move destroys, moves the piece in every table, and
// hands the move to the other side.
void forwardMove(const MoveRecord& m) {
  MoveRecord& h = globtahy[pgt];
  const int side = gonmove, opp = 1 - side, s = sideSign(side);
  const int fr = m.fromRow, fc = m.fromCol, tr = m.toRow, tc = m.toCol;
  const int F = squareCode(fr, fc), T = squareCode(tr, tc), E = squareCode(fr, tc);
  const int p = ga[F];
  const int special = m.special;

  // 1. What the move destroys.
  h.captured = ga[T];
  h.capturedSlot = gb[T];
  h.savedEnp = genp;

  // 2. Pawns per file, key, and the to-square (and the square taken en passant).
  int newSlot = -1;
  if (isEnPassant(special)) {
    --fileCount(side, fc);
    ++fileCount(side, tc);
    --fileCount(opp, tc);
    toggle(p, fr, fc);
    toggle(p, tr, tc);
    toggle(-kPawn * s, fr, tc);
    ga[T] = p;
    ga[E] = kEmpty;
  } else if (isPromotion(special)) {
    --fileCount(side, fc);
    const int promoted = s * special;
    toggle(p, fr, fc);
    toggle(promoted, tr, tc);
    ga[T] = promoted;
  } else {
    if (isPawnCode(p) && ga[T] != kEmpty) {
      --fileCount(side, fc);
      ++fileCount(side, tc);
    }
    if (isPawnCode(ga[T])) --fileCount(opp, tc);
    toggle(p, fr, fc);
    toggle(p, tr, tc);
    ga[T] = p;
  }
  // 3.
  ga[F] = kEmpty;

  // 4. Piece list.
  if (isPromotion(special)) {
    gpiece[gb[F]] = kNoSquare;  // the pawn's slot stays counted
    int& count = promotionCount(side, special);
    newSlot = side * kBlackSlots + rangeStart(special) + count;
    gpiece[newSlot] = Slot{tr, tc};
    ++count;
  } else {
    gpiece[gb[F]] = Slot{tr, tc};
    if (isEnPassant(special)) gpiece[gb[E]] = kNoSquare;
  }

  // 5. A captured piece leaves the key and its slot; its count stays.
  if (gb[T] >= 0) {
    toggle(h.captured, tr, tc);
    gpiece[gb[T]] = kNoSquare;
  }

  // 6. Index board, and what only en passant and promotion need to be undone.
  if (isEnPassant(special)) {
    gb[T] = gb[F];
    h.restoredPawn = -kPawn * s;
    h.restoredPawnSlot = gb[E];
    gb[E] = -1;
  } else if (isPromotion(special)) {
    gb[T] = newSlot;
    h.restoredPawn = kPawn * s;
    h.restoredPawnSlot = gb[F];
    h.promotionSlot = newSlot;
  } else {
    gb[T] = gb[F];
  }
  // 7.
  gb[F] = -1;

  // 8. A double step opens en passant for one reply.
  genp = (isPawnCode(ga[T]) && (fr - tr == 2 || tr - fr == 2)) ? T : 0;

  // 9-10.
  h.fromRow = fr;
  h.fromCol = fc;
  h.toRow = tr;
  h.toCol = tc;
  h.special = special;
  ++pgt;
  gonmove = opp;
}

// backwardMove() undoes the move on top of the history from its record alone.
void backwardMove() {
  const MoveRecord& h = globtahy[pgt - 1];
  // 1. The mover is to move again.
  gonmove ^= 1;
  const int side = gonmove, opp = 1 - side;
  const int fr = h.fromRow, fc = h.fromCol, tr = h.toRow, tc = h.toCol;
  const int F = squareCode(fr, fc), T = squareCode(tr, tc), E = squareCode(fr, tc);
  const int special = h.special;

  // 2-3. Index board.
  if (isPromotion(special)) {
    gb[F] = h.restoredPawnSlot;
  } else {
    gb[F] = gb[T];
    if (isEnPassant(special)) gb[E] = h.restoredPawnSlot;
  }
  gb[T] = h.capturedSlot;

  // 4. The captured piece returns to its slot and the key.
  if (h.capturedSlot >= 0) {
    gpiece[h.capturedSlot] = Slot{tr, tc};
    toggle(h.captured, tr, tc);
  }

  // 5. Piece list.
  gpiece[gb[F]] = Slot{fr, fc};
  if (isEnPassant(special)) {
    gpiece[gb[E]] = Slot{fr, tc};
  } else if (isPromotion(special)) {
    gpiece[h.promotionSlot] = kNoSquare;
    --promotionCount(side, kindOfSlot(h.promotionSlot));
  }

  // 6. Board, key and pawns per file.
  if (isEnPassant(special)) {
    const int p = ga[T];
    ga[F] = p;
    ga[E] = h.restoredPawn;
    toggle(h.restoredPawn, fr, tc);
    toggle(p, tr, tc);
    toggle(p, fr, fc);
    ++fileCount(side, fc);
    --fileCount(side, tc);
    ++fileCount(opp, tc);
  } else if (isPromotion(special)) {
    toggle(ga[T], tr, tc);
    ga[F] = h.restoredPawn;
    toggle(h.restoredPawn, fr, fc);
    ++fileCount(side, fc);
  } else {
    const int p = ga[T];
    ga[F] = p;
    toggle(p, tr, tc);
    toggle(p, fr, fc);
    if (isPawnCode(p) && h.captured != kEmpty) {
      ++fileCount(side, fc);
      --fileCount(side, tc);
    }
    if (isPawnCode(h.captured)) ++fileCount(opp, tc);
  }

  // 7-9.
  ga[T] = h.captured;
  genp = h.savedEnp;
  --pgt;
}

// forwardCastling() moves king and rook as two ordinary piece moves: neither is a pawn,
// so neither touches the pawns per file or opens en passant, and every table stays
// exact. Only the side to move needs handing back between the two.
void forwardCastling(const MoveRecord& king, const MoveRecord& rook) {
  forwardMove(king);
  gonmove ^= 1;  // the rook moves for the same side
  forwardMove(rook);
}

void backwardCastling() {
  backwardMove();
  gonmove ^= 1;
  backwardMove();
}

}  // namespace sach
