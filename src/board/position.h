// The game position: board, index board, piece list with its slot counts, pawns per
// file, and the game-level scalars of the console loop; start-up from "position.txt".
#pragma once

#include <cstddef>

#include "board/makemove.h"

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
constexpr int kVariantSize = 120;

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
// Shared by all threads and written only between searches, or atomically: the game-level
// scalars at the end of this block (gcheck .. variant), gmove, the hash table and its
// keys (rnd), the search's stop flag, limits, counters and hooks, the thread pool.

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

// Shared: the game-level scalars of the console loop and the engine move.
extern int gcheck;                  // side to move is in check (set by the status report)
extern int gcm;                     // number of legal moves in gmove
extern int akcia;                   // last answer of the prompt
extern int depth;                   // search depth in plies
extern int engine;                  // the last answer was an engine move
extern int hodn;                    // evaluation, positive for White
extern char variant[kVariantSize];  // expected line of the last engine search

// A whole game to hand to another thread, as one value: its position and its history.
// saveGame and loadGame (threads.h) copy only the records the position has played.
struct SavedGame {
  Position position;
  MoveRecord history[kHistorySize];
  PlyState states[kHistorySize];  // gstates: rights, clock and key before each move
};

// Puts every table and scalar of the game back to its initial value (start position,
// White to move, depth 5, all castling rights under standard chess), so that a test or a
// fuzz run can start a new game. The rule set stays as it is.
void resetGame();

// Derives gb, gpiece, the slot counts and cols from ga, and clears the scratch piece list.
void setupPieces();

enum class LoadResult { kLoaded, kMissing, kRefused };

// Reads a position file image into ga, gonmove and depth, then derives the piece list.
// Under standard chess the position has the castling rights whose king and rook stand on
// their start squares (a file has no field for them).
// A position the model cannot hold is refused: err receives one line (in the language of
// language.h, Slovak unless a front-end chose English) naming `name`, the line (and
// column) and the fault, and the game is left at the start position.
LoadResult loadPositionText(const char* data, std::size_t size, const char* name, char* err,
                            std::size_t errSize);

// The same from a file. kMissing (start position kept) only when no file has that name;
// a file that exists but is no readable regular file (a directory, a FIFO, a socket, no
// permission, a symbolic link loop, a read error) is refused with the system's reason.
// A FIFO is never waited on.
LoadResult loadPositionFile(const char* path, char* err, std::size_t errSize);

// The refusal of a position file that does not exist, for a caller that requires it.
void missingFileMessage(const char* path, char* err, std::size_t errSize);

// Start-up: resetGame, "position.txt" from the working directory if it exists, the piece
// list and the position keys. Returns 0, or 1 after printing why the file was refused.
int initPos();

// Checks every invariant of the game position; on failure describes the first broken one.
bool positionIsOk(char* why = nullptr, std::size_t whySize = 0);

}  // namespace sach
