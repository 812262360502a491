// The move record shared by every move list and the game history, and making and
// taking back a move on the game position.
#pragma once

#include <cstdint>

namespace sach {

constexpr int kMoveListSize = 330;  // records of one move list
constexpr int kHistorySize = 1000;  // records of the game history
constexpr int kTextSize = 132;
constexpr int kNotationSize = 12;  // notation text: at most 11 characters and the terminator
constexpr int kLineOffset = 11;    // line text starts after the notation part
constexpr int kLineSize = kTextSize - kLineOffset;  // 120 characters and the terminator

// Special field values: 0 ordinary, 2..5 promotion to queen, knight, bishop, rook;
// above kLastPromotion the square code of the pawn taken en passant.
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

extern MoveRecord gmove[kMoveListSize];  // legal moves of the game position
extern thread_local constinit MoveRecord
    globtahy[kHistorySize];  // history: moves played, then moves searched

// Plays a move generated for the game position; pushes its history record.
void forwardMove(const MoveRecord& m);
// Takes back the move on top of the history.
void backwardMove();

// Forgets the oldest records of the history so that the newest `keep` remain. The game
// position stays, and so does the record of the game's positions in the hash table, so
// the search sees the same game; only taking back a forgotten move is no longer possible.
// A front-end that never takes back (UCI) plays a game of any length this way.
void forgetOldHistory(int keep);

// Castling by the other side of a front-end game, which the generator never offers: the
// king's step and the rook's step, given as records of the game position, are pushed as
// two history records, both made for the castling side; then the other side is to move.
void forwardCastling(const MoveRecord& king, const MoveRecord& rook);
// Takes back a castling on top of the history.
void backwardCastling();

}  // namespace sach
