// The strong search's interface: a search's set-up and result around the pool, stop and
// ponder hit, threads, a new game, the position key.

#include "search/strong.h"

#include <algorithm>
#include <cstring>
#include <thread>

#include "board/hashtable.h"
#include "board/makemove.h"
#include "board/movegen.h"
#include "board/position.h"
#include "search/node.h"
#include "search/packedmove.h"
#include "search/strongpool.h"

namespace sach {

namespace {

constexpr int kCheckEvery = 1024;  // nodes between the main thread's clock checks

// Allocates what a search needs, once: the main worker and the default table.
StrongPool& setUpPool() {
  StrongPool& pool = strongPool();
  if (pool.size() == 0) pool.resize(1);
  if (tableSizeMb() == 0) setTableSize(kDefaultHashMb);
  return pool;
}

// Sets the control up for a search within `limits`.
void startControl(SearchControl& c, const SearchLimits& limits, const SearchCallbacks& callbacks,
                  int threads, MoveRecord* scratch) {
  c.limits = limits;
  c.limits.multiPv = std::clamp(limits.multiPv, 1, kMaxMultiPv);
  c.callbacks = &callbacks;
  c.start = Clock::now();
  c.clockStartNs.store(nowNs());
  c.pondering.store(limits.ponder);
  if (limits.ponder && limits.ponderHit != nullptr && limits.ponderHit->load()) strongPonderHit();
  c.stop.store(limits.stop != nullptr && limits.stop->load());
  c.timed = !limits.infinite && (limits.moveTimeMs >= 0 || limits.timeMs >= 0);
  c.clocked = !limits.infinite && limits.timeMs >= 0;
  if (limits.moveTimeMs >= 0 || limits.timeMs >= 0)
    c.time = moveLimits(false, limits.moveTimeMs, limits.timeMs, limits.incrementMs,
                        limits.movesToGo, limits.overheadMs);
  c.nodeLimit = limits.nodes;
  c.externalStop = limits.stop;
  // A node limit on one thread is kept to the node.
  c.checkEvery = c.nodeLimit > 0 && threads == 1 ? 1 : kCheckEvery;
  c.rootFilterCount = 0;
  for (const std::string& text : limits.searchMoves) {
    const int count = generateMoves(scratch, GenMode::kAll);
    for (int i = 0; i < count && c.rootFilterCount < kMoveListSize; ++i) {
      char t[kCoordinateSize];
      coordinateText(scratch[i], t);
      if (text == t) c.rootFilter[c.rootFilterCount++] = packMove(scratch[i]);
    }
  }
}

// The thread whose line the search answers with: the vote's among the threads'.
const Worker& votedWorker(StrongPool& pool) {
  ThreadBest best[kStrongMaxThreads];
  for (int i = 0; i < pool.size(); ++i) {
    const Worker& w = pool.worker(i);
    const RootMove& rm = w.rootMoves[0];
    // The score of the depth it was searching, else of the last.
    best[i] = {w.rootCount > 0 ? packMove(rm.move) : PackedMove{0},
               rm.score != -kStrongInfinity ? rm.score : rm.previousScore,
               w.rootCount > 0 ? w.completedDepth : 0};
  }
  return pool.worker(voteThread(best, pool.size()));
}

}  // namespace

void setStrongThreads(int threads) { strongPool().resize(threads); }

int strongThreads() { return std::max(strongPool().size(), 1); }

void strongNewGame() {
  setUpPool().clearHistories();
  clearTable();
}

void strongStop() { strongPool().control.stop.store(true); }

void strongPonderHit() {
  SearchControl& c = strongPool().control;
  c.clockStartNs.store(nowNs());
  c.pondering.store(false);
}

SearchResult strongSearch(const SearchLimits& limits, const SearchCallbacks& callbacks) {
  // Step 1. Set-up outside the search: threads, table, limits
  StrongPool& pool = setUpPool();
  SearchControl& c = pool.control;
  Worker& main = pool.main();
  startControl(c, limits, callbacks, pool.size(), main.lists[0]);
  ageTable();

  // Step 2. The main worker's root; the helpers take a copy of the game
  prepareWorker(main, c);
  SearchResult result{};
  std::strcpy(result.bestMove, "0000");
  if (main.rootCount > 0) {
    coordinateText(main.rootMoves[0].move, result.bestMove);
    pool.startHelpers(helperSearch);

    // Step 3. Search; then the helpers stop
    searchWorker(main, pool);
  }
  // A ponder or infinite search answers only when told to.
  auto stopAsked = [&] { return c.stop.load() || (limits.stop != nullptr && limits.stop->load()); };
  while ((limits.infinite || c.pondering.load()) && !stopAsked())
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  c.stop.store(true);
  if (main.rootCount > 0) pool.waitForHelpers();

  // Step 4. The result: the line of the thread the vote chooses (the main thread's with
  // several lines)
  const Worker* chosen = c.limits.multiPv == 1 ? &votedWorker(pool) : &main;
  if (main.rootCount > 0) {
    const RootMove& rm = chosen->rootMoves[0];
    coordinateText(rm.move, result.bestMove);
    result.score = rm.score != -kStrongInfinity ? rm.score : rm.previousScore;
    if (rm.pvLength > 1) {
      packedText(rm.pv[1], result.ponderMove);
    } else {
      // The table may know the reply.
      forwardMove(rm.move);
      TableHit hit;
      if (probeTable(strongKey(), 1, &hit) && hit.move != 0) {
        MoveRecord* list = main.lists[1];
        const int count = generateMoves(list, GenMode::kAll);
        for (int i = 0; i < count; ++i)
          if (packMove(list[i]) == hit.move) packedText(hit.move, result.ponderMove);
      }
      backwardMove();
    }
    result.selDepth = rm.selDepth;
  }
  result.depth = chosen->completedDepth;
  result.nodes = pool.totalNodes();
  result.timeMs = c.searchMs();
  result.tableProbes = main.probes;
  result.tableHits = main.hits;
  c.callbacks = nullptr;
  return result;
}

}  // namespace sach
