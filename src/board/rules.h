// The rule set of the game: the program's own rules (no castling, stalemate the only
// draw) or standard chess (castling, the fifty-move rule, threefold repetition and
// insufficient material); the draws themselves are in draws.h.
#pragma once

#include <cstdint>

namespace sach {

// The rule set every module reads. It is game-level state, shared by all search threads,
// set by the front-end before a game is set up and never during a search.
enum class Rules { kOwn, kStandard };
extern Rules rules;
inline bool standardRules() { return rules == Rules::kStandard; }

// Castling rights, the bits of gcastling: a right stays while its king and rook have
// not moved and the rook has not been taken on its corner. Always 0 under the own rules.
constexpr int kWhiteKingSide = 1;
constexpr int kWhiteQueenSide = 2;
constexpr int kBlackKingSide = 4;
constexpr int kBlackQueenSide = 8;
constexpr int kAllCastling = 15;
inline constexpr int castlingOf(int side) { return side == 0 ? 3 : 12; }

// The squares castling uses, as columns of the home row: under standard chess the king
// starts on the e-file and its rooks on the h- and a-files. Whatever the files, castling
// takes the king to the g- (king side) or the c-file (queen side) and its rook to the
// square beside it toward the centre, the f- or the d-file.
constexpr int kKingStartCol = 6;                         // e
constexpr int kKingSideRookCol = 9, kKingSideCol = 8;    // h, g
constexpr int kQueenSideRookCol = 2, kQueenSideCol = 4;  // a, c

// Chess960 (Fischer random chess): standard chess from a shuffled back rank, whose king
// stands between its two rooks and castles with either, wherever they stand. It only
// widens castling; every other rule is standard chess's. Game-level like `rules`, set by
// the front-end before a game is set up.
extern bool chess960;

// The start files of castling: by side the king's column, by right (bit index of
// gcastling: White king side, White queen side, Black king side, Black queen side) the
// rook's. Game-level: set with the position (setCastlingFiles), read by every thread.
struct CastlingFiles {
  int king[2];
  int rook[4];
  bool operator==(const CastlingFiles&) const = default;
};
inline constexpr CastlingFiles kStandardCastlingFiles = {
    {kKingStartCol, kKingStartCol},
    {kKingSideRookCol, kQueenSideRookCol, kKingSideRookCol, kQueenSideRookCol}};
extern CastlingFiles castlingFiles;
extern bool shuffledCastling;  // castlingFiles are not kStandardCastlingFiles
// Sets the files, and with them which squares end which rights when a piece leaves or is
// taken on them.
void setCastlingFiles(const CastlingFiles& files);
// The rights that survive a move from or to each square code (of the 12 x 12 board).
constexpr int kCastlingSquares = 144;
extern int (&castlingKeep)[kCastlingSquares];

// The bit index of the right of `side` toward the king side or the queen side.
inline constexpr int castlingBit(int side, bool kingSide) { return 2 * side + (kingSide ? 0 : 1); }
// The rook's columns of a castling of `side` whose king goes to toCol.
inline int castlingRookFrom(int side, int toCol) {
  return castlingFiles.rook[castlingBit(side, toCol == kKingSideCol)];
}
inline constexpr int castlingRookTo(int toCol) {
  return toCol == kKingSideCol ? kKingSideCol - 1 : kQueenSideCol + 1;
}

// The half-move clock the fifty-move rule counts to, and the most a FEN may give.
constexpr int kFiftyMoveClock = 100;
constexpr int kMaxClock = 150;

// The rights whose king and rook stand on their start squares in ga.
int castlingFromBoard();

}  // namespace sach
