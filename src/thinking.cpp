// Thinking on a thread of its own. The thinking thread searches a copy of the game that
// start() took from the calling thread, so the front-end keeps its own game and may read
// its commands meanwhile; a timer thread ends a search at its hard limit through
// searchStop.
//
// The exact search: each depth of the iterative deepening is the console's engine move
// at that depth (move list, static evaluation, chooseMove), as sach-uci searches; a
// depth cut short is thrown away.

#include "thinking.h"

#include <algorithm>
#include <chrono>

#include "eval.h"
#include "movegen.h"
#include "position.h"
#include "uci.h"

namespace sach {

namespace {

using Clock = std::chrono::steady_clock;

// Root moves done and in all of the running depth, from the search's progress hook.
std::atomic<int> rootDone{0};
std::atomic<int> rootTotal{0};

void noteRootProgress(int done, int total) {
  rootDone.store(done, std::memory_order_relaxed);
  rootTotal.store(total, std::memory_order_relaxed);
}

std::int64_t msSince(Clock::time_point start) {
  return std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count();
}

}  // namespace

Thinker::Thinker() = default;

Thinker::~Thinker() { stop(); }

void Thinker::start(const ThinkLimits& limits, Clock::time_point start, OnLine onLine,
                    OnDone onDone) {
  stop();
  searchStop.store(false);
  stopped_ = false;
  done_ = false;
  depthNow_.store(0);
  nodesDone_.store(0);
  startNs_.store(start.time_since_epoch().count());
  rootDone.store(0);
  rootTotal.store(0);
  saveGame(game_.get());
  thread_ = std::thread(&Thinker::think, this, limits, start, std::move(onLine), std::move(onDone));
}

void Thinker::moveNow() {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    stopped_ = true;
    searchStop.store(true);
  }
  signal_.notify_all();
}

void Thinker::ponderHit(std::int64_t softMs, std::int64_t hardMs, Clock::time_point start) {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    hit_ = true;
    softMs_ = softMs;
    hardMs_ = hardMs;
    clockStart_ = start;
  }
  signal_.notify_all();
}

void Thinker::stop() {
  if (!thread_.joinable()) return;
  moveNow();
  thread_.join();
}

ThinkProgress Thinker::progress() const {
  ThinkProgress p;
  p.depth = depthNow_.load();
  p.done = rootDone.load(std::memory_order_relaxed);
  p.total = rootTotal.load(std::memory_order_relaxed);
  p.nodes = nodesDone_.load();
  const Clock::time_point start{Clock::duration(startNs_.load())};
  p.timeMs = msSince(start);
  return p;
}

// think() runs on the thinking thread: iterative deepening, a line after each completed
// depth, then the result.
void Thinker::think(ThinkLimits limits, Clock::time_point start, OnLine onLine, OnDone onDone) {
  // Step 1. The game from the calling thread. Without a legal move there is nothing to
  // search; the first legal move stands in should even depth 1 be stopped.
  loadGame(*game_);
  generujGTahy();
  ThinkResult result;
  if (gcm > 0) result.move = uciMoveText(gmove[0]);

  // Step 2. Deepest depth, never deeper than the history holds.
  int maxDepth = std::clamp(std::min(limits.depth, depthCap), 1, kMaxDepth);
  while (maxDepth >= 1 && pgt + searchHistoryNeed(maxDepth) > kHistorySize) --maxDepth;
  if (gcm == 0) maxDepth = 0;

  // Step 3. The timer: the hard limit stops the running depth. A ponder search has its
  // limits, and its clock starts, only at the ponder hit.
  {
    std::lock_guard<std::mutex> lock(mutex_);
    hit_ = !limits.ponder;
    softMs_ = limits.softMs;
    hardMs_ = limits.hardMs;
    clockStart_ = start;
  }
  std::thread timer;
  if ((limits.ponder || limits.hardMs != kNoTimeLimit) && maxDepth > 0) {
    timer = std::thread([this] {
      std::unique_lock<std::mutex> lock(mutex_);
      signal_.wait(lock, [this] { return done_ || stopped_ || hit_; });
      if (done_ || stopped_ || hardMs_ == kNoTimeLimit) return;
      const Clock::time_point deadline = clockStart_ + std::chrono::milliseconds(hardMs_);
      if (!signal_.wait_until(lock, deadline, [this] { return done_ || stopped_; }))
        searchStop.store(true);
    });
  }
  const RootProgressHook savedHook = rootProgressHook;
  rootProgressHook = &noteRootProgress;
  searchNodes = 0;

  // Step 4. Iterative deepening
  double lastDepthUs = 0;
  for (int d = 1; d <= maxDepth; ++d) {
    depthNow_.store(d);
    const Clock::time_point depthStart = Clock::now();
    generujGTahy();
    evalPos();
    const int number = chooseMove(d);
    if (number == 0) break;  // stopped: this depth is discarded
    ThinkLine line;
    line.depth = d;
    line.score = sideSign(gonmove) * hodn;
    line.mate = mateMoves(line.score, d);
    result.move = uciMoveText(gmove[number - 1]);
    line.pv = linePv(variant);
    if (line.pv.empty()) line.pv = result.move;  // a capture-search root whose best is quiet
    const std::size_t blank = line.pv.find(' ');
    result.reply.clear();
    if (blank != std::string::npos) {
      const std::size_t end = line.pv.find(' ', blank + 1);
      result.reply = line.pv.substr(blank + 1, end == std::string::npos ? end : end - blank - 1);
    }
    line.timeMs = msSince(start);
    line.nodes = searchNodes;
    nodesDone_.store(line.nodes);
    result.score = line.score;
    result.depth = d;
    if (onLine) onLine(line);

    // Step 5. Under a clock a single legal move needs no thought, and a depth starts only
    // when it is predicted to end within the budget, from the growth of the last two.
    const double depthUs =
        std::chrono::duration<double, std::micro>(Clock::now() - depthStart).count();
    bool clock = false;
    std::int64_t softMs = 0, elapsedMs = 0;
    {
      std::lock_guard<std::mutex> lock(mutex_);
      clock = hit_ && softMs_ < hardMs_ && !limits.infinite;
      softMs = softMs_;
      elapsedMs = msSince(clockStart_);
    }
    if (clock) {
      if (gcm == 1) break;
      const double growth = lastDepthUs > 0 ? std::clamp(depthUs / lastDepthUs, 2.0, 12.0) : 4.0;
      if (static_cast<double>(elapsedMs) + depthUs * growth / 1000.0 > static_cast<double>(softMs))
        break;
    }
    lastDepthUs = std::max(depthUs, 1.0);
  }
  rootProgressHook = savedHook;

  // Step 6. End the timer; an infinite search answers only when stopped, a ponder search
  // not before its hit.
  {
    std::unique_lock<std::mutex> lock(mutex_);
    done_ = true;
    signal_.wait(lock, [this, &limits] { return stopped_ || (!limits.infinite && hit_); });
  }
  signal_.notify_all();
  if (timer.joinable()) timer.join();
  result.timeMs = msSince(start);
  result.nodes = searchNodes;
  if (onDone) onDone(result);
}

}  // namespace sach
