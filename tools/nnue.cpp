// sach-nnue: the learned evaluation's nets from the command line.
//
//   sach-nnue check NET SAMPLE [--tolerance CP]
//       SAMPLE holds "FEN;CENTIPAWNS" lines, the trainer's float network on those
//       positions (tools/nnue-train.py --check); the engine evaluates each with NET (its
//       portable and its vector path, which must agree exactly) and prints how far the
//       two lie apart; status 1 when a position differs by more than CP (default 8)
//   sach-nnue eval NET|builtin FEN...
//       prints the evaluation of each position in centipawns for the side to move

#include "eval/nnue.h"

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>

#include "board/fen.h"
#include "board/language.h"
#include "board/movegen.h"
#include "tool.h"

namespace sach {
namespace {

constexpr char kTool[] = "sach-nnue";
constexpr char kUsage[] =
    "usage: sach-nnue check NET SAMPLE [--tolerance CP]\n"
    "       sach-nnue eval NET|builtin FEN...\n"
    "check: compares the engine's evaluation with NET of the SAMPLE's positions\n"
    "  (FEN;CENTIPAWNS lines of the trainer's float network); status 1 beyond CP (8).\n"
    "eval: the evaluation of each FEN in centipawns for the side to move.\n";

bool load(const char* path) {
  if (std::strcmp(path, "builtin") == 0) {
    loadEmbeddedNet();
    return true;
  }
  char err[tool::kErrSize];
  if (loadNetFile(path, err, sizeof err)) return true;
  std::fprintf(stderr, "%s: %s\n", kTool, err);
  return false;
}

int check(int argc, char** argv) {
  if (argc != 2 && argc != 4) return tool::usage(kTool, "check needs NET and SAMPLE");
  double tolerance = 8;
  if (argc == 4) {
    char* end = nullptr;
    tolerance = std::strtod(argv[3], &end);
    if (std::strcmp(argv[2], "--tolerance") != 0)
      return tool::usage(kTool, "unknown option", argv[2]);
    if (end == argv[3] || *end != '\0' || !(tolerance >= 0))
      return tool::usage(kTool, "bad tolerance", argv[3]);
  }
  if (!load(argv[0])) return tool::kExitRefused;
  std::ifstream in(argv[1]);
  if (!in) {
    std::fprintf(stderr, "%s: cannot read %s\n", kTool, argv[1]);
    return tool::kExitRefused;
  }
  std::string line;
  long count = 0, beyond = 0, number = 0;
  double sum = 0, worst = 0;
  while (std::getline(in, line)) {
    ++number;
    const std::size_t semi = line.rfind(';');
    char err[256];
    if (semi == std::string::npos || !setFen(line.substr(0, semi).c_str(), err, sizeof err)) {
      std::fprintf(stderr, "%s: %s line %ld: no FEN;CENTIPAWNS\n", kTool, argv[1], number);
      return tool::kExitRefused;
    }
    const double expected = std::atof(line.c_str() + semi + 1);
    nnueUseVector(false);
    const int scalar = nnueEvaluation();
    const bool vector = nnueUseVector(true);
    const int v = nnueEvaluation();
    if (v != scalar) {
      std::fprintf(stderr, "%s: line %ld: the vector path gives %d, the portable one %d\n", kTool,
                   number, v, scalar);
      return tool::kExitRefused;
    }
    const double d = std::fabs(v - expected);
    sum += d;
    worst = std::max(worst, d);
    beyond += d > tolerance;
    ++count;
    (void)vector;
  }
  std::printf("%ld positions: mean difference %.2f cp, largest %.2f cp, %ld beyond %.1f cp\n",
              count, count > 0 ? sum / count : 0.0, worst, beyond, tolerance);
  const int status = tool::finish(kTool);
  return status != 0 ? status : beyond > 0 ? tool::kExitRefused : 0;
}

int eval(int argc, char** argv) {
  if (argc < 2) return tool::usage(kTool, "eval needs NET and a FEN");
  if (!load(argv[0])) return tool::kExitRefused;
  for (int i = 1; i < argc; ++i) {
    char err[256];
    if (!setFen(argv[i], err, sizeof err)) {
      std::fprintf(stderr, "%s: %s\n", kTool, err);
      return tool::kExitRefused;
    }
    std::printf("%d\n", nnueEvaluation());
  }
  return tool::finish(kTool);
}

int run(int argc, char** argv) {
  int status = 0;
  if (argc < 2) return tool::usage(kTool, "check or eval expected");
  if (tool::helpOrVersion(kTool, argv[1], kUsage, &status)) return status;
  initScratchBoard();
  refusalLanguage = Language::kEnglish;
  const std::string mode = argv[1];
  if (mode == "check") return check(argc - 2, argv + 2);
  if (mode == "eval") return eval(argc - 2, argv + 2);
  return tool::usage(kTool, "check or eval expected", argv[1]);
}

}  // namespace
}  // namespace sach

int main(int argc, char** argv) { return sach::run(argc, argv); }
