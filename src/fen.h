// Setting up the game position from FEN, and the FEN of the game position.
#pragma once

#include <cstddef>

namespace sach {

// The standard start position, as the protocols and PGN name it.
inline constexpr char kStartFen[] = "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w - - 0 1";

// Starts a new game (resetGame) on the position of `fen`, checked by every rule of a
// position file and refused the same way; the keys are left to the caller. The castling
// field is accepted and ignored (the game never castles); the en-passant field sets genp
// to the square of the pawn that just advanced. Returns false with a one-line message in
// err (in refusalLanguage) and the start position for a bad FEN or a position the game
// cannot hold.
bool readFen(const char* fen, char* err, std::size_t errSize);

// readFen with keys from a fixed seed, so that runs of the tools and the tests repeat.
bool setFen(const char* fen, char* err, std::size_t errSize);

// FEN of the game position (castling "-", en-passant target when genp is set).
void getFen(char* out, std::size_t size);

}  // namespace sach
