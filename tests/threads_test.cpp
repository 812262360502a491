// The search threads: every search gives the one-thread move, value, line and node count
// on any number of threads (in process and through the bench on its whole suite), a stop
// ends every thread, and the test observer of the search runs only where it was set.
#include "search/threads.h"

#include <sched.h>
#include <sys/wait.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <sstream>
#include <string>
#include <thread>

#include "board/hashtable.h"
#include "board/position.h"
#include "eval/eval.h"
#include "game/console.h"
#include "search/search.h"
#include "testutil.h"

namespace sach {
namespace {

using test::loadFen;
using test::uci;

// What one engine move leaves: the move, the value, the line and the one-thread nodes.
struct Result {
  std::string move;
  int value = 0;
  std::string line;
  std::uint64_t nodes = 0;
  bool operator==(const Result&) const = default;
};

std::ostream& operator<<(std::ostream& os, const Result& r) {
  return os << r.move << " " << r.value << " |" << r.line << "| " << r.nodes;
}

// The engine move from `fen` at `searchDepth` on `threads` threads, prepared as the
// prompt prepares it.
Result engineResult(const char* fen, int searchDepth, int threads) {
  setSearchThreads(threads);
  EXPECT_TRUE(loadFen(fen));
  depth = searchDepth;
  generujGTahy();
  enterGamePosition(false);
  hodn = evalPos();
  searchNodes = 0;
  const int number = chooseMove(searchDepth);
  Result r;
  if (number > 0) r.move = uci(gmove[number - 1]);
  r.value = hodn;
  r.line = variant;
  r.nodes = searchNodes;
  return r;
}

// Positions whose trees split at every level that may split: a quiet and a crowded middle
// game, a mate the pre-searches find, a perpetual check back into the game, an ending.
constexpr const char* kPositions[] = {
    "r1bq1rk1/pp2bppp/2n1pn2/3p4/2PP4/2N1PN2/PP3PPP/R1BQKB1R w - - 0 8",
    "r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w - - 0 1",
    "r2qkb1r/pp2nppp/3p4/2pNN1B1/2BnP3/3P4/PPP2PPP/R2bK2R w - - 1 1",
    "5rk1/8/7Q/8/8/r7/q5PP/7K w - - 0 1",
    "8/5pk1/6p1/1R5p/7P/6P1/r4PK1/8 w - - 0 1",
};

TEST(Threads, EveryThreadCountGivesTheOneThreadEngineMove) {
  // Every node that may split does, however small, and then as in play.
  for (std::uint64_t least : {std::uint64_t{0}, kMinSplitNodes}) {
    minSplitNodes = least;
    for (const char* fen : kPositions) {
      for (int d : {3, 4, 5}) {
        const Result one = engineResult(fen, d, 1);
        for (int threads : {2, 3, 8}) {
          EXPECT_EQ(engineResult(fen, d, threads), one)
              << fen << " depth " << d << ", " << threads << ", split from " << least;
        }
      }
    }
  }
  setSearchThreads(1);
}

// A search too small to pay for waking a thread is searched by its owner alone; a long
// one still hands work over.
TEST(Threads, OnlySearchesLargeEnoughSplit) {
  const struct {
    const char* fen;
    int depth;
    bool splits;
  } cases[] = {
      {kPositions[0], 3, false},
      {kPositions[4], 4, false},
      {kPositions[0], 5, true},
      {kPositions[1], 4, true},
  };
  for (const auto& c : cases) {
    searchSplits = 0;
    engineResult(c.fen, c.depth, 8);
    EXPECT_EQ(searchSplits > 0, c.splits) << c.fen << " depth " << c.depth << ": " << searchSplits;
  }
  setSearchThreads(1);
}

// Under standard chess too: castling in the trees, and the draws by rule, whose repetition
// test reads the keys of the moves before the node (the root's as well).
TEST(Threads, StandardChessGivesTheOneThreadEngineMove) {
  test::StandardChess standard;
  const char* const fens[] = {
      "r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq - 0 1",
      "r1bqk2r/pppp1ppp/2n2n2/2b1p3/2B1P3/5N2/PPPP1PPP/RNBQK2R w KQkq - 4 4",
      "6k1/6p1/8/7Q/8/8/qr6/6K1 w - - 0 1",
      "4k3/8/8/8/8/8/8/R3K3 w - - 97 80",
  };
  for (const char* fen : fens) {
    for (int d : {4, 6}) {
      const Result one = engineResult(fen, d, 1);
      for (int threads : {3, 8}) {
        EXPECT_EQ(engineResult(fen, d, threads), one) << fen << " depth " << d << ", " << threads;
      }
    }
  }
  // With moves played before the root: the checks that went round once in the game.
  auto afterMoves = [](int threads) {
    setSearchThreads(threads);
    EXPECT_TRUE(loadFen("6k1/6p1/8/7Q/8/8/qr6/6K1 w - - 0 1"));
    depth = 6;
    enterGamePosition(false);
    for (const char* m : {"h5e8", "g8h7", "e8h5", "h7g8", "h5e8", "g8h7"}) {
      EXPECT_TRUE(test::play(m));
      enterGamePosition(true);
    }
    generujGTahy();
    hodn = evalPos();
    searchNodes = 0;
    const int number = chooseMove(6);
    Result r;
    if (number > 0) r.move = uci(gmove[number - 1]);
    r.value = hodn;
    r.line = variant;
    r.nodes = searchNodes;
    return r;
  };
  const Result one = afterMoves(1);
  EXPECT_EQ(one.value, 0);
  for (int threads : {3, 8}) EXPECT_EQ(afterMoves(threads), one) << threads;
  setSearchThreads(1);
}

TEST(Threads, TheCountIsClampedAndReported) {
  setSearchThreads(0);
  EXPECT_EQ(searchThreads(), 1);
  setSearchThreads(kMaxThreads + 5);
  EXPECT_EQ(searchThreads(), kMaxThreads);
  setSearchThreads(3);
  EXPECT_EQ(searchThreads(), 3);
  setSearchThreads(1);
  EXPECT_EQ(searchThreads(), 1);
  EXPECT_GE(defaultSearchThreads(), 1);
  EXPECT_LE(defaultSearchThreads(), kMaxThreads);
}

// The default is the number of CPUs the program may run on, not the machine's.
TEST(Threads, TheDefaultFollowsTheCpuAffinity) {
  cpu_set_t all;
  ASSERT_EQ(sched_getaffinity(0, sizeof all, &all), 0);
  const int allowed = CPU_COUNT(&all);
  EXPECT_EQ(defaultSearchThreads(), std::min(allowed, kMaxThreads));
  if (allowed < 3) GTEST_SKIP() << "fewer than three CPUs to choose from";
  cpu_set_t two;
  CPU_ZERO(&two);
  for (int cpu = 0, n = 0; cpu < CPU_SETSIZE && n < 2; ++cpu) {
    if (!CPU_ISSET(cpu, &all)) continue;
    CPU_SET(cpu, &two);
    ++n;
  }
  ASSERT_EQ(sched_setaffinity(0, sizeof two, &two), 0);
  const int underTwo = defaultSearchThreads();
  ASSERT_EQ(sched_setaffinity(0, sizeof all, &all), 0);
  EXPECT_EQ(underTwo, 2);
}

TEST(Threads, AStopEndsEveryThreadAndTheNextSearchIsExact) {
  // The slow middle game takes far longer than the delay at depth 6; the stop must bring
  // the whole search back at once, and the following search must be the one-thread one.
  const char* slow = "3rk2r/1pqnppb1/2p2n1p/p2p1b1P/3P2p1/P1N1B1P1/1PPNPPB1/R2QK2R w - - 0 1";
  const Result expected = engineResult(kPositions[0], 4, 1);
  setSearchThreads(4);
  ASSERT_TRUE(loadFen(slow));
  generujGTahy();
  enterGamePosition(false);
  hodn = evalPos();
  searchStop = false;
  std::thread stopper([] {
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    searchStop = true;
  });
  const auto start = std::chrono::steady_clock::now();
  const int number = chooseMove(6);
  const double seconds =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  stopper.join();
  EXPECT_EQ(number, 0);
  EXPECT_LT(seconds, 5.0);  // a bound on the unwinding, not a timing of the search
  EXPECT_TRUE(test::positionOk());
  searchStop = false;
  EXPECT_EQ(engineResult(kPositions[0], 4, 4), expected);
  setSearchThreads(1);
}

TEST(Threads, TheSearchObserverRunsOnlyOnTheThreadThatSetIt) {
  static std::thread::id owner;
  static std::atomic<int> calls{0}, foreign{0};
  owner = std::this_thread::get_id();
  childScoreHook = [](int, int) {
    ++calls;
    if (std::this_thread::get_id() != owner) ++foreign;
  };
  const Result observed = engineResult(kPositions[1], 4, 4);
  childScoreHook = nullptr;
  EXPECT_GT(calls.load(), 0);
  EXPECT_EQ(foreign.load(), 0);
  EXPECT_EQ(observed, engineResult(kPositions[1], 4, 1));
  setSearchThreads(1);
}

TEST(Threads, AGameHandedToAnotherThreadSearchesTheSame) {
  // A front-end that searches on a thread of its own (the UCI engine) hands the game over.
  for (int threads : {1, 4}) {
    const Result here = engineResult(kPositions[0], 4, threads);
    ASSERT_TRUE(test::play("c4d5"));  // a history below the root travels along
    auto* game = new SavedGame;
    saveGame(game);
    Result there, expected;
    std::thread searcher([&] {
      loadGame(*game);
      EXPECT_TRUE(test::positionOk());
      generujGTahy();
      hodn = evalPos();
      searchNodes = 0;
      const int number = chooseMove(4);
      if (number > 0) there.move = uci(gmove[number - 1]);
      there.value = hodn;
      there.line = variant;
      there.nodes = searchNodes;
    });
    searcher.join();
    delete game;
    generujGTahy();
    hodn = evalPos();
    searchNodes = 0;
    const int number = chooseMove(4);
    expected.move = uci(gmove[number - 1]);
    expected.value = hodn;
    expected.line = variant;
    expected.nodes = searchNodes;
    EXPECT_EQ(there, expected) << threads;
    EXPECT_NE(here, expected) << threads;  // the move played changed the search
  }
  setSearchThreads(1);
}

// ---------------------------------------------------------------------------------------
// The bench's whole output on several thread counts

// Runs sach-bench with `args`; returns its output without the times and the totals that
// depend on them (the work of all threads is the one line that may differ).
std::string benchResults(const std::string& args) {
  std::string out;
  std::FILE* p = popen((std::string(SACH_BENCH_BINARY) + " " + args + " 2>&1").c_str(), "r");
  if (p == nullptr) return "popen failed";
  char buf[1024];
  while (std::fgets(buf, sizeof buf, p) != nullptr) out += buf;
  const int status = pclose(p);
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) return "failed: " + out;
  std::istringstream in(out);
  std::string kept, line;
  while (std::getline(in, line)) {
    bool timing = false;
    for (const char* drop :
         {"time total", "nodes per second", "move time:", "peak memory", "threads:"}) {
      timing = timing || line.rfind(drop, 0) == 0;
    }
    if (timing) continue;
    // "...   170     0.012 s  |line|": the time of the move goes.
    const std::size_t s = line.find(" s  |");
    if (s != std::string::npos) {
      const std::size_t t = line.find_last_not_of("0123456789.", s - 1);
      if (t != std::string::npos) line.erase(t + 1, s + 2 - (t + 1));
    }
    kept += line + "\n";
  }
  return kept;
}

void expectSameBench(int d, const char* signature) {
  const std::string one = benchResults("--threads 1 " + std::to_string(d));
  ASSERT_NE(one.find("signature: "), std::string::npos) << one;
  if (signature != nullptr) {
    EXPECT_NE(one.find(signature), std::string::npos) << one;
  }
  for (int threads : {2, 4, 8}) {
    EXPECT_EQ(benchResults("--threads " + std::to_string(threads) + " " + std::to_string(d)), one)
        << "depth " << d << ", " << threads << " threads";
  }
}

TEST(ThreadsBench, TheSuiteIsTheSameOnEveryThreadCountAtDepthsOneToFour) {
  for (int d = 1; d <= 3; ++d) expectSameBench(d, nullptr);
  expectSameBench(4, "signature: 1141000\n");
}

TEST(SlowThreadsBench, TheSuiteIsTheSameOnEveryThreadCountAtDepthFive) {
  expectSameBench(5, "signature: 6636851\n");
}

TEST(ThreadsBench, BadThreadCountsAreRefused) {
  for (const char* args : {"--threads 0 3", "--threads 65 3", "--threads x 3", "--threads"}) {
    EXPECT_EQ(benchResults(args).rfind("failed: sach-bench: --threads must be", 0), 0u) << args;
  }
}

}  // namespace
}  // namespace sach
