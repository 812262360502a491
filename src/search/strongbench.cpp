// The strong search's bench: a fixed suite of positions searched to a fixed depth on one
// thread, each from an empty table, so that its node count is the same on every run.

#include <chrono>

#include "board/fen.h"
#include "board/hashtable.h"
#include "board/position.h"
#include "board/rules.h"
#include "search/search.h"
#include "search/strong.h"

namespace sach {

namespace {

// The bench: openings, middle games quiet and tactical, endings, under standard chess;
// one thread, an empty table before each, so its node count is the same on every run.
constexpr const char* kBenchSuite[] = {
    kStandardStartFen,
    "r1bqkbnr/pppp1ppp/2n5/1B2p3/4P3/5N2/PPPP1PPP/RNBQK2R b KQkq - 3 3",
    "r1bq1rk1/pp2bppp/2n1pn2/3p4/2PP4/2N1PN2/PP3PPP/R1BQKB1R w KQ - 0 8",
    "r4rk1/1pp1qppp/p1np1n2/2b1p1B1/2B1P1b1/P1NP1N2/1PP1QPPP/R4RK1 w - - 0 10",
    "r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq - 0 1",
    "2kr3r/ppp2ppp/2n1b3/2bqp3/8/2NP1N2/PPP1BPPP/R1BQ1RK1 w - - 0 10",
    "r2q1rk1/1b1nbppp/pp1ppn2/8/2PNP3/1PN1B3/P3BPPP/R2Q1RK1 w - - 0 1",
    "8/2p5/3p4/KP5r/1R3p1k/8/4P1P1/8 w - - 0 1",
    "r2qkb1r/pp2nppp/3p4/2pNN1B1/2BnP3/3P4/PPP2PPP/R2bK2R w - - 1 1",
    "8/8/4k3/3p4/3P4/4K3/8/8 w - - 0 1",
    "6k1/5ppp/8/8/8/8/5PPP/3R2K1 w - - 0 1",
    "4r1k1/pp3ppp/2p5/8/2P1n3/1P2B3/P4PPP/3R2K1 b - - 0 1",
};
constexpr int kDefaultBenchDepth = 10;

}  // namespace

std::uint64_t strongBench(int depth, std::int64_t* ms, int* hitsPerMille) {
  if (depth <= 0) depth = kDefaultBenchDepth;
  const int threads = strongThreads();
  const Rules saved = rules;
  rules = Rules::kStandard;
  setStrongThreads(1);
  const auto start = std::chrono::steady_clock::now();
  std::uint64_t nodes = 0, probes = 0, hits = 0;
  SearchCallbacks none;
  for (const char* fen : kBenchSuite) {
    char why[256];
    if (!setFen(fen, why, sizeof why)) continue;
    sach::depth = kMaxDepth;
    enterGamePosition(false);
    strongNewGame();
    SearchLimits limits;
    limits.depth = depth;
    const SearchResult r = strongSearch(limits, none);
    nodes += r.nodes;
    probes += r.tableProbes;
    hits += r.tableHits;
  }
  if (hitsPerMille != nullptr)
    *hitsPerMille = static_cast<int>(hits * 1000 / std::max<std::uint64_t>(probes, 1));
  *ms = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() -
                                                              start)
            .count();
  setStrongThreads(threads);
  rules = saved;
  return nodes;
}

}  // namespace sach
