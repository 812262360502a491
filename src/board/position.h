// The game position: board, index board, piece list with its slot counts, pawns per
// file, side to move, rights, clocks and key, as one value per thread (setup.h sets it up).
#pragma once

#include <cstdint>

namespace sach {

// Piece codes; positive for White, negative for Black.
constexpr int kEmpty = 0;
constexpr int kKing = 1;
constexpr int kQueen = 2;
constexpr int kKnight = 3;
constexpr int kBishop = 4;
constexpr int kRook = 5;
constexpr int kPawn = 6;
constexpr int kBorder = 7;  // the two outer rows and columns on every side

// Tables by piece code (values, piece-square tables, key words, labels) run from Black's
// pawn to White's: code c at index c + kPawn.
constexpr int kCodeCount = 2 * kPawn + 1;
inline constexpr int byCode(int code) { return code + kPawn; }

constexpr int kBoardSize = 144;  // 12 x 12, row-major
constexpr int kRowLen = 12;

// The playing area: rows 2..9 are the ranks 1..8, columns 2..9 the files a..h.
constexpr int kFirstRow = 2;
constexpr int kLastRow = 9;
constexpr int kFirstCol = 2;
constexpr int kLastCol = 9;
inline constexpr bool onBoard(int row, int col) {
  return row >= kFirstRow && row <= kLastRow && col >= kFirstCol && col <= kLastCol;
}

// Piece-list slot ranges; Black's ranges are White's plus kBlackSlots.
constexpr int kBlackSlots = 48;
constexpr int kSlotCount = 2 * kBlackSlots;
constexpr int kKingSlot = 0;
constexpr int kQueenSlots = 1;
constexpr int kKnightSlots = 10;
constexpr int kBishopSlots = 20;
constexpr int kRookSlots = 30;
constexpr int kPawnSlots = 40;
// First slot of each kind's range on White's side, by kind; a range ends where the next
// kind's begins, the pawns' at kBlackSlots.
inline constexpr int kFirstSlot[kPawn + 2] = {
    0, kKingSlot, kQueenSlots, kKnightSlots, kBishopSlots, kRookSlots, kPawnSlots, kBlackSlots};
inline constexpr int slotsBegin(int side, int kind) {
  return side * kBlackSlots + kFirstSlot[kind];
}
inline constexpr int slotsEnd(int side, int kind) {
  return side * kBlackSlots + kFirstSlot[kind + 1];
}
// The kind whose range holds `slot`.
inline constexpr int kindOfSlot(int slot) {
  int kind = kPawn;
  while (kFirstSlot[kind] > slot % kBlackSlots) --kind;
  return kind;
}

constexpr int kDefaultDepth = 5;

inline constexpr int squareCode(int row, int col) { return row * kRowLen + col; }
// 0 (a1) .. 63 (h8): numbering of the piece-square and key tables.
inline int squareIndex(int row, int col) { return (row - kFirstRow) * 8 + (col - kFirstCol); }
inline int sideSign(int side) { return 1 - 2 * side; }
// A square prints as its file letter and its rank number.
inline char fileLetter(int col) { return static_cast<char>('a' + col - kFirstCol); }
inline int rankNumber(int row) { return row - kFirstRow + 1; }
inline char rankDigit(int row) { return static_cast<char>('0' + rankNumber(row)); }
// Reads a square name ("e4") at s into its row and column; false for anything else.
inline bool readSquareName(const char* s, int* row, int* col) {
  if (s[0] < 'a' || s[0] > 'h' || s[1] < '1' || s[1] > '8') return false;
  *col = s[0] - 'a' + kFirstCol;
  *row = s[1] - '1' + kFirstRow;
  return true;
}

// White space as every reader of text takes it: blank, tab, line ends, vertical tab and
// form feed (what ends a token of formatted input).
inline bool isSpace(int c) { return c == ' ' || (c >= '\t' && c <= '\r'); }

// One piece-list slot; it holds a piece when row > 1, else it reads (0, 0).
struct Slot {
  int row;
  int col;

  bool operator==(const Slot&) const = default;
};
inline bool holds(const Slot& s) { return s.row > 1; }

// ---------------------------------------------------------------------------------------
// What each thread owns and what all threads share
//
// Every search thread walks its own copy of the game, so these are thread_local:
//   here      gpos, the game position (Position below, the key with it);
//   makemove  globtahy and gstates: the history;
//   movegen   the scratch position (a, piece, wq .. bp, onmove, enp, move, cm);
//   search    searchNodes;  threads  threadLists, threadStop.
// startThreadState() (threads.h) sets up a new thread's own part before it searches.
// Shared by all threads and written only between searches, or atomically: depth (below),
// gmove and gcm, the console's registers, the engine's result (hodn, variant), the hash
// table and its keys (rnd), the search's stop flag, limits, counters and hooks, the pools.

// Pawns per file, at fileIndex(side, column): White's files from 1, Black's from 11.
constexpr int kBlackFiles = 10;
inline int fileIndex(int side, int col) { return side * kBlackFiles + col - 1; }

// The game position as one value: whatever a thread's copy of the game consists of
// besides its history. Copying a position to another thread, the tests' snapshots and
// resetGame are assignments and comparisons of the whole, so no field can be missed.
struct Position {
  int ga[kBoardSize];       // game board: piece codes, kBorder outside the playing area
  int gb[kBoardSize];       // index board: slot of the piece on a square, -1 elsewhere
  Slot gpiece[kSlotCount];  // game piece list
  // Slots in use at the start of each range; raised by promotions, never by captures.
  int gwq, gwn, gwb, gwr, gwp;
  int gbq, gbn, gbb, gbr, gbp;
  int cols[2 * kBlackFiles];  // pawns per file, at fileIndex
  int gonmove;                // side to move: 0 White, 1 Black
  int genp;                   // square code of a pawn that just advanced two squares, else 0
  int gcastling;              // castling rights, bits of rules.h; 0 under the own rules
  int gclock;             // half-moves since the last capture or pawn move (the fifty-move rule)
  int gfullmove = 1;      // number of the move being played, from 1
  int pgt;                // half-moves played = records on the history
  int32_t hindex, hmark;  // the position key (hashtable.h)
  int ending[2];          // phase flags: [0] Black has no queen, [1] White has none

  bool operator==(const Position&) const = default;
};
extern thread_local constinit Position gpos;  // the calling thread's game position

// The slot count of `kind` (queen .. pawn) of `side`. The counts are per search thread,
// so no table of their addresses can stand in here.
inline int& slotCount(int side, int kind) {
  switch (kind) {
    case kQueen:
      return side == 0 ? gpos.gwq : gpos.gbq;
    case kKnight:
      return side == 0 ? gpos.gwn : gpos.gbn;
    case kBishop:
      return side == 0 ? gpos.gwb : gpos.gbb;
    case kRook:
      return side == 0 ? gpos.gwr : gpos.gbr;
    default:
      return side == 0 ? gpos.gwp : gpos.gbp;
  }
}

// Shared: the game's search depth in plies. The position file carries it, and the game's
// positions are recorded in the hash table with it (hashtable.h), so it lives with the
// game; the console's registers are in game/console.h, the engine's result in
// search/search.h.
extern int depth;

}  // namespace sach
