// Position keys and the hash table that records the positions of the game.
#pragma once

#include <cstdint>

#include "board/position.h"

namespace sach {

constexpr int kHashBits = 21;
constexpr int kHashEntries = 1 << kHashBits;
constexpr int kHashMask = kHashEntries - 1;

struct HashEntry {
  int32_t key;    // hindex of the position stored
  int32_t mark;   // hmark of the position stored
  int32_t value;  // score for the side to move; every entry written holds 0
  int16_t spare;
  // Remaining depth the value holds for, plus one: zero memory reads as depth -1, which no
  // probe accepts, so the table needs no clearing at start-up. Read it with entryDepth.
  int16_t depthPlusOne;
  int32_t count;  // how many times the game reached the position
};
static_assert(sizeof(HashEntry) == 20, "the hash entry layout is fixed");

inline int entryDepth(const HashEntry& e) { return e.depthPlusOne - 1; }
// Stores the low 16 bits of depth.
inline void setEntryDepth(HashEntry& e, int depth) {
  e.depthPlusOne = static_cast<int16_t>(depth + 1);
}

extern int32_t rnd[kCodeCount][64][2];  // key words by byCode(piece code), square index, word
// Key words that standard chess adds: one pair per set of castling rights (0 for none),
// one per file of an en-passant capture.
extern int32_t rndCastling[16][2];
extern int32_t rndEnPassant[8][2];
extern HashEntry hash[kHashEntries];

// Toggles piece code p on square (row, col) in the position key.
inline void toggle(int p, int row, int col) {
  const int32_t* w = rnd[byCode(p)][squareIndex(row, col)];
  gpos.hindex ^= w[0];
  gpos.hmark ^= w[1];
}

// Seeds the generator with the time, fills rnd, computes the key of ga, invalidates
// every entry (by clearing those written since the last set-up) and counts the starting
// position.
void initKeys();
// The same with a fixed seed: tests and benchmarks want repeatable keys.
void initKeysSeeded(unsigned seed);

// Key of ga computed from scratch; under standard chess with the rule words.
void computeKey(int32_t* index, int32_t* mark);

// Toggles the words standard chess adds to the key of the game position: its castling
// rights, and the file of genp when a pawn of the side to move stands beside it (so that
// a double step no pawn can take leaves the position as it would be without it). The
// move maker takes them out before a move and puts them in after it.
void toggleRuleKey();

// Entry index of the game position: low 21 bits of hindex plus the side to move.
inline int entryIndex() { return (gpos.hindex & kHashMask) + gpos.gonmove; }

// Enters the game position before a prompt; counts it when `reachedByMove` (a take-back or
// a display returns to a position already counted, and start-up counted the first).
void enterGamePosition(bool reachedByMove);
// Withdraws the position at entry `index` before its move is taken back.
void withdrawGamePosition(int index);
// After a move made in the search: hit when the game reached this position with
// `plies` - 1 or less to go; *value receives the move's score.
bool probeHash(int plies, int* value);

}  // namespace sach
