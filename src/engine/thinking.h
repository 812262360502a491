// Thinking for a protocol front-end: the engine searches the game position on a thread of
// its own, within limits, reports a line after every completed depth and hands over its
// best move at the end. The front-end never waits for it unless it asks to.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include "search/search.h"
#include "search/threads.h"

namespace sach {

constexpr std::int64_t kNoTimeLimit = INT64_MAX;

// The searches a front-end can choose: the strong search (strong.h), which keeps its own
// time, or the exact one, iterative deepening over the console's engine move.
enum class ThinkSearch { kStrong, kExact };

// The limits as the clock gives them: each search makes its own budget of them.
struct ThinkLimits {
  int depth = 0;                 // deepest depth searched; 0: no limit
  std::int64_t timeMs = -1;      // the clock of the side to move; -1: none
  std::int64_t incrementMs = 0;  // its increment per move
  int movesToGo = 0;             // moves to the next time control; 0: the rest of the game
  std::int64_t moveTimeMs = -1;  // fixed time for the move; -1: none
  bool infinite = false;         // analysis: after the deepest depth, wait to be stopped
  bool ponder = false;           // the time limits and the clock start only at ponderHit
};

// The time a search gives its move: a soft limit after which no new depth starts and a
// hard one that cuts the running depth short (kNoTimeLimit for none).
struct ThinkBudget {
  std::int64_t softMs = kNoTimeLimit;
  std::int64_t hardMs = kNoTimeLimit;
};
ThinkBudget thinkBudget(ThinkSearch search, const ThinkLimits& limits);

// One completed depth: the score from the side to move's view in centipawns, mate the
// moves to a mate (positive when the side to move mates, 0 for none), the line as
// coordinate moves.
struct ThinkLine {
  int depth;
  int score;
  int mate;
  std::int64_t timeMs;
  std::uint64_t nodes;
  std::string pv;
};

// The outcome: move empty when the position has no legal move; depth 0 when no depth
// was completed (then move is the first legal move and score means nothing); reply the
// second move of the line, empty when the line has none.
struct ThinkResult {
  std::string move;
  std::string reply;
  int score = 0;
  int depth = 0;
  std::int64_t timeMs = 0;
  std::uint64_t nodes = 0;
};

// How far the running search is, for a status line: the depth being searched and its
// root moves done and in all.
struct ThinkProgress {
  int depth = 0;
  int done = 0;
  int total = 0;
  std::int64_t timeMs = 0;
  std::uint64_t nodes = 0;  // of the depths completed
};

class Thinker {
 public:
  using OnLine = std::function<void(const ThinkLine&)>;
  using OnDone = std::function<void(const ThinkResult&)>;

  Thinker();
  ~Thinker();
  Thinker(const Thinker&) = delete;
  Thinker& operator=(const Thinker&) = delete;

  // Starts thinking on the calling thread's game position, timed from `start`; ends any
  // earlier search first. onLine and onDone run on the thinking thread; onDone once, as
  // the last thing it does.
  void start(const ThinkLimits& limits, std::chrono::steady_clock::time_point start, OnLine onLine,
             OnDone onDone);
  // Asks the search to end at once with the best move it has; returns without waiting.
  void moveNow();
  // A ponder search goes on as a search of the engine's move, timed from `start`: the exact
  // search within the clock of `limits`, the strong one within the clock it was started
  // with.
  void ponderHit(const ThinkLimits& limits, std::chrono::steady_clock::time_point start);
  // Ends the search and waits until onDone has returned.
  void stop();
  // Whether a search was started and has not been waited for.
  bool started() const { return thread_.joinable(); }
  ThinkProgress progress() const;

  ThinkSearch search = ThinkSearch::kStrong;  // for the searches started from now on
  int depthCap = kMaxDepth;                   // no search goes deeper (fuzzing lowers it)

 private:
  void think(ThinkLimits limits, std::chrono::steady_clock::time_point start, OnLine onLine,
             OnDone onDone);
  void thinkExact(const ThinkLimits& limits, std::chrono::steady_clock::time_point start,
                  const OnLine& onLine, ThinkResult* result);
  void thinkStrong(const ThinkLimits& limits, std::chrono::steady_clock::time_point start,
                   const OnLine& onLine, ThinkResult* result);

  std::unique_ptr<SavedGame> game_ = std::make_unique<SavedGame>();
  std::thread thread_;
  std::mutex mutex_;
  std::condition_variable signal_;  // a stop, or the end of the search for its timer
  bool stopped_ = false;
  bool done_ = false;
  // The limits in force: set at the start, or at the hit of a ponder search.
  bool hit_ = true;
  std::int64_t softMs_ = kNoTimeLimit;
  std::int64_t hardMs_ = kNoTimeLimit;
  std::chrono::steady_clock::time_point clockStart_;
  ThinkSearch running_ = ThinkSearch::kStrong;  // the search of the thread started last
  std::atomic<bool> ponderHitFlag_{false};      // for a hit before the strong search looks

  std::atomic<int> depthNow_{0};
  std::atomic<std::int64_t> startNs_{0};
  std::atomic<std::uint64_t> nodesDone_{0};
};

}  // namespace sach
