// Moves typed as text: the move list's own notation (Jg1-f3, e7-e8=D), coordinates
// (g1f3, e7e8q) and short algebraic notation with Slovak or English piece letters (Jf3,
// Nf3, exd5, e8=Q, O-O), each with or without "+", "#" and "x".
#pragma once

#include "board/makemove.h"

namespace sach {

enum class MoveTextKind {
  kNotMove,    // the text does not look like a move at all
  kMove,       // it names exactly one move of the list: fits[0]
  kIllegal,    // it looks like a move, but none of the list fits
  kAmbiguous,  // several moves of the list fit it: fits[0 .. count - 1]
};

struct MoveTextResult {
  MoveTextKind kind = MoveTextKind::kNotMove;
  int count = 0;              // moves that fit
  int fits[kMoveListSize]{};  // their indices in the list, in list order
};

// What `length` bytes of text name among the `count` legal moves of `list`, moves of the
// game position (the pieces are read from ga). Any bytes may come in; only the texts
// above are read as moves.
void readMoveText(const char* text, int length, const MoveRecord* list, int count,
                  MoveTextResult* result);

}  // namespace sach
