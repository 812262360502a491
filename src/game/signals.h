// The signals that end the game (Ctrl-C at the prompt, SIGTERM, SIGHUP): their handlers
// only note the signal, so that the program ends through its normal flow and keeps the
// game (the PGN file) before it ends as the signal would have ended it.
#pragma once

#include <cstdint>
#include <cstdio>

namespace sach {

// For the program, once, before any thread starts and before standard input is read:
// catches SIGINT, SIGTERM and SIGHUP (unless they were ignored at start, as under nohup)
// and keeps them blocked except while the prompt waits for input or the engine thinks;
// ignores SIGPIPE, so that a closed output is seen as a failed write; reads standard
// input unbuffered, so that a wait for input is a wait on its descriptor.
void catchEndSignals();

// Waits until `in` has input (at once for a stream other than standard input, or before
// catchEndSignals); false when a signal that ends the game came first.
bool waitForInput(std::FILE* in);

// waitForInput for at most `ms` milliseconds (a clock that runs while the person thinks):
// input is there, the time ran out, or a signal that ends the game came first.
enum class InputWait { kReady, kTimedOut, kSignalled };
InputWait waitForInputFor(std::FILE* in, std::int64_t ms);

// Lets the signals through while the engine thinks (on) and blocks them again (off). A
// signal that ends the game also stops the search.
void allowEndSignals(bool on);

// The signal that ends the game, or 0.
int endSignal();

// Ends the program by the noted signal with its default action, as if it had never been
// caught. Returns only when there is none.
void raiseEndSignal();

}  // namespace sach
