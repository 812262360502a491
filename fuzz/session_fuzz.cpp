// A whole console session from arbitrary bytes: the part before the first line "----"
// is written as "position.txt" (none when that part is empty or there is no such line),
// the rest is standard input; a line "====" in its place does the same and plays the
// session under standard chess (--standard). The real start-up, main loop and prompt run on it,
// with the game's invariants checked before every prompt. Engine moves search at most three plies
// (enough for the pre-searches), and all the searches of one input together at most kNodeLimit
// nodes, so that an input stays fast; a search cut by the limit takes the path of Ctrl-C, and every
// engine move after it is cut at once.

#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "board/position.h"
#include "board/setup.h"
#include "game/console.h"
#include "game/main.h"
#include "search/search.h"

using namespace sach;

namespace {

constexpr char kSeparator[] = "----\n";
constexpr char kStandardSeparator[] = "====\n";  // same length as kSeparator
constexpr int kFuzzDepth = 3;
constexpr std::uint64_t kNodeLimit = 200;
std::FILE* devNull = nullptr;

void checkTurn() {
  char why[128];
  if (!positionIsOk(why, sizeof why)) {
    std::fprintf(stderr, "broken invariant before the prompt: %s\n", why);
    std::abort();
  }
  if (depth > kFuzzDepth) depth = kFuzzDepth;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  char dir[] = "/tmp/sach-session-fuzz-XXXXXX";
  if (!mkdtemp(dir) || chdir(dir) != 0) std::abort();
  devNull = std::fopen("/dev/null", "w");
  setTurnHook(&checkTurn);
  searchNodeLimit = kNodeLimit;
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const char* bytes = reinterpret_cast<const char*>(data);
  const char* input = bytes;
  std::size_t inputSize = size;
  std::remove("position.txt");
  const void* sep = memmem(bytes, size, kSeparator, sizeof kSeparator - 1);
  const void* standardSep = memmem(bytes, size, kStandardSeparator, sizeof kSeparator - 1);
  const bool standard = standardSep != nullptr && (sep == nullptr || standardSep < sep);
  if (standard) sep = standardSep;
  if (sep) {
    const std::size_t fileSize = static_cast<const char*>(sep) - bytes;
    if (fileSize > 0) {
      std::FILE* f = std::fopen("position.txt", "wb");
      if (!f) std::abort();
      std::fwrite(bytes, 1, fileSize, f);
      std::fclose(f);
    }
    input = bytes + fileSize + sizeof kSeparator - 1;
    inputSize = size - fileSize - (sizeof kSeparator - 1);
  }
  std::FILE* in = inputSize > 0 ? fmemopen(const_cast<char*>(input), inputSize, "rb")
                                : std::fopen("/dev/null", "rb");
  if (!in) std::abort();
  conIn = in;
  conOut = devNull;
  searchNodes = 0;
  limitNodes = 0;
  GameOptions options;
  options.standard = standard;
  const int status = runGame(options);
  if (status != 0 && status != 1) std::abort();
  std::fclose(in);
  return 0;
}
