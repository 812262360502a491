// sach-bench: searches a fixed suite of positions, or the given position files, through
// exactly the path of an engine move (the position entered in the hash table as the
// prompt enters it, the static evaluation, the root search) and reports what each search
// chose and what it cost. The total count of alphaBeta calls is the engine's signature:
// keys come from a fixed seed, so it is the same on every run and every machine, and a
// change that must not alter the search proves it by an unchanged signature.
//
//   sach-bench [DEPTH]            the built-in suite (DEPTH 5 by default)
//   sach-bench DEPTH FILE...      position files in the "position.txt" format; the depth
//                                 line of each file is ignored
//
// It prints values in centipawns (hundredths of a pawn), where the game prints pawns.
//   --threads N                   search on N threads (default 1); every result and the
//                                 signature stay the same, only the times change

#include <sys/resource.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstring>

#include "board/fen.h"
#include "board/hashtable.h"
#include "board/makemove.h"
#include "board/movegen.h"
#include "board/position.h"
#include "eval/eval.h"
#include "game/console.h"
#include "game/options.h"
#include "game/pgn.h"
#include "search/search.h"
#include "search/threads.h"
#include "tool.h"

namespace sach {
namespace {

constexpr char kTool[] = "sach-bench";
using tool::kErrSize;
using tool::kExitRefused;
constexpr int kMaxPositions = 1000;   // files of one run
constexpr unsigned kFileKeySeed = 1;  // keys of positions read from files

// The suite: openings, quiet and tactical middle games, endings, promotions, en passant,
// mates in 1 to 3, a stalemate trap, a perpetual check that returns to the root, and a
// middle game whose capture lines run long.
constexpr const char* kSuite[] = {
    // Openings
    kStartFen,
    "r1bqkbnr/pppp1ppp/2n5/1B2p3/4P3/5N2/PPPP1PPP/RNBQK2R b - - 3 3",
    "rnbqkbnr/pp1ppppp/8/2p5/4P3/8/PPPP1PPP/RNBQKBNR w - c6 0 2",
    // Quiet middle games
    "r1bq1rk1/pp2bppp/2n1pn2/3p4/2PP4/2N1PN2/PP3PPP/R1BQKB1R w - - 0 8",
    "r4rk1/1pp1qppp/p1np1n2/2b1p1B1/2B1P1b1/P1NP1N2/1PP1QPPP/R4RK1 w - - 0 10",
    "r1b1k2r/ppppnppp/2n2q2/2b5/3NP3/2P1B3/PP3PPP/RN1QKB1R w - - 0 1",
    // Tactical middle games: a crowded position, a queen to win, a hanging queen
    "r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w - - 0 1",
    "2kr3r/ppp2ppp/2n1b3/2bqp3/8/2NP1N2/PPP1BPPP/R1BQ1RK1 w - - 0 10",
    "2r3k1/5pp1/7p/8/1q6/5QPP/5PK1/2R5 b - - 0 1",
    "rnb1kbnr/pppp1ppp/8/4p3/4P2q/5N2/PPPP1PPP/RNBQKB1R w - - 2 3",
    // Long capture lines: every minor and major piece bears on the centre
    "r2q1rk1/1b1nbppp/pp1ppn2/8/2PNP3/1PN1B3/P3BPPP/R2Q1RK1 w - - 0 1",
    // Promotions
    "r3k2r/Pppp1ppp/1b3nbN/nP6/BBP1P3/q4N2/Pp1P2PP/R2Q1RK1 w - - 0 1",
    "rnbq1k1r/pp1Pbppp/2p5/8/2B5/8/PPP1NnPP/RNBQK2R w - - 1 8",
    // En passant for White and for Black, and an ending where it is pinned
    "rnbqkbnr/ppp1p1pp/8/3pPp2/8/8/PPPP1PPP/RNBQKBNR w - f6 0 3",
    "rnbqkbnr/ppp1pppp/8/8/3pP3/8/PPPP1PPP/RNBQKBNR b - e3 0 3",
    "8/2p5/3p4/KP5r/1R3p1k/8/4P1P1/8 w - - 0 1",
    // Mates in 1 (White and Black), in 2, in 3 (the last move a capture, a promotion)
    "r1bqkb1r/pppp1ppp/2n2n2/4p2Q/2B1P3/8/PPPP1PPP/RNB1K1NR w - - 4 4",
    "8/8/8/8/8/5k2/3q4/5K2 b - - 0 1",
    "r2qkb1r/pp2nppp/3p4/2pNN1B1/2BnP3/3P4/PPP2PPP/R2bK2R w - - 1 1",
    "rn1qkbnr/ppp2ppp/3p4/4N3/2B1P3/2N5/PPPP1PPP/R1BbK2R w - - 0 6",
    "N1Q5/8/2R5/8/1K6/8/8/nk6 w - - 0 1",
    "k7/7P/1pK5/2R1P3/5N2/8/4b3/8 w - - 0 1",
    // A stalemate trap: most quiet moves leave Black without a move
    "k7/8/1Q6/8/8/8/8/7K w - - 0 1",
    // Lost but for a perpetual check, which returns to the root position
    "5rk1/8/7Q/8/8/r7/q5PP/7K w - - 0 1",
    // Endings
    "8/8/8/4k3/8/8/4P3/4K3 w - - 0 1",
    "1K1k4/1P6/8/8/8/8/r7/2R5 w - - 0 1",
    "8/P5k1/8/8/8/8/6p1/K7 w - - 0 1",
    "8/5pk1/6p1/1R5p/7P/6P1/r4PK1/8 w - - 0 1",
    "8/8/4kpp1/3p4/p2P1PP1/P2BK3/8/4b3 w - - 0 1",
};
constexpr int kSuiteSize = sizeof kSuite / sizeof kSuite[0];

// Time of each search, for the median and the slowest.
double moveSeconds[kMaxPositions];

constexpr char kUsage[] =
    "usage: sach-bench [--threads N] [DEPTH [FILE...]]\n"
    "\n"
    "Runs the engine move at DEPTH (-20 to 20, default 5; 1 and less search captures\n"
    "only) on a built-in suite of positions, or on the given position files in the\n"
    "position.txt format (their depth line is ignored). Prints per position the move,\n"
    "its value in centipawns for White, the nodes, the time and the expected line, then\n"
    "the totals and \"signature: N\", the number of nodes, the same on every run and\n"
    "machine. Refused positions end with status 1, bad arguments with status 2.\n"
    "\n"
    "  --threads N search on N threads (1 to 64, default 1); results do not change\n"
    "  --help      print this help\n"
    "  --version   print the version\n";

int usage(const char* what, const char* arg = nullptr) { return tool::usage(kTool, what, arg); }

int finish() { return tool::finish(kTool); }

// The search's line with English promotion letters (it writes e7-eD for e7-e8=Q).
void englishLine(const char* line, char* out, std::size_t size) {
  std::size_t n = 0;
  for (; *line != '\0' && n + 1 < size; ++line) {
    char c = *line;
    for (int special = kQueen; special <= kLastPromotion; ++special)
      if (c == kLinePromotion[special]) {
        c = static_cast<char>(kCoordinatePromotion[special] - 'a' + 'A');
        break;
      }
    out[n++] = c;
  }
  out[n] = '\0';
}

// Searches the game position as the prompt's answer 0 would, and prints one line.
// Returns the nodes searched; *seconds receives the time of the search.
std::uint64_t benchPosition(int number, const char* name, int searchDepth, double* seconds) {
  // Step 1. What the main loop and the prompt do before an engine move
  depth = searchDepth;
  generujGTahy();
  enterGamePosition(false);
  hodn = evalPos();
  *seconds = 0;
  if (gcm == 0) {
    std::printf("%3d  %-9s %s\n", number, gameInCheck() ? "mate" : "stalemate", name);
    return 0;
  }

  // Step 2. The engine move itself
  searchNodes = 0;
  const auto start = std::chrono::steady_clock::now();
  const int chosen = chooseMove(searchDepth);
  *seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();

  char san[16];
  formatSan(gmove[chosen - 1], gmove, gcm, san, sizeof san);
  char line[kVariantSize];
  englishLine(variant, line, sizeof line);
  std::printf("%3d  %-9s %9d %12llu %9.3f s  |%s|  %s\n", number, san, hodn,
              static_cast<unsigned long long>(searchNodes), *seconds, line, name);
  return searchNodes;
}

int run(int argc, char** argv) {
  // Step 1. Arguments: the options, DEPTH and the files; "--" ends the options
  refusalLanguage = Language::kEnglish;
  int threads = 1;
  int first = 1;
  for (; first < argc; ++first) {
    const char* arg = argv[first];
    if (std::strcmp(arg, "--") == 0) {
      ++first;
      break;
    }
    int status = 0;
    if (tool::helpOrVersion(kTool, arg, kUsage, &status)) return status;
    static constexpr OptionSpec kOptions[] = {{"--threads", true}};
    const char* value = "";  // a missing value is refused as a bad number
    if (readOption(argc, argv, &first, kOptions, 1, &value) != kUnknownOption) {
      if (!parseInteger(value, 1, kMaxThreads, &threads))
        return usage("--threads must be a whole number from 1 to 64", value);
      continue;
    }
    // A negative DEPTH is an argument, not an option.
    const bool number = (arg[1] >= '0' && arg[1] <= '9');
    if (arg[0] != '-' || arg[1] == '\0' || number) break;
    return usage("unknown option", arg);
  }
  const int started = setSearchThreads(threads);
  if (started < threads)
    std::fprintf(stderr, "sach-bench: out of memory or system resources: %d of %d threads\n",
                 started, threads);
  int d = kDefaultDepth;
  if (first < argc && !parseInteger(argv[first], kMinDepth, kMaxDepth, &d))
    return usage("DEPTH must be a whole number from -20 to 20", argv[first]);
  const int files = argc > first + 1 ? argc - first - 1 : 0;
  if (files > kMaxPositions) return usage("too many files");
  const int count = files > 0 ? files : kSuiteSize;
  std::printf("depth %d, positions %d, values in centipawns for White\n", d, count);
  std::printf("%3s  %-9s %9s %12s %11s  %s  %s\n", "#", "move", "value", "nodes", "time", "|line|",
              "position");

  // Step 2. One engine move per position
  std::uint64_t nodes = 0;
  double total = 0;
  searchWork = 0;
  char err[kErrSize] = "";
  for (int i = 0; i < count; ++i) {
    const char* name;
    if (files > 0) {
      name = argv[first + 1 + i];
      if (!tool::loadFile(kTool, name, kFileKeySeed)) return kExitRefused;
    } else {
      name = kSuite[i];
      if (!setFen(name, err, sizeof err)) {
        std::fprintf(stderr, "sach-bench: %s: %s\n", name, err);
        return kExitRefused;
      }
    }
    nodes += benchPosition(i + 1, name, d, &moveSeconds[i]);
    total += moveSeconds[i];
  }

  // Step 3. Totals; the signature is the last line
  std::sort(moveSeconds, moveSeconds + count);
  const double median = count % 2 != 0 ? moveSeconds[count / 2]
                                       : (moveSeconds[count / 2 - 1] + moveSeconds[count / 2]) / 2;
  rusage ru{};
  getrusage(RUSAGE_SELF, &ru);
  std::printf("nodes total: %llu\n", static_cast<unsigned long long>(nodes));
  std::printf("time total: %.3f s\n", total);
  std::printf("nodes per second: %.0f\n", total > 0 ? static_cast<double>(nodes) / total : 0.0);
  std::printf("move time: median %.3f s, slowest %.3f s\n", median, moveSeconds[count - 1]);
  std::printf("peak memory: %ld kB\n", ru.ru_maxrss);
  // Work of all threads, the speculative searches that were thrown away included.
  const std::uint64_t work = searchWork.load();
  std::printf("threads: %d, nodes of all threads: %llu (%.3f per node)\n", searchThreads(),
              static_cast<unsigned long long>(work),
              nodes > 0 ? static_cast<double>(work) / static_cast<double>(nodes) : 0.0);
  std::printf("signature: %llu\n", static_cast<unsigned long long>(nodes));
  return finish();
}

}  // namespace
}  // namespace sach

int main(int argc, char** argv) { return sach::run(argc, argv); }
