// Move text in every notation the program writes or reads: the move list's own
// (Jg1-f3, e7xd8=V), coordinates as other engines and the protocols write them (g1f3,
// e7e8q), standard algebraic notation (Nf3, exd5, e8=Q+), the search's line text
// (" e2-e4 e7-eD"), and moves typed in any of them.
#pragma once

#include <cstddef>
#include <string>

#include "board/makemove.h"

namespace sach {

enum class MoveTextKind {
  kNotMove,    // the text does not look like a move at all
  kMove,       // it names exactly one move of the list: fits[0]
  kIllegal,    // it looks like a move, but none of the list fits
  kAmbiguous,  // several moves of the list fit it: fits[0 .. count - 1]
};

struct MoveTextResult {
  MoveTextKind kind = MoveTextKind::kNotMove;
  int count = 0;              // moves that fit
  int fits[kMoveListSize]{};  // their indices in the list, in list order
};

// ---------------------------------------------------------------------------------------
// Writing a move of the game position (read from ga before the move is made)

// Writes the move list's notation of generated move m ("e2-e4", "Jg1xf3", "e7xd8=V",
// "e5xd6[enp]", "O-O", "O-O-O"), into out, at most size - 1 characters.
void formatMove(const MoveRecord& m, char* out, std::size_t size);

// Writes the coordinate text of move m as other engines write it (e2e4, e7e8q) into out,
// which holds kCoordinateSize characters; kCoordinatePromotion holds the letters by the
// special field.
constexpr int kCoordinateSize = 6;
inline constexpr char kCoordinatePromotion[kLastPromotion + 1] = {0, 0, 'q', 'n', 'b', 'r'};
void coordinateText(const MoveRecord& m, char* out);

// Coordinate text of a generated move as a string: "e2e4", "e7e8q".
std::string uciMoveText(const MoveRecord& m);

// SAN of move m of the game position, with English letters: the piece letter (K, Q, N,
// B, R; none for a pawn), the file, rank or square that tells it apart from another
// piece of its kind reaching the same square among the `count` moves of `legal`, "x" for
// a capture (a pawn's with its file), the square, "=Q" etc. for a promotion, then "+" or
// "#". m must be one of `legal`, the legal moves of the game position; the game position
// is left as it was.
void formatSan(const MoveRecord& m, const MoveRecord* legal, int count, char* out,
               std::size_t size);

// Letters of the new piece in a line text, by special field 2..5 (queen, knight, bishop,
// rook): a promotion reads "e7-eD".
inline constexpr char kLinePromotion[kLastPromotion + 1] = {0, 0, 'D', 'J', 'S', 'V'};

// The search's line text (" e2-e4 e7-e5", promotions " e7-eD", castling " O-O", ending in
// "++", "=" or " hash") as coordinate moves from the game position, each checked against
// the legal moves of the position it is played in; the line stops at its first unreadable
// move. The moves are made and taken back, so the position is unchanged afterwards.
std::string linePv(const char* line);

// ---------------------------------------------------------------------------------------
// Reading a move

// What a coordinate text is in the game position: a generated legal move (castling, the
// king's two steps "e1g1", among them under standard chess), or none.
enum class UciMoveKind { kIllegal, kMove };
struct UciMove {
  UciMoveKind kind = UciMoveKind::kIllegal;
  MoveRecord move{};
};
UciMove parseUciMove(const char* text);

// Plays a move that parseUciMove read in the same position.
void playUciMove(const UciMove& m);

// What `length` bytes of text name among the `count` legal moves of `list`, moves of the
// game position (the pieces are read from ga). Any bytes may come in; only the texts
// above are read as moves.
void readMoveText(const char* text, int length, const MoveRecord* list, int count,
                  MoveTextResult* result);

}  // namespace sach
