// What the developer tools share: their error lines, --help and --version, the end of a
// run, and setting the game position up from a position file that must exist.
#pragma once

#include <cstdio>
#include <cstring>

#include "board/hashtable.h"
#include "board/language.h"
#include "board/position.h"
#include "board/setup.h"
#include "game/console.h"

namespace sach::tool {

constexpr int kExitRefused = 1;  // a position that cannot be read or played, as in the game
constexpr int kExitUsage = 2;
constexpr int kErrSize = 512;

// One line "TOOL: WHAT[: ARG] (see TOOL --help)" on the error output; returns kExitUsage.
inline int usage(const char* tool, const char* what, const char* arg = nullptr) {
  std::fprintf(stderr, "%s: %s%s%s (see %s --help)\n", tool, what, arg != nullptr ? ": " : "",
               arg != nullptr ? arg : "", tool);
  return kExitUsage;
}

// The status of a run once everything is printed: kExitRefused when the standard output
// failed, which a tool whose figures are its result must not hide.
inline int finish(const char* tool) {
  int error = 0;
  if (outputOk(stdout, &error)) return 0;
  std::fprintf(stderr, "%s: cannot write to standard output: %s\n", tool, std::strerror(error));
  return kExitRefused;
}

// The options every tool answers alike: --help (or -h) prints `usageText`, --version the
// tool's version. True when `arg` was one of them; *status is then the run's status.
inline bool helpOrVersion(const char* tool, const char* arg, const char* usageText, int* status) {
  if (std::strcmp(arg, "--help") == 0 || std::strcmp(arg, "-h") == 0) {
    std::fputs(usageText, stdout);
  } else if (std::strcmp(arg, "--version") == 0) {
    std::printf("%s %s\n", tool, SACH_VERSION);
  } else {
    return false;
  }
  *status = finish(tool);
  return true;
}

// Sets the game position up from the file at `path`, with the keys from `seed`; a missing
// or refused file is one line "TOOL: reason" on the error output and false.
inline bool loadFile(const char* tool, const char* path, unsigned seed) {
  char err[kErrSize] = "";
  resetGame();
  const LoadResult r = loadPositionFile(path, err, sizeof err);
  if (r == LoadResult::kMissing) missingFileMessage(path, err, sizeof err);
  if (r != LoadResult::kLoaded) {
    std::fprintf(stderr, "%s: %s\n", tool, err);
    return false;
  }
  initKeysSeeded(seed);
  return true;
}

}  // namespace sach::tool
