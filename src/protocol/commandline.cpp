// The command lines of sach-uci and sach-xboard.

#include "protocol/commandline.h"

#include <signal.h>

#include <algorithm>
#include <cstdint>
#include <new>
#include <string>
#include <system_error>
#include <vector>

#include "engine/engine.h"
#include "game/options.h"
#include "protocol/protocol.h"
#include "protocol/xboard.h"
#include "search/evaluation.h"
#include "search/strong.h"

#ifndef SACH_VERSION
#define SACH_VERSION "1.0"
#endif

namespace sach {

namespace {

constexpr char kUciUsage[] = "usage: sach-uci [--help | --version | bench [DEPTH [EVALUATION]]]\n";
constexpr char kXboardUsage[] = "usage: sach-xboard [--help | --version]\n";

}  // namespace

int runUciOrXboard(std::FILE* in, std::FILE* out, UciSession* session) {
  std::string first;
  bool tooLong = false;
  if (!readProtocolLine(in, &first, &tooLong)) return runUci(in, out, session);
  // xboard opens with "xboard": the rest of the session speaks its protocol.
  if (!tooLong && splitWords(first) == std::vector<std::string>{"xboard"}) {
    XboardSession xboard;
    if (session != nullptr) {
      xboard.depthCap = session->depthCap;
      xboard.idleHook = session->idleHook;
      xboard.hashCapMb = session->hashCapMb;
    }
    return runXboard(in, out, &xboard);
  }
  return runUci(in, out, session, &first, tooLong);
}

// sach-uci's command line: --help, --version, or none for a session on the standard
// streams; status 2 for anything else.
int uciMain(int argc, char** argv) {
  if (argc > 1) {
    const std::string arg = argv[1];
    if (argc == 2 && (arg == "--help" || arg == "-h")) {
      std::fputs(kUciUsage, stdout);
      std::fputs(
          "\nThe sach chess engine for UCI chess GUIs and match tools: reads UCI commands on\n"
          "standard input and answers on standard output, and plays standard chess\n"
          "(castling, the fifty-move rule, threefold repetition, insufficient material).\n"
          "go perft N counts the move paths from the position, as Stockfish prints them.\n"
          "  --help         this text\n"
          "  --version      the version\n"
          "  bench [DEPTH [EVALUATION]]  the strong search on a fixed suite at DEPTH\n"
          "                 (default 10) on one thread, with the default evaluation or\n"
          "                 EVALUATION: its node count and speed\n"
          "The options (setoption name NAME value VALUE):\n",
          stdout);
      const Engine engine;
      for (const Option& o : engine.options().all()) std::printf("%s\n", optionHelp(o).c_str());
      return std::fflush(stdout) == 0 && !std::ferror(stdout) ? 0 : 1;
    }
    if (arg == "bench" && argc <= 4) {
      // The strong search on its suite at one depth on one thread: a node count that
      // is the same on every run and machine, and the speed.
      int depth = 0;
      if (argc >= 3 && !parseInteger(argv[2], 1, 30, &depth)) {
        std::fprintf(stderr, "sach-uci: bench depth must be 1 to 30 (try --help)\n");
        return 2;
      }
      if (argc == 4 && !selectEvaluation(argv[3])) {
        std::fprintf(stderr, "sach-uci: no evaluation '%s' (try --help)\n", echo(argv[3]).c_str());
        return 2;
      }
      std::int64_t ms = 0;
      int hits = 0;
      const std::uint64_t nodes = strongBench(depth, &ms, &hits);
      std::printf(
          "Total time (ms): %lld\nTable hits: %d.%d%%\nNodes searched: %llu\nNodes/second: %llu\n",
          static_cast<long long>(ms), hits / 10, hits % 10, static_cast<unsigned long long>(nodes),
          static_cast<unsigned long long>(
              nodes * 1000 / static_cast<std::uint64_t>(std::max<std::int64_t>(ms, 1))));
      return std::fflush(stdout) == 0 && !std::ferror(stdout) ? 0 : 1;
    }
    if (argc == 2 && arg == "--version") {
      std::fputs("sach-uci " SACH_VERSION "\n", stdout);
      return std::fflush(stdout) == 0 && !std::ferror(stdout) ? 0 : 1;
    }
    std::fprintf(stderr, "sach-uci: unknown option '%s' (try --help)\n", echo(arg).c_str());
    return 2;
  }
  // A GUI that goes away shows as a failed write, not as a signal.
  signal(SIGPIPE, SIG_IGN);
  // Memory or a thread the session cannot do without ends it with a clear reason.
  try {
    const int status = runUciOrXboard(stdin, stdout);
    if (status != 0) std::fputs("sach-uci: writing to standard output failed\n", stderr);
    return status;
  } catch (const std::bad_alloc&) {
    std::fputs("sach-uci: out of memory\n", stderr);
  } catch (const std::system_error& e) {
    std::fprintf(stderr, "sach-uci: %s\n", e.what());
  }
  return 1;
}

// sach-xboard's command line: --help, --version, or none for a session on the standard
// streams; status 2 for anything else.
int xboardMain(int argc, char** argv) {
  if (argc > 1) {
    const std::string arg = argv[1];
    if (argc == 2 && (arg == "--help" || arg == "-h")) {
      std::fputs(kXboardUsage, stdout);
      std::fputs(
          "\nThe sach chess engine for xboard and other programs that speak its protocol\n"
          "(CECP version 2): reads commands on standard input and answers on standard\n"
          "output. With xboard: xboard -fcp sach-xboard\n"
          "  --help     this text\n"
          "  --version  the version\n",
          stdout);
      return std::fflush(stdout) == 0 && !std::ferror(stdout) ? 0 : 1;
    }
    if (argc == 2 && arg == "--version") {
      std::fputs("sach-xboard " SACH_VERSION "\n", stdout);
      return std::fflush(stdout) == 0 && !std::ferror(stdout) ? 0 : 1;
    }
    std::fprintf(stderr, "sach-xboard: unknown option '%s' (try --help)\n", echo(arg).c_str());
    return 2;
  }
  // xboard may interrupt its engines; sigint=0 asks it not to, and a stray one is ignored.
  signal(SIGINT, SIG_IGN);
  signal(SIGPIPE, SIG_IGN);
  const int status = runXboard(stdin, stdout);
  if (status != 0) std::fputs("sach-xboard: writing to standard output failed\n", stderr);
  return status;
}

}  // namespace sach
