// Arbitrary bytes as a PGN file given to --load (the first byte picks the game, 1 to 4):
// the reader either sets up a game that keeps every invariant, whose moves all take back
// to a position that keeps them too, or refuses the file with one line naming it.

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "board/makemove.h"
#include "board/position.h"
#include "board/setup.h"
#include "game/pgnread.h"

using namespace sach;

namespace {

void check(const char* when) {
  char why[128];
  if (!positionIsOk(why, sizeof why)) {
    std::fprintf(stderr, "broken invariant %s: %s\n", when, why);
    std::abort();
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  char err[512] = "";
  const int number = data[0] % 4 + 1;
  const char* text = reinterpret_cast<const char*>(data) + 1;
  if (!loadPgnText(text, size - 1, number, "fuzz.pgn", 3, true, err, sizeof err)) {
    if (std::strncmp(err, "fuzz.pgn: ", 10) != 0 || std::strchr(err, '\n') != nullptr) {
      std::fprintf(stderr, "refusal not one line naming the file: %s\n", err);
      std::abort();
    }
    check("after a refusal");
    return 0;
  }
  check("after loading");
  if (gpos.pgt < 0 || gpos.pgt > kHistorySize) std::abort();
  while (gpos.pgt > 0) backwardMove();
  check("after taking every move back");
  return 0;
}
