// The move record shared by every move list and the game history, and making and
// taking back a move on the game position.
#pragma once

#include <cstdint>

#include "board/position.h"
#include "board/rules.h"

namespace sach {

constexpr int kMoveListSize = 330;  // records of one move list
constexpr int kHistorySize = 1000;  // records of the game history
constexpr int kTextSize = 132;
constexpr int kNotationSize = 12;  // notation text: at most 11 characters and the terminator
constexpr int kLineOffset = 11;    // line text starts after the notation part
constexpr int kLineSize = kTextSize - kLineOffset;  // 120 characters and the terminator

// Special field values: 0 ordinary, 1 castling (the king's two steps; the rook goes with
// it), 2..5 promotion to queen, knight, bishop, rook; above kLastPromotion the square code
// of the pawn taken en passant.
constexpr int kCastling = 1;
constexpr int kLastPromotion = 5;

struct MoveRecord {
  int32_t fromRow;
  int32_t fromCol;
  int32_t toRow;
  int32_t toCol;
  int32_t savedEnp;  // history: genp before the move
  int32_t special;
  int32_t captured;          // history: code on the to-square before the move
  int32_t capturedSlot;      // history: gb of the to-square before the move
  int32_t restoredPawn;      // history: pawn taken en passant, or the promoting pawn
  int32_t restoredPawnSlot;  // history: its slot
  int32_t promotionSlot;     // history: slot given to the promoted piece
  char text[kTextSize];      // notation text (history) or, from kLineOffset, line text

  char* notation() { return text; }
  const char* notation() const { return text; }
  char* lineText() { return text + kLineOffset; }
  const char* lineText() const { return text + kLineOffset; }
};
static_assert(sizeof(MoveRecord) == 176, "the move record layout is fixed");

inline bool isPromotion(int special) { return special >= 2 && special <= kLastPromotion; }
inline bool isEnPassant(int special) { return special > kLastPromotion; }
inline bool isCastling(int special) { return special == kCastling; }
// A move the capture search tries besides captures: a promotion or en passant.
inline bool isSpecialGain(int special) { return special > kCastling; }

// What a move changes besides the board, saved before it so that taking it back restores
// it: the castling rights, the half-move clock and the position key. The keys of the
// earlier positions are also what the repetition rule compares.
struct PlyState {
  int32_t castling;
  int32_t clock;
  int32_t keyIndex;
  int32_t keyMark;
};
extern thread_local constinit PlyState gstates[kHistorySize];  // by history index

extern MoveRecord gmove[kMoveListSize];  // legal moves of the game position
extern int gcm;                          // records in gmove
extern thread_local constinit MoveRecord
    globtahy[kHistorySize];  // history: moves played, then moves searched

// A whole game to hand to another thread, as one value: its position and its history.
// saveGame and loadGame (threads.h) copy only the records the position has played.
struct SavedGame {
  Position position;
  MoveRecord history[kHistorySize];
  PlyState states[kHistorySize];  // gstates: rights, clock and key before each move
};

// Plays a move generated for the game position; pushes its history record.
void forwardMove(const MoveRecord& m);
// Takes back the move on top of the history.
void backwardMove();

// Forgets the oldest records of the history (and their gstates) so that the newest `keep`
// remain. The game position stays, and so does the record of the game's positions in the
// hash table; only taking back a forgotten move is no longer possible, and a repetition
// of a position before them no longer counts.
// A front-end that never takes back (UCI) plays a game of any length this way.
void forgetOldHistory(int keep);

}  // namespace sach
