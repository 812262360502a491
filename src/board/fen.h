// Setting up the game position from FEN, and the FEN of the game position.
#pragma once

#include <cstddef>

namespace sach {

// The start position as the protocols and PGN name it: under the own rules, which have
// no castling, and under standard chess.
inline constexpr char kStartFen[] = "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w - - 0 1";
inline constexpr char kStandardStartFen[] =
    "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1";

// What readFen does with a castling right whose king or rook is not on its start square,
// and with a move counter beyond what the game keeps: the game and the tools refuse the
// FEN, a protocol drops the right and reads the counter as the largest the game keeps (a
// GUI's FEN is played as far as it can be).
enum class FenRights { kRefuse, kDrop };

// Starts a new game (resetGame) on the position of `fen`, checked by every rule of a
// position file and refused the same way; the keys are left to the caller. The castling
// field must be well formed; under standard chess it sets gcastling, under the own rules
// it is ignored. The en-passant field sets genp to the square of the pawn that just
// advanced; the half-move clock (0 to 150) sets gclock, the move number (up to 9999, 0
// read as 1) gfullmove. Returns false with a one-line message in err (in
// refusalLanguage) and the start position for a bad FEN or a position the game cannot
// hold.
bool readFen(const char* fen, char* err, std::size_t errSize, FenRights unfit = FenRights::kRefuse);

// readFen with keys from a fixed seed, so that runs of the tools and the tests repeat.
bool setFen(const char* fen, char* err, std::size_t errSize, FenRights unfit = FenRights::kRefuse);

// FEN of the game position: castling rights, en-passant target when genp is set, the
// half-move clock and the move number.
void getFen(char* out, std::size_t size);

}  // namespace sach
