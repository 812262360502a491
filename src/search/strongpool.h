// The strong search's threads as one object: the pool owns its workers (the first searches
// on the caller's thread, each other one on a thread of its own that sleeps between
// searches) and the control of the running search that every worker reads.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

#include "board/position.h"
#include "search/limits.h"
#include "search/timeman.h"
#include "search/worker.h"

namespace sach {

using Clock = std::chrono::steady_clock;

// The running search: limits and clocks set before the helpers start, the stop and ponder
// flags written from any thread.
struct SearchControl {
  std::atomic<bool> stop{false};
  std::atomic<bool> pondering{false};
  SearchLimits limits;
  const SearchCallbacks* callbacks = nullptr;
  Clock::time_point start;
  std::atomic<std::int64_t> clockStartNs{0};  // start of the move's own time (ponderhit)
  TimeLimits time{0, 0};
  bool timed = false;    // a hard limit holds
  bool clocked = false;  // under a clock: the budget decides when to stop
  std::uint64_t nodeLimit = 0;
  const std::atomic<bool>* externalStop = nullptr;
  std::uint64_t checkEvery = 1024;  // nodes between the main thread's looks at the limits
  PackedMove rootFilter[kMoveListSize];
  int rootFilterCount = 0;

  bool stopped() const { return stop.load(std::memory_order_relaxed); }
  // Milliseconds of the move's own time, and since the search began.
  std::int64_t elapsedMs() const;
  std::int64_t searchMs() const;
};

std::int64_t nowNs();

// A thread's answer at the end of a search: its best move, that move's score, and the
// deepest depth it finished (0: none, and it has no say).
struct ThreadBest {
  PackedMove move;
  int score;
  int depth;
};

// voteThread() picks the thread whose move the threads vote for (0, the main thread's,
// among equals): each thread that finished a depth gives its move a weight that grows with
// that depth and with its score above the worst thread's. A deeper thread alone is often
// one whose last depth the table's answers cut short, and a move several threads agree on
// is the safer one. A mate found wins over the vote, the shortest over longer ones, and a
// thread that sees itself mated never wins over the main thread.
int voteThread(const ThreadBest* best, int count);

class StrongPool {
 public:
  StrongPool() = default;
  StrongPool(const StrongPool&) = delete;
  StrongPool& operator=(const StrongPool&) = delete;
  ~StrongPool();  // the helpers end before what they wait on goes

  // `threads` workers (1 .. kStrongMaxThreads), outside a search; fewer when memory or the
  // system's threads run out, but always the first.
  void resize(int threads);
  int size() const { return static_cast<int>(workers_.size()); }
  Worker& main() { return *workers_[0]; }
  Worker& worker(int i) { return *workers_[i]; }

  // Empties every worker's histories.
  void clearHistories();

  // What a helper runs on its copy of the game: the search of a worker until the control
  // says stop.
  using Task = void (*)(Worker& w, StrongPool& pool);

  // Each helper takes a copy of the calling thread's game position and runs `task` on it;
  // waitForHelpers() returns when every one has finished.
  void startHelpers(Task task);
  void waitForHelpers();

  std::uint64_t totalNodes() const;

  SearchControl control;

 private:
  void helperLoop(Worker* w);
  void endHelpers();

  std::vector<std::unique_ptr<Worker>> workers_;
  Task task_ = nullptr;
  std::mutex mutex_;
  std::condition_variable signal_;  // a new round, or the end, for the helpers
  std::condition_variable done_;    // every helper done with the round
  int round_ = 0;                   // a new search for the helpers
  int busy_ = 0;                    // helpers still searching this round
  bool quit_ = false;               // the helpers end
};

// The one pool of the strong search, made at its first use.
StrongPool& strongPool();

}  // namespace sach
