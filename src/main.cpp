// The program's entry and the main loop: each cycle lists the legal moves, shows the
// board (or the notation after -3), the status report and the move list, and lets the
// prompt carry out one answer, until the answer -4.
#include "main.h"

#include <cstdio>

#include "console.h"
#include "makemove.h"
#include "movegen.h"
#include "position.h"
#include "search.h"

namespace sach {

namespace {
void (*turnHook)() = nullptr;
}  // namespace

void setTurnHook(void (*hook)()) { turnHook = hook; }

int runGame() {
  // Step 1. Start-up; a refused position file has already been reported
  if (initPos() != 0) return 1;

  // Step 2. A depth the search cannot run is refused before anything is shown: its
  // lines would not fit the history and the stack.
  if (depth > kMaxDepth) {
    // The number as read may have been cut to fit an int, so it is not repeated.
    std::fprintf(stderr, "position.txt: hlbka vyhladavania je prilis velka, najviac %d\n",
                 kMaxDepth);
    return 1;
  }

  // Step 3. The main loop
  do {
    generujGTahy();
    if (akcia == kAnswerNotation)
      vypisNotaciu(pgt, globtahy);
    else
      zobrazBoard(ga);
    vypisTahy();
    if (turnHook) turnHook();
    akcia = vyberAkciu();
  } while (akcia != kAnswerExit);
  std::fflush(conOut);
  return 0;
}

}  // namespace sach

#ifndef SACH_NO_ENTRY
int main() { return sach::runGame(); }
#endif
