// sach-margins: how far the strong search's score at each depth lies from the static
// evaluation, the measurement its evaluation-scale margins (reverse futility, futility of
// quiet moves) are fitted by.
//
//   sach-margins [--depth D] [--eval NAME]... FILE
//       FILE holds one FEN a line (positions of real games, quiet, from move 8 on); each
//       position not in check is searched to depth D (6 by default) on one thread from an
//       empty table, with each evaluation NAME (nnue and tuned by default), and one line
//       "NAME STATIC S1 .. SD" is printed: the static evaluation and the search's score
//       after each depth, in centipawns for the side to move. Positions whose score at
//       some depth is a mate, or whose search did not report every depth, are left out.

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "board/fen.h"
#include "board/hashtable.h"
#include "board/language.h"
#include "board/movegen.h"
#include "board/position.h"
#include "board/rules.h"
#include "eval/nnue.h"
#include "eval/score.h"
#include "eval/tuned.h"
#include "search/searchstate.h"
#include "search/strong.h"
#include "tool.h"

namespace sach {
namespace {

constexpr char kTool[] = "sach-margins";
constexpr char kUsage[] =
    "usage: sach-margins [--depth D] [--eval NAME]... FILE\n"
    "Searches each FEN of FILE not in check to depth D (6) with each evaluation NAME\n"
    "(nnue and tuned) and prints \"NAME STATIC S1 .. SD\": the static evaluation and the\n"
    "score after each depth, centipawns for the side to move.\n";
constexpr int kMaxMarginDepth = 20;

int staticEvaluation(const std::string& name) {
  return name == "nnue" ? nnueEvaluation() : tunedEvaluation();
}

int run(int argc, char** argv) {
  int status = 0;
  if (argc >= 2 && tool::helpOrVersion(kTool, argv[1], kUsage, &status)) return status;
  initScratchBoard();
  refusalLanguage = Language::kEnglish;
  int maxDepth = 6;
  std::vector<std::string> evals;
  const char* file = nullptr;
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--depth") == 0 && i + 1 < argc) {
      char* end = nullptr;
      maxDepth = static_cast<int>(std::strtol(argv[++i], &end, 10));
      if (*end != '\0' || maxDepth < 1 || maxDepth > kMaxMarginDepth)
        return tool::usage(kTool, "depth 1 .. 20 expected", argv[i]);
    } else if (std::strcmp(argv[i], "--eval") == 0 && i + 1 < argc) {
      const std::string name = argv[++i];
      if (name != "nnue" && name != "tuned") return tool::usage(kTool, "nnue or tuned", argv[i]);
      evals.push_back(name);
    } else if (file == nullptr && argv[i][0] != '-') {
      file = argv[i];
    } else {
      return tool::usage(kTool, "unknown argument", argv[i]);
    }
  }
  if (file == nullptr) return tool::usage(kTool, "a file of FENs expected");
  if (evals.empty()) evals = {"nnue", "tuned"};
  std::ifstream in(file);
  if (!in) {
    std::fprintf(stderr, "%s: cannot read %s\n", kTool, file);
    return tool::kExitRefused;
  }
  rules = Rules::kStandard;
  setStrongThreads(1);
  std::string line;
  long number = 0;
  while (std::getline(in, line)) {
    ++number;
    if (line.empty()) continue;
    char err[256];
    if (!setFen(line.c_str(), err, sizeof err)) {
      std::fprintf(stderr, "%s: %s line %ld: %s\n", kTool, file, number, err);
      return tool::kExitRefused;
    }
    if (gameInCheck()) continue;
    std::string out;
    bool kept = true;
    for (const std::string& name : evals) {
      if (!selectEvaluation(name)) return tool::usage(kTool, "unknown evaluation", name.c_str());
      setFen(line.c_str(), err, sizeof err);  // each evaluation from the same start
      const int eval = staticEvaluation(name);
      sach::depth = kMaxDepth;
      enterGamePosition(false);
      strongNewGame();
      std::vector<int> scores(maxDepth + 1, kStrongInfinity);
      SearchCallbacks callbacks;
      callbacks.report = [&](const SearchReport& r) {
        if (r.multiPv == 1 && r.bound == Bound::kExact && r.depth <= maxDepth)
          scores[r.depth] = r.score;
      };
      SearchLimits limits;
      limits.depth = maxDepth;
      strongSearch(limits, callbacks);
      char text[32];
      std::snprintf(text, sizeof text, "%s %d", name.c_str(), eval);
      out += text;
      for (int d = 1; d <= maxDepth; ++d) {
        if (scores[d] == kStrongInfinity || std::abs(scores[d]) >= kStrongMateBound) kept = false;
        std::snprintf(text, sizeof text, " %d", scores[d]);
        out += text;
      }
      out += '\n';
    }
    if (kept) std::fputs(out.c_str(), stdout);
    std::fflush(stdout);
  }
  return tool::finish(kTool);
}

}  // namespace
}  // namespace sach

int main(int argc, char** argv) { return sach::run(argc, argv); }
