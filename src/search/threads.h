// Search threads: the moves of full-width nodes near the root searched at once, with the
// result of the one-thread search whatever the number of threads and their timing.
#pragma once

#include <atomic>
#include <cstdint>

#include "board/makemove.h"
#include "board/position.h"
#include "search/searchstate.h"

namespace sach {

constexpr int kMaxThreads = 64;  // most search threads setSearchThreads accepts

// Sets the number of threads that search, the calling one included (clamped to 1 ..
// kMaxThreads); starts or ends the helper threads and sets up all their state, so that
// a search allocates nothing. Call it between searches, from the thread that searches.
// Returns the number that search: fewer than asked when memory or the system's threads
// ran out (the results stay the same), which the front-end tells its user.
int setSearchThreads(int threads);
int searchThreads();

// The CPUs the process may run on, at most kMaxThreads (1 when unknown).
int defaultSearchThreads();

// Nodes all search threads visited since the caller last set it to 0, speculative work
// that was thrown away included; searchNodes counts only what the one-thread search
// visits.
extern std::atomic<std::uint64_t> searchWork;
// Nodes that handed their moves to other threads since the caller last set it to 0.
extern std::atomic<std::uint64_t> searchSplits;

// The move lists of the calling thread, one per recursion level (0 at the root; a
// pre-search and a child each take the next level), each with its spare record for the
// swaps of ordering behind it. They live outside the call frames so that a frame stays
// small and the deepest line never depends on the stack size.
extern thread_local constinit MoveRecord (*threadLists)[kMoveListSize + 1];

// The flag that says the work the calling thread is doing is no longer wanted.
extern thread_local constinit bool* threadStop;
inline bool taskStopped() {
  return std::atomic_ref<bool>(*threadStop).load(std::memory_order_relaxed);
}

// The search's step for one move handed to a thread (searchMove in search.h): plays move m
// of the node, searches the child with the window (best, beta), takes the move back.
using MoveSearch = int (*)(int level, const MoveRecord& m, int plies, int score, int best, int beta,
                           int captures, int mateDepth, int mobility0, int pawns0, char* line,
                           bool* hit);

// What a full-width node hands over with its moves: everything its children depend on
// besides the position and the window, and the step that searches one of them.
struct SplitNode {
  MoveSearch searchMove;
  int level;
  int plies;
  int score;
  int beta;
  int captures;
  int mateDepth;
  int mobility0;
  int pawns0;
};

// Shallowest remaining depth whose nodes hand their moves to other threads: their
// children are full-width nodes, large enough to pay for the hand-over.
constexpr int kMinSplitPlies = 3;

// Fewest nodes the first move of a node must have taken before the node hands its other
// moves over: waking a sleeping thread costs about as much as searching a few thousand
// nodes, so a smaller subtree is searched faster by its owner alone (a game at depth 5
// on 15 threads took about 10 times the CPU of one thread without this, about 1.1 times
// with it, in less wall time).
// Tests lower it to make every node that may split do so; the results never depend on it.
constexpr std::uint64_t kMinSplitNodes = 6000;
extern std::uint64_t minSplitNodes;

// A full-width node of `plies` to go at `level`, whose first move took `firstNodes`,
// may hand its moves to other threads. The test observer of the search runs only on the
// thread that set it.
extern int splitThreads;
inline bool splitWorthwhile(int level, int plies, std::uint64_t firstNodes) {
  return splitThreads > 1 && plies >= kMinSplitPlies && level < kMaxDepth &&
         firstNodes >= minSplitNodes && childScoreHook == nullptr;
}

// Searches moves 1 .. count - 1 of list (move 0 already searched, best and *slot
// updated from it) on every search thread and returns what the node's move loop would
// have returned after them: the best value, in *slot the move that set it, with its
// line text in list[*slot].lineText(). Results are taken strictly in move order, each
// only when it was searched with the window the one-thread loop gives it.
int searchMovesParallel(const SplitNode& node, MoveRecord* list, int count, int best, int* slot);

// Sets up the calling thread's own state (position.h lists what a thread owns) before it
// searches: its scratch board with its border, its move lists, its stop flag. Every
// search thread runs it first; loadGame runs it for a front-end's search thread.
void startThreadState();

// A front-end that searches on a thread other than the one that set up the game hands
// the game over with these two: saveGame on the thread that holds it, loadGame on the
// thread that will search (before its first search). The game-level state (gmove, hodn,
// variant, the hash table) is shared and not copied.
void saveGame(SavedGame* game);
void loadGame(const SavedGame& game);

// Takes the calling thread's game position as the root of a new search.
void beginParallelSearch();
// Adds the calling thread's own nodes of the search to searchWork.
void endParallelSearch();

}  // namespace sach
