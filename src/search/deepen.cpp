// Iterative deepening over the engine move, and a timer that ends it through searchStop.

#include "search/deepen.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <mutex>

#include "board/movegen.h"
#include "board/position.h"
#include "eval/eval.h"
#include "search/search.h"
#include "search/spawn.h"

namespace sach {

namespace {

// The result of the deepest completed depth: the ordered move list, the value, the line.
MoveRecord savedMoves[kMoveListSize];
int savedHodn = 0;
char savedVariant[kVariantSize];

}  // namespace

int deepenMove(int maxDepth, const std::function<bool(int depth, int number)>& completed) {
  int best = 0;
  for (int d = 1; d <= maxDepth; ++d) {
    generujGTahy();
    hodn = evalPos();
    const int number = chooseMove(d);
    if (number == 0) break;
    best = number;
    std::memcpy(savedMoves, gmove, sizeof(MoveRecord) * static_cast<std::size_t>(gcm));
    savedHodn = hodn;
    std::memcpy(savedVariant, variant, sizeof variant);
    if (!completed(d, number)) return best;
  }
  // The stopped depth reordered the list and left the static evaluation in hodn.
  if (best != 0) {
    std::memcpy(gmove, savedMoves, sizeof(MoveRecord) * static_cast<std::size_t>(gcm));
    hodn = savedHodn;
    std::memcpy(variant, savedVariant, sizeof variant);
    engine = 1;
  }
  return best;
}

int timedMove(int maxDepth, double seconds, bool* untimed) {
  std::mutex mutex;
  std::condition_variable done;
  bool finished = false;
  std::atomic<bool> timeUp{false};
  const auto deadline = std::chrono::steady_clock::now() +
                        std::chrono::duration_cast<std::chrono::steady_clock::duration>(
                            std::chrono::duration<double>(seconds));
  Thread timer;
  const bool timed = timer.start(
      [&] {
        std::unique_lock<std::mutex> lock(mutex);
        if (!done.wait_until(lock, deadline, [&] { return finished; })) {
          timeUp.store(true);
          searchStop.store(true);
        }
      },
      kSmallStack);
  // Without a timer thread the search looks at the clock itself.
  const std::uint64_t nodeLimit = searchNodeLimit;
  if (!timed) {
    if (untimed != nullptr) *untimed = true;
    searchDeadlineNs.store(
        std::chrono::duration_cast<std::chrono::nanoseconds>(deadline.time_since_epoch()).count());
    if (nodeLimit == UINT64_MAX) searchNodeLimit = kBatchesOnly;
  }
  int number = deepenMove(maxDepth, [](int, int) { return true; });
  {
    std::lock_guard<std::mutex> lock(mutex);
    finished = true;
  }
  done.notify_all();
  timer.join();
  if (!timed) {
    searchDeadlineNs.store(0);
    searchNodeLimit = nodeLimit;
    if (std::chrono::steady_clock::now() >= deadline) timeUp.store(true);
  }
  // A stop from outside is never taken for the timer's, also when both came: searchStop
  // stays set for the caller.
  if (searchInterrupt.load() || (searchStop.load() && !timeUp.load())) return 0;
  if (number == 0) {
    // Not even depth 1 ended in time: it is searched to its end, so that there is a move.
    searchStop.store(false);
    generujGTahy();
    hodn = evalPos();
    number = chooseMove(1);
    if (searchInterrupt.load() || searchStop.load()) return 0;
  }
  searchStop.store(false);
  return number;
}

}  // namespace sach
