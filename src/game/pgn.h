// The game in Portable Game Notation, the form every chess program reads, written to a
// file; its moves in standard algebraic notation (board/notation.h).
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "board/makemove.h"
#include "board/notation.h"  // formatSan

namespace sach {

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
