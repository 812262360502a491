// The player's view (--play): a game of standard chess against the strong engine for a
// person at a terminal of 80x24. Each turn shows the board from the person's side with
// coordinates and the last move marked, the players and their clocks, the engine's last
// score, depth and time, and the legal moves in short algebraic notation; the person
// types a move or a command (hint, back, resign, draw, flip, moves, game, save, help,
// quit).
#pragma once

#include <cstdint>

namespace sach {

struct PlayOptions {
  int engineSide = 1;            // 0 White, 1 Black: the person plays the other side
  std::int64_t clockMs = -1;     // each side's time for the game; -1: no clocks
  std::int64_t incrementMs = 0;  // added to a side's clock for every move it makes
  bool hasDepth = false;         // without clocks: the engine searches to `depth`
  int depth = 0;
  double moveSeconds = 0;         // without clocks or depth: this time per move (0: 1 s)
  const char* name = nullptr;     // the person in the PGN; nullptr: "Player"
  const char* pgnFile = nullptr;  // where "save" writes without a file name
};

// Plays the game set up by start-up from its position until the person quits, the input
// ends or a signal ends the program. A game that ends stays on screen for the commands
// that do not move (game, save, flip, help, quit).
void playGame(const PlayOptions& options);

// Reads "MINUTES+SECONDS" ("5+3", "0.5+0", "0+1"): minutes with an optional fraction,
// up to 600, whole seconds of increment up to 600, not both 0.
bool parseClock(const char* text, std::int64_t* clockMs, std::int64_t* incrementMs);

}  // namespace sach
