// What the strong search learns about quiet moves while it searches, per worker: two
// killer moves per ply (quiet moves that refuted a sibling) and the butterfly history (by
// side, from square and to square, raised for a quiet move that cut off and lowered for
// the quiet moves tried before it).
#pragma once

#include "search/tt.h"

namespace sach {

constexpr int kHistoryMax = 16384;  // the bound a history value approaches

struct History {
  PackedMove killers[kStrongMaxPly + 2][2];
  int butterfly[2][64][64];

  // A new game: nothing learnt.
  void clear();
  void clearKillers();
  // A quiet move `best` of `side` cut off at `ply` with `depth` to go after the quiet
  // moves tried[0 .. count - 1]: it becomes the first killer and gains, the others lose.
  void rememberQuiet(int side, int ply, int depth, PackedMove best, const PackedMove* tried,
                     int count);
};

}  // namespace sach
