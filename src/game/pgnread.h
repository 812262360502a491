// Reading a game back from PGN, to continue it: the tags, the moves in short algebraic
// notation, comments, NAGs and variations skipped, result marks read.
#pragma once

#include <cstddef>

namespace sach {

// Sets up game `number` (from 1) of the PGN text as the game: its start (the standard
// start, or the FEN tag) and every move replayed as the prompt plays it (its [%clk]
// comment, if any, kept in pgnExtras.clocks), each position
// recorded as one the game reached, so that take-back works back to the start. The game
// is played at `gameDepth`; the keys come from initKeys, or from a fixed seed when
// `seededKeys` (tests, fuzzing). Returns
// false with one line in err (in refusalLanguage) that names `name`: a game that is not there, a
// FEN the game refuses, an unknown, illegal or ambiguous move (with its number and text).
bool loadPgnText(const char* data, std::size_t size, int number, const char* name, int gameDepth,
                 bool seededKeys, char* err, std::size_t errSize);

// The same from a file, which must be a readable regular file of reasonable size.
bool loadPgnFile(const char* path, int number, int gameDepth, char* err, std::size_t errSize);

}  // namespace sach
