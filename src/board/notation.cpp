// Move text in every notation. A typed move is read from its end: check and mate marks,
// an en-passant mark, the promotion, the square reached; what stays in front of it is a
// piece letter and as much of the square left as the writer gave.

#include "board/notation.h"

#include <cstdio>
#include <cstring>
#include <initializer_list>
#include <vector>

#include "board/movegen.h"
#include "board/position.h"

namespace sach {

namespace {

// Piece letters of the move list by absolute piece code; a pawn has none.
constexpr const char* kPieceLetter[kPawn + 1] = {"", "K", "D", "J", "S", "V", ""};
// Promotion marks by special field 2..5 (queen, knight, bishop, rook).
constexpr const char* kPromotionMark[kLastPromotion + 1] = {"", "", "=D", "=J", "=S", "=V"};
constexpr const char* kEnPassantMark = "[enp]";
constexpr const char* kKingSideCastling = "O-O";
constexpr const char* kQueenSideCastling = "O-O-O";

// SAN letters by piece kind; a promotion's special field 2..5 is the kind of its new piece.
constexpr char kSanLetter[kPawn + 1] = {0, 'K', 'Q', 'N', 'B', 'R', 0};
static_assert(kQueen == 2 && kRook == kLastPromotion, "promotions name their piece kind");

// Scratch lists for reading coordinates and lines and for the check marks of SAN; used
// by one thread at a time (a protocol hands the game to its search thread and back).
MoveRecord scratchList[kMoveListSize];
MoveRecord replies[kMoveListSize];

// Special field of the promotion a letter of `letters` names, 0 for none.
int promotionIn(char c, const char* letters) {
  for (int special = kQueen; special <= kLastPromotion; ++special)
    if (letters[special] == c) return special;
  return 0;
}

// The blank-separated words of a line.
std::vector<std::string> wordsOf(const char* line) {
  std::vector<std::string> words;
  const char* p = line;
  while (*p != '\0') {
    while (*p != '\0' && isSpace(*p)) ++p;
    const char* b = p;
    while (*p != '\0' && !isSpace(*p)) ++p;
    if (p > b) words.emplace_back(b, p);
  }
  return words;
}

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

// ---------------------------------------------------------------------------------------
// Reading a typed move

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
      if (!isCastling(m.special) || (m.toCol == kKingSideCol) != kingSide) continue;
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

// ---------------------------------------------------------------------------------------
// Writing

void formatMove(const MoveRecord& m, char* out, std::size_t size) {
  if (size == 0) return;
  std::size_t n = 0;
  auto put = [&](char c) {
    if (n + 1 < size) out[n++] = c;
  };
  auto putText = [&](const char* text) {
    while (*text != '\0') put(*text++);
  };
  // A playing square prints as its file letter and its one-digit rank.
  auto putSquare = [&](int row, int col) {
    put(fileLetter(col));
    put(rankDigit(row));
  };
  if (isCastling(m.special)) {
    putText(m.toCol == kKingSideCol ? kKingSideCastling : kQueenSideCastling);
    out[n] = '\0';
    return;
  }

  int code = gpos.ga[squareCode(m.fromRow, m.fromCol)];
  if (code < 0) code = -code;
  putText(code <= kPawn ? kPieceLetter[code] : "");
  putSquare(m.fromRow, m.fromCol);
  put(gpos.ga[squareCode(m.toRow, m.toCol)] != kEmpty || isEnPassant(m.special) ? 'x' : '-');
  putSquare(m.toRow, m.toCol);
  if (isEnPassant(m.special))
    putText(kEnPassantMark);
  else if (isPromotion(m.special))
    putText(kPromotionMark[m.special]);
  out[n] = '\0';
}

namespace {
// In Chess960 a castling is written as the king taking its own rook: "e1g1" would be a
// king's step when the king starts on f1.
int writtenToCol(const MoveRecord& m) {
  if (!chess960 || !isCastling(m.special)) return m.toCol;
  return castlingRookFrom(m.fromRow == kFirstRow ? 0 : 1, m.toCol);
}
}  // namespace

void coordinateText(const MoveRecord& m, char* out) {
  out[0] = fileLetter(m.fromCol);
  out[1] = rankDigit(m.fromRow);
  out[2] = fileLetter(writtenToCol(m));
  out[3] = rankDigit(m.toRow);
  out[4] = isPromotion(m.special) ? kCoordinatePromotion[m.special] : '\0';
  out[5] = '\0';
}

std::string uciMoveText(const MoveRecord& m) {
  char text[kCoordinateSize];
  coordinateText(m, text);
  return text;
}

void formatSan(const MoveRecord& m, const MoveRecord* legal, int count, char* out,
               std::size_t size) {
  std::string san;
  const int mover = gpos.ga[squareCode(m.fromRow, m.fromCol)];
  const int kind = mover < 0 ? -mover : mover;
  const bool capture =
      (gpos.ga[squareCode(m.toRow, m.toCol)] != kEmpty && !isCastling(m.special)) ||
      isEnPassant(m.special);

  // Step 1. Piece and what tells it apart; castling is written as such
  if (isCastling(m.special)) {
    san = m.toCol == kKingSideCol ? "O-O" : "O-O-O";
  } else if (kind == kPawn) {
    if (capture) san += fileLetter(m.fromCol);
  } else {
    san += kSanLetter[kind];
    bool rival = false, sameFile = false, sameRank = false;
    for (int i = 0; i < count; ++i) {
      const MoveRecord& o = legal[i];
      if (o.toRow != m.toRow || o.toCol != m.toCol) continue;
      if (o.fromRow == m.fromRow && o.fromCol == m.fromCol) continue;
      if (gpos.ga[squareCode(o.fromRow, o.fromCol)] != mover) continue;
      rival = true;
      sameFile = sameFile || o.fromCol == m.fromCol;
      sameRank = sameRank || o.fromRow == m.fromRow;
    }
    if (rival && (!sameFile || sameRank)) san += fileLetter(m.fromCol);
    if (rival && sameFile) san += rankDigit(m.fromRow);
  }

  // Step 2. Capture, square, promotion
  if (capture) san += 'x';
  if (!isCastling(m.special)) {
    san += fileLetter(m.toCol);
    san += rankDigit(m.toRow);
  }
  if (isPromotion(m.special)) {
    san += '=';
    san += kSanLetter[m.special];
  }

  // Step 3. Check or mate, seen in the position after the move
  forwardMove(m);
  if (gameInCheck()) san += generateMoves(replies, GenMode::kAll) == 0 ? '#' : '+';
  backwardMove();

  std::snprintf(out, size, "%s", san.c_str());
}

std::string linePv(const char* line) {
  std::string pv;
  int played = 0;
  for (const std::string& word : wordsOf(line)) {
    if (word == "hash") break;  // the line came back to a position of the game
    std::string t = word;
    bool last = false;
    for (const char* end : {"++", "="}) {
      const std::size_t n = std::strlen(end);
      if (t.size() > n && t.compare(t.size() - n, n, end) == 0) {
        t.resize(t.size() - n);
        last = true;
        break;
      }
    }
    int fr, fc, tr, tc;
    int promotion = 0;
    if (t == "O-O" || t == "O-O-O") {
      // Castling of the side to move: its king's two steps on its home row.
      fr = tr = gpos.gonmove == 0 ? kFirstRow : kLastRow;
      fc = castlingFiles.king[gpos.gonmove];
      tc = t == "O-O" ? kKingSideCol : kQueenSideCol;
    } else if (t.size() != 5 || t[2] != '-' || !readSquareName(t.c_str(), &fr, &fc)) {
      break;
    } else if ((promotion = promotionIn(t[4], kLinePromotion)) != 0) {
      // The line leaves out the promotion rank: the last one of the side to move.
      const char target[3] = {t[3], gpos.gonmove == 0 ? '8' : '1', 0};
      if (!readSquareName(target, &tr, &tc)) break;
    } else if (!readSquareName(t.c_str() + 3, &tr, &tc)) {
      break;
    }
    if (gpos.pgt + 1 > kHistorySize) break;
    const int count = generateMoves(scratchList, GenMode::kAll);
    int found = -1;
    for (int i = 0; i < count && found < 0; ++i) {
      const MoveRecord& m = scratchList[i];
      if (m.fromRow == fr && m.fromCol == fc && m.toRow == tr && m.toCol == tc &&
          (isPromotion(m.special) ? m.special : 0) == promotion)
        found = i;
    }
    if (found < 0) break;
    if (!pv.empty()) pv += ' ';
    pv += uciMoveText(scratchList[found]);
    forwardMove(scratchList[found]);
    ++played;
    if (last) break;
  }
  while (played-- > 0) backwardMove();
  return pv;
}

// ---------------------------------------------------------------------------------------
// Reading coordinates

UciMove parseUciMove(const char* text) {
  UciMove r;
  const std::size_t n = std::strlen(text);
  int fr, fc, tr, tc;
  if ((n != 4 && n != 5) || !readSquareName(text, &fr, &fc) || !readSquareName(text + 2, &tr, &tc))
    return r;
  int promotion = 0;
  if (n == 5) {
    const char c = text[4] >= 'A' && text[4] <= 'Z' ? static_cast<char>(text[4] + 32) : text[4];
    promotion = promotionIn(c, kCoordinatePromotion);
    if (promotion == 0) return r;
  }
  const int count = generateMoves(scratchList, GenMode::kAll);
  for (int i = 0; i < count; ++i) {
    const MoveRecord& m = scratchList[i];
    if (m.fromRow != fr || m.fromCol != fc || m.toRow != tr || writtenToCol(m) != tc) continue;
    if ((isPromotion(m.special) ? m.special : 0) != promotion) continue;
    r.kind = UciMoveKind::kMove;
    r.move = m;
    return r;
  }
  return r;
}

void playUciMove(const UciMove& m) {
  if (m.kind == UciMoveKind::kMove) forwardMove(m.move);
}

}  // namespace sach
