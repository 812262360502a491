// The xboard reader from arbitrary bytes: every byte sequence is a session of command
// lines (any length, NUL bytes, moves for the wrong side, impossible positions, levels
// and clocks of any size, analysis, go and ? in any order). Searches go at most two plies
// deep so that an input stays fast. No crash, no sanitizer report, no hang, every search
// on the engine's move ends in exactly one move or is ended by a command before it, and
// the game keeps its invariants after every command.

#include <cstdint>
#include <cstdio>
#include <cstdlib>

#include "board/position.h"
#include "board/setup.h"
#include "protocol/xboard.h"

using namespace sach;

namespace {

std::FILE* devNull = nullptr;

void checkPosition() {
  char why[128];
  if (!positionIsOk(why, sizeof why)) {
    std::fprintf(stderr, "broken invariant after a command: %s\n", why);
    std::abort();
  }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  devNull = std::fopen("/dev/null", "w");
  return devNull != nullptr ? 0 : 1;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::FILE* in =
      size > 0 ? fmemopen(const_cast<uint8_t*>(data), size, "rb") : std::fopen("/dev/null", "rb");
  if (!in) std::abort();
  XboardSession session;
  session.depthCap = 2;
  session.hashCapMb = 4;  // the table stays small, whatever memory asks for
  session.idleHook = &checkPosition;
  const int status = runXboard(in, devNull, &session);
  std::fclose(in);
  if (status != 0) std::abort();
  if (session.searches != session.moves + session.discarded) {
    std::fprintf(stderr, "%d searches, %d moves, %d discarded\n", session.searches, session.moves,
                 session.discarded);
    std::abort();
  }
  checkPosition();
  return 0;
}
