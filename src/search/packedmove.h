// Moves of the strong search as the table keeps them (PackedMove, tt.h): packing a move
// record, reading its squares back, and its coordinate text.
#pragma once

#include "board/makemove.h"
#include "board/notation.h"
#include "board/position.h"
#include "search/tt.h"

namespace sach {

inline PackedMove packMove(const MoveRecord& m) {
  const int promotion = isPromotion(m.special) ? m.special - 1 : 0;
  return static_cast<PackedMove>(squareIndex(m.fromRow, m.fromCol) |
                                 squareIndex(m.toRow, m.toCol) << 6 | promotion << 12);
}

inline int packedFrom(PackedMove m) { return m & 63; }
inline int packedTo(PackedMove m) { return m >> 6 & 63; }

// Coordinate text of a packed move: "e2e4", "e7e8q".
inline void packedText(PackedMove m, char* out) {
  const int from = packedFrom(m), to = packedTo(m), promotion = m >> 12;
  out[0] = static_cast<char>('a' + from % 8);
  out[1] = static_cast<char>('1' + from / 8);
  out[2] = static_cast<char>('a' + to % 8);
  out[3] = static_cast<char>('1' + to / 8);
  out[4] = promotion != 0 ? kCoordinatePromotion[promotion + 1] : '\0';
  out[5] = '\0';
}

}  // namespace sach
