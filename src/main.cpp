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
#include <cstdlib>
#include <cstring>

#include "threads.h"

// `sach --threads N` searches on N threads (default: one per hardware thread); the
// engine's moves, values and lines are the same for every N.
int main(int argc, char** argv) {
  int threads = sach::defaultSearchThreads();
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--threads") != 0) continue;
    char* end = nullptr;
    const long n = i + 1 < argc ? std::strtol(argv[i + 1], &end, 10) : 0;
    if (end == nullptr || end == argv[i + 1] || *end != '\0' || n < 1 || n > sach::kMaxThreads) {
      std::fprintf(stderr, "sach: --threads chce pocet vlakien od 1 do %d\n", sach::kMaxThreads);
      return 1;
    }
    threads = static_cast<int>(n);
    ++i;
  }
  sach::setSearchThreads(threads);
  return sach::runGame();
}
#endif
