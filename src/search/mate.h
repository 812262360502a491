// Mate scores of the two searches (eval/score.h) read as moves to mate, and the one
// conversion from the strong search's scale to the program's own.
#pragma once

#include "eval/score.h"

namespace sach {

// Distance of a mate that a root search of the program's own at searchDepth scored
// `value`, in moves: positive when the side to move mates, negative when it is mated, 0
// for no mate score (search.cpp).
int mateMoves(int value, int searchDepth);

// Moves to mate of a strong search's score, signed the same way.
inline int strongMateMoves(int score) {
  if (score > kStrongMateBound) return (kStrongMate - score + 1) / 2;
  if (score < -kStrongMateBound) return -(kStrongMate + score) / 2;
  return 0;
}

// A strong search's score on the program's own scale, as the console shows and keeps it:
// centipawns as they are, a mate beyond kMateBound by as much as it lies beyond
// kStrongMateBound (the nearer mate the larger).
inline int ownScale(int strongScore) {
  if (strongScore > kStrongMateBound) return kMateScore + (strongScore - kStrongMateBound);
  if (strongScore < -kStrongMateBound) return -kMateScore + (strongScore + kStrongMateBound);
  return strongScore;
}

}  // namespace sach
