// Setting up the game position and start-up.
//
// The position file is read character by character: eight board lines (rank 8 first),
// the side to move ("1" White, anything else Black), one ignored character, and the
// depth as a C integer (octal after a leading 0, hexadecimal after 0x). A file the
// program cannot play from is refused with one line naming the place and the fault;
// a missing file silently leaves the start position.

#include "board/setup.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "board/hashtable.h"
#include "board/language.h"
#include "board/movegen.h"
#include "board/position.h"
#include "board/rules.h"

namespace sach {

namespace {

constexpr int kBackRank[8] = {kRook, kKnight, kBishop, kQueen, kKing, kBishop, kKnight, kRook};

void setStartBoard() {
  for (int sq = 0; sq < kBoardSize; ++sq) {
    const int row = sq / kRowLen, col = sq % kRowLen;
    int p = kBorder;
    if (onBoard(row, col)) {
      if (row == 2)
        p = kBackRank[col - kFirstCol];
      else if (row == 3)
        p = kPawn;
      else if (row == 8)
        p = -kPawn;
      else if (row == 9)
        p = -kBackRank[col - kFirstCol];
      else
        p = kEmpty;
    }
    gpos.ga[sq] = p;
  }
}

// A byte source over a file or a memory image, so one parser serves both.
struct Reader {
  std::FILE* file = nullptr;
  const char* p = nullptr;
  const char* end = nullptr;
  int line = 1;
  int col = 0;  // characters read on the current line

  int readError = 0;  // errno of a failed read; the file then reads as ended

  int get() {
    int c;
    if (file) {
      c = std::fgetc(file);
      if (c == EOF && std::ferror(file) && readError == 0) readError = errno != 0 ? errno : EIO;
    } else {
      c = p < end ? static_cast<unsigned char>(*p++) : EOF;
    }
    if (c == '\n') {
      ++line;
      col = 0;
    } else if (c != EOF) {
      ++col;
    }
    return c;
  }
  int peek() {
    if (file) {
      const int c = std::fgetc(file);
      if (c != EOF) std::ungetc(c, file);
      return c;
    }
    return p < end ? static_cast<unsigned char>(*p) : EOF;
  }
  // Reads one line break, "\n" or "\r\n"; false when something else stands there.
  bool lineBreak() {
    int c = get();
    if (c == '\r' && peek() == '\n') c = get();
    return c == '\n';
  }
};

int digitValue(int c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return 99;
}

// The depth as "%i" reads it; a value beyond int saturates, so that the depth check
// refuses it instead of a wrapped number slipping through.
void readDepth(Reader& in) {
  int c = in.get();
  while (isSpace(c)) c = in.get();
  bool negative = false;
  if (c == '+' || c == '-') {
    negative = c == '-';
    c = in.get();
  }
  if (c < '0' || c > '9') return;  // no integer: the default stands
  int base = 10;
  if (c == '0') {
    base = 8;
    const int next = in.peek();
    if (next == 'x' || next == 'X') {
      in.get();
      base = 16;
      c = in.get();
      if (digitValue(c) >= 16) c = '0';  // "0x" alone reads as 0
    }
  }
  long long value = 0;
  while (digitValue(c) < base) {
    value = value * base + digitValue(c);
    if (value > static_cast<long long>(INT_MAX) + 1) value = static_cast<long long>(INT_MAX) + 1;
    c = in.get();
  }
  if (negative) value = -value;
  if (value > INT_MAX) value = INT_MAX;
  if (value < INT_MIN) value = INT_MIN;
  depth = static_cast<int>(value);
}

// Board character to piece code: "0" empty, "1".."6" White, "A".."F" Black.
int decode(int c) {
  if (c == '0') return kEmpty;
  if (c >= '1' && c <= '6') return c - '0';
  if (c >= 'A' && c <= 'F') return 64 - c;
  return kBorder;  // not a piece character
}

const char* sideName(int side) {
  if (side == 0) return say("biely", "White");
  return say("cierny", "Black");
}

// Checks the material on ga that the game can hold; runs before the piece list is
// built, whose slot ranges have room for exactly this much.
bool validateMaterial(const char* name, char* err, std::size_t errSize) {
  for (int side = 0; side < 2; ++side) {
    int kings = 0, pawns = 0, promoted = 0;
    int counts[7] = {};
    for (int row = kFirstRow; row <= kLastRow; ++row) {
      for (int col = kFirstCol; col <= kLastCol; ++col) {
        const int p = gpos.ga[squareCode(row, col)] * sideSign(side);
        if (p <= 0) continue;
        ++counts[p];
        if (p == kPawn && (row == 2 || row == 9)) {
          std::snprintf(
              err, errSize,
              say("%s: riadok %d, stlpec %d: pesiak nemoze stat na prvom ani poslednom rade",
                  "%s: line %d, column %d: a pawn cannot stand on the first or last rank"),
              name, kLastRow + 1 - row, col - kFirstCol + 1);
          return false;
        }
      }
    }
    kings = counts[kKing];
    pawns = counts[kPawn];
    if (kings != 1) {
      std::snprintf(err, errSize,
                    say("%s: %s musi mat prave jedneho krala, ma %d",
                        "%s: %s must have exactly one king, has %d"),
                    name, sideName(side), kings);
      return false;
    }
    if (pawns > 8) {
      std::snprintf(err, errSize,
                    say("%s: %s ma %d pesiakov, najviac moze mat 8",
                        "%s: %s has %d pawns, at most 8 are possible"),
                    name, sideName(side), pawns);
      return false;
    }
    // Pieces beyond the initial set must have come from promotions.
    static constexpr int kInitial[7] = {0, 1, 1, 2, 2, 2, 8};
    for (int kind = kQueen; kind <= kRook; ++kind) {
      if (counts[kind] > kInitial[kind]) promoted += counts[kind] - kInitial[kind];
    }
    if (promoted > 8 - pawns) {
      std::snprintf(err, errSize,
                    say("%s: %s ma prilis vela figur: premenenych %d, chybajucich pesiakov %d",
                        "%s: %s has too many pieces: %d promoted, %d pawns missing"),
                    name, sideName(side), promoted, 8 - pawns);
      return false;
    }
  }
  return true;
}

// The side not to move must not be in check: the generator would offer its king.
bool validateCheck(const char* name, char* err, std::size_t errSize) {
  const int other = 1 - gpos.gonmove;
  const Slot& k = gpos.gpiece[other * kBlackSlots];
  if (jeSach(gpos.ga, other, k.row, k.col, gpos.gwn, gpos.gbn)) {
    std::snprintf(
        err, errSize,
        say("%s: %s nie je na tahu, a predsa je v sachu", "%s: %s is not to move and yet in check"),
        name, sideName(other));
    return false;
  }
  return true;
}

void cannotRead(const char* path, const char* reason, char* err, std::size_t errSize) {
  std::snprintf(err, errSize, say("%s: subor sa neda citat: %s", "%s: cannot read the file: %s"),
                path, reason);
}

LoadResult parse(Reader& in, const char* name, char* err, std::size_t errSize) {
  resetGame();
  for (int row = kLastRow; row >= kFirstRow; --row) {
    for (int col = kFirstCol; col <= kLastCol; ++col) {
      const int c = in.get();
      if (c == EOF) {
        std::snprintf(err, errSize,
                      say("%s: riadok %d: subor konci pred koncom sachovnice",
                          "%s: line %d: the file ends before the board does"),
                      name, in.line);
        return LoadResult::kRefused;
      }
      if (c == '\n' || c == '\r') {
        std::snprintf(err, errSize,
                      say("%s: riadok %d: riadok sachovnice ma len %d znakov z 8",
                          "%s: line %d: the board line has only %d characters of 8"),
                      name, c == '\n' ? in.line - 1 : in.line, col - kFirstCol);
        return LoadResult::kRefused;
      }
      const int p = decode(c);
      if (p == kBorder) {
        if (c >= 33 && c <= 126) {
          std::snprintf(err, errSize,
                        say("%s: riadok %d, stlpec %d: neznamy znak '%c' na sachovnici",
                            "%s: line %d, column %d: unknown character '%c' on the board"),
                        name, in.line, in.col, c);
        } else {
          std::snprintf(err, errSize,
                        say("%s: riadok %d, stlpec %d: neznamy znak (bajt %d) na sachovnici",
                            "%s: line %d, column %d: unknown character (byte %d) on the board"),
                        name, in.line, in.col, c);
        }
        return LoadResult::kRefused;
      }
      gpos.ga[squareCode(row, col)] = p;
    }
    const int line = in.line;
    if (!in.lineBreak()) {
      std::snprintf(err, errSize,
                    say("%s: riadok %d: riadok sachovnice ma mat 8 znakov a potom koniec riadku",
                        "%s: line %d: a board line must have 8 characters and a line break"),
                    name, line);
      return LoadResult::kRefused;
    }
  }
  const int side = in.get();
  if (side == EOF) {
    std::snprintf(err, errSize,
                  say("%s: riadok %d: subor konci pred znakom strany na tahu",
                      "%s: line %d: the file ends before the side to move"),
                  name, in.line);
    return LoadResult::kRefused;
  }
  gpos.gonmove = side == '1' ? 0 : 1;
  const int skipped = in.get();
  if (skipped == '\r' && in.peek() == '\n') in.get();
  if (skipped != EOF) readDepth(in);

  if (!validateMaterial(name, err, errSize)) return LoadResult::kRefused;
  setupPieces();
  gpos.gcastling = standardRules() ? castlingFromBoard() : 0;
  if (!validateCheck(name, err, errSize)) return LoadResult::kRefused;
  return LoadResult::kLoaded;
}

}  // namespace

void resetGame() {
  gpos = Position{};
  setStartBoard();
  gcm = 0;
  depth = kDefaultDepth;
  setupPieces();
  setCastlingFiles(kStandardCastlingFiles);
  gpos.gcastling = standardRules() ? castlingFromBoard() : 0;
}

// setupPieces() fills each slot range in increasing square code, so pieces of one kind
// enter the move list from rank 1 upward and from the a-file within a rank.
void setupPieces() {
  std::memset(gpos.gpiece, 0, sizeof gpos.gpiece);
  std::memset(piece, 0, sizeof piece);
  gpos.gwq = gpos.gwn = gpos.gwb = gpos.gwr = gpos.gwp = 0;
  gpos.gbq = gpos.gbn = gpos.gbb = gpos.gbr = gpos.gbp = 0;
  std::memset(gpos.cols, 0, sizeof gpos.cols);
  for (int sq = 0; sq < kBoardSize; ++sq) {
    const int p = gpos.ga[sq];
    const Slot here{sq / kRowLen, sq % kRowLen};
    if (p == kKing || p == -kKing) {
      const int slot = slotsBegin(p > 0 ? 0 : 1, kKing);
      gpos.gb[sq] = slot;
      gpos.gpiece[slot] = here;
    } else if (p != kEmpty && p != kBorder && p >= -kPawn && p <= kPawn) {
      int& count = slotCount(p < 0 ? 1 : 0, std::abs(p));
      const int slot = slotsBegin(p < 0 ? 1 : 0, std::abs(p)) + count;
      gpos.gb[sq] = slot;
      gpos.gpiece[slot] = here;
      ++count;
      if (std::abs(p) == kPawn) ++gpos.cols[fileIndex(p < 0 ? 1 : 0, here.col)];
    } else {
      gpos.gb[sq] = -1;
    }
  }
}

LoadResult loadPositionText(const char* data, std::size_t size, const char* name, char* err,
                            std::size_t errSize) {
  Reader in;
  in.p = data;
  in.end = data + size;
  const LoadResult r = parse(in, name, err, errSize);
  if (r == LoadResult::kRefused) resetGame();
  return r;
}

void missingFileMessage(const char* path, char* err, std::size_t errSize) {
  cannotRead(path, std::strerror(ENOENT), err, errSize);
}

// loadPositionFile() opens without blocking, so that a FIFO is refused at once instead
// of waiting for a writer, and looks at what it opened before reading: a directory opens
// for reading too, and would otherwise read as a file that ends before the board.
LoadResult loadPositionFile(const char* path, char* err, std::size_t errSize) {
  resetGame();
  const int fd = ::open(path, O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) {
    if (errno == ENOENT) return LoadResult::kMissing;
    cannotRead(path, std::strerror(errno), err, errSize);
    return LoadResult::kRefused;
  }
  struct stat st {};
  const char* reason = nullptr;
  if (::fstat(fd, &st) != 0)
    reason = std::strerror(errno);
  else if (S_ISDIR(st.st_mode))
    reason = std::strerror(EISDIR);
  else if (!S_ISREG(st.st_mode))
    reason = say("nie je obycajny subor", "not a regular file");
  std::FILE* f = reason == nullptr ? ::fdopen(fd, "rb") : nullptr;
  if (f == nullptr) {
    if (reason == nullptr) reason = std::strerror(errno);
    ::close(fd);
    cannotRead(path, reason, err, errSize);
    return LoadResult::kRefused;
  }
  Reader in;
  in.file = f;
  LoadResult r = parse(in, path, err, errSize);
  // A read error is the reason, whatever the parser made of the bytes before it.
  if (in.readError != 0) {
    cannotRead(path, std::strerror(in.readError), err, errSize);
    r = LoadResult::kRefused;
  }
  std::fclose(f);
  if (r == LoadResult::kRefused) resetGame();
  return r;
}

int initPos() {
  char err[256];
  if (loadPositionFile("position.txt", err, sizeof err) == LoadResult::kRefused) {
    std::fprintf(stderr, "%s\n", err);
    return 1;
  }
  initKeys();
  return 0;
}

bool positionIsOk(char* why, std::size_t whySize) {
  auto fail = [&](const char* what, int n) {
    if (why && whySize) std::snprintf(why, whySize, "%s (%d)", what, n);
    return false;
  };
  for (int sq = 0; sq < kBoardSize; ++sq) {
    const int row = sq / kRowLen, col = sq % kRowLen;
    const bool playing = onBoard(row, col);
    const int p = gpos.ga[sq];
    if (!playing) {
      if (p != kBorder || gpos.gb[sq] != -1) return fail("border square changed", sq);
      continue;
    }
    if (p < -kPawn || p > kPawn) return fail("bad piece code", sq);
    if ((p != kEmpty) != (gpos.gb[sq] >= 0)) return fail("board and index board disagree", sq);
    if (p == kEmpty) continue;
    const int slot = gpos.gb[sq];
    if (slot >= kSlotCount) return fail("slot out of range", sq);
    const int kind = std::abs(p), side = p < 0 ? 1 : 0;
    if (slot < slotsBegin(side, kind) || slot >= slotsEnd(side, kind))
      return fail("slot outside the range of its piece", sq);
    if (gpos.gpiece[slot].row != row || gpos.gpiece[slot].col != col)
      return fail("slot does not name its square", sq);
  }
  for (int slot = 0; slot < kSlotCount; ++slot) {
    const Slot& s = gpos.gpiece[slot];
    if (holds(s)) {
      if (!onBoard(s.row, s.col)) return fail("slot off the board", slot);
      if (gpos.gb[squareCode(s.row, s.col)] != slot) return fail("stale slot", slot);
    } else if (s.row != 0 || s.col != 0) {
      return fail("empty slot not (0, 0)", slot);
    }
  }
  for (int side = 0; side < 2; ++side) {
    const Slot& k = gpos.gpiece[slotsBegin(side, kKing)];
    if (gpos.ga[squareCode(k.row, k.col)] != kKing * sideSign(side))
      return fail(side == 0 ? "White king slot" : "Black king slot", slotsBegin(side, kKing));
  }
  for (int side = 0; side < 2; ++side) {
    for (int kind = kQueen; kind <= kPawn; ++kind) {
      const int code = kind * sideSign(side);
      const int count = slotCount(side, kind);
      const int first = slotsBegin(side, kind), end = slotsEnd(side, kind);
      if (count < 0 || first + count > end) return fail("slot count beyond its range", code);
      for (int slot = first + count; slot < end; ++slot) {
        if (gpos.gpiece[slot].row != 0) return fail("piece beyond its slot count", slot);
      }
    }
  }
  int files[2 * kBlackFiles] = {};
  for (int side = 0; side < 2; ++side) {
    for (int slot = slotsBegin(side, kPawn); slot < slotsEnd(side, kPawn); ++slot) {
      if (holds(gpos.gpiece[slot])) ++files[fileIndex(side, gpos.gpiece[slot].col)];
    }
  }
  for (int i = 0; i < 2 * kBlackFiles; ++i) {
    if (files[i] != gpos.cols[i]) return fail("pawns per file", i);
  }
  if (gpos.gonmove != 0 && gpos.gonmove != 1) return fail("side to move", gpos.gonmove);
  if (gpos.gcastling < 0 || gpos.gcastling > kAllCastling ||
      (gpos.gcastling & ~castlingFromBoard()) != 0)
    return fail("castling right without its king and rook at home", gpos.gcastling);
  if (gpos.gclock < 0) return fail("half-move clock", gpos.gclock);
  if (gpos.genp != 0) {
    // The pawn that just advanced two squares stands on its fourth rank.
    const int row = gpos.gonmove == 0 ? 6 : 5;
    if (gpos.genp < 0 || gpos.genp >= kBoardSize || gpos.genp / kRowLen != row ||
        gpos.ga[gpos.genp] != -kPawn * sideSign(gpos.gonmove))
      return fail("en-passant square holds no pawn that just advanced", gpos.genp);
  }
  int32_t index, mark;
  computeKey(&index, &mark);
  if (index != gpos.hindex || mark != gpos.hmark) return fail("position key", gpos.hindex);
  return true;
}

}  // namespace sach
