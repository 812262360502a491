// The draws of standard chess, read from the game position and its history.
#pragma once

#include "board/rules.h"

namespace sach {

// No sequence of legal moves can end in mate: king against king, king and one minor
// piece against king, or kings and bishops only with every bishop on one colour of square.
bool insufficientMaterial();

// How often the game position has occurred since the last capture or pawn move,
// counting itself (the same board, side to move, castling rights and en-passant
// capture), from the keys the history keeps.
int repetitions();

// Why the game position is drawn under standard chess, kNone when it is not (always under
// the own rules). Mate and stalemate are the generator's to tell; a position that is
// mate is never reported drawn by the fifty-move rule.
enum class DrawReason { kNone, kRepetition, kFiftyMoves, kMaterial };
DrawReason gameDrawn();

// The search's test under standard chess at a node below the root that has legal
// moves: the fifty-move rule, insufficient material, or any earlier occurrence of the
// position since the last capture or pawn move (a repetition the side to move could
// force, scored as the draw it leads to).
bool searchDrawn();

}  // namespace sach
