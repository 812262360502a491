// What the exact search and its threads share: the depth limits and the list stack, the
// node count, the stop flag, the node limit, the observers and the line text.
#pragma once

#include <atomic>
#include <cstdint>

namespace sach {

constexpr int kInfinity = 400000;  // root window
constexpr int kMaxDepth = 20;      // deepest search start-up accepts
constexpr int kMinDepth = -20;     // shallowest; every depth of 1 or less searches captures only

// Longest capture line: every capture-search ply takes a piece or promotes a pawn.
// Measure a position by N + 2P (N pieces other than kings and pawns, P pawns): taking a
// piece lowers it by 1, taking a pawn by 2, a promotion by 1 and a capturing promotion by
// 2 or 3, so every such ply lowers it by at least 1. Start-up accepts at most 8 pawns a
// side and no more promoted pieces than missing pawns, so N + P <= 15 and P <= 8 a side:
// N + 2P <= 2 * (15 + 8) = 46 (30 captures of pieces and 16 quiet promotions).
constexpr int kMaxCaptureLine = 46;

// Levels of the search's list stack. A root of depth D >= 1 nests at most D + 46 levels
// (one per full-width ply, then the capture node and one per capture; a pre-search of
// depth 2k < D nests 2k levels); a root of depth 1 or less 1 + 46. Two levels to spare.
constexpr int kMaxPly = kMaxDepth + kMaxCaptureLine + 2;

// Calls of alphaBeta since the caller last set it to 0; the bench's node count.
extern thread_local constinit std::uint64_t searchNodes;

// Ends the running search early when set, from another thread or a signal handler. Every
// node looks at it on entry and returns at once, so the search unwinds quickly and takes
// back every move it made; its value, slot and line are then meaningless. The front-end
// clears it before a search and reads it afterwards.
extern std::atomic<bool> searchStop;
// Set before searchStop by a stop from outside (Ctrl-C, a signal that ends the game),
// never by a timer: a loop that stops its search by time tells its own stop from this one
// by it, and leaves such a stop to its caller. The front-end clears it with searchStop.
extern std::atomic<bool> searchInterrupt;
// The search sets searchStop itself once the nodes of all threads pass this figure (no
// limit by default); a search whose own count passed it is stopped even when other
// threads searched its last nodes. The front-end sets searchNodes and limitNodes to 0
// before the search the limit applies to.
extern std::uint64_t searchNodeLimit;
// Nodes of all threads counted against searchNodeLimit, in batches while a limit is set.
extern std::atomic<std::uint64_t> limitNodes;
// A search that got no thread to time it looks at the clock itself: once the steady
// clock (nanoseconds since its epoch) passes this time, the next batch of nodes of any
// thread sets searchStop; 0 for none. The batches are counted only while searchNodeLimit
// is set: kBatchesOnly turns them on without limiting the nodes.
extern std::atomic<std::int64_t> searchDeadlineNs;
constexpr std::uint64_t kBatchesOnly = UINT64_MAX - 1;
std::int64_t steadyNowNs();

// Test-only observer of the incremental evaluation, null in the program: a full-width
// node calls it just before searching a child, with its own plies and the score it hands
// to the child (the child's side's view).
using ChildScoreHook = void (*)(int plies, int childScore);
extern ChildScoreHook childScoreHook;

// Observer of an engine move's progress, null unless a front-end shows it: the root of
// a full-width search calls it after each root move with the moves done and the root
// moves in all, and engineMove calls it with (0, 0) once the search is over, before the
// announcement's line ends.
using RootProgressHook = void (*)(int done, int total);
extern RootProgressHook rootProgressHook;

// Line text of a move into a position the game has reached.
extern const char kSearchHashText[];

// Copies the longest part of the line text src that fits `room` bytes with its
// terminator and ends on a whole move (before a blank or at the end of src).
void copyLine(char* dst, int room, const char* src);

}  // namespace sach
