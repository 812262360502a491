// Setting up the game position from FEN. The FEN board is turned into the image of a
// position file and loaded through the same path as "position.txt", so a FEN passes
// exactly the checks a position file passes; the en-passant field then sets genp.
// The game reads FEN from its command line, the tools and the tests use it throughout.

#include "board/fen.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "board/hashtable.h"
#include "board/language.h"
#include "board/position.h"
#include "board/rules.h"
#include "board/setup.h"

namespace sach {

namespace {

constexpr int kMaxMoveNumber = 9999;

// Keys of positions set up from FEN repeat from run to run.
constexpr unsigned kFenKeySeed = 20240601;

// A position file image: 8 board lines of 9 bytes, the side line, the depth line.
constexpr int kImageLine = 9;
constexpr int kSideLine = 8 * kImageLine;  // where the side line starts
constexpr int kImageSize = kSideLine + 2 + 2;

// Position-file character of a FEN piece letter, 0 when the letter is no piece.
char fileChar(char c) {
  switch (c) {
    case 'K':
      return '1';
    case 'Q':
      return '2';
    case 'N':
      return '3';
    case 'B':
      return '4';
    case 'R':
      return '5';
    case 'P':
      return '6';
    case 'k':
      return 'A';
    case 'q':
      return 'B';
    case 'n':
      return 'C';
    case 'b':
      return 'D';
    case 'r':
      return 'E';
    case 'p':
      return 'F';
    default:
      return 0;
  }
}

// FEN letter of a piece code.
char fenLetter(int code) {
  static const char kWhite[] = " KQNBRP";
  static const char kBlack[] = " kqnbrp";
  return code > 0 ? kWhite[code] : kBlack[-code];
}

void fail(char* err, std::size_t errSize, const char* what) {
  if (err != nullptr && errSize > 0)
    std::snprintf(err, errSize, say("chybny FEN: %s", "bad FEN: %s"), what);
}

// A failed set-up leaves the start position.
void startPosition() {
  resetGame();
  setupPieces();
}

bool isNumber(const char* s);

constexpr char kRightLetters[] = "KQkq";  // by bit of gcastling

// Castling rights: "-" or some of K, Q, k, q, each once and in this order. Returns the
// rights as bits of gcastling, or -1.
int castlingField(const char* field) {
  if (std::strcmp(field, "-") == 0) return 0;
  const char* order = kRightLetters;
  if (*field == '\0') return -1;
  int rights = 0;
  for (; *field != '\0'; ++field) {
    const char* at = std::strchr(order, *field);
    if (at == nullptr) return -1;
    rights |= 1 << (at - kRightLetters);
    order = at + 1;
  }
  return rights;
}

// Chess960's castling field: "-" or letters K, Q, k, q (X-FEN: the outermost rook on that
// side of the king) and A-H, a-h (Shredder-FEN: the rook on that file), each at most
// once, in any order. False for anything else.
bool castling960Field(const char* field) {
  if (std::strcmp(field, "-") == 0) return true;
  if (*field == '\0' || std::strlen(field) > 4) return false;
  for (const char* c = field; *c != '\0'; ++c) {
    const bool letter = std::strchr("KQkqABCDEFGHabcdefgh", *c) != nullptr;
    if (!letter || std::strchr(c + 1, *c) != nullptr) return false;
  }
  return true;
}

// The rights and their files that a Chess960 castling field gives on the board of the
// game position; nullptr, or the fault: a right without its rook, or a king that is not
// between its castling rooks (also two rights toward one side).
const char* castling960Rights(const char* field, CastlingFiles* files, int* rights) {
  *files = kStandardCastlingFiles;
  *rights = 0;
  if (std::strcmp(field, "-") == 0) return nullptr;
  for (const char* c = field; *c != '\0'; ++c) {
    const int side = *c >= 'a' ? 1 : 0;
    const int home = side == 0 ? kFirstRow : kLastRow;
    const int s = sideSign(side);
    const char letter = static_cast<char>(side == 0 ? *c : *c - 'a' + 'A');
    int kingCol = 0;
    for (int col = kFirstCol; col <= kLastCol; ++col)
      if (gpos.ga[squareCode(home, col)] == s * kKing) kingCol = col;
    if (kingCol == 0)
      return say("pravo na rosadu bez krala na jeho vychodiskovom rade",
                 "a castling right without its king on its home rank");
    int rookCol = 0;
    if (letter == 'K' || letter == 'Q') {
      // The outermost rook toward that side.
      const int step = letter == 'K' ? -1 : 1;
      for (int col = letter == 'K' ? kLastCol : kFirstCol; col != kingCol && rookCol == 0;
           col += step)
        if (gpos.ga[squareCode(home, col)] == s * kRook) rookCol = col;
    } else {
      rookCol = letter - 'A' + kFirstCol;
      if (gpos.ga[squareCode(home, rookCol)] != s * kRook) rookCol = 0;
    }
    if (rookCol == 0)
      return say("pravo na rosadu na stlpci bez veze",
                 "a castling right on a file without its rook");
    const int bit = castlingBit(side, rookCol > kingCol);
    if ((*rights & (1 << bit)) != 0)
      return say("kral nestoji medzi vezami, s ktorymi ma pravo na rosadu",
                 "the king does not stand between its castling rooks");
    files->king[side] = kingCol;
    files->rook[bit] = rookCol;
    *rights |= 1 << bit;
  }
  return nullptr;
}

// A counter field as a number up to `most`; -1 for no number or a larger one.
int counterField(const char* field, int most) {
  if (!isNumber(field) || std::strlen(field) > 9) return -1;
  const int n = std::atoi(field);
  return n <= most ? n : -1;
}

// Reads the board field into the image; returns the position after it, or nullptr.
const char* parseBoard(const char* p, char* image, char* err, std::size_t errSize) {
  for (int line = 0; line < 8; ++line) {
    int file = 0;
    for (; *p != '\0' && *p != '/' && *p != ' '; ++p) {
      const int run = *p >= '1' && *p <= '8' ? *p - '0' : 0;
      if (run == 0 && fileChar(*p) == 0) {
        fail(err, errSize, say("neznamy znak v rozostaveni", "unknown character in the board"));
        return nullptr;
      }
      if (file + (run > 0 ? run : 1) > 8) {
        fail(err, errSize, say("rad ma viac ako 8 poli", "a rank has more than 8 squares"));
        return nullptr;
      }
      if (run > 0) {
        for (int n = 0; n < run; ++n) image[line * kImageLine + file++] = '0';
      } else {
        image[line * kImageLine + file++] = fileChar(*p);
      }
    }
    if (file != 8) {
      fail(err, errSize, say("rad ma menej ako 8 poli", "a rank has fewer than 8 squares"));
      return nullptr;
    }
    image[line * kImageLine + 8] = '\n';
    if (line < 7) {
      if (*p != '/') {
        fail(err, errSize, say("rozostavenie nema 8 radov", "the board has fewer than 8 ranks"));
        return nullptr;
      }
      ++p;
    }
  }
  if (*p == '/') {
    fail(err, errSize, say("rozostavenie ma viac ako 8 radov", "the board has more than 8 ranks"));
    return nullptr;
  }
  return p;
}

// Copies the next blank-separated field into out; false when there is none.
bool nextField(const char*& p, char* out, std::size_t size) {
  while (*p == ' ') ++p;
  if (*p == '\0') return false;
  std::size_t n = 0;
  while (*p != '\0' && *p != ' ') {
    if (n + 1 < size) out[n++] = *p;
    ++p;
  }
  out[n] = '\0';
  return true;
}

bool isNumber(const char* s) {
  if (*s == '\0') return false;
  for (; *s != '\0'; ++s)
    if (*s < '0' || *s > '9') return false;
  return true;
}

// The en-passant field names the square the pawn passed over; genp is the square of the
// pawn itself. Returns the square code, 0 for "-", -1 for a field no pawn can explain.
int enPassantSquare(const char* field) {
  if (std::strcmp(field, "-") == 0) return 0;
  int passedRow, col;
  if (std::strlen(field) != 2 || !readSquareName(field, &passedRow, &col)) return -1;
  const int mover = gpos.gonmove;  // side to move now
  const int pawnSide = 1 - mover;  // side that just advanced
  const int sign = sideSign(pawnSide);
  // White's pawn passed rank 3, Black's rank 6.
  const char passedRank = pawnSide == 0 ? '3' : '6';
  if (field[1] != passedRank) return -1;
  const int pawnRow = passedRow + sign;
  const int startRow = passedRow - sign;
  if (gpos.ga[squareCode(pawnRow, col)] != sign * kPawn) return -1;
  if (gpos.ga[squareCode(passedRow, col)] != kEmpty || gpos.ga[squareCode(startRow, col)] != kEmpty)
    return -1;
  return squareCode(pawnRow, col);
}

// The letter of a castling right: K, Q, k or q, in Chess960 as X-FEN writes it, the file
// of the rook when another rook of its side stands farther out on the home rank.
char rightLetter(int bit) {
  if (!chess960) return kRightLetters[bit];
  const int side = bit / 2;
  const int home = side == 0 ? kFirstRow : kLastRow;
  const int rook = castlingFiles.rook[bit];
  const int outward = bit % 2 == 0 ? 1 : -1;
  for (int col = rook + outward; col >= kFirstCol && col <= kLastCol; col += outward) {
    if (gpos.ga[squareCode(home, col)] == sideSign(side) * kRook) {
      const char file = fileLetter(rook);
      return static_cast<char>(side == 0 ? file - 'a' + 'A' : file);
    }
  }
  return kRightLetters[bit];
}

}  // namespace

bool readFen(const char* fen, char* err, std::size_t errSize, FenRights unfit) {
  if (err != nullptr && errSize > 0) err[0] = '\0';
  char image[kImageSize];
  char field[16];

  // Step 1. The board, into the eight lines of a position file
  while (*fen == ' ') ++fen;
  const char* p = parseBoard(fen, image, err, errSize);
  if (p == nullptr) {
    startPosition();
    return false;
  }

  // Step 2. Side to move, castling (the game never castles), en passant
  if (!nextField(p, field, sizeof field) ||
      (std::strcmp(field, "w") != 0 && std::strcmp(field, "b") != 0)) {
    fail(err, errSize, say("strana na tahu musi byt w alebo b", "the side to move must be w or b"));
    startPosition();
    return false;
  }
  static_assert(kDefaultDepth >= 0 && kDefaultDepth <= 9, "the depth line holds one digit");
  const char tail[4] = {field[0] == 'w' ? '1' : '0', '\n', static_cast<char>('0' + kDefaultDepth),
                        '\n'};
  std::memcpy(image + kSideLine, tail, sizeof tail);

  char castling[16];
  char enPassant[16];
  if (!nextField(p, castling, sizeof castling)) std::strcpy(castling, "-");
  if (!nextField(p, enPassant, sizeof enPassant)) std::strcpy(enPassant, "-");
  const bool shuffled = chess960 && standardRules();
  const int rights = shuffled ? (castling960Field(castling) ? 0 : -1) : castlingField(castling);
  if (rights < 0 && shuffled) {
    fail(err, errSize,
         say("pole rosady musi byt - alebo z pismen KQkq a A-H, a-h",
             "the castling field must be - or letters of KQkq, A-H and a-h"));
    startPosition();
    return false;
  }
  if (rights < 0) {
    fail(err, errSize,
         say("pole rosady musi byt - alebo z pismen KQkq",
             "the castling field must be - or letters of KQkq"));
    startPosition();
    return false;
  }
  // The half-move clock (at most kMaxClock) and the move number.
  int counters[2] = {0, 1};
  for (int i = 0; i < 2 && nextField(p, field, sizeof field); ++i) {
    if (!isNumber(field)) {
      fail(err, errSize, say("pocitadlo tahov nie je cislo", "a move counter is not a number"));
      startPosition();
      return false;
    }
    const int most = i == 0 ? kMaxClock : kMaxMoveNumber;
    counters[i] = counterField(field, most);
    // A protocol's counter beyond what the game keeps reads as the largest it keeps: the
    // clock is past the fifty-move rule either way, the move number only numbers moves.
    if (counters[i] < 0 && unfit == FenRights::kDrop) counters[i] = most;
    if (counters[i] < 0) {
      fail(err, errSize,
           i == 0 ? say("pocitadlo poltahov je vacsie ako 150", "the half-move clock is above 150")
                  : say("cislo tahu je vacsie ako 9999", "the move number is above 9999"));
      startPosition();
      return false;
    }
  }
  if (nextField(p, field, sizeof field)) {
    fail(err, errSize, say("nadbytocny text za poctom tahov", "text after the move number"));
    startPosition();
    return false;
  }

  // Step 3. Load it as a position file, with all its checks
  resetGame();
  if (loadPositionText(image, sizeof image, "FEN", err, errSize) != LoadResult::kLoaded) {
    startPosition();
    return false;
  }

  // Step 4. The pawn that just advanced two squares
  const int ep = enPassantSquare(enPassant);
  if (ep < 0) {
    fail(err, errSize,
         say("pole en passant nezodpoveda pesiakovi, ktory prave postupil o dve",
             "the en-passant field names no pawn that just advanced two squares"));
    startPosition();
    return false;
  }
  gpos.genp = ep;

  // Step 5. Under standard chess the rights, each only with its king and rook at home; in
  // Chess960 the field names the rooks, and so the files castling starts from
  if (shuffled) {
    CastlingFiles files;
    int given = 0;
    if (const char* fault = castling960Rights(castling, &files, &given); fault != nullptr) {
      fail(err, errSize, fault);
      startPosition();
      return false;
    }
    setCastlingFiles(files);
    gpos.gcastling = given;
  } else if (standardRules()) {
    const int fit = rights & castlingFromBoard();
    if (fit != rights && unfit == FenRights::kRefuse) {
      fail(err, errSize,
           say("pravo na rosadu bez krala alebo veze na ich vychodiskovom poli",
               "a castling right without its king or rook on its start square"));
      startPosition();
      return false;
    }
    gpos.gcastling = fit;
  }
  gpos.gclock = counters[0];
  gpos.gfullmove = counters[1] > 0 ? counters[1] : 1;
  return true;
}

bool setFen(const char* fen, char* err, std::size_t errSize, FenRights unfit) {
  const bool ok = readFen(fen, err, errSize, unfit);
  initKeysSeeded(kFenKeySeed);
  return ok;
}

void getFen(char* out, std::size_t size) {
  char buf[100];
  int n = 0;
  for (int row = kLastRow; row >= kFirstRow; --row) {
    int empty = 0;
    for (int col = kFirstCol; col <= kLastCol; ++col) {
      const int code = gpos.ga[squareCode(row, col)];
      if (code == kEmpty) {
        ++empty;
        continue;
      }
      if (empty > 0) buf[n++] = static_cast<char>('0' + empty);
      empty = 0;
      buf[n++] = fenLetter(code);
    }
    if (empty > 0) buf[n++] = static_cast<char>('0' + empty);
    if (row > kFirstRow) buf[n++] = '/';
  }
  buf[n++] = ' ';
  buf[n++] = gpos.gonmove == 0 ? 'w' : 'b';
  buf[n++] = ' ';
  for (int bit = 0; bit < 4; ++bit)
    if ((gpos.gcastling & (1 << bit)) != 0) buf[n++] = rightLetter(bit);
  if (gpos.gcastling == 0) buf[n++] = '-';
  buf[n++] = ' ';
  if (gpos.genp != 0) {
    // The target square lies behind the pawn, seen from its own side.
    const int row = gpos.genp / kRowLen;
    const int col = gpos.genp % kRowLen;
    const int behind = row - sideSign(gpos.gonmove == 0 ? 1 : 0);
    buf[n++] = fileLetter(col);
    buf[n++] = rankDigit(behind);
  } else {
    buf[n++] = '-';
  }
  buf[n] = '\0';
  std::snprintf(out, size, "%s %d %d", buf, gpos.gclock, gpos.gfullmove);
}

}  // namespace sach
