// The strong search's questions about attacks on the game board: the static exchange (what
// a capture wins when both sides go on taking on its square with their cheapest piece) and
// whether a move gives check, both before the move is made.
#pragma once

#include "board/bitboard.h"
#include "board/makemove.h"
#include "board/position.h"
#include "eval/eval.h"

namespace sach {

// The material value of a piece code, either colour, as the exchange counts it.
inline int pieceValue(int code) { return piecevalue[byCode(code)]; }

// What capture m wins for the mover (the side to move of the calling thread's game
// position) when either side may stop taking, in centipawns; b holds the position's piece
// sets (the form without them builds them from the board).
int staticExchange(const MoveRecord& m, const Bitboards& b);
int staticExchange(const MoveRecord& m);

// What tells at once whether a move of the side to move checks the opponent's king: the
// squares from which each kind attacks that king, and the mover's pieces that stand alone
// between it and a slider of the mover's (one that leaves the line uncovers a check).
struct CheckSquares {
  Bits from[kPawn + 1];  // by kind; none for the king
  Bits uncovering;
  int king;
};
void findCheckSquares(const Bitboards& b, CheckSquares* cs);

// Whether move m of the side to move checks the opponent's king, directly or by uncovering
// a slider; castling, promotions and en passant answer true without looking (they are
// rare, and a caller asks in order to keep a move from being pruned). The form without
// check squares finds them from the board.
bool givesCheck(const MoveRecord& m, const CheckSquares& cs);
bool givesCheck(const MoveRecord& m);

// Whether the side to move is in check just after the other side made move m: only the
// piece that moved or a slider behind the square it left can give it, so two short looks
// stand in for the whole attack test (gameInCheck); castling, promotions and en passant
// take the whole test. b: the piece sets after the move.
bool checkedAfter(const MoveRecord& m, const Bitboards& b);
bool checkedAfter(const MoveRecord& m);

}  // namespace sach
