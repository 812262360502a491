// The rule set, and the castling rights a board has.

#include "board/rules.h"

#include "board/position.h"

namespace sach {

Rules rules = Rules::kOwn;
bool chess960 = false;
CastlingFiles castlingFiles = kStandardCastlingFiles;
bool shuffledCastling = false;
static_assert(kCastlingSquares == kBoardSize, "one survival mask per square code");

namespace {
// A king or rook that leaves its start square, or a rook taken on it, ends its rights.
struct CastlingMasks {
  int keep[kCastlingSquares];
};
constexpr CastlingMasks masksOf(const CastlingFiles& files) {
  CastlingMasks m{};
  for (int& k : m.keep) k = kAllCastling;
  for (int side = 0; side < 2; ++side) {
    const int home = side == 0 ? kFirstRow : kLastRow;
    m.keep[squareCode(home, files.king[side])] &= ~castlingOf(side);
    for (int bit = 2 * side; bit < 2 * side + 2; ++bit)
      m.keep[squareCode(home, files.rook[bit])] &= ~(1 << bit);
  }
  return m;
}
constinit CastlingMasks masks = masksOf(kStandardCastlingFiles);
}  // namespace

int (&castlingKeep)[kCastlingSquares] = masks.keep;

void setCastlingFiles(const CastlingFiles& files) {
  castlingFiles = files;
  shuffledCastling = !(files == kStandardCastlingFiles);
  masks = masksOf(files);
}

int castlingFromBoard() {
  int rights = 0;
  for (int side = 0; side < 2; ++side) {
    const int home = side == 0 ? kFirstRow : kLastRow;
    const int s = sideSign(side);
    if (gpos.ga[squareCode(home, castlingFiles.king[side])] != s * kKing) continue;
    for (int bit = 2 * side; bit < 2 * side + 2; ++bit)
      if (gpos.ga[squareCode(home, castlingFiles.rook[bit])] == s * kRook) rights |= 1 << bit;
  }
  return rights;
}

}  // namespace sach
