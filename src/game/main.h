// The main loop of the game and the program's command line.
#pragma once

namespace sach {

// What the command line asks for; the defaults are the game without arguments.
struct GameOptions {
  const char* fen = nullptr;           // start from this FEN instead of a position file
  const char* positionFile = nullptr;  // this file, which must exist; else "position.txt"
  bool hasDepth = false;               // depth replaces the position file's depth
  int depth = 0;
  const char* pgnFile = nullptr;   // the game is written here as PGN when the program ends
  const char* loadFile = nullptr;  // the game goes on from game loadGame of this PGN file
  int loadGame = 1;
  bool standard = false;           // standard chess instead of the program's own rules
  bool strong = false;             // the engine move is the strong search's
  int elo = 0;                     // its strength level (level.h), 0 for its full strength
  const char* bookFile = nullptr;  // the engine plays from this Polyglot book while it can
  // The player's view (--play): standard chess against the strong engine, with clocks of
  // clockMs each (-1: none) and incrementMs a move, the person named `name` in the PGN.
  bool play = false;
  long long clockMs = -1;
  long long incrementMs = 0;
  const char* name = nullptr;
  bool noBook = false;  // the player's view opens without the default book
};

// Start-up and the main loop until the answer -4; returns the exit status: 0 after -4
// (or the end of input, or a signal that ends the game), 1 when the position, the game
// to load or the opening book was refused, the position asks for a depth the search does not allow,
// when the PGN file cannot be written (asked at start) or could not be written, or standard output
// failed.
// Every call starts a new game, so tests can run it repeatedly.
int runGame(const GameOptions& options = GameOptions{});

// The program: reads the command line and runs the game; returns the exit status.
int gameMain(int argc, char** argv);

// Called once per turn between the move list and the prompt, where tests and fuzzers
// check the game; the program itself sets none.
void setTurnHook(void (*hook)());

}  // namespace sach
