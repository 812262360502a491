// What the strong search learns about moves while it searches, per worker: two killer
// moves per ply (quiet moves that refuted a sibling), the counter move of each previous
// move, the butterfly history (by side, from square and to square), the continuation
// history (by the piece and square of the move one or two plies back and the piece and
// square of this one) and the capture history (by piece, square and the piece taken).
// A move that cut off gains, the moves of its kind tried before it lose.
#pragma once

#include <cstdint>

#include "search/tt.h"

namespace sach {

constexpr int kHistoryMax = 16384;  // the bound a history value approaches
constexpr int kPieceCodes = 13;     // by byCode: Black's pawn .. White's pawn

// A move as the continuation history knows it: the piece that moved (by byCode) and its
// to square (0 = a1 .. 63).
struct PieceTo {
  int piece = -1;  // -1: no move (before the root, a null move)
  int to = 0;
};

struct History {
  PackedMove killers[kStrongMaxPly + 2][2];
  int butterfly[2][64][64];
  PackedMove counter[kPieceCodes][64];
  std::int16_t continuation[kPieceCodes][64][kPieceCodes][64];
  std::int16_t capture[kPieceCodes][64][kPieceCodes];

  // A new game: nothing learnt.
  void clear();
  void clearKillers();
};

// The bonus of a move that cut off with `depth` to go (its rivals lose as much).
inline int historyBonus(int depth) { return depth * depth * 16 < 1600 ? depth * depth * 16 : 1600; }

// Moves value towards +-kHistoryMax by bonus b, slower the nearer it is.
template <typename T>
inline void pushHistory(T& value, int b) {
  const int v = value;
  value = static_cast<T>(v + b - v * (b < 0 ? -b : b) / kHistoryMax);
}

}  // namespace sach
