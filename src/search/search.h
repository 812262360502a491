// Alpha-beta search with pre-searches and capture search, and the engine move.
#pragma once

#include <atomic>
#include <cstdint>

#include "board/makemove.h"
#include "board/notation.h"  // kLinePromotion
#include "search/mate.h"
#include "search/searchstate.h"

namespace sach {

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

}  // namespace sach
