// The pool's threads: a helper sleeps on the pool's signal, wakes for each new round, takes
// the game and searches it, and tells the pool when it is done.

#include "search/strongpool.h"

#include <algorithm>
#include <new>

#include "board/movegen.h"

namespace sach {

std::int64_t nowNs() {
  return std::chrono::duration_cast<std::chrono::nanoseconds>(Clock::now().time_since_epoch())
      .count();
}

std::int64_t SearchControl::elapsedMs() const {
  return (nowNs() - clockStartNs.load(std::memory_order_relaxed)) / 1'000'000;
}

std::int64_t SearchControl::searchMs() const {
  return std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count();
}

StrongPool::~StrongPool() { endHelpers(); }

void StrongPool::helperLoop(Worker* w) {
  initScratchBoard();
  int round = 0;
  for (;;) {
    {
      std::unique_lock<std::mutex> lock(mutex_);
      signal_.wait(lock, [&] { return quit_ || round_ != round; });
      if (quit_) return;
      round = round_;
    }
    gpos = w->position;
    task_(*w, *this);
    // Only the last one wakes the waiter: each waking every sleeping helper cost
    // milliseconds of the move with many threads on few cores.
    bool last = false;
    {
      std::lock_guard<std::mutex> lock(mutex_);
      last = --busy_ == 0;
    }
    if (last) done_.notify_all();
  }
}

// Ends every helper thread (between searches).
void StrongPool::endHelpers() {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    quit_ = true;
  }
  signal_.notify_all();
  for (auto& w : workers_)
    if (w->thread.joinable()) w->thread.join();
}

void StrongPool::resize(int threads) {
  threads = std::clamp(threads, 1, kStrongMaxThreads);
  if (workers_.size() == static_cast<std::size_t>(threads)) return;
  endHelpers();
  // The first worker stays: it is all a search needs, and memory given back for it might
  // not come back.
  if (workers_.size() > 1) workers_.resize(1);
  if (!workers_.empty()) workers_[0]->history.clear();  // as a new one's
  quit_ = false;
  round_ = 0;
  // A worker or a thread that cannot be had means fewer threads (strongThreads tells).
  for (int i = static_cast<int>(workers_.size()); i < threads; ++i) {
    try {
      auto w = std::make_unique<Worker>();
      w->id = i;
      w->history.clear();
      workers_.push_back(std::move(w));
    } catch (const std::bad_alloc&) {
      if (i == 0) throw;
      break;
    }
  }
  for (std::size_t i = 1; i < workers_.size(); ++i) {
    Worker* w = workers_[i].get();
    if (!w->thread.start([this, w] { helperLoop(w); })) {
      workers_.resize(i);
      break;
    }
  }
}

void StrongPool::clearHistories() {
  for (auto& w : workers_) w->history.clear();
}

void StrongPool::startHelpers(Task task) {
  if (workers_.size() <= 1) return;
  for (std::size_t i = 1; i < workers_.size(); ++i) workers_[i]->position = gpos;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    task_ = task;
    busy_ = static_cast<int>(workers_.size()) - 1;
    ++round_;
  }
  signal_.notify_all();
}

void StrongPool::waitForHelpers() {
  if (workers_.size() <= 1) return;
  std::unique_lock<std::mutex> lock(mutex_);
  done_.wait(lock, [this] { return busy_ == 0; });
}

std::uint64_t StrongPool::totalNodes() const {
  std::uint64_t n = 0;
  for (const auto& w : workers_) n += w->nodes.load(std::memory_order_relaxed);
  return n;
}

int voteThread(const ThreadBest* best, int count) {
  constexpr int kVoteBase = 10;  // weight per depth of the worst thread's move
  auto counts = [&](int i) { return best[i].depth > 0 && best[i].score != -kStrongInfinity; };
  if (count <= 1 || !counts(0)) return 0;
  int minScore = kStrongInfinity;
  for (int i = 0; i < count; ++i)
    if (counts(i)) minScore = std::min(minScore, best[i].score);
  std::int64_t votes[kStrongMaxThreads] = {};  // by thread: the votes for its move
  for (int i = 0; i < count; ++i) {
    if (!counts(i)) continue;
    const std::int64_t weight =
        static_cast<std::int64_t>(best[i].score - minScore + kVoteBase) * best[i].depth;
    for (int j = 0; j < count; ++j)
      if (counts(j) && best[j].move == best[i].move) votes[j] += weight;
  }
  int chosen = 0;
  for (int i = 1; i < count; ++i) {
    if (!counts(i)) continue;
    const int sofar = best[chosen].score, score = best[i].score;
    if (sofar > kStrongMateBound) {
      if (score > sofar) chosen = i;
    } else if (score > kStrongMateBound ||
               (score > -kStrongMateBound && votes[i] > votes[chosen])) {
      chosen = i;
    }
  }
  return chosen;
}

StrongPool& strongPool() {
  static StrongPool pool;
  return pool;
}

}  // namespace sach
