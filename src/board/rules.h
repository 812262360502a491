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

// The squares castling uses, as columns of the home row: the king starts on the e-file
// and goes two squares toward its rook, which lands on the square the king passed.
constexpr int kKingStartCol = 6;                         // e
constexpr int kKingSideRookCol = 9, kKingSideCol = 8;    // h, g
constexpr int kQueenSideRookCol = 2, kQueenSideCol = 4;  // a, c

// The half-move clock the fifty-move rule counts to, and the most a FEN may give.
constexpr int kFiftyMoveClock = 100;
constexpr int kMaxClock = 150;

// The rights whose king and rook stand on their start squares in ga.
int castlingFromBoard();

}  // namespace sach
