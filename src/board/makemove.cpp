// Making and taking back moves on the game position.
//
// Everything needed to take a move back travels in its history record, so the search
// walks the game position itself and never copies it. Both directions keep the board,
// the index board, the piece list, the slot counts, the pawns per file, the en-passant
// square and the position key exact with a fixed handful of writes.

#include "board/makemove.h"

#include <cstring>

#include "board/hashtable.h"
#include "board/position.h"
#include "board/rules.h"

namespace sach {

MoveRecord gmove[kMoveListSize];
int gcm;
thread_local constinit MoveRecord globtahy[kHistorySize]{};
thread_local constinit PlyState gstates[kHistorySize]{};

namespace {

inline bool isPawnCode(int p) { return p == kPawn || p == -kPawn; }

inline int& fileCount(int side, int col) { return gpos.cols[fileIndex(side, col)]; }

constexpr Slot kNoSquare{0, 0};

// The side a piece code belongs to.
inline int sideOf(int p) { return p < 0 ? 1 : 0; }

// The changes a move makes to the board, each keeping every table with it: the
// board, the index board, the piece list, the key and the pawns per file. A piece that
// leaves the board keeps its slot counted (a slot count only grows), so taking the move
// back can put it into the same slot.

// placePiece() puts piece p, of slot `slot`, on (row, col), empty or just captured.
inline void placePiece(int p, int slot, int row, int col) {
  const int sq = squareCode(row, col);
  gpos.ga[sq] = p;
  gpos.gb[sq] = slot;
  gpos.gpiece[slot] = Slot{row, col};
  toggle(p, row, col);
  if (isPawnCode(p)) ++fileCount(sideOf(p), col);
}

// capturePiece() takes the piece on (row, col) out of the lists, the key and the pawns
// per file; its square is left to the piece that takes it, which overwrites it.
inline void capturePiece(int row, int col) {
  const int sq = squareCode(row, col);
  const int p = gpos.ga[sq];
  gpos.gpiece[gpos.gb[sq]] = kNoSquare;
  toggle(p, row, col);
  if (isPawnCode(p)) --fileCount(sideOf(p), col);
}

// removePiece() takes the piece on (row, col) off the board.
inline void removePiece(int row, int col) {
  capturePiece(row, col);
  const int sq = squareCode(row, col);
  gpos.ga[sq] = kEmpty;
  gpos.gb[sq] = -1;
}

// movePiece() moves the piece on (fr, fc) to (tr, tc), empty or just captured, in its
// slot.
inline void movePiece(int fr, int fc, int tr, int tc) {
  const int from = squareCode(fr, fc), to = squareCode(tr, tc);
  const int p = gpos.ga[from], slot = gpos.gb[from];
  gpos.ga[to] = p;
  gpos.gb[to] = slot;
  gpos.ga[from] = kEmpty;
  gpos.gb[from] = -1;
  gpos.gpiece[slot] = Slot{tr, tc};
  toggle(p, fr, fc);
  toggle(p, tr, tc);
  if (isPawnCode(p) && fc != tc) {
    --fileCount(sideOf(p), fc);
    ++fileCount(sideOf(p), tc);
  }
}

// castle() moves the king on (row, kingFrom) to kingTo and its rook on rookFrom to rookTo,
// both lifted before either is put down: in Chess960 a king or rook may land where the
// other stood, or stay where it is. Taking the castling back is the same with the
// columns exchanged.
inline void castle(int row, int kingFrom, int rookFrom, int kingTo, int rookTo) {
  const int k = squareCode(row, kingFrom), r = squareCode(row, rookFrom);
  const int king = gpos.ga[k], kingSlot = gpos.gb[k];
  const int rook = gpos.ga[r], rookSlot = gpos.gb[r];
  removePiece(row, kingFrom);
  removePiece(row, rookFrom);
  placePiece(king, kingSlot, row, kingTo);
  placePiece(rook, rookSlot, row, rookTo);
}

}  // namespace

// forwardMove() saves in the history record what taking the move back needs, changes
// the board by the move's kind and hands the move to the other side.
void forwardMove(const MoveRecord& m) {
  MoveRecord& h = globtahy[gpos.pgt];
  const int side = gpos.gonmove, s = sideSign(side);
  const int fr = m.fromRow, fc = m.fromCol, tr = m.toRow, tc = m.toCol;
  const int F = squareCode(fr, fc), T = squareCode(tr, tc);
  const int special = m.special;

  // Step 1. What the move destroys; under standard chess the rule words leave the key
  // A Chess960 castling may take the king onto its own rook's square, or leave it where it
  // is: no capture.
  const bool castling = isCastling(special);
  h.captured = castling ? kEmpty : gpos.ga[T];
  h.capturedSlot = castling ? -1 : gpos.gb[T];
  h.savedEnp = gpos.genp;
  gstates[gpos.pgt] = PlyState{gpos.gcastling, gpos.gclock, gpos.hindex, gpos.hmark};
  const bool resetsClock = isPawnCode(gpos.ga[F]) || h.capturedSlot >= 0;
  const bool standard = standardRules();
  if (standard) toggleRuleKey();

  // Step 2. The move by its kind
  if (castling) {
    castle(fr, fc, castlingRookFrom(side, tc), tc, castlingRookTo(tc));
  } else if (isEnPassant(special)) {
    const int E = squareCode(fr, tc);
    h.restoredPawn = -kPawn * s;
    h.restoredPawnSlot = gpos.gb[E];
    removePiece(fr, tc);
    movePiece(fr, fc, tr, tc);
  } else if (isPromotion(special)) {
    // The pawn leaves; the new piece takes the next slot of its kind's range.
    int& count = slotCount(side, special);
    const int newSlot = slotsBegin(side, special) + count;
    ++count;
    h.restoredPawn = kPawn * s;
    h.restoredPawnSlot = gpos.gb[F];
    h.promotionSlot = newSlot;
    removePiece(fr, fc);
    if (h.capturedSlot >= 0) capturePiece(tr, tc);
    placePiece(s * special, newSlot, tr, tc);
  } else {
    if (h.capturedSlot >= 0) capturePiece(tr, tc);
    movePiece(fr, fc, tr, tc);
  }

  // Step 3. A double step opens en passant for one reply; the rights and the clock
  gpos.genp = (isPawnCode(gpos.ga[T]) && (fr - tr == 2 || tr - fr == 2)) ? T : 0;
  gpos.gcastling &= castlingKeep[F] & castlingKeep[T];
  gpos.gclock = resetsClock ? 0 : gpos.gclock + 1;
  gpos.gfullmove += side;

  // Step 4. The record names the move; the other side is to move, and the rule words of
  // the new position enter the key
  h.fromRow = fr;
  h.fromCol = fc;
  h.toRow = tr;
  h.toCol = tc;
  h.special = special;
  ++gpos.pgt;
  gpos.gonmove = 1 - side;
  if (standard) toggleRuleKey();
}

// backwardMove() undoes the move on top of the history from its record alone, by the
// move's kind, in the reverse order of forwardMove.
void backwardMove() {
  const MoveRecord& h = globtahy[gpos.pgt - 1];
  const int fr = h.fromRow, fc = h.fromCol, tr = h.toRow, tc = h.toCol;
  const int special = h.special;

  // Step 1. The mover is to move again
  gpos.gonmove ^= 1;

  // Step 2. The move back by its kind
  if (isCastling(special)) {
    castle(tr, tc, castlingRookTo(tc), fc, castlingRookFrom(gpos.gonmove, tc));
  } else if (isEnPassant(special)) {
    movePiece(tr, tc, fr, fc);
    placePiece(h.restoredPawn, h.restoredPawnSlot, fr, tc);
  } else if (isPromotion(special)) {
    removePiece(tr, tc);
    --slotCount(gpos.gonmove, kindOfSlot(h.promotionSlot));
    placePiece(h.restoredPawn, h.restoredPawnSlot, fr, fc);
    if (h.capturedSlot >= 0) placePiece(h.captured, h.capturedSlot, tr, tc);
  } else {
    movePiece(tr, tc, fr, fc);
    if (h.capturedSlot >= 0) placePiece(h.captured, h.capturedSlot, tr, tc);
  }

  // Step 3. The en-passant square, the rights, the clock and the key before the move,
  // and the history one shorter
  const PlyState& state = gstates[gpos.pgt - 1];
  gpos.genp = h.savedEnp;
  gpos.gcastling = state.castling;
  gpos.gclock = state.clock;
  gpos.gfullmove -= gpos.gonmove;
  gpos.hindex = state.keyIndex;
  gpos.hmark = state.keyMark;
  --gpos.pgt;
}

void forgetOldHistory(int keep) {
  if (keep < 0) keep = 0;
  if (keep >= gpos.pgt) return;
  const std::size_t from = static_cast<std::size_t>(gpos.pgt - keep);
  std::memmove(globtahy, globtahy + from, sizeof(MoveRecord) * static_cast<std::size_t>(keep));
  std::memmove(gstates, gstates + from, sizeof(PlyState) * static_cast<std::size_t>(keep));
  gpos.pgt = keep;
}

}  // namespace sach
