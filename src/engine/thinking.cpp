// Thinking on a thread of its own. The thinking thread searches a copy of the game that
// start() took from the calling thread, so the front-end keeps its own game and may read
// its commands meanwhile; a timer thread ends a search at its hard limit through
// searchStop.
//
// The exact search: each depth of the iterative deepening is the console's engine move
// at that depth (move list, static evaluation, chooseMove), as sach-uci searches; a
// depth cut short is thrown away. The strong search keeps its own time, stops on
// searchStop and reports its completed depths, which become the lines here.

#include "engine/thinking.h"

#include <algorithm>
#include <chrono>

#include "board/movegen.h"
#include "board/notation.h"
#include "board/position.h"
#include "eval/eval.h"
#include "search/strong.h"
#include "search/timeman.h"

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

ThinkBudget thinkBudget(ThinkSearch search, const ThinkLimits& limits) {
  ThinkBudget b;
  if (limits.infinite) return b;
  if (limits.moveTimeMs >= 0) {
    if (search == ThinkSearch::kStrong) {
      const TimeLimits t = fixedLimits(limits.moveTimeMs, kDefaultMoveOverheadMs);
      b = {t.softMs, t.hardMs};
    } else {
      const TimeLimits t = exactFixedLimits(limits.moveTimeMs, kDefaultMoveOverheadMs);
      b = {t.softMs, t.hardMs};
    }
  } else if (limits.timeMs >= 0) {
    if (search == ThinkSearch::kStrong) {
      const TimeLimits t =
          clockLimits(limits.timeMs, limits.incrementMs, limits.movesToGo, kDefaultMoveOverheadMs);
      b = {t.softMs, t.hardMs};
    } else {
      const TimeLimits t = exactClockLimits(limits.timeMs, limits.incrementMs, limits.movesToGo,
                                            kDefaultMoveOverheadMs);
      b = {t.softMs, t.hardMs};
    }
  }
  return b;
}

Thinker::Thinker() = default;

Thinker::~Thinker() { stop(); }

void Thinker::start(const ThinkLimits& limits, Clock::time_point start, OnLine onLine,
                    OnDone onDone) {
  stop();
  searchStop.store(false);
  ponderHitFlag_.store(false);
  running_ = search;
  stopped_ = false;
  done_ = false;
  depthNow_.store(0);
  nodesDone_.store(0);
  startNs_.store(start.time_since_epoch().count());
  rootDone.store(0);
  rootTotal.store(0);
  // The limits in force are set here, not on the thinking thread, so that a ponder hit
  // that comes before that thread runs holds.
  const ThinkBudget budget = thinkBudget(running_, limits);
  {
    std::lock_guard<std::mutex> lock(mutex_);
    hit_ = !limits.ponder;
    softMs_ = budget.softMs;
    hardMs_ = budget.hardMs;
    clockStart_ = start;
  }
  saveGame(game_.get());
  thread_ = std::thread(&Thinker::think, this, limits, start, std::move(onLine), std::move(onDone));
}

void Thinker::moveNow() {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    stopped_ = true;
    searchStop.store(true);
  }
  if (running_ == ThinkSearch::kStrong) strongStop();
  signal_.notify_all();
}

void Thinker::ponderHit(const ThinkLimits& limits, Clock::time_point start) {
  const ThinkBudget b = thinkBudget(ThinkSearch::kExact, limits);
  {
    std::lock_guard<std::mutex> lock(mutex_);
    hit_ = true;
    softMs_ = b.softMs;
    hardMs_ = b.hardMs;
    clockStart_ = start;
  }
  if (running_ == ThinkSearch::kStrong) {
    ponderHitFlag_.store(true);
    strongPonderHit();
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

// think() runs on the thinking thread: the search, a line after each completed depth,
// then the result.
void Thinker::think(ThinkLimits limits, Clock::time_point start, OnLine onLine, OnDone onDone) {
  // Step 1. The game from the calling thread. Without a legal move there is nothing to
  // search; the first legal move stands in should even depth 1 be stopped.
  loadGame(*game_);
  generujGTahy();
  ThinkResult result;
  if (gcm > 0) result.move = uciMoveText(gmove[0]);

  // Step 2. The search.
  if (running_ == ThinkSearch::kStrong)
    thinkStrong(limits, start, onLine, &result);
  else
    thinkExact(limits, start, onLine, &result);

  // Step 3. An infinite search answers only when stopped, a ponder search not before its
  // hit.
  {
    std::unique_lock<std::mutex> lock(mutex_);
    done_ = true;
    signal_.wait(lock, [this, &limits] { return stopped_ || (!limits.infinite && hit_); });
  }
  signal_.notify_all();
  result.timeMs = msSince(start);
  if (onDone) onDone(result);
}

// thinkStrong() hands the limits to the strong search and its completed depths, the
// best line of each, to onLine.
void Thinker::thinkStrong(const ThinkLimits& limits, Clock::time_point start, const OnLine& onLine,
                          ThinkResult* result) {
  rootTotal.store(gcm);
  if (gcm == 0) return;
  SearchLimits l;
  l.depth = limits.depth;
  if (depthCap < kMaxDepth) l.depth = l.depth > 0 ? std::min(l.depth, depthCap) : depthCap;
  l.timeMs = limits.timeMs;
  l.incrementMs = limits.incrementMs;
  l.movesToGo = limits.movesToGo;
  l.moveTimeMs = limits.moveTimeMs;
  l.infinite = limits.infinite;
  l.ponder = limits.ponder;
  l.stop = &searchStop;
  l.ponderHit = &ponderHitFlag_;
  depthNow_.store(1);
  SearchCallbacks callbacks;
  callbacks.report = [&](const SearchReport& r) {
    if (r.multiPv != 1 || r.bound != Bound::kExact) return;
    depthNow_.store(r.depth + 1);
    nodesDone_.store(r.nodes);
    rootDone.store(0);
    ThinkLine line{r.depth, r.score, r.mate, msSince(start), r.nodes, r.pv};
    if (onLine) onLine(line);
  };
  callbacks.currentMove = [this](int depth, const char*, int number) {
    depthNow_.store(depth);
    rootDone.store(number - 1);
  };
  const SearchResult r = strongSearch(l, callbacks);
  result->move = r.bestMove;
  result->reply = r.ponderMove;
  result->score = r.score;
  result->depth = r.depth;
  result->nodes = r.nodes;
}

// thinkExact() is iterative deepening over the console's engine move.
void Thinker::thinkExact(const ThinkLimits& limits, Clock::time_point start, const OnLine& onLine,
                         ThinkResult* resultOut) {
  ThinkResult& result = *resultOut;
  // Step 1. Deepest depth, never deeper than the history holds.
  int maxDepth =
      std::clamp(std::min(limits.depth > 0 ? limits.depth : kMaxDepth, depthCap), 1, kMaxDepth);
  while (maxDepth >= 1 && gpos.pgt + searchHistoryNeed(maxDepth) > kHistorySize) --maxDepth;
  if (gcm == 0) maxDepth = 0;

  // Step 2. The timer: the hard limit stops the running depth. A ponder search has its
  // limits, and its clock starts, only at the ponder hit.
  bool timed = false;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    timed = hardMs_ != kNoTimeLimit;
  }
  std::thread timer;
  if ((limits.ponder || timed) && maxDepth > 0) {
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

  // Step 3. Iterative deepening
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
    line.score = sideSign(gpos.gonmove) * hodn;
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

    // Step 4. Under a clock a single legal move needs no thought, and a depth starts only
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
      if (!exactNextDepthFits(TimeLimits{softMs, kNoTimeLimit}, elapsedMs, depthUs, lastDepthUs))
        break;
    }
    lastDepthUs = std::max(depthUs, 1.0);
  }
  rootProgressHook = savedHook;

  // Step 5. End the timer.
  {
    std::lock_guard<std::mutex> lock(mutex_);
    done_ = true;
  }
  signal_.notify_all();
  if (timer.joinable()) timer.join();
  result.nodes = searchNodes;
}

}  // namespace sach
