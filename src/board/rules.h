// The rule set of the game: the program's own rules (no castling, stalemate the only
// draw) or standard chess (castling, the fifty-move rule, threefold repetition and
// insufficient material), and the draws of standard chess.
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
