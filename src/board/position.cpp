// The game position and start-up.
//
// The position file is read character by character: eight board lines (rank 8 first),
// the side to move ("1" White, anything else Black), one ignored character, and the
// depth as a C integer (octal after a leading 0, hexadecimal after 0x). A file the
// program cannot play from is refused with one line naming the place and the fault;
// a missing file silently leaves the start position.

#include "board/position.h"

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
#include "board/rules.h"

namespace sach {

thread_local constinit int ga[kBoardSize]{};
thread_local constinit int gb[kBoardSize]{};
thread_local constinit Slot gpiece[kSlotCount]{};
thread_local constinit int gwq{}, gwn{}, gwb{}, gwr{}, gwp{};
thread_local constinit int gbq{}, gbn{}, gbb{}, gbr{}, gbp{};
thread_local constinit int cols[2 * kBlackFiles]{};
thread_local constinit int gonmove{};
thread_local constinit int genp{};
thread_local constinit int gcastling{};
thread_local constinit int gclock{};
thread_local constinit int gfullmove = 1;
int gcheck;
thread_local constinit int pgt{};
int gcm;
int akcia = -2;
int depth = kDefaultDepth;
int engine;
int hodn;
char variant[kVariantSize];
thread_local constinit int ending[2]{};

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
    ga[sq] = p;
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
        const int p = ga[squareCode(row, col)] * sideSign(side);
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
  const int other = 1 - gonmove;
  const Slot& k = gpiece[other * kBlackSlots];
  if (jeSach(ga, other, k.row, k.col, gwn, gbn)) {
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
      ga[squareCode(row, col)] = p;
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
  gonmove = side == '1' ? 0 : 1;
  const int skipped = in.get();
  if (skipped == '\r' && in.peek() == '\n') in.get();
  if (skipped != EOF) readDepth(in);

  if (!validateMaterial(name, err, errSize)) return LoadResult::kRefused;
  setupPieces();
  gcastling = standardRules() ? castlingFromBoard() : 0;
  if (!validateCheck(name, err, errSize)) return LoadResult::kRefused;
  return LoadResult::kLoaded;
}

}  // namespace

GameFieldList gameFields() {
  GameFieldList list{};
  auto add = [&list](const char* name, void* at, std::size_t size) {
    list.field[list.count++] = GameField{name, at, size};
  };
  add("ga", ga, sizeof ga);
  add("gb", gb, sizeof gb);
  add("gpiece", gpiece, sizeof gpiece);
  add("gwq", &gwq, sizeof gwq);
  add("gwn", &gwn, sizeof gwn);
  add("gwb", &gwb, sizeof gwb);
  add("gwr", &gwr, sizeof gwr);
  add("gwp", &gwp, sizeof gwp);
  add("gbq", &gbq, sizeof gbq);
  add("gbn", &gbn, sizeof gbn);
  add("gbb", &gbb, sizeof gbb);
  add("gbr", &gbr, sizeof gbr);
  add("gbp", &gbp, sizeof gbp);
  add("cols", cols, sizeof cols);
  add("gonmove", &gonmove, sizeof gonmove);
  add("genp", &genp, sizeof genp);
  add("gcastling", &gcastling, sizeof gcastling);
  add("gclock", &gclock, sizeof gclock);
  add("gfullmove", &gfullmove, sizeof gfullmove);
  add("pgt", &pgt, sizeof pgt);
  add("hindex", &hindex, sizeof hindex);
  add("hmark", &hmark, sizeof hmark);
  add("ending", ending, sizeof ending);
  std::size_t total = 0;
  for (int i = 0; i < list.count; ++i) total += list.field[i].size;
  if (total > kGamePositionSize) std::abort();  // the copy would not hold the position
  return list;
}

void savePosition(GamePosition* g) {
  const GameFieldList list = gameFields();
  unsigned char* p = g->bytes;
  for (int i = 0; i < list.count; ++i) {
    std::memcpy(p, list.field[i].at, list.field[i].size);
    p += list.field[i].size;
  }
}

void restorePosition(const GamePosition& g) {
  const GameFieldList list = gameFields();
  const unsigned char* p = g.bytes;
  for (int i = 0; i < list.count; ++i) {
    std::memcpy(list.field[i].at, p, list.field[i].size);
    p += list.field[i].size;
  }
}

void resetGame() {
  // Every field of the game position starts at 0, then the start position is set up.
  const GameFieldList list = gameFields();
  for (int i = 0; i < list.count; ++i) std::memset(list.field[i].at, 0, list.field[i].size);
  setStartBoard();
  gfullmove = 1;
  gcheck = 0;
  gcm = 0;
  akcia = -2;
  depth = kDefaultDepth;
  engine = 0;
  hodn = 0;
  variant[0] = '\0';
  setupPieces();
  gcastling = standardRules() ? castlingFromBoard() : 0;
}

// setupPieces() fills each slot range in increasing square code, so pieces of one kind
// enter the move list from rank 1 upward and from the a-file within a rank.
void setupPieces() {
  std::memset(gpiece, 0, sizeof gpiece);
  std::memset(piece, 0, sizeof piece);
  gwq = gwn = gwb = gwr = gwp = 0;
  gbq = gbn = gbb = gbr = gbp = 0;
  std::memset(cols, 0, sizeof cols);
  for (int sq = 0; sq < kBoardSize; ++sq) {
    const int p = ga[sq];
    const Slot here{sq / kRowLen, sq % kRowLen};
    if (p == kKing || p == -kKing) {
      const int slot = slotsBegin(p > 0 ? 0 : 1, kKing);
      gb[sq] = slot;
      gpiece[slot] = here;
    } else if (p != kEmpty && p != kBorder && p >= -kPawn && p <= kPawn) {
      int& count = slotCount(p < 0 ? 1 : 0, std::abs(p));
      const int slot = slotsBegin(p < 0 ? 1 : 0, std::abs(p)) + count;
      gb[sq] = slot;
      gpiece[slot] = here;
      ++count;
      if (std::abs(p) == kPawn) ++cols[fileIndex(p < 0 ? 1 : 0, here.col)];
    } else {
      gb[sq] = -1;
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
    const int p = ga[sq];
    if (!playing) {
      if (p != kBorder || gb[sq] != -1) return fail("border square changed", sq);
      continue;
    }
    if (p < -kPawn || p > kPawn) return fail("bad piece code", sq);
    if ((p != kEmpty) != (gb[sq] >= 0)) return fail("board and index board disagree", sq);
    if (p == kEmpty) continue;
    const int slot = gb[sq];
    if (slot >= kSlotCount) return fail("slot out of range", sq);
    const int kind = std::abs(p), side = p < 0 ? 1 : 0;
    if (slot < slotsBegin(side, kind) || slot >= slotsEnd(side, kind))
      return fail("slot outside the range of its piece", sq);
    if (gpiece[slot].row != row || gpiece[slot].col != col)
      return fail("slot does not name its square", sq);
  }
  for (int slot = 0; slot < kSlotCount; ++slot) {
    const Slot& s = gpiece[slot];
    if (holds(s)) {
      if (!onBoard(s.row, s.col)) return fail("slot off the board", slot);
      if (gb[squareCode(s.row, s.col)] != slot) return fail("stale slot", slot);
    } else if (s.row != 0 || s.col != 0) {
      return fail("empty slot not (0, 0)", slot);
    }
  }
  for (int side = 0; side < 2; ++side) {
    const Slot& k = gpiece[slotsBegin(side, kKing)];
    if (ga[squareCode(k.row, k.col)] != kKing * sideSign(side))
      return fail(side == 0 ? "White king slot" : "Black king slot", slotsBegin(side, kKing));
  }
  for (int side = 0; side < 2; ++side) {
    for (int kind = kQueen; kind <= kPawn; ++kind) {
      const int code = kind * sideSign(side);
      const int count = slotCount(side, kind);
      const int first = slotsBegin(side, kind), end = slotsEnd(side, kind);
      if (count < 0 || first + count > end) return fail("slot count beyond its range", code);
      for (int slot = first + count; slot < end; ++slot) {
        if (gpiece[slot].row != 0) return fail("piece beyond its slot count", slot);
      }
    }
  }
  int files[2 * kBlackFiles] = {};
  for (int side = 0; side < 2; ++side) {
    for (int slot = slotsBegin(side, kPawn); slot < slotsEnd(side, kPawn); ++slot) {
      if (holds(gpiece[slot])) ++files[fileIndex(side, gpiece[slot].col)];
    }
  }
  for (int i = 0; i < 2 * kBlackFiles; ++i) {
    if (files[i] != cols[i]) return fail("pawns per file", i);
  }
  if (gonmove != 0 && gonmove != 1) return fail("side to move", gonmove);
  if (gcastling < 0 || gcastling > kAllCastling || (gcastling & ~castlingFromBoard()) != 0)
    return fail("castling right without its king and rook at home", gcastling);
  if (gclock < 0) return fail("half-move clock", gclock);
  if (genp != 0) {
    // The pawn that just advanced two squares stands on its fourth rank.
    const int row = gonmove == 0 ? 6 : 5;
    if (genp < 0 || genp >= kBoardSize || genp / kRowLen != row ||
        ga[genp] != -kPawn * sideSign(gonmove))
      return fail("en-passant square holds no pawn that just advanced", genp);
  }
  int32_t index, mark;
  computeKey(&index, &mark);
  if (index != hindex || mark != hmark) return fail("position key", hindex);
  return true;
}

}  // namespace sach
