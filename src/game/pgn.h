// The game in Portable Game Notation, the form every chess program reads: standard
// algebraic notation (SAN) of a move, and the whole game written to a file.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "board/makemove.h"

namespace sach {

// SAN of move m of the game position, with English letters: the piece letter (K, Q, N,
// B, R; none for a pawn), the file, rank or square that tells it apart from another
// piece of its kind reaching the same square among the `count` moves of `legal`, "x" for
// a capture (a pawn's with its file), the square, "=Q" etc. for a promotion, then "+" or
// "#". m must be one of `legal`, the legal moves of the game position; the game position
// is left as it was.
void formatSan(const MoveRecord& m, const MoveRecord* legal, int count, char* out,
               std::size_t size);

// What the player's view adds to the game's PGN: the players, the time control, the clock
// of the side that moved after each half-move, and a result the board does not show
// (a resignation, a flag, a draw by agreement). The defaults add nothing.
struct PgnExtras {
  std::string white = "?";
  std::string black = "?";
  std::string timeControl;          // the TimeControl tag ("300+3"); empty: none
  std::string result;               // "1-0", "0-1", "1/2-1/2"; empty: the board's result
  std::string termination;          // the Termination tag; empty: none
  std::vector<std::string> clocks;  // by history index: "0:04:58" as [%clk], or empty
};
extern PgnExtras pgnExtras;

// Writes the game so far as PGN to `path`: the seven standard tags (with SetUp and FEN
// when it did not begin at the standard start), the moves of the history in SAN and the
// result ("1-0", "0-1", "1/2-1/2" after mate or stalemate, "*" otherwise); taken-back
// moves are no longer in the history and so not in the game. It goes through a temporary
// file beside the file that is renamed into place, so that a failure never leaves half a
// file. A symbolic link is followed (its target gets the game), an existing file keeps
// its permission bits, a new one gets them from the umask. Returns false with the reason
// in err.
bool writePgn(const char* path, char* err, std::size_t errSize);

// Whether writePgn can write `path`, asked before the game: its directory exists and can
// be written, and it is no directory, device, FIFO or socket. False with the reason in err.
bool pgnWritable(const char* path, char* err, std::size_t errSize);

}  // namespace sach
