// sach-xboard: the engine behind xboard's own protocol (CECP version 2), for xboard, its
// match mode and every tool that speaks it.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>

#include "search/search.h"
#include "search/tt.h"

namespace sach {

// A time control from "level MPS BASE INC": moves per session (0: the whole game), the
// base time (minutes, or minutes:seconds) and the increment in seconds, fractions allowed.
struct XboardLevel {
  int movesPerSession = 0;
  std::int64_t baseMs = 0;
  std::int64_t incrementMs = 0;
};
// False for anything that is not such a control (or is beyond any game).
bool readLevel(const std::string& mps, const std::string& base, const std::string& inc,
               XboardLevel* out);

// Moves left to the next time control for the side that has made `movesMade` moves
// under a control of movesPerSession moves; 0 when the control is for the whole game.
int movesToControl(int movesPerSession, int movesMade);

// A session on `in` and `out` until "quit" or the end of input, under standard chess: it
// sets rules, and leaves them so. A session may be null.
struct XboardSession {
  int depthCap = kMaxDepth;            // no search goes deeper (fuzzing lowers it)
  std::size_t hashCapMb = kMaxHashMb;  // the largest table memory gives (fuzzing lowers it)
  void (*idleHook)() = nullptr;  // after every command while no search runs, on the input thread
  int searches = 0;              // searches started on the engine's own move
  int moves = 0;                 // moves the engine sent
  int discarded = 0;             // searches ended by a command before their move was sent
};
// Returns 0, or 1 when writing to `out` failed.
int runXboard(std::FILE* in, std::FILE* out, XboardSession* session = nullptr);

}  // namespace sach
