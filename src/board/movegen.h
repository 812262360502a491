// The scratch position, the check test and the generator of legal moves.
#pragma once

#include <cstdint>

#include "board/bitboard.h"
#include "board/makemove.h"
#include "board/position.h"

namespace sach {

extern thread_local constinit int
    a[kBoardSize];  // scratch board; its border is set once and never written
extern thread_local constinit Slot piece[kSlotCount];                      // scratch piece list
extern thread_local constinit int wq, wn, wb, wr, wp, bq, bn, bb, br, bp;  // scratch slot counts
extern thread_local constinit int
    onmove;  // scratch side: 0/1, or the side sign +1/-1 while generating
extern thread_local constinit int enp;                         // scratch en-passant square code
extern thread_local constinit MoveRecord move[kMoveListSize];  // scratch move list
extern thread_local constinit int cm;                          // records in it

// Clears the calling thread's scratch board and sets its border marker.
void initScratchBoard();

// 1 when the king of `side` on (kingRow, kingCol) of `board` is attacked.
int jeSach(const int* board, int side, int kingRow, int kingCol, int whiteKnights,
           int blackKnights);

// Legal moves of the game position into gmove/gcm.
void generujGTahy();

// Legal moves of the given position appended to dest from index count; the castlings of
// `castling` (rights as gcastling) come right after the king's steps, king side first.
int generujStranu(const int* board, int side, int enPassant, int wQueens, int wKnights,
                  int wBishops, int wRooks, int wPawns, int bQueens, int bKnights, int bBishops,
                  int bRooks, int bPawns, const Slot* pieces, int& count, MoveRecord* dest,
                  int castling = 0);

// The slow generator's legal moves of the game position into dest, with its castling
// rights; returns their number.
int slowGameMoves(MoveRecord* dest);

// What the fast generator yields for the game position, always in generujStranu's order:
// kAll every legal move; kCaptures the captures, promotions and en-passant captures and,
// in its place, the first legal quiet move (all a capture-search node can use, and empty
// exactly when there is no legal move); kAny at least one legal move when there is one;
// kCount writes nothing and only counts every legal move.
enum class GenMode { kAll, kCaptures, kAny, kCount };

// A move of the game position that a capture-search node tries: it takes a piece, or it
// promotes or takes en passant (isSpecialGain; a castling is quiet, also a Chess960 one
// whose king lands on its own rook's square). kCaptures keeps exactly these.
inline bool captureSearchTries(const MoveRecord& m) {
  return (gpos.ga[squareCode(m.toRow, m.toCol)] != kEmpty && !isCastling(m.special)) ||
         isSpecialGain(m.special);
}

// Legal moves of the game position straight into dest (the eleven integer fields of each
// record, the text untouched); returns their number. The board is borrowed for trial
// moves and is as it was on return.
int generateMoves(MoveRecord* dest, GenMode mode);
// The same, given the position's piece sets (the strong search keeps them), which find the
// checks and pins.
int generateMoves(MoveRecord* dest, GenMode mode, const Bitboards& bits);

// Whether list (count records) is what the fast generator must yield in `mode` for the
// game position, judged against generujStranu's full list; the checking build asks it at
// every node. Overwrites the scratch position.
bool matchesSlowGenerator(const MoveRecord* list, int count, GenMode mode);

// Move paths of `depth` half-moves from the game position (1 for depth 0), walked with
// generateMoves, forwardMove and backwardMove: the standard proof of the generator and
// of making moves. One thread at a time; the position is as it was on return.
constexpr int kMaxPerftDepth = 20;
std::uint64_t perft(int depth);

// The side to move in the game position is in check.
bool gameInCheck();

}  // namespace sach
