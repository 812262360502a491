// Search threads.
//
// A subtree search is a function of the position, its remaining depth, incoming score,
// window and flags alone: every thread has its own game position, scratch position, move
// lists and line buffers, and the hash table is only read. So a full-width node near the
// root searches its first move itself and then offers the other moves as tasks, each
// with the window the one-thread loop would give it if the values already found for
// earlier moves hold. The owner accepts results strictly in move order, and only a result
// searched with exactly the window the loop gives that move; when a value changes the
// prediction, a later task whose window went stale is stopped or searched again. The
// result is that of the one-thread loop by construction, whatever the timing.
//
// All bookkeeping is under one lock; the searches themselves run outside it. A thread
// that waits for its own tasks runs tasks of its node or of nodes below it meanwhile.

#include "search/threads.h"

#include <sched.h>

#include <condition_variable>
#include <cstddef>
#include <cstring>
#include <mutex>
#include <new>
#include <thread>

#include "board/hashtable.h"
#include "board/movegen.h"
#include "board/position.h"
#include "eval/score.h"
#include "search/spawn.h"

namespace sach {

// ---------------------------------------------------------------------------------------
// Constants

namespace {

// Helper threads get this much stack, set explicitly: the frames of the deepest line
// and of the tasks a waiting thread runs are small (the lists live outside them).
constexpr std::size_t kWorkerStack = std::size_t{16} << 20;

// A thread without work watches for new work this many pauses (about a microsecond)
// before it sleeps: longer watching bought no speed and cost the CPU of every idle helper.
constexpr int kSpins = 32;

enum class TaskState : unsigned char {
  kParked,   // not wanted while the values found so far predict a cut-off
  kQueued,   // waits for a thread, with the window in `window`
  kRunning,  // a thread searches it with the window in `window`
  kDone,     // searched with `window`; the result is in value, hit, nodes and line
};

// ---------------------------------------------------------------------------------------
// Types

struct Split;

// One move of a split node. Plain data, so that the pools stay untouched until used.
struct Task {
  Split* split;
  int index;  // the move's place in the node's list
  TaskState state;
  int window;           // best of the node the move is or was searched with
  bool known;           // value holds a finished search of the move, with window lastWindow
  int value;            // the move's value from the last finished search
  int lastWindow;       // the window of that search
  bool hit;             // the move leads to a position of the game
  bool stop;            // set (atomically) when the running search is no longer wanted
  std::uint64_t nodes;  // one-thread nodes of the last finished search
  char line[kLineSize];
};

struct ThreadContext;

// A full-width node whose moves are being searched by several threads.
struct Split {
  SplitNode node;
  const MoveRecord* list;
  int count;
  int next;          // the first move not yet accepted
  int best;          // best value of the accepted moves
  int slot;          // the move that set it
  bool cancelled;    // no more tasks are searched: cut-off, end of the moves, or stop
  int running;       // tasks being searched
  int speculation;   // how speculative the node itself is (0 on the line of the root)
  Task* parentTask;  // the task the owner was searching when it reached the node
  ThreadContext* owner;
  Split* prevActive;
  Split* nextActive;
  int pathLength;  // moves from the root to the node
  MoveRecord path[kMaxPly];
  Task tasks[kMoveListSize];
};

// Everything a search thread owns.
struct ThreadContext {
  MoveRecord lists[kMaxPly][kMoveListSize + 1];
  Split splits[kMaxDepth];  // one per level that may split
  std::condition_variable wake;
  bool sleeping;
  Split* waitingIn;  // the split a sleeping owner waits in; null for an idle helper
  Task* task;        // the task being searched, null on the line of the root
  int speculation;
  unsigned generation;       // the search whose root the position descends from
  std::uint64_t adopted;     // nodes of accepted tasks added to searchNodes in this task
  std::uint64_t startNodes;  // searchNodes when the root search began
  Thread thread;
};

// ---------------------------------------------------------------------------------------
// Variables

ThreadContext mainContext;  // the thread that calls the search
bool neverStop = false;

std::mutex poolLock;  // guards everything below and the state of every task and split
ThreadContext* helpers[kMaxThreads];
int helperCount = 0;
bool quitting = false;
Split* activeSplits = nullptr;
Position root;
unsigned generation = 0;
std::atomic<unsigned> events{0};  // changes a waiting thread may care about, counted
int rootPgt = 0;
PlyState rootStates[kHistorySize];  // gstates of the root position, for the repetition rule

thread_local constinit ThreadContext* context = &mainContext;

}  // namespace

std::atomic<std::uint64_t> searchWork{0};
std::atomic<std::uint64_t> searchSplits{0};
thread_local constinit MoveRecord (*threadLists)[kMoveListSize + 1] = mainContext.lists;
thread_local constinit bool* threadStop = &neverStop;
int splitThreads = 1;
std::uint64_t minSplitNodes = kMinSplitNodes;

// ---------------------------------------------------------------------------------------
// Functions

namespace {

bool sameMove(const MoveRecord& x, const MoveRecord& y) {
  return x.fromRow == y.fromRow && x.fromCol == y.fromCol && x.toRow == y.toRow &&
         x.toCol == y.toCol && x.special == y.special;
}

// gotoNode() brings the calling thread's game position to split s: back to the moves it
// shares with the path of s, then forward along the rest.
void gotoNode(const Split& s) {
  ThreadContext* ctx = context;
  if (ctx->generation != generation) {
    gpos = root;
    std::memcpy(gstates, rootStates, sizeof(PlyState) * static_cast<std::size_t>(rootPgt));
    ctx->generation = generation;
  }
  int common = 0;
  const int have = gpos.pgt - rootPgt;
  while (common < have && common < s.pathLength &&
         sameMove(globtahy[rootPgt + common], s.path[common]))
    ++common;
  while (gpos.pgt - rootPgt > common) backwardMove();
  for (int k = common; k < s.pathLength; ++k) forwardMove(s.path[k]);
}

// s lies in the tree below `scope` (or is it).
bool within(const Split* s, const Split* scope) {
  while (s != nullptr) {
    if (s == scope) return true;
    s = s->parentTask != nullptr ? s->parentTask->split : nullptr;
  }
  return false;
}

void wakeOwner(Split& s) {
  events.fetch_add(1, std::memory_order_relaxed);
  ThreadContext* o = s.owner;
  if (o->sleeping) {
    o->sleeping = false;
    o->wake.notify_one();
  }
}

// Wakes up to n sleeping threads that may take a task of s.
void wakeHelpers(const Split& s, int n) {
  events.fetch_add(1, std::memory_order_relaxed);
  auto tryWake = [&](ThreadContext* c) {
    if (n > 0 && c->sleeping && (c->waitingIn == nullptr || within(&s, c->waitingIn))) {
      c->sleeping = false;
      c->wake.notify_one();
      --n;
    }
  };
  for (int i = 0; i < helperCount && n > 0; ++i) tryWake(helpers[i]);
  tryWake(&mainContext);
}

void cancelSplit(Split& s);

// waitForWork() returns once something may have changed for the calling thread: it
// watches the event count for a moment (a task often ends or appears within
// microseconds), then sleeps until woken. Every change is counted under the lock before
// the sleepers are woken, so none is missed.
void waitForWork(std::unique_lock<std::mutex>& lock, ThreadContext* ctx, Split* scope) {
  const unsigned seen = events.load(std::memory_order_relaxed);
  lock.unlock();
  for (int i = 0; i < kSpins; ++i) {
    if (events.load(std::memory_order_relaxed) != seen) break;
#if defined(__x86_64__) || defined(__i386__)
    __builtin_ia32_pause();
#else
    std::this_thread::yield();
#endif
  }
  lock.lock();
  if (events.load(std::memory_order_relaxed) != seen) return;
  ctx->sleeping = true;
  ctx->waitingIn = scope;
  ctx->wake.wait(lock);
  ctx->sleeping = false;
}

// stopTask() tells the search of a running task to unwind, and every split below it.
void stopTask(Task& t) {
  if (t.stop) return;
  std::atomic_ref<bool>(t.stop).store(true, std::memory_order_relaxed);
  for (Split* s = activeSplits; s != nullptr; s = s->nextActive) {
    if (s->parentTask == &t) cancelSplit(*s);
  }
}

void cancelSplit(Split& s) {
  if (s.cancelled) return;
  s.cancelled = true;
  for (int j = s.next; j < s.count; ++j) {
    Task& t = s.tasks[j];
    if (t.state == TaskState::kRunning)
      stopTask(t);
    else if (t.state == TaskState::kQueued)
      t.state = TaskState::kParked;
  }
  wakeOwner(s);
}

// predict() gives every move not yet accepted the window the one-thread loop will give
// it if the values found so far for the moves before it hold: the accepted best raised
// by those values. A task whose window changed is stopped or queued again, and moves
// after a predicted cut-off wait.
void predict(Split& s) {
  int pred = s.best;
  int queued = 0;
  for (int j = s.next; j < s.count; ++j) {
    Task& t = s.tasks[j];
    const bool cut = pred >= s.node.beta || pred > kMateBound;
    switch (t.state) {
      case TaskState::kParked:
        if (!cut) {
          t.state = TaskState::kQueued;
          t.window = pred;
          ++queued;
        }
        break;
      case TaskState::kQueued:
        if (cut)
          t.state = TaskState::kParked;
        else
          t.window = pred;
        break;
      case TaskState::kRunning:
        if (cut || t.window != pred) stopTask(t);
        break;
      case TaskState::kDone:
        if (!cut && !t.hit && t.window != pred) {
          t.state = TaskState::kQueued;
          t.window = pred;
          ++queued;
        }
        break;
    }
    if (t.known && t.value > t.lastWindow && t.value > pred) pred = t.value;
  }
  if (queued > 0 && !searchStop.load(std::memory_order_relaxed)) wakeHelpers(s, queued);
}

// pickTask() chooses the least speculative queued task in the tree below scope (every
// split when scope is null): the earliest queued move of each split, counted from the
// split's first move not yet accepted.
Task* pickTask(const Split* scope) {
  // A stopped search hands out nothing: a task taken up would only be put back, and with
  // more threads than cores that round could keep the owners, which unwind, from running.
  if (searchStop.load(std::memory_order_relaxed)) return nullptr;
  Task* pick = nullptr;
  int pickKey = 0;
  for (Split* s = activeSplits; s != nullptr; s = s->nextActive) {
    if (s->cancelled || (scope != nullptr && !within(s, scope))) continue;
    for (int j = s->next; j < s->count; ++j) {
      if (s->tasks[j].state != TaskState::kQueued) continue;
      const int key = s->speculation + (j - s->next);
      if (pick == nullptr || key < pickKey) {
        pick = &s->tasks[j];
        pickKey = key;
      }
      break;
    }
  }
  return pick;
}

// runTask() searches task t on the calling thread, from wherever its position stands,
// and records the result; `home`, when not null, is the split the thread returns to.
void runTask(std::unique_lock<std::mutex>& lock, Task& t, const Split* home) {
  Split& s = *t.split;
  ThreadContext* ctx = context;
  t.state = TaskState::kRunning;
  t.stop = false;
  ++s.running;
  const int window = t.window;
  const int speculation = s.speculation + (t.index - s.next);
  lock.unlock();

  gotoNode(s);
  bool* const savedStop = threadStop;
  const std::uint64_t savedNodes = searchNodes, savedAdopted = ctx->adopted;
  Task* const savedTask = ctx->task;
  const int savedSpeculation = ctx->speculation;
  threadStop = &t.stop;
  searchNodes = 0;
  ctx->adopted = 0;
  ctx->task = &t;
  ctx->speculation = speculation;
  const SplitNode& n = s.node;
  bool hit;
  const int v = n.searchMove(n.level, s.list[t.index], n.plies, n.score, window, n.beta, n.captures,
                             n.mateDepth, n.mobility0, n.pawns0, t.line, &hit);
  const std::uint64_t nodes = searchNodes;
  searchWork.fetch_add(nodes - ctx->adopted, std::memory_order_relaxed);
  threadStop = savedStop;
  searchNodes = savedNodes;
  ctx->adopted = savedAdopted;
  ctx->task = savedTask;
  ctx->speculation = savedSpeculation;
  if (home != nullptr) gotoNode(*home);

  lock.lock();
  --s.running;
  if (t.stop || searchStop.load(std::memory_order_relaxed)) {
    t.state = s.cancelled ? TaskState::kParked : TaskState::kQueued;
  } else {
    t.state = TaskState::kDone;
    t.known = true;
    t.value = v;
    t.lastWindow = window;
    t.hit = hit;
    t.nodes = nodes;
  }
  if (!s.cancelled) predict(s);
  wakeOwner(s);
}

// startThread() gives the calling thread its context and everything the context holds.
void startThread(ThreadContext* ctx) {
  context = ctx;
  threadLists = ctx->lists;
  threadStop = &neverStop;
  initScratchBoard();
}

void* helperMain(void* arg) {
  startThread(static_cast<ThreadContext*>(arg));
  ThreadContext* ctx = context;
  std::unique_lock<std::mutex> lock(poolLock);
  while (!quitting) {
    Task* t = pickTask(nullptr);
    if (t != nullptr) {
      runTask(lock, *t, nullptr);
      continue;
    }
    waitForWork(lock, ctx, nullptr);
  }
  return nullptr;
}

void resetContext(ThreadContext* ctx) {
  ctx->sleeping = false;
  ctx->waitingIn = nullptr;
  ctx->task = nullptr;
  ctx->speculation = 0;
  ctx->generation = 0;
  ctx->adopted = 0;
}

void stopHelpers() {
  {
    std::lock_guard<std::mutex> guard(poolLock);
    quitting = true;
    events.fetch_add(1, std::memory_order_relaxed);  // for a helper still watching
    for (int i = 0; i < helperCount; ++i) helpers[i]->wake.notify_one();
  }
  for (int i = 0; i < helperCount; ++i) {
    helpers[i]->thread.join();
    delete helpers[i];
    helpers[i] = nullptr;
  }
  helperCount = 0;
  quitting = false;
}

// The helpers end before the lock and the contexts they use are destroyed.
struct HelperShutdown {
  ~HelperShutdown() { stopHelpers(); }
} helperShutdown;

}  // namespace

int setSearchThreads(int threads) {
  if (threads < 1) threads = 1;
  if (threads > kMaxThreads) threads = kMaxThreads;
  if (threads == helperCount + 1) return splitThreads;
  stopHelpers();
  // A context or a thread that cannot be had means fewer threads, with the same results.
  for (int i = 0; i < threads - 1; ++i) {
    ThreadContext* ctx = new (std::nothrow) ThreadContext;
    if (ctx == nullptr) break;
    resetContext(ctx);
    if (!ctx->thread.start([ctx] { helperMain(ctx); }, kWorkerStack)) {
      delete ctx;
      break;
    }
    helpers[helperCount++] = ctx;
  }
  splitThreads = helperCount + 1;
  return splitThreads;
}

int searchThreads() { return splitThreads; }

int defaultSearchThreads() {
  // The CPUs this process may run on (taskset, cgroups' cpusets), else the machine's.
  cpu_set_t allowed;
  unsigned n = 0;
  if (sched_getaffinity(0, sizeof allowed, &allowed) == 0)
    n = static_cast<unsigned>(CPU_COUNT(&allowed));
  if (n == 0) n = std::thread::hardware_concurrency();
  if (n == 0) return 1;
  return n > static_cast<unsigned>(kMaxThreads) ? kMaxThreads : static_cast<int>(n);
}

void startThreadState() { startThread(&mainContext); }

void saveGame(SavedGame* game) {
  game->position = gpos;
  std::memcpy(game->history, globtahy, sizeof(MoveRecord) * static_cast<std::size_t>(gpos.pgt));
  std::memcpy(game->states, gstates, sizeof(PlyState) * static_cast<std::size_t>(gpos.pgt));
}

void loadGame(const SavedGame& game) {
  startThreadState();
  gpos = game.position;
  std::memcpy(globtahy, game.history, sizeof(MoveRecord) * static_cast<std::size_t>(gpos.pgt));
  std::memcpy(gstates, game.states, sizeof(PlyState) * static_cast<std::size_t>(gpos.pgt));
}

void beginParallelSearch() {
  ThreadContext* ctx = context;
  ctx->adopted = 0;
  ctx->startNodes = searchNodes;
  if (splitThreads == 1) return;
  std::lock_guard<std::mutex> guard(poolLock);
  root = gpos;
  rootPgt = gpos.pgt;
  std::memcpy(rootStates, gstates, sizeof(PlyState) * static_cast<std::size_t>(gpos.pgt));
  ++generation;
  ctx->generation = generation;
}

void endParallelSearch() {
  ThreadContext* ctx = context;
  searchWork.fetch_add(searchNodes - ctx->startNodes - ctx->adopted, std::memory_order_relaxed);
}

int searchMovesParallel(const SplitNode& node, MoveRecord* list, int count, int best, int* slot) {
  ThreadContext* ctx = context;
  Split& s = ctx->splits[node.level];
  searchSplits.fetch_add(1, std::memory_order_relaxed);

  // Step 1. The node, its path from the root and its moves after the first
  s.node = node;
  s.list = list;
  s.count = count;
  s.next = 1;
  s.best = best;
  s.slot = *slot;
  s.cancelled = false;
  s.running = 0;
  s.speculation = ctx->speculation;
  s.parentTask = ctx->task;
  s.owner = ctx;
  s.pathLength = gpos.pgt - rootPgt;
  constexpr std::size_t kFields = offsetof(MoveRecord, text);
  for (int k = 0; k < s.pathLength; ++k) std::memcpy(&s.path[k], &globtahy[rootPgt + k], kFields);
  for (int j = 1; j < count; ++j) {
    Task& t = s.tasks[j];
    t.split = &s;
    t.index = j;
    t.state = TaskState::kParked;
    t.known = false;
    t.hit = false;
    t.stop = false;
  }

  std::unique_lock<std::mutex> lock(poolLock);
  s.prevActive = nullptr;
  s.nextActive = activeSplits;
  if (activeSplits != nullptr) activeSplits->prevActive = &s;
  activeSplits = &s;
  predict(s);

  for (;;) {
    // Step 2. A stopped search, or a task of ours no longer wanted, takes no more results
    if (!s.cancelled && (searchStop.load(std::memory_order_relaxed) || taskStopped()))
      cancelSplit(s);
    if (s.cancelled) {
      if (s.running == 0) break;
    } else {
      // Step 3. Accept the next move when it was searched with the window the loop gives it
      Task& t = s.tasks[s.next];
      if (t.state == TaskState::kDone && (t.hit || t.window == s.best)) {
        searchNodes += t.nodes;
        ctx->adopted += t.nodes;
        if (t.value > s.best) {
          s.best = t.value;
          s.slot = s.next;
          copyLine(list[s.next].lineText(), kLineSize, t.hit ? kSearchHashText : t.line);
        }
        ++s.next;
        if (node.level == 0 && rootProgressHook != nullptr) rootProgressHook(s.next, count);
        if (s.next == count || s.best >= node.beta || s.best > kMateBound)
          cancelSplit(s);
        else
          predict(s);
        continue;
      }
      // Step 4. Meanwhile search a task of this node or of a node below it
      Task* job = pickTask(&s);
      if (job != nullptr) {
        runTask(lock, *job, &s);
        continue;
      }
    }
    // Step 5. Nothing to do until a task ends
    waitForWork(lock, ctx, &s);
  }

  // Step 6. Leave the node
  if (s.prevActive != nullptr)
    s.prevActive->nextActive = s.nextActive;
  else
    activeSplits = s.nextActive;
  if (s.nextActive != nullptr) s.nextActive->prevActive = s.prevActive;
  *slot = s.slot;
  return s.best;
}

}  // namespace sach
