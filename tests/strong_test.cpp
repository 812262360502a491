// The strong search and its modules: the transposition table (store, probe, mate scores,
// replacement, a failed allocation), the time budgets as a table of cases, draws on the
// search path and with the game, MultiPV, searchmoves, mate and node limits, the threads'
// vote and several threads searching, and the bench's node count.
#include "search/strong.h"

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "board/hashtable.h"
#include "board/position.h"
#include "search/search.h"
#include "search/strongpool.h"
#include "search/timeman.h"
#include "search/tt.h"
#include "testutil.h"

namespace sach {
namespace {

// ---------------------------------------------------------------------------------------
// The table

TEST(StrongTable, StoresProbesAndCorrectsMateScores) {
  ASSERT_TRUE(setTableSize(1));
  const std::uint64_t key = 0x0123456789ABCDEFULL;
  TableHit hit{};
  EXPECT_FALSE(probeTable(key, 0, &hit));
  storeTable(key, 3, 57, -12, 9, Bound::kLower, 0x1234);
  ASSERT_TRUE(probeTable(key, 3, &hit));
  EXPECT_EQ(hit.move, 0x1234);
  EXPECT_EQ(hit.score, 57);
  EXPECT_EQ(hit.eval, -12);
  EXPECT_EQ(hit.depth, 9);
  EXPECT_EQ(hit.bound, Bound::kLower);
  EXPECT_FALSE(probeTable(key ^ 1, 3, &hit));

  // A mate found 5 plies from the root at ply 3 is a mate in 2 from the node: probed at
  // ply 7 it is 9 plies from that root. The same for being mated.
  storeTable(key, 3, kStrongMate - 5, 0, 4, Bound::kExact, 0x1234);
  ASSERT_TRUE(probeTable(key, 7, &hit));
  EXPECT_EQ(hit.score, kStrongMate - 9);
  storeTable(key, 3, -(kStrongMate - 5), 0, 4, Bound::kExact, 0x1234);
  ASSERT_TRUE(probeTable(key, 1, &hit));
  EXPECT_EQ(hit.score, -(kStrongMate - 3));
  // A result without a move keeps the move the entry had.
  storeTable(key, 0, 10, 0, 5, Bound::kUpper, 0);
  ASSERT_TRUE(probeTable(key, 0, &hit));
  EXPECT_EQ(hit.move, 0x1234);
  EXPECT_EQ(hit.bound, Bound::kUpper);

  clearTable();
  EXPECT_FALSE(probeTable(key, 0, &hit));
  EXPECT_EQ(tableHashfull(), 0);
}

TEST(StrongTable, ReplacesTheOldestAndShallowest) {
  ASSERT_TRUE(setTableSize(1));
  // Keys that differ only in their low bits share a bucket (the bucket comes from the
  // high bits): five of them in a bucket of four.
  const std::uint64_t base = 0x7000000000000000ULL;
  const int depths[] = {8, 3, 12, 6};
  for (int i = 0; i < 4; ++i) storeTable(base + i, 0, i, 0, depths[i], Bound::kExact, 1);
  storeTable(base + 4, 0, 4, 0, 5, Bound::kExact, 1);
  TableHit hit{};
  EXPECT_FALSE(probeTable(base + 1, 0, &hit));  // depth 3, the shallowest, made room
  for (std::uint64_t k : {base, base + 2, base + 3, base + 4}) EXPECT_TRUE(probeTable(k, 0, &hit));
  // After two new searches an entry of depth 12 is worth less than a fresh one of 1.
  ageTable();
  ageTable();
  storeTable(base + 5, 0, 5, 0, 1, Bound::kExact, 1);
  storeTable(base + 6, 0, 6, 0, 1, Bound::kExact, 1);
  EXPECT_TRUE(probeTable(base + 5, 0, &hit));
  EXPECT_TRUE(probeTable(base + 6, 0, &hit));
  EXPECT_EQ(tableHashfull(), 0);  // the sample sees none of this search's two entries
}

TEST(StrongTable, SizesAndRefusals) {
  EXPECT_FALSE(setTableSize(0));
  EXPECT_FALSE(setTableSize(kMaxHashMb + 1));
  ASSERT_TRUE(setTableSize(2));
  EXPECT_EQ(tableSizeMb(), 2u);
#if !defined(__SANITIZE_ADDRESS__) && !defined(__SANITIZE_THREAD__)
  // Memory that cannot be had: the old table stays, with what it holds.
  storeTable(42, 0, 7, 0, 3, Bound::kExact, 9);
  const pid_t pid = fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    rlimit limit{};
    getrlimit(RLIMIT_AS, &limit);
    limit.rlim_cur = 512UL << 20;
    setrlimit(RLIMIT_AS, &limit);
    TableHit hit{};
    const bool refused = !setTableSize(1024);
    const bool kept = tableSizeMb() == 2 && probeTable(42, 0, &hit) && hit.score == 7;
    _exit(refused && kept ? 0 : 1);
  }
  int status = 0;
  waitpid(pid, &status, 0);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
#endif
  ASSERT_TRUE(setTableSize(kDefaultHashMb));
}

// ---------------------------------------------------------------------------------------
// Time

TEST(StrongTime, LimitsFromTheClock) {
  struct Case {
    std::int64_t remaining, increment;
    int movesToGo;
    std::int64_t overhead;
    std::int64_t soft, hard;
  };
  const Case cases[] = {
      // 10 s + 0.1 s: a thirtieth of the clock and most of the increment.
      {10000, 100, 0, 10, 9980 / 30 + 90, (9980 / 30 + 90) * 5},
      // 1 s + 0.01 s and the end of such a game: the hard limit stays within a third.
      {1000, 10, 0, 10, 980 / 30 + 9, (980 / 30 + 9) * 5},
      {300, 10, 0, 10, 280 / 30 + 9, (280 / 30 + 9) * 5},
      // Below a reserve of 20 overheads the increment is spent only in part.
      {200, 10, 0, 10, 180 / 30 + 9 * 180 / 200, 180 / 3},
      {60, 10, 0, 10, 40 / 30 + 9 * 40 / 200, (40 / 30 + 9 * 40 / 200) * 5},
      {30, 10, 0, 10, 1, 10 / 3},  // at least 1 ms
      // Moves to go: the last move before the control may use three quarters.
      {60000, 0, 1, 10, 59980 * 3 / 4, 59980 * 3 / 4},
      {60000, 0, 20, 10, 59980 / 20, 59980 / 20 * 5},
      {60000, 0, 5, 10, 59980 / 5, 59980 / 3},
      // Nothing left, a clock below the overhead, a negative increment: 1 ms.
      {0, 0, 0, 10, 1, 1},
      {5, 0, 0, 10, 1, 1},
      {5000, -300, 0, 0, 5000 / 30, 5000 / 30 * 5},
      // A huge increment never exceeds a third of the clock.
      {3000, 100000, 0, 10, 2980 / 3, 2980 / 3},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.remaining) + " ms + " + std::to_string(c.increment));
    const TimeLimits t = clockLimits(c.remaining, c.increment, c.movesToGo, c.overhead);
    EXPECT_EQ(t.softMs, c.soft);
    EXPECT_EQ(t.hardMs, c.hard);
  }
  EXPECT_EQ(fixedLimits(500, 10).softMs, 490);
  EXPECT_EQ(fixedLimits(500, 10).hardMs, 490);
  EXPECT_EQ(fixedLimits(3, 10).hardMs, 1);
}

TEST(StrongTime, StopAfterADepth) {
  const TimeLimits t{400, 2000};
  struct Case {
    std::int64_t elapsed;
    int stable, drop;
    std::uint64_t bestNodes, nodes;  // nodes 0: no scale by the best move's share
    bool stop;
  };
  const Case cases[] = {
      {300, 0, 0, 0, 0, false},  // 1.2 budgets while the best move changes
      {480, 0, 0, 0, 0, true},
      {300, 6, 0, 0, 0, true},  // a best move stable for 6 depths: 0.6
      {230, 6, 0, 0, 0, false},
      {600, 0, 80, 0, 0, false},  // a falling score: 1.9 budgets
      {760, 0, 80, 0, 0, true},
      {1000, 0, 500, 0, 0, true},  // half the hard limit: the end
      // The best move's share of the nodes: 0.9 of them scales 1.2 budgets to 0.792 (316.8
      // ms, whole milliseconds down) ...
      {315, 0, 0, 900, 1000, false},
      {316, 0, 0, 900, 1000, true},
      // ... 0.1 of them to 1.8 (clamped at 1.5 times), and with a stable move 0.6 to 0.9.
      {719, 0, 0, 100, 1000, false},
      {720, 0, 0, 100, 1000, true},
      {359, 6, 0, 1, 1000, false},
      {360, 6, 0, 1, 1000, true},
      // Scaled up it still ends at half the hard limit, and never passes it.
      {999, 0, 80, 0, 1000, false},
      {1000, 0, 80, 0, 1000, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.elapsed) + " ms, " + std::to_string(c.bestNodes) + " of " +
                 std::to_string(c.nodes));
    EXPECT_EQ(stopAfterDepth(t, c.elapsed, c.stable, c.drop, c.bestNodes, c.nodes), c.stop);
  }
  const TimeLimits tight{400, 700};
  EXPECT_FALSE(stopAfterDepth(tight, 349, 0, 80, 0, 1000));
  EXPECT_TRUE(stopAfterDepth(tight, 350, 0, 80, 0, 1000));
}

// The budget's scale by the share of the nodes that went to the best move, in thousandths:
// (1.5 - share) * 1.1 within 0.5 .. 1.5.
TEST(StrongTime, NodeShareScale) {
  struct Case {
    std::uint64_t best, total;
    int scale;
  };
  const Case cases[] = {
      {0, 0, 1000},
      {0, 1000, 1500},
      {100, 1000, 1500},
      {136, 1000, 1500},
      {200, 1000, 1430},
      {500, 1000, 1100},
      {591, 1000, 1000},
      {700, 1000, 880},
      {900, 1000, 660},
      {1000, 1000, 550},
      {1500, 1000, 550},  // more than all: all
      {UINT64_MAX / 2, UINT64_MAX, 1100},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.best) + " of " + std::to_string(c.total));
    EXPECT_EQ(nodeShareScale(c.best, c.total), c.scale);
  }
}

// ---------------------------------------------------------------------------------------
// The search

// Sets up a game from a FEN with its moves, each position recorded as a front-end
// records the positions of its game.
::testing::AssertionResult setUpGame(const std::string& fen,
                                     const std::vector<std::string>& moves = {}) {
  auto loaded = test::loadFen(fen);
  if (!loaded) return loaded;
  depth = kMaxDepth;
  enterGamePosition(false);
  for (const std::string& m : moves) {
    auto played = test::play(m);
    if (!played) return played;
    enterGamePosition(true);
  }
  return ::testing::AssertionSuccess();
}

struct Searched {
  SearchResult result;
  std::vector<SearchReport> reports;
  std::vector<std::string> pvs;
};

Searched run(SearchLimits limits) {
  Searched s;
  SearchCallbacks callbacks;
  callbacks.report = [&s](const SearchReport& r) {
    s.reports.push_back(r);
    s.pvs.push_back(r.pv);
  };
  strongNewGame();
  s.result = strongSearch(limits, callbacks);
  return s;
}

TEST(StrongSearch, FindsMatesAndDraws) {
  setStrongThreads(1);
  struct Case {
    const char* fen;
    std::vector<std::string> moves;
    int depth;
    const char* best;  // "" for any
    int score;         // for the side to move
  };
  const Case cases[] = {
      // Mate in one, in two; mated in one; no move at all.
      {"6k1/5ppp/8/8/8/8/8/R5K1 w - - 0 1", {}, 6, "a1a8", kStrongMate - 1},
      {"7k/8/5K2/8/8/8/8/1R6 w - - 0 1", {}, 8, "", kStrongMate - 3},  // Kf7 or Kg6
      {"7k/5K2/8/8/8/8/8/1R6 b - - 0 1", {}, 6, "h8h7", -(kStrongMate - 2)},
      {"k7/8/1Q6/8/8/8/8/7K b - - 0 1", {}, 4, "0000", 0},
      // Mated in one after the only move, seen from depth 2: the mating quiet move is not
      // pruned as a late move, since it checks.
      {"6k1/8/8/8/8/1r6/r7/7K w - - 0 1", {}, 2, "h1g1", -(kStrongMate - 2)},
      // A perpetual check on the search path: a queen down, White holds the draw.
      {"5rk1/8/7Q/8/8/r7/q5PP/7K w - - 0 1", {}, 10, "h6g6", 0},
      // The same once the game has played it: the first check repeats the game.
      {"5rk1/8/7Q/8/8/r7/q5PP/7K w - - 0 1", {"h6g6", "g8h8", "g6h6", "h8g8"}, 8, "h6g6", 0},
      // Material that cannot mate: a knight up is a draw, a rook up is not.
      {"8/8/4k3/8/8/3NK3/8/8 w - - 0 1", {}, 8, "", 0},
      {"8/8/4k3/8/2n5/4K3/8/8 w - - 0 1", {}, 8, "", 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.fen);
    ASSERT_TRUE(setUpGame(c.fen, c.moves));
    SearchLimits limits;
    limits.depth = c.depth;
    const Searched s = run(limits);
    if (*c.best != '\0') {
      EXPECT_STREQ(s.result.bestMove, c.best);
    }
    EXPECT_EQ(s.result.score, c.score);
    EXPECT_TRUE(test::positionOk());
  }
  ASSERT_TRUE(setUpGame("8/8/4k3/8/8/3RK3/8/8 w - - 0 1"));
  SearchLimits limits;
  limits.depth = 8;
  EXPECT_GT(run(limits).result.score, 300);
}

TEST(StrongSearch, MultiPvLinesAreOrderedAndDistinct) {
  setStrongThreads(1);
  ASSERT_TRUE(setUpGame("r1bqkbnr/pppp1ppp/2n5/1B2p3/4P3/5N2/PPPP1PPP/RNBQK2R b - - 3 3"));
  SearchLimits limits;
  limits.depth = 7;
  limits.multiPv = 4;
  const Searched s = run(limits);
  std::vector<SearchReport> last;
  std::set<std::string> first;
  for (std::size_t i = 0; i < s.reports.size(); ++i) {
    const SearchReport& r = s.reports[i];
    if (r.depth != 7 || r.bound != Bound::kExact) continue;
    last.push_back(r);
    first.insert(s.pvs[i].substr(0, s.pvs[i].find(' ')));
  }
  ASSERT_EQ(last.size(), 4u);
  for (int k = 0; k < 4; ++k) EXPECT_EQ(last[k].multiPv, k + 1);
  for (int k = 1; k < 4; ++k) EXPECT_LE(last[k].score, last[k - 1].score);
  EXPECT_EQ(first.size(), 4u);
  EXPECT_EQ(first.count(s.result.bestMove), 1u);
}

TEST(StrongSearch, SearchMovesMateAndNodeLimits) {
  setStrongThreads(1);
  ASSERT_TRUE(setUpGame("rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w - - 0 1"));
  SearchLimits limits;
  limits.depth = 6;
  limits.searchMoves = {"a2a3", "h2h4", "e7e5"};  // e7e5 is not a move here
  const Searched only = run(limits);
  EXPECT_TRUE(std::string(only.result.bestMove) == "a2a3" ||
              std::string(only.result.bestMove) == "h2h4")
      << only.result.bestMove;

  limits = SearchLimits{};
  limits.nodes = 5000;
  EXPECT_LE(run(limits).result.nodes, 5000u);

  ASSERT_TRUE(setUpGame("7k/8/5K2/8/8/8/8/1R6 w - - 0 1"));
  limits = SearchLimits{};
  limits.mate = 2;
  const Searched mate = run(limits);
  ASSERT_FALSE(mate.reports.empty());
  EXPECT_EQ(mate.reports.back().mate, 2);
  const std::string king = mate.result.bestMove;
  EXPECT_TRUE(king == "f6f7" || king == "f6g6") << king;
  EXPECT_NE(mate.result.ponderMove[0], '\0');
}

// The nodes under each root move, which the clock's budget weighs: at a fixed depth on one
// thread they are the same on every run; with the root's own visits (one per iteration
// and window) they make up the search's count.
TEST(StrongSearch, CountsTheNodesUnderEachRootMove) {
  setStrongThreads(1);
  ASSERT_TRUE(setUpGame("r1bqkbnr/pppp1ppp/2n5/1B2p3/4P3/5N2/PPPP1PPP/RNBQK2R b - - 3 3"));
  SearchLimits limits;
  limits.depth = 9;
  const Searched s = run(limits);
  const Worker& w = strongPool().main();
  std::uint64_t sum = 0;
  for (int i = 0; i < w.rootCount; ++i) sum += w.rootMoves[i].nodes;
  char best[kCoordinateSize];
  coordinateText(w.rootMoves[0].move, best);
  EXPECT_STREQ(best, s.result.bestMove);
  EXPECT_EQ(w.rootMoves[0].nodes, 6104u);
  EXPECT_EQ(sum, 16607u);
  EXPECT_EQ(s.result.nodes, 16621u);  // 14 visits of the root: 9 depths, 5 windows again
}

TEST(StrongSearch, EvaluationsByName) {
  int count = 0;
  const NamedEvaluation* evaluations = strongEvaluations(&count);
  ASSERT_GE(count, 1);
  EXPECT_STREQ(evaluations[0].name, "nnue");
  EXPECT_FALSE(selectEvaluation("nonsense"));
  EXPECT_STREQ(selectedEvaluation(), "nnue");
  EXPECT_TRUE(selectEvaluation("classic"));
  // The classic evaluation from the side to move: a position and its colour twin.
  ASSERT_TRUE(test::loadFen("4k3/8/8/8/8/8/4PPPP/3QK3 w - - 0 1"));
  const int white = classicEvaluation();
  ASSERT_TRUE(test::loadFen("3qk3/4pppp/8/8/8/8/8/4K3 b - - 0 1"));
  EXPECT_EQ(classicEvaluation(), white);
  EXPECT_GT(white, 900);
  EXPECT_TRUE(selectEvaluation("nnue"));
}

// ---------------------------------------------------------------------------------------
// Threads

TEST(StrongThreads, TheVoteOfTheThreads) {
  constexpr int kMate = kStrongMate;
  struct Case {
    const char* what;
    std::vector<ThreadBest> best;  // move, score, depth by thread; 0 is the main thread
    int chosen;
  };
  const Case cases[] = {
      {"one thread", {{1, 30, 9}}, 0},
      {"a deeper helper alone", {{1, 20, 10}, {2, 20, 11}}, 1},
      {"two at the main thread's depth outvote a deeper one",
       {{1, 20, 10}, {2, 20, 11}, {1, 20, 10}},
       0},
      {"two helpers agree on a better score",
       {{1, 10, 10}, {2, 30, 10}, {2, 30, 10}, {1, 10, 10}},
       1},
      {"the score above the worst counts", {{1, 0, 10}, {2, 25, 10}}, 1},
      {"a mate found beats the vote", {{1, 50, 12}, {1, 50, 12}, {2, kMate - 9, 6}}, 2},
      {"the shortest mate", {{1, kMate - 7, 9}, {2, kMate - 5, 8}, {3, kMate - 9, 10}}, 1},
      {"a helper mated stays unheard", {{1, 0, 5}, {2, -(kMate - 4), 9}, {2, -(kMate - 4), 9}}, 0},
      {"a helper without a finished depth", {{1, 0, 5}, {2, 300, 0}}, 0},
      {"a helper without a score", {{1, 0, 5}, {2, -kStrongInfinity, 7}}, 0},
      {"the main thread without a finished depth", {{1, 0, 0}, {2, 40, 8}}, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(voteThread(c.best.data(), static_cast<int>(c.best.size())), c.chosen);
  }
}

// More threads than one: mates found and answered with a legal line, a search stopped
// from another thread returns with a legal move, and the one-thread search after them is
// the same as ever.
TEST(StrongThreads, SeveralThreadsAnswerAndStop) {
  setStrongThreads(4);
  ASSERT_EQ(strongThreads(), 4);
  struct Case {
    const char* fen;
    int depth;
    const char* best;
    int score;
  };
  const Case cases[] = {
      {"6k1/5ppp/8/8/8/8/8/R5K1 w - - 0 1", 8, "a1a8", kStrongMate - 1},
      {"7k/5K2/8/8/8/8/8/1R6 b - - 0 1", 8, "h8h7", -(kStrongMate - 2)},
      {"6k1/8/8/8/8/1r6/r7/7K w - - 0 1", 8, "h1g1", -(kStrongMate - 2)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.fen);
    ASSERT_TRUE(setUpGame(c.fen));
    SearchLimits limits;
    limits.depth = c.depth;
    const Searched s = run(limits);
    EXPECT_STREQ(s.result.bestMove, c.best);
    EXPECT_EQ(s.result.score, c.score);
    EXPECT_EQ(s.result.depth, c.depth);
  }

  ASSERT_TRUE(
      setUpGame("r4rk1/1pp1qppp/p1np1n2/2b1p1B1/2B1P1b1/P1NP1N2/1PP1QPPP/R4RK1 w - - 0 10"));
  std::atomic<int> depths{0};
  SearchCallbacks callbacks;
  callbacks.report = [&](const SearchReport& r) {
    if (r.bound == Bound::kExact && r.depth >= 6) depths.store(r.depth);
  };
  SearchLimits limits;
  limits.infinite = true;
  strongNewGame();
  std::thread stopper([&] {
    while (depths.load() == 0) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    strongStop();
  });
  const SearchResult r = strongSearch(limits, callbacks);
  stopper.join();
  const std::vector<std::string> legal = test::legalMoves();
  EXPECT_NE(std::find(legal.begin(), legal.end(), r.bestMove), legal.end()) << r.bestMove;
  EXPECT_GE(r.depth, 1);
  EXPECT_GT(r.nodes, 0u);
  EXPECT_TRUE(test::positionOk());

  std::int64_t ms = 0;
  EXPECT_EQ(strongBench(7, &ms), 51838u);
  EXPECT_EQ(strongThreads(), 4);
  setStrongThreads(1);
}

// The bench's node count: one thread, its suite, a fixed depth, an empty table for each
// position; the same on every run and machine.
TEST(StrongBench, NodeCountIsPinned) {
  std::int64_t ms = 0;
  EXPECT_EQ(strongBench(7, &ms), 51838u);
}

}  // namespace
}  // namespace sach
