// The position key and the move code of the Polyglot opening-book format, the book format
// that engines and GUIs share.
#pragma once

#include <cstdint>

#include "board/makemove.h"

namespace sach {

// The format's 781 key words: a piece on a square at 64 * kind + square index (kind =
// 2 * type + colour, types pawn .. king, colour 1 for White), then the four castling
// rights, the eight en-passant files and the word of White to move.
constexpr int kPolyglotWords = 781;
constexpr int kPolyglotCastling = 768;
constexpr int kPolyglotEnPassant = 772;
constexpr int kPolyglotWhiteToMove = 780;
extern const std::uint64_t kPolyglotRandom[kPolyglotWords];

// The book key of the game position.
std::uint64_t polyglotKey();

// A book move's code: bits 0-5 the target square index, 6-11 the origin, 12-14 the
// promotion (0 none, 1 knight, 2 bishop, 3 rook, 4 queen); a castling is written as the
// king taking its own rook.
std::uint16_t polyglotMoveCode(const MoveRecord& m);

// The index in `list` (legal moves of the game position) of the move that `code` names,
// -1 when none does (a book entry for another position under the same key, or a move the
// rule set does not have).
int polyglotMoveIndex(std::uint16_t code, const MoveRecord* list, int count);

}  // namespace sach
