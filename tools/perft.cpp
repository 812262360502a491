// sach-perft: counts the move paths of a given length from a position, the standard
// proof of a move generator. Every path is walked with the program's own generator and
// forwardMove/backwardMove, so the count checks making and taking back moves too.
//
//   sach-perft [--standard] DEPTH [POSITION_FILE | --fen FEN] [--divide]

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <iterator>

#include "board/fen.h"
#include "board/hashtable.h"
#include "board/makemove.h"
#include "board/movegen.h"
#include "board/position.h"
#include "board/rules.h"
#include "board/setup.h"
#include "game/console.h"
#include "game/options.h"
#include "search/search.h"
#include "tool.h"

namespace sach {
namespace {

// The limit is also written out as 20 in kUsage and in the message for a bad DEPTH, so a change to
// the constant has to be carried into both texts.
static_assert(kMaxPerftDepth == kMaxDepth, "perft goes as deep as the game searches");
// Fixed, so that the start position and a position file get the same keys on every run; setFen
// seeds its own.
constexpr unsigned kPerftKeySeed = 1;
constexpr char kTool[] = "sach-perft";
using tool::kErrSize;
using tool::kExitRefused;

constexpr char kUsage[] =
    "usage: sach-perft [--standard] DEPTH [FILE | --fen FEN] [--divide]\n"
    "\n"
    "Counts the move paths of DEPTH half-moves (1 to 20) from the standard start, from a\n"
    "position file in the position.txt format or from a FEN position, and prints the\n"
    "time, the speed and \"nodes: N\". Under the program's own rules there is no\n"
    "castling and a FEN's castling field is ignored; under standard chess the FEN's\n"
    "rights are honoured (one without its king and rook at home is refused) and a file's\n"
    "position has the rights whose king and rook stand at home. Refused positions end\n"
    "with status 1, bad arguments with status 2.\n"
    "\n"
    "  --standard  count under standard chess (castling)\n"
    "  --fen FEN   start from the FEN position\n"
    "  --divide    print the count below each root move first (e2e4: N)\n"
    "  --help      print this help\n"
    "  --version   print the version\n";

// The root moves of a divide.
MoveRecord rootMoves[kMoveListSize];

// Hands back the exit status, so a caller can print the message and leave run in one return
// statement.
int usage(const char* what, const char* arg = nullptr) { return tool::usage(kTool, what, arg); }

int finish() { return tool::finish(kTool); }

int run(int argc, char** argv) {
  // Step 1. Arguments, in any order: DEPTH, then at most one position
  refusalLanguage = Language::kEnglish;
  // Null means not given yet; the loop relies on that to tell DEPTH from a file name and to refuse
  // a second position.
  const char* depthArg = nullptr;
  const char* fen = nullptr;
  const char* file = nullptr;
  bool divide = false;
  for (int i = 1; i < argc; ++i) {
    const char* arg = argv[i];
    int status = 0;
    // Tested at each word before the options, so --help also works after other valid arguments.
    if (tool::helpOrVersion(kTool, arg, kUsage, &status)) return status;
    // readOption answers with an index into this table, and the branches below compare with 0, 1
    // and 2: reordering the entries means renumbering them.
    static constexpr OptionSpec kOptions[] = {
        {"--divide", false}, {"--fen", true}, {"--standard", false}};
    const char* value = nullptr;
    const int which = readOption(argc, argv, &i, kOptions, std::size(kOptions), &value);
    // Only --fen takes a value, so the message can name it outright.
    if (which == kMissingValue) return usage("--fen needs a FEN");
    if (which == 0) {
      divide = true;
    } else if (which == 2) {
      // The position is set up only after the loop, so --standard counts even when it follows
      // --fen or the file.
      rules = Rules::kStandard;
    } else if (which == 1) {
      if (fen != nullptr || file != nullptr) return usage("more than one position");
      fen = value;
    } else if (arg[0] == '-' && arg[1] != '\0') {
      // A negative number such as -3 ends here too, not at the DEPTH check; a lone "-" passes on
      // as an ordinary word.
      return usage("unknown option", arg);
    } else if (depthArg == nullptr) {
      depthArg = arg;
    } else {
      if (fen != nullptr || file != nullptr) return usage("more than one position");
      file = arg;
    }
  }
  if (depthArg == nullptr) return usage("DEPTH is missing");
  int d = 0;
  // The lower bound of 1 keeps d - 1 from going negative in the divide below.
  if (!parseInteger(depthArg, 1, kMaxPerftDepth, &d))
    return usage("DEPTH must be a whole number from 1 to 20", depthArg);

  // Step 2. The position
  char err[kErrSize] = "";
  if (fen != nullptr) {
    if (!setFen(fen, err, sizeof err)) {
      std::fprintf(stderr, "sach-perft: %s\n", err);
      return kExitRefused;
    }
  } else if (file != nullptr) {
    if (!tool::loadFile(kTool, file, kPerftKeySeed)) return kExitRefused;
  } else {
    resetGame();
    setupPieces();
    initKeysSeeded(kPerftKeySeed);
  }

  // Step 3. Count, per root move when dividing
  const auto start = std::chrono::steady_clock::now();
  std::uint64_t nodes = 0;
  if (divide) {
    const int count = generateMoves(rootMoves, GenMode::kAll);
    for (int i = 0; i < count; ++i) {
      const MoveRecord& m = rootMoves[i];
      // Each root move is taken back before the next is made, since the whole list was generated
      // for the root position.
      forwardMove(m);
      const std::uint64_t n = perft(d - 1);
      backwardMove();
      char text[kCoordinateSize];
      coordinateText(m, text);
      std::printf("%s: %llu\n", text, static_cast<unsigned long long>(n));
      // The sum equals the undivided count: from the standard start at DEPTH 2, 20 root moves with
      // 20 replies each give 400.
      nodes += n;
    }
  } else {
    nodes = perft(d);
  }
  // Under --divide the time includes printing the root lines.
  const double seconds =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();

  // Step 4. Time, speed and the count
  const double speed = seconds > 0 ? static_cast<double>(nodes) / seconds : 0.0;
  std::printf("time: %.3f s, speed: %.0f nodes/s\n", seconds, speed);
  // The cast matches %llu on platforms where std::uint64_t is unsigned long.
  std::printf("nodes: %llu\n", static_cast<unsigned long long>(nodes));
  return finish();
}

}  // namespace
}  // namespace sach

int main(int argc, char** argv) { return sach::run(argc, argv); }
