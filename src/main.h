// The main loop of the game.
#pragma once

namespace sach {

// Start-up and the main loop until the answer -4; returns the exit status.
int runGame();

}  // namespace sach
