// The UCI reader from arbitrary bytes: every byte sequence is a session of command lines
// (any length, NUL bytes, moves for the wrong side, impossible FENs, go before any
// position, stop with no search, two go in a row, every option of both searches, ponder
// and ponderhit). Searches go at most two plies deep and the table stays at 4 MB at most
// so that an input stays fast. No crash, no sanitizer report, no hang, every go answered by
// exactly one bestmove, and the game keeps its invariants after every command.

#include <cstdint>
#include <cstdio>
#include <cstdlib>

#include "board/position.h"
#include "board/setup.h"
#include "protocol/commandline.h"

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
  UciSession session;
  session.depthCap = 2;
  session.hashCapMb = 4;  // the table stays small, whatever Hash asks for
  session.idleHook = &checkPosition;
  const int status = runUciOrXboard(in, devNull, &session);
  std::fclose(in);
  if (status != 0) std::abort();
  if (session.goCount != session.bestmoveCount) {
    std::fprintf(stderr, "%d go, %d bestmove\n", session.goCount, session.bestmoveCount);
    std::abort();
  }
  checkPosition();
  return 0;
}
