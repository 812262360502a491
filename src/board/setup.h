// Setting up the game position: the start position, the tables derived from the board,
// the position file, start-up, and the check of every invariant.
#pragma once

#include <cstddef>

#include "board/position.h"

namespace sach {

// Puts every table and scalar of the game back to its initial value (start position,
// White to move, depth 5, all castling rights under standard chess), so that a test or a
// fuzz run can start a new game. The rule set stays as it is.
void resetGame();

// Derives gb, gpiece, the slot counts and cols from ga, and clears the scratch piece list.
void setupPieces();

enum class LoadResult { kLoaded, kMissing, kRefused };

// Reads a position file image into ga, gonmove and depth, then derives the piece list.
// Under standard chess the position has the castling rights whose king and rook stand on
// their start squares (a file has no field for them).
// A position the model cannot hold is refused: err receives one line (in the language of
// language.h, Slovak unless a front-end chose English) naming `name`, the line (and
// column) and the fault, and the game is left at the start position.
LoadResult loadPositionText(const char* data, std::size_t size, const char* name, char* err,
                            std::size_t errSize);

// The same from a file. kMissing (start position kept) only when no file has that name;
// a file that exists but is no readable regular file (a directory, a FIFO, a socket, no
// permission, a symbolic link loop, a read error) is refused with the system's reason.
// A FIFO is never waited on.
LoadResult loadPositionFile(const char* path, char* err, std::size_t errSize);

// The refusal of a position file that does not exist, for a caller that requires it.
void missingFileMessage(const char* path, char* err, std::size_t errSize);

// Start-up: resetGame, "position.txt" from the working directory if it exists, the piece
// list and the position keys. Returns 0, or 1 after printing why the file was refused.
int initPos();

// Checks every invariant of the game position; on failure describes the first broken one.
bool positionIsOk(char* why = nullptr, std::size_t whySize = 0);

}  // namespace sach
