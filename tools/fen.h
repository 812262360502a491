// Setting up the game position from FEN, for the tools and the tests.
#pragma once

#include <cstddef>

namespace sach {

// Starts a new game (resetGame) on the position of `fen`, whose castling field must be
// "-"; an en-passant field sets genp to the square of the pawn that just advanced.
// Keys come from a fixed seed so that runs repeat. Returns false with a one-line
// message in err for a bad FEN or a position the game cannot hold.
bool setFen(const char* fen, char* err, std::size_t errSize);

// FEN of the game position (castling "-", en-passant target when genp is set).
void getFen(char* out, std::size_t size);

}  // namespace sach
