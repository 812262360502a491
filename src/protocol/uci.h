// sach-uci: the engine behind the UCI protocol of chess GUIs, match tools and bots.
#pragma once

#include <cstdio>
#include <string>

#include "search/search.h"
#include "search/tt.h"

namespace sach {

// A UCI session on `in` and `out` until "quit" or the end of input, under standard chess:
// it sets rules, and leaves them so with the game it played. A session may be null;
// `first`, when given, is the session's first line, read before (*firstTooLong: it was
// cut short).
struct UciSession {
  int depthCap = kMaxDepth;            // no go searches deeper (fuzzing lowers it)
  std::size_t hashCapMb = kMaxHashMb;  // the largest Hash offered (fuzzing lowers it)
  void (*idleHook)() = nullptr;  // after every command while no search runs, on the input thread
  int goCount = 0;               // go commands started
  int bestmoveCount = 0;         // bestmove lines sent
};
// Returns 0, or 1 when writing to `out` failed.
int runUci(std::FILE* in, std::FILE* out, UciSession* session = nullptr,
           const std::string* first = nullptr, bool firstTooLong = false);

}  // namespace sach
