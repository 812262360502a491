// Moves typed as text. The text is read from its end: check and mate marks, an
// en-passant mark, the promotion, the square reached; what stays in front of it is a
// piece letter and as much of the square left as the writer gave.

#include "board/movetext.h"

#include <cstring>
#include <initializer_list>

#include "board/position.h"

namespace sach {

namespace {

constexpr int kLongestText = 24;  // longer than any way of writing a move

// Piece kinds by letter, Slovak and English; 0 for no piece letter.
int pieceOf(char c) {
  switch (c) {
    case 'K':
      return kKing;
    case 'D':
    case 'Q':
      return kQueen;
    case 'J':
    case 'N':
      return kKnight;
    case 'S':
    case 'B':
      return kBishop;
    case 'V':
    case 'R':
      return kRook;
    case 'P':
      return kPawn;
    default:
      return 0;
  }
}

// The special field of a promotion by its letter in either case; 0 for none.
int promotionOf(char c) {
  if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  const int kind = pieceOf(c);
  return kind >= kQueen && kind <= kRook ? kind : 0;
}

bool isFile(char c) { return c >= 'a' && c <= 'h'; }
bool isRank(char c) { return c >= '1' && c <= '8'; }

bool endsWith(const char* s, int n, const char* tail) {
  const int t = static_cast<int>(std::strlen(tail));
  return n >= t && std::memcmp(s + n - t, tail, static_cast<std::size_t>(t)) == 0;
}

}  // namespace

void readMoveText(const char* text, int length, const MoveRecord* list, int count,
                  MoveTextResult* result) {
  result->kind = MoveTextKind::kNotMove;
  result->count = 0;
  if (length <= 0 || length > kLongestText) return;
  char s[kLongestText + 1];
  for (int i = 0; i < length; ++i) {
    if (text[i] <= ' ' || text[i] > '~') return;
    s[i] = text[i];
  }
  int n = length;

  // Step 1. Marks that change nothing: check, mate, a commentator's ! and ?, en passant
  while (n > 0 && std::strchr("+#!?", s[n - 1]) != nullptr) --n;
  for (const char* mark : {"[enp]", "e.p.", "ep"}) {
    if (endsWith(s, n, mark)) {
      n -= static_cast<int>(std::strlen(mark));
      break;
    }
  }
  s[n] = '\0';

  // Step 2. Castling, which only standard chess offers
  const bool kingSide = std::strcmp(s, "O-O") == 0 || std::strcmp(s, "0-0") == 0;
  const bool queenSide = std::strcmp(s, "O-O-O") == 0 || std::strcmp(s, "0-0-0") == 0;
  if (kingSide || queenSide) {
    result->kind = MoveTextKind::kIllegal;
    for (int i = 0; i < count; ++i) {
      const MoveRecord& m = list[i];
      if (!isCastling(m.special) || (m.toCol > m.fromCol) != kingSide) continue;
      result->fits[result->count++] = i;
    }
  } else {
    // Step 3. Promotion: "=D", "=Q", or the letter right after the rank
    int promotion = 0;
    if (n >= 3 && promotionOf(s[n - 1]) != 0 && (isRank(s[n - 2]) || s[n - 2] == '=')) {
      promotion = promotionOf(s[n - 1]);
      n -= s[n - 2] == '=' ? 2 : 1;
    }
    // Step 4. The square reached
    if (n < 2 || !isFile(s[n - 2]) || !isRank(s[n - 1])) return;
    const int toCol = s[n - 2] - 'a' + kFirstCol;
    const int toRow = s[n - 1] - '1' + kFirstRow;
    n -= 2;
    // Step 5. In front of it: a piece letter, then a file, a rank or both, then "-",
    // "x" or ":"
    if (n > 0 && (s[n - 1] == '-' || s[n - 1] == 'x' || s[n - 1] == ':')) --n;
    int at = 0;
    const int kind = n > 0 ? pieceOf(s[0]) : 0;
    if (kind != 0) at = 1;
    int fromCol = 0, fromRow = 0;
    if (at < n && isFile(s[at])) fromCol = s[at++] - 'a' + kFirstCol;
    if (at < n && isRank(s[at])) fromRow = s[at++] - '1' + kFirstRow;
    if (at != n) return;
    // Without a piece letter a whole square left names any piece (g1f3, e2-e4), anything
    // less a pawn (e4, exd5).
    const bool anyPiece = kind == 0 && fromCol != 0 && fromRow != 0;
    const int wanted = kind != 0 ? kind : kPawn;

    result->kind = MoveTextKind::kIllegal;
    for (int i = 0; i < count; ++i) {
      const MoveRecord& m = list[i];
      if (m.toRow != toRow || m.toCol != toCol) continue;
      if (fromCol != 0 && m.fromCol != fromCol) continue;
      if (fromRow != 0 && m.fromRow != fromRow) continue;
      int mover = gpos.ga[squareCode(m.fromRow, m.fromCol)];
      if (mover < 0) mover = -mover;
      if (!anyPiece && mover != wanted) continue;
      if (promotion != 0 && m.special != promotion) continue;
      // A castling is written as one (or by its squares alone), never as a king move.
      if (!anyPiece && isCastling(m.special)) continue;
      result->fits[result->count++] = i;
    }
  }
  if (result->count == 1) result->kind = MoveTextKind::kMove;
  if (result->count > 1) result->kind = MoveTextKind::kAmbiguous;
}

}  // namespace sach
