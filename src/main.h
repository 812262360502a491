// The main loop of the game.
#pragma once

namespace sach {

// Start-up and the main loop until the answer -4; returns the exit status: 0 after -4
// (or the end of input), 1 when "position.txt" was refused or asks for a depth deeper
// than the search allows. Every call starts a new game, so tests can run it repeatedly.
int runGame();

// Called once per turn between the move list and the prompt, where tests and fuzzers
// check the game; the program itself sets none.
void setTurnHook(void (*hook)());

}  // namespace sach
