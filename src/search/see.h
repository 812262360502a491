// The static exchange test of the strong search: what a capture wins when both sides go
// on taking on its square with their cheapest piece.
#pragma once

#include "board/makemove.h"
#include "board/position.h"
#include "eval/eval.h"

namespace sach {

// The material value of a piece code, either colour, as the exchange counts it.
inline int pieceValue(int code) { return piecevalue[byCode(code)]; }

// What capture m wins for the mover (the side to move of the calling thread's game
// position) when either side may stop taking, in centipawns.
int staticExchange(const MoveRecord& m);

}  // namespace sach
