// Arbitrary bytes as a position file: the reader either accepts a position that keeps
// every invariant of the game, from which moves can be made and taken back, or refuses
// it with one line of explanation. Anything else aborts.

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "board/hashtable.h"
#include "board/makemove.h"
#include "board/movegen.h"
#include "board/position.h"
#include "board/setup.h"

using namespace sach;

namespace {

void die(const char* what, const char* detail) {
  std::fprintf(stderr, "%s: %s\n", what, detail);
  std::abort();
}

void checkPosition(const char* where) {
  char why[128];
  if (!positionIsOk(why, sizeof why)) die(where, why);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  initKeysSeeded(1);  // fills the key table once; each input then keys its own board
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  char err[256] = "";
  const LoadResult r =
      loadPositionText(reinterpret_cast<const char*>(data), size, "position.txt", err, sizeof err);
  if (r == LoadResult::kRefused) {
    if (std::strncmp(err, "position.txt: ", 14) != 0 || std::strchr(err, '\n'))
      die("refusal is not one line naming the file", err);
    return 0;
  }
  if (r != LoadResult::kLoaded) die("unexpected result", "");
  computeKey(&gpos.hindex, &gpos.hmark);
  checkPosition("accepted");

  // Two plies of every move, taken back, keep the tables exact.
  static MoveRecord first[kMoveListSize], second[kMoveListSize];
  const int n = generateMoves(first, GenMode::kAll);
  for (int i = 0; i < n; ++i) {
    forwardMove(first[i]);
    checkPosition("after a move");
    const int m = generateMoves(second, GenMode::kAll);
    for (int j = 0; j < m; ++j) {
      forwardMove(second[j]);
      checkPosition("after a reply");
      backwardMove();
    }
    backwardMove();
    checkPosition("after take-back");
  }
  return 0;
}
