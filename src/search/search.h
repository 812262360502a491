// Alpha-beta search with pre-searches and capture search, and the engine move.
#pragma once

#include <atomic>
#include <cstdint>

#include "board/makemove.h"
#include "board/notation.h"  // kLinePromotion
#include "search/mate.h"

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

// Most history records a search at `searchDepth` pushes above the game's half-moves:
// one per full-width ply (depth - 1 moves) plus the longest capture line.
int searchHistoryNeed(int searchDepth);

int alphaBeta(int plies, int* bestSlot, int score, char* line, int alpha, int beta, int captures,
              int mateDepth, int standPat);

// The exact engine's result, shared: set by chooseMove and the deepening around it.
constexpr int kVariantSize = 120;
extern int engine;                  // the last answer was an engine move (the console clears it)
extern int hodn;                    // evaluation, positive for White; the root's start value
extern char variant[kVariantSize];  // expected line of the last engine search
// Clears them as at start-up, for a new game in the same process.
void clearEngineResult();

// The engine move: orders gmove (only when searchDepth > 1,
// since a shallower root keeps the generator's order), searches the game position at
// searchDepth from hodn, stores hodn and variant, sets engine; returns the move number.
// A search ended by searchStop changes none of them and returns 0.
int chooseMove(int searchDepth);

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

// Observer of an engine move's progress, null unless a front-end shows it: the root of
// a full-width search calls it after each root move with the moves done and the root
// moves in all, and engineMove calls it with (0, 0) once the search is over, before the
// announcement's line ends.
using RootProgressHook = void (*)(int done, int total);
extern RootProgressHook rootProgressHook;

// Test-only observer of the incremental evaluation, null in the program: a full-width
// node calls it just before searching a child, with its own plies and the score it hands
// to the child (the child's side's view).
using ChildScoreHook = void (*)(int plies, int childScore);
extern ChildScoreHook childScoreHook;

// Orders a move list of the game position as every full-width node orders its own:
// captures first by falling victim value, then rising attacker value; whole records swap
// through `spare`. The ordering stops at the first remaining move that takes nothing.
void orderMoves(MoveRecord* list, int count, MoveRecord* spare);

// Change of material and piece squares that move m of the game position makes, from the
// mover's view (the full-width node's table; mobility and pawn terms come on top).
int moveChange(const MoveRecord& m);

// Material that move m gains in the capture search: a capture its victim, a promotion the
// new piece less the pawn; 0 for a quiet move, which the capture search does not try.
int captureGain(const MoveRecord& m);

// Plays move m of a full-width node of `plies` to go at recursion `level`, searches the
// child with the window (best, beta) and takes the move back; returns the move's value,
// the child's line in `line`, and in *hit whether the game had reached the child (a draw,
// not searched). mobility0 and pawns0 are the node's terms from the mover's view. A
// search thread runs exactly this for a move handed to it.
int searchMove(int level, const MoveRecord& m, int plies, int score, int best, int beta,
               int captures, int mateDepth, int mobility0, int pawns0, char* line, bool* hit);

// Line text of a move into a position the game has reached.
extern const char kSearchHashText[];

// Copies the longest part of the line text src that fits `room` bytes with its
// terminator and ends on a whole move (before a blank or at the end of src).
void copyLine(char* dst, int room, const char* src);

}  // namespace sach
