// The scratch position, the check test and the move generator.
//
// Every candidate move is made on the scratch board, the mover's king is tested, and
// the move is unmade; only moves that leave the king safe are recorded. Pieces are
// found through the piece list, never by scanning the board, and the border marker
// stops every ray and fails every jump, so no square needs a bounds test.

#include "board/movegen.h"

#include <algorithm>
#include <cstddef>
#include <cstring>

namespace sach {

thread_local constinit int a[kBoardSize]{};
thread_local constinit Slot piece[kSlotCount]{};
thread_local constinit int wq{}, wn{}, wb{}, wr{}, wp{}, bq{}, bn{}, bb{}, br{}, bp{};
thread_local constinit int onmove{};
thread_local constinit int enp{};
thread_local constinit int castle{};  // scratch castling rights
thread_local constinit MoveRecord move[kMoveListSize]{};
thread_local constinit int cm{};

// A board whose playing squares are empty and whose border holds the marker. Every
// search thread has its own scratch board and sets its border once when it starts.
void initScratchBoard() {
  for (int sq = 0; sq < kBoardSize; ++sq) {
    const int row = sq / kRowLen, col = sq % kRowLen;
    a[sq] = onBoard(row, col) ? kEmpty : kBorder;
  }
}

namespace {
const bool scratchBorderSet = (initScratchBoard(), true);

// Directions as (forward rows, columns), in the generation order; forward is multiplied
// by the side sign. The one statement of how each piece moves.
constexpr int kQueenDirs[8][2] = {{1, 0}, {1, -1}, {1, 1},   {0, -1},
                                  {0, 1}, {-1, 0}, {-1, -1}, {-1, 1}};
constexpr int kKnightJumps[8][2] = {{2, -1},  {2, 1},  {1, -2},  {1, 2},
                                    {-1, -2}, {-1, 2}, {-2, -1}, {-2, 1}};
constexpr int kBishopDirs[4][2] = {{1, -1}, {1, 1}, {-1, -1}, {-1, 1}};
constexpr int kRookDirs[4][2] = {{1, 0}, {0, -1}, {0, 1}, {-1, 0}};

// The same directions as square-code steps by side (0 White, 1 Black), for the fast
// generator and the attack tests.
template <int N>
struct Steps {
  int side[2][N];
};
template <int N>
constexpr Steps<N> stepsOf(const int (&dirs)[N][2]) {
  Steps<N> s{};
  for (int side = 0; side < 2; ++side)
    for (int i = 0; i < N; ++i)
      s.side[side][i] = dirs[i][0] * (1 - 2 * side) * kRowLen + dirs[i][1];
  return s;
}
constexpr Steps<8> kQueenSteps = stepsOf(kQueenDirs);
constexpr Steps<8> kKnightSteps = stepsOf(kKnightJumps);
constexpr Steps<4> kBishopSteps = stepsOf(kBishopDirs);
constexpr Steps<4> kRookSteps = stepsOf(kRookDirs);
static_assert(kQueenSteps.side[1][0] == -kRowLen && kKnightSteps.side[0][1] == 25,
              "forward is up the board for White, down for Black");
// Every square a knight reaches from a square (either side's steps, in any order).
constexpr const int (&kKnightReach)[8] = kKnightSteps.side[0];

// Copies the 64 playing squares; the borders of both boards are left alone.
inline void copyPlayingSquares(int* to, const int* from) {
  for (int row = kFirstRow; row <= kLastRow; ++row) {
    std::memcpy(to + row * kRowLen + 2, from + row * kRowLen + 2, 8 * sizeof(int));
  }
}

inline void copySlots(Slot* to, const Slot* from, int first, int count) {
  for (int s = first; s < first + count; ++s) to[s] = from[s];
}

// The slow generator's inner workers, on the scratch position.
int jeSach_();
void generujStranu_();
void zistiLiniu(int slot, int dr, int dc, int sign);
void pridajTah(int slot, int dr, int dc);
void tryCastling(int side, int rookCol, int toCol);
// Whether square sq of board is attacked by the opponent of `side` (0 White, 1 Black).
bool squareAttacked(const int* board, int sq, int side);
}  // namespace

// jeSach() loads the board, side, king square and knight counts that the test reads.
// The generator passes the scratch board itself, and then nothing needs copying.
int jeSach(const int* board, int side, int kingRow, int kingCol, int whiteKnights,
           int blackKnights) {
  if (board != a) copyPlayingSquares(a, board);
  onmove = side;
  piece[side * kBlackSlots] = Slot{kingRow, kingCol};
  wn = whiteKnights;
  bn = blackKnights;
  return jeSach_();
}

namespace {
// jeSach_() looks along the eight rays from the king for the first piece on each, then
// at the knight squares; knights are skipped when the opponent never had a knight slot.
int jeSach_() {
  const int s = onmove;
  const Slot& k = piece[s * kBlackSlots];
  const int king = squareCode(k.row, k.col);
  const int opp = s == 0 ? -1 : 1;  // opposing code = opp * kind
  const int pawnRow = sideSign(s);  // row step toward a pawn that attacks the king
  for (int dc = -1; dc <= 1; ++dc) {
    for (int dr = -1; dr <= 1; ++dr) {
      if (dr == 0 && dc == 0) continue;
      const int step = dr * kRowLen + dc;
      int sq = king + step;
      int dist = 1;
      while (a[sq] == kEmpty) {
        sq += step;
        ++dist;
      }
      const int e = a[sq];
      if (dr != 0 && dc != 0) {
        if (e == opp * kQueen || e == opp * kBishop) return 1;
        if (dist == 1 && e == opp * kPawn && dr == pawnRow) return 1;
      } else if (e == opp * kRook || e == opp * kQueen) {
        return 1;
      }
      if (dist == 1 && e == opp * kKing) return 1;
    }
  }
  if ((s == 0 ? bn : wn) < 1) return 0;
  for (int j : kKnightReach) {
    if (a[king + j] == opp * kKnight) return 1;
  }
  return 0;
}
}  // namespace

void generujGTahy() { gcm = slowGameMoves(gmove); }

int slowGameMoves(MoveRecord* dest) {
  int count = 0;
  return generujStranu(gpos.ga, gpos.gonmove, gpos.genp, gpos.gwq, gpos.gwn, gpos.gwb, gpos.gwr,
                       gpos.gwp, gpos.gbq, gpos.gbn, gpos.gbb, gpos.gbr, gpos.gbp, gpos.gpiece,
                       count, dest, gpos.gcastling);
}

bool gameInCheck() {
  const Slot& k = gpos.gpiece[gpos.gonmove * kBlackSlots];
  return squareAttacked(gpos.ga, squareCode(k.row, k.col), gpos.gonmove);
}

int generujStranu(const int* board, int side, int enPassant, int wQueens, int wKnights,
                  int wBishops, int wRooks, int wPawns, int bQueens, int bKnights, int bBishops,
                  int bRooks, int bPawns, const Slot* pieces, int& count, MoveRecord* dest,
                  int castling) {
  // Step 1. Load the scratch position: board, side, counts, and only the counted slots
  copyPlayingSquares(a, board);
  onmove = side;
  enp = enPassant;
  castle = castling;
  wq = wQueens, wn = wKnights, wb = wBishops, wr = wRooks, wp = wPawns;
  bq = bQueens, bn = bKnights, bb = bBishops, br = bRooks, bp = bPawns;
  piece[kKingSlot] = pieces[kKingSlot];
  copySlots(piece, pieces, kQueenSlots, wq);
  copySlots(piece, pieces, kKnightSlots, wn);
  copySlots(piece, pieces, kBishopSlots, wb);
  copySlots(piece, pieces, kRookSlots, wr);
  copySlots(piece, pieces, kPawnSlots, wp);
  piece[kBlackSlots + kKingSlot] = pieces[kBlackSlots + kKingSlot];
  copySlots(piece, pieces, kBlackSlots + kQueenSlots, bq);
  copySlots(piece, pieces, kBlackSlots + kKnightSlots, bn);
  copySlots(piece, pieces, kBlackSlots + kBishopSlots, bb);
  copySlots(piece, pieces, kBlackSlots + kRookSlots, br);
  copySlots(piece, pieces, kBlackSlots + kPawnSlots, bp);

  // Step 2. Generate
  cm = count;
  generujStranu_();
  count = cm;

  // Step 3. Hand over the integer fields only; the caller's texts stay as they were
  constexpr std::size_t kFields = offsetof(MoveRecord, text);
  for (int i = 0; i < cm; ++i) std::memcpy(&dest[i], &move[i], kFields);
  return cm;
}

namespace {

// The piece of `slot` tries each (dr, dc) of `steps` as a jump onto an empty or
// opposing square: target code times the sign between -kPawn and kEmpty.
inline void tryJumps(int slot, const int (*steps)[2], int o) {
  const Slot& s = piece[slot];
  for (int i = 0; i < 8; ++i) {
    const int dr = steps[i][0] * o, dc = steps[i][1];
    const int t = a[squareCode(s.row + dr, s.col + dc)] * o;
    if (t >= -kPawn && t <= kEmpty) pridajTah(slot, dr, dc);
  }
}

template <int N>
inline void slidePieces(int first, int count, const int (&dirs)[N][2], int o) {
  for (int slot = first; slot < first + count; ++slot) {
    if (!holds(piece[slot])) continue;
    for (const auto& d : dirs) zistiLiniu(slot, d[0] * o, d[1], o);
  }
}

// generujStranu_() walks the side's pieces kind by kind in slot order, so the list
// reads queens, knights, bishops, rooks, king, pawns: the order the user sees.
void generujStranu_() {
  const int side = onmove;
  const int base = side * kBlackSlots;
  const int nq = side == 0 ? wq : bq, nn = side == 0 ? wn : bn, nb = side == 0 ? wb : bb;
  const int nr = side == 0 ? wr : br, np = side == 0 ? wp : bp;
  const int o = sideSign(side);
  onmove = o;

  slidePieces(base + kQueenSlots, nq, kQueenDirs, o);
  for (int slot = base + kKnightSlots; slot < base + kKnightSlots + nn; ++slot) {
    if (holds(piece[slot])) tryJumps(slot, kKnightJumps, o);
  }
  slidePieces(base + kBishopSlots, nb, kBishopDirs, o);
  slidePieces(base + kRookSlots, nr, kRookDirs, o);
  tryJumps(base + kKingSlot, kQueenDirs, o);
  if ((castle & castlingOf(side)) != 0) {
    onmove = side;
    if ((castle & (side == 0 ? kWhiteKingSide : kBlackKingSide)) != 0)
      tryCastling(side, castlingFiles.rook[castlingBit(side, true)], kKingSideCol);
    if ((castle & (side == 0 ? kWhiteQueenSide : kBlackQueenSide)) != 0)
      tryCastling(side, castlingFiles.rook[castlingBit(side, false)], kQueenSideCol);
    onmove = o;
  }

  const int startRow = side == 0 ? 3 : 8;
  for (int slot = base + kPawnSlots; slot < base + kPawnSlots + np; ++slot) {
    const Slot& s = piece[slot];
    if (!holds(s)) continue;
    const int ahead = squareCode(s.row + o, s.col);
    for (int dc = -1; dc <= 1; dc += 2) {
      const int t = a[ahead + dc] * o;
      if (t >= -kPawn && t <= -kKing) pridajTah(slot, o, dc);
    }
    if (enp > 0 && s.row == enp / kRowLen) {
      const int dc = enp % kRowLen - s.col;
      if (dc == 1 || dc == -1) pridajTah(slot, o, dc);
    }
    if (a[ahead] == kEmpty) {
      if (s.row == startRow && a[ahead + o * kRowLen] == kEmpty) pridajTah(slot, 2 * o, 0);
      pridajTah(slot, o, 0);
    }
  }
  onmove = side;
}

// tryCastling() records the castling toward the rook on rookCol when king and rook stand
// at home, every square the two pass or land on is empty but for themselves, and the king
// is not in check on its square, on any it passes or on the one it lands on. The attacks
// are tested with king and rook lifted off the board: in Chess960 the rook may stand on
// the king's path, or shield the square the king lands on until it moves (with a queen
// behind it on the home row). onmove is the side (0/1).
void tryCastling(int side, int rookCol, int toCol) {
  const int home = side == 0 ? kFirstRow : kLastRow;
  const int s = sideSign(side);
  const int kingCol = castlingFiles.king[side];
  const int kingSq = squareCode(home, kingCol), rookSq = squareCode(home, rookCol);
  if (a[kingSq] != s * kKing || a[rookSq] != s * kRook) return;
  const int rookTo = castlingRookTo(toCol);
  const int low = std::min({kingCol, toCol, rookCol, rookTo});
  const int high = std::max({kingCol, toCol, rookCol, rookTo});
  a[kingSq] = kEmpty;
  a[rookSq] = kEmpty;
  bool open = true;
  for (int c = low; open && c <= high; ++c) open = a[squareCode(home, c)] == kEmpty;
  Slot& king = piece[side * kBlackSlots];
  const int dir = toCol >= kingCol ? 1 : -1;
  bool attacked = false;
  for (int c = kingCol; open && !attacked; c += dir) {
    a[squareCode(home, c)] = s * kKing;
    king = Slot{home, c};
    attacked = jeSach_() != 0;
    a[squareCode(home, c)] = kEmpty;
    if (c == toCol) break;
  }
  king = Slot{home, kingCol};
  a[kingSq] = s * kKing;
  a[rookSq] = s * kRook;
  if (!open || attacked) return;
  MoveRecord& r = move[cm++];
  r.fromRow = home;
  r.fromCol = kingCol;
  r.toRow = home;
  r.toCol = toCol;
  r.special = kCastling;
}

// zistiLiniu() tries every empty square along a ray, then the capture that ends it.
void zistiLiniu(int slot, int dr, int dc, int sign) {
  const Slot& s = piece[slot];
  const int step = dr * kRowLen + dc;
  int sq = squareCode(s.row, s.col) + step;
  int k = 1;
  while (a[sq] == kEmpty) {
    pridajTah(slot, k * dr, k * dc);
    sq += step;
    ++k;
  }
  const int t = a[sq] * sign;
  if (t >= -kPawn && t <= -kKing) pridajTah(slot, k * dr, k * dc);
}

// pridajTah() makes the move on the scratch board, asks whether the mover's king is
// attacked, unmakes it, and records it only if the king was safe.
void pridajTah(int slot, int dr, int dc) {
  const int o = onmove;
  const int side = o == 1 ? 0 : 1;
  const int fromRow = piece[slot].row, fromCol = piece[slot].col;
  const int from = squareCode(fromRow, fromCol);
  const int to = from + dr * kRowLen + dc;
  const int p = a[from];
  const bool pawn = p * o == kPawn;

  // Step 1. Make the move; a pawn moving sideways onto an empty square takes en passant
  const bool enPassant = pawn && dc != 0 && a[to] == kEmpty;
  const int epSquare = from + dc;
  if (enPassant) a[epSquare] = kEmpty;
  const int captured = a[to];
  a[from] = kEmpty;
  a[to] = p;
  // Step 2. The king test reads the king's slot
  const bool king = p * o == kKing;
  if (king) piece[slot] = Slot{fromRow + dr, fromCol + dc};
  // Step 3. A captured knight no longer attacks; only the opponent's count matters
  const bool knightTaken = captured == kKnight || captured == -kKnight;
  if (knightTaken) --wn, --bn;

  // Step 4. Test the mover's king on the scratch board as it stands
  onmove = side;
  const int attacked = jeSach_();
  onmove = o;

  // Step 5. Unmake
  if (knightTaken) ++wn, ++bn;
  if (king) piece[slot] = Slot{fromRow, fromCol};
  a[from] = p;
  a[to] = captured;
  if (enPassant) a[epSquare] = -kPawn * o;

  // Step 6. Record
  if (attacked) return;
  const int toRow = fromRow + dr, toCol = fromCol + dc;
  auto add = [&](int special) {
    MoveRecord& r = move[cm++];
    r.fromRow = fromRow;
    r.fromCol = fromCol;
    r.toRow = toRow;
    r.toCol = toCol;
    r.special = special;
  };
  if (enPassant) {
    add(enp);
  } else if (pawn && toRow == (o == 1 ? 9 : 2)) {
    for (int kind = kQueen; kind <= kRook; ++kind) add(kind);
  } else {
    add(0);
  }
}

}  // namespace

// ---------------------------------------------------------------------------------------
// The fast generator
//
// It yields the same legal moves in the same order as generujStranu, but works on the game
// position itself and makes a trial move only where a move could expose the king: king
// steps, en-passant captures, moves of pinned pieces, and every move when the king is in
// check. The checks and pins of the side to move are found once, by one walk along each
// of the eight rays from the king.

namespace {

// Row, column and square-set bit of each square code (the bit of a border square is 0).
struct SquareTables {
  int row[kBoardSize];
  int col[kBoardSize];
  std::uint64_t bit[kBoardSize];
  int index[kBoardSize];  // 0 (a1) .. 63 (h8), 0 outside the playing area
  constexpr SquareTables() : row(), col(), bit(), index() {
    for (int sq = 0; sq < kBoardSize; ++sq) {
      row[sq] = sq / kRowLen;
      col[sq] = sq % kRowLen;
      const bool playing = onBoard(row[sq], col[sq]);
      index[sq] = playing ? (row[sq] - 2) * 8 + col[sq] - 2 : 0;
      bit[sq] = playing ? std::uint64_t{1} << index[sq] : 0;
    }
  }
};
constexpr SquareTables kSquares;

inline std::uint64_t squareBit(int sq) { return kSquares.bit[sq]; }

// Templated on the side to move as well, so that every sign test folds away.
template <GenMode M, int Side>
class FastGen {
 public:
  FastGen(MoveRecord* dest, const Bitboards* bits) : out_(dest), bits_(bits) {}

  int run() {
    constexpr int side = Side;
    const Slot& k = gpos.gpiece[side * kBlackSlots];
    king_ = squareCode(k.row, k.col);
    if (bits_ != nullptr)
      findChecksAndPins(*bits_);
    else
      findChecksAndPins();

    const int base = side * kBlackSlots;
    const int nq = side == 0 ? gpos.gwq : gpos.gbq, nn = side == 0 ? gpos.gwn : gpos.gbn,
              nb = side == 0 ? gpos.gwb : gpos.gbb;
    const int nr = side == 0 ? gpos.gwr : gpos.gbr, np = side == 0 ? gpos.gwp : gpos.gbp;
    for (int s = base + kQueenSlots; s < base + kQueenSlots + nq; ++s) {
      if (holds(gpos.gpiece[s])) slide(squareOf(s), kQueenSteps.side[side], 8);
      if (done()) return n_;
    }
    for (int s = base + kKnightSlots; s < base + kKnightSlots + nn; ++s) {
      if (holds(gpos.gpiece[s])) jumps(squareOf(s), kKnightSteps.side[side], pinned(squareOf(s)));
      if (done()) return n_;
    }
    for (int s = base + kBishopSlots; s < base + kBishopSlots + nb; ++s) {
      if (holds(gpos.gpiece[s])) slide(squareOf(s), kBishopSteps.side[side], 4);
      if (done()) return n_;
    }
    for (int s = base + kRookSlots; s < base + kRookSlots + nr; ++s) {
      if (holds(gpos.gpiece[s])) slide(squareOf(s), kRookSteps.side[side], 4);
      if (done()) return n_;
    }
    kingSteps(kQueenSteps.side[side]);
    if ((gpos.gcastling & castlingOf(side)) != 0 && wantQuiet() && !inCheck_) {
      if ((gpos.gcastling & (side == 0 ? kWhiteKingSide : kBlackKingSide)) != 0)
        castling(castlingFiles.rook[castlingBit(side, true)], kKingSideCol);
      if ((gpos.gcastling & (side == 0 ? kWhiteQueenSide : kBlackQueenSide)) != 0)
        castling(castlingFiles.rook[castlingBit(side, false)], kQueenSideCol);
    }
    if (done()) return n_;
    const int startRow = side == 0 ? 3 : 8;
    const int lastRow = side == 0 ? 9 : 2;
    for (int s = base + kPawnSlots; s < base + kPawnSlots + np; ++s) {
      const Slot& at = gpos.gpiece[s];
      if (!holds(at)) continue;
      pawn(squareCode(at.row, at.col), at.row == startRow, at.row + o_ == lastRow);
      if (done()) return n_;
    }
    return n_;
  }

 private:
  static int squareOf(int slot) { return squareCode(gpos.gpiece[slot].row, gpos.gpiece[slot].col); }

  bool done() const { return M == GenMode::kAny && n_ > 0; }

  bool pinned(int from) const { return (pinned_ & squareBit(from)) != 0; }

  // Whether a move that is neither a king step nor en passant is legal: a pinned piece
  // (and the king, `trial`) by the trial move; any other when the king is not in check,
  // or when it lands on the checking piece or between it and the king.
  bool allowed(int from, int to, bool trial) const {
    if (trial) return legal(from, to, 0);
    return !inCheck_ || (evasions_ & squareBit(to)) != 0;
  }

  // A check along the ray from the king to sq (inclusive) or by the knight on sq: the
  // squares that answer it, none after a second check.
  void addCheck(int sq, int d) {
    std::uint64_t line = 0;
    for (int t = king_ + d; t != sq; t += d) line |= squareBit(t);
    line |= squareBit(sq);
    evasions_ = inCheck_ ? 0 : line;
    inCheck_ = true;
  }

  // Only an opposing slider on a line with the king can check or pin along that line: the
  // first piece from the king toward it is the slider itself (a check) or an own piece
  // with the slider right behind it (a pin). Knights and pawns check from fixed squares.
  void findChecksAndPins() {
    const int opp = -o_;
    const int base = Side == 0 ? kBlackSlots : 0;
    const int nq = Side == 0 ? gpos.gbq : gpos.gwq, nb = Side == 0 ? gpos.gbb : gpos.gwb;
    const int nr = Side == 0 ? gpos.gbr : gpos.gwr, nn = Side == 0 ? gpos.gbn : gpos.gwn;
    for (int s = base + kQueenSlots; s < base + kQueenSlots + nq; ++s) lineOf(s, true, true);
    for (int s = base + kBishopSlots; s < base + kBishopSlots + nb; ++s) lineOf(s, false, true);
    for (int s = base + kRookSlots; s < base + kRookSlots + nr; ++s) lineOf(s, true, false);
    if (nn > 0) {
      for (int j : kKnightReach)
        if (gpos.ga[king_ + j] == opp * kKnight) addCheck(king_ + j, j);
    }
    for (int dc = -1; dc <= 1; dc += 2) {
      const int d = o_ * kRowLen + dc;
      if (gpos.ga[king_ + d] == opp * kPawn) addCheck(king_ + d, d);
    }
  }

  // The same from the piece sets: the leapers on their squares; every opposing slider on a
  // line with the king checks when nothing stands between, and pins an own piece that
  // stands there alone.
  void findChecksAndPins(const Bitboards& b) {
    // The mailbox step of each direction, in Direction's order.
    static constexpr int kDirStep[8] = {kRowLen + 1, kRowLen - 1, -kRowLen + 1, -kRowLen - 1,
                                        1,           -1,          kRowLen,      -kRowLen};
    const int k = kSquares.index[king_];
    const Bits* opp = b.pieces[1 - Side];
    const Bits occupied = b.occupied();
    for (Bits s = (kAttacks.knight[k] & opp[kKnight]) | (kAttacks.pawn[Side][k] & opp[kPawn]);
         s != 0; s &= s - 1) {
      const int at = codeOfIndex(firstSquare(s));
      addCheck(at, at - king_);
    }
    const Bits diagonals = kAttacks.ray[kNorthEast][k] | kAttacks.ray[kNorthWest][k] |
                           kAttacks.ray[kSouthEast][k] | kAttacks.ray[kSouthWest][k];
    const Bits lines = kAttacks.ray[kEast][k] | kAttacks.ray[kWest][k] | kAttacks.ray[kNorth][k] |
                       kAttacks.ray[kSouth][k];
    for (Bits s = (diagonals & (opp[kBishop] | opp[kQueen])) | (lines & (opp[kRook] | opp[kQueen]));
         s != 0; s &= s - 1) {
      const int at = firstSquare(s);
      const int d = kAttacks.dir[k][at];
      const Bits between = kAttacks.ray[d][k] & ~kAttacks.ray[d][at] & ~bitOf(at) & occupied;
      if (between == 0)
        addCheck(codeOfIndex(at), kDirStep[d]);
      else if ((between & (between - 1)) == 0 && (between & b.pieces[Side][0]) != 0)
        pinned_ |= between;
    }
  }

  // The check or pin of the slider in `slot`, when it moves along its line to the king.
  void lineOf(int slot, bool straight, bool diagonal) {
    const Slot& at = gpos.gpiece[slot];
    if (!holds(at)) return;
    const Slot& k = gpos.gpiece[Side * kBlackSlots];
    const int dr = at.row - k.row, dc = at.col - k.col;
    const int rowStep = dr > 0 ? kRowLen : -kRowLen, colStep = dc > 0 ? 1 : -1;
    int d;
    if (dr == 0) {
      if (!straight) return;
      d = colStep;
    } else if (dc == 0) {
      if (!straight) return;
      d = rowStep;
    } else if (dr == dc || dr == -dc) {
      if (!diagonal) return;
      d = rowStep + colStep;
    } else {
      return;
    }
    const int slider = squareCode(at.row, at.col);
    int sq = king_ + d;
    while (gpos.ga[sq] == kEmpty) sq += d;
    if (sq == slider) {
      addCheck(sq, d);
      return;
    }
    if (gpos.ga[sq] * o_ <= 0) return;  // an opposing piece stands between
    int behind = sq + d;
    while (gpos.ga[behind] == kEmpty) behind += d;
    if (behind == slider) pinned_ |= squareBit(sq);
  }

  // The trial: make the move on the board, test the king, unmake. `ep` is the square of a
  // pawn taken en passant, else 0.
  bool legal(int from, int to, int ep) const {
    int* const b = gpos.ga;
    const int p = b[from], captured = b[to];
    const int epPiece = ep != 0 ? b[ep] : kEmpty;
    if (ep != 0) b[ep] = kEmpty;
    b[from] = kEmpty;
    b[to] = p;
    const bool safe = !squareAttacked(b, from == king_ ? to : king_, Side);
    b[from] = p;
    b[to] = captured;
    if (ep != 0) b[ep] = epPiece;
    return safe;
  }

  void put(int from, int to, int special) {
    if constexpr (M != GenMode::kAny && M != GenMode::kCount) {
      MoveRecord& r = out_[n_];
      r.fromRow = kSquares.row[from];
      r.fromCol = kSquares.col[from];
      r.toRow = kSquares.row[to];
      r.toCol = kSquares.col[to];
      r.savedEnp = 0;
      r.special = special;
      r.captured = 0;
      r.capturedSlot = 0;
      r.restoredPawn = 0;
      r.restoredPawnSlot = 0;
      r.promotionSlot = 0;
    }
    ++n_;
  }

  void putPromotions(int from, int to) {
    for (int kind = kQueen; kind <= kRook; ++kind) put(from, to, kind);
  }

  // Whether the capture search still wants a quiet move: only the first legal one.
  bool wantQuiet() const { return M != GenMode::kCaptures || !quietFound_; }

  void quiet(int from, int to, bool trial) {
    if (!wantQuiet() || !allowed(from, to, trial)) return;
    put(from, to, 0);
    quietFound_ = true;
  }

  void capture(int from, int to, bool trial) {
    if (allowed(from, to, trial)) put(from, to, 0);
  }

  void slide(int from, const int* steps, int count) {
    const bool test = pinned(from);
    for (int i = 0; i < count; ++i) {
      const int d = steps[i];
      int sq = from + d;
      if (wantQuiet()) {
        for (; gpos.ga[sq] == kEmpty; sq += d) quiet(from, sq, test);
      } else {
        while (gpos.ga[sq] == kEmpty) sq += d;
      }
      const int t = gpos.ga[sq] * o_;
      if (t >= -kPawn && t <= -kKing) capture(from, sq, test);
    }
  }

  void jumps(int from, const int* steps, bool test) {
    for (int i = 0; i < 8; ++i) {
      const int to = from + steps[i];
      const int t = gpos.ga[to] * o_;
      if (t == kEmpty)
        quiet(from, to, test);
      else if (t >= -kPawn && t < kEmpty)
        capture(from, to, test);
    }
  }

  // The king's steps, each onto a square the opponent does not attack once the king has
  // left its own square (which may open a line behind it); asked of the piece sets when the
  // caller keeps them.
  void kingSteps(const int* steps) {
    for (int i = 0; i < 8; ++i) {
      const int to = king_ + steps[i];
      const int t = gpos.ga[to] * o_;
      if (t > kEmpty || t < -kPawn || (t == kEmpty && !wantQuiet())) continue;
      if (bits_ != nullptr) {
        const Bits occupied = bits_->occupied() & ~bitOf(kSquares.index[king_]);
        if (attackedBySide(*bits_, kSquares.index[to], 1 - Side, occupied)) continue;
      } else {
        gpos.ga[king_] = kEmpty;
        const bool safe = !attackedFrom(to);
        gpos.ga[king_] = o_ * kKing;
        if (!safe) continue;
      }
      put(king_, to, 0);
      if (t == kEmpty) quietFound_ = true;
    }
  }

  // The castling toward the rook on rookCol, the king not in check: the squares king and
  // rook pass or land on empty but for themselves, those the king passes and lands on not
  // attacked with both lifted off the board (as tryCastling tests them). The rights say
  // that king and rook stand at home.
  void castling(int rookCol, int toCol) {
    if (!shuffledCastling) {
      // The files of standard chess: the king on e, the rook in the corner, only the
      // squares between them to test.
      const int dir = rookCol > kKingStartCol ? 1 : -1;
      for (int sq = king_ + dir; sq != king_ + rookCol - kKingStartCol; sq += dir)
        if (gpos.ga[sq] != kEmpty) return;
      const int to = king_ + toCol - kKingStartCol;
      if (attackedFrom(king_ + dir) || attackedFrom(to)) return;
      put(king_, to, kCastling);
      quietFound_ = true;
      return;
    }
    const int kingCol = kSquares.col[king_];
    const int home = king_ - kingCol;  // the home row's square code at column 0
    const int rookSq = home + rookCol, to = home + toCol;
    const int rookTo = home + castlingRookTo(toCol);
    const int low = std::min({king_, to, rookSq, rookTo});
    const int high = std::max({king_, to, rookSq, rookTo});
    for (int sq = low; sq <= high; ++sq)
      if (gpos.ga[sq] != kEmpty && sq != king_ && sq != rookSq) return;
    const int dir = to >= king_ ? 1 : -1;
    gpos.ga[king_] = kEmpty;
    gpos.ga[rookSq] = kEmpty;
    bool safe = true;
    for (int sq = king_ + dir; safe && sq != to + dir; sq += dir) safe = !attackedFrom(sq);
    if (safe && to == king_) safe = !attackedFrom(to);
    gpos.ga[king_] = o_ * kKing;
    gpos.ga[rookSq] = o_ * kRook;
    if (!safe) return;
    put(king_, to, kCastling);
    quietFound_ = true;
  }

  // Whether the opponent attacks sq, not counting a piece that stands on sq itself (the
  // king would take it): pawns, knights and the king from their fixed squares, sliders
  // from the piece list when on a line with sq and nothing stands between.
  bool attackedFrom(int sq) const {
    const int opp = -o_;
    const int forward = sq + o_ * kRowLen;
    if (gpos.ga[forward - 1] == opp * kPawn || gpos.ga[forward + 1] == opp * kPawn) return true;
    const int base = Side == 0 ? kBlackSlots : 0;
    if ((Side == 0 ? gpos.gbn : gpos.gwn) > 0) {
      for (int j : kKnightReach)
        if (gpos.ga[sq + j] == opp * kKnight) return true;
    }
    const int row = kSquares.row[sq], col = kSquares.col[sq];
    const Slot& k = gpos.gpiece[base + kKingSlot];
    if (k.row - row <= 1 && row - k.row <= 1 && k.col - col <= 1 && col - k.col <= 1) return true;
    const int nq = Side == 0 ? gpos.gbq : gpos.gwq, nb = Side == 0 ? gpos.gbb : gpos.gwb;
    const int nr = Side == 0 ? gpos.gbr : gpos.gwr;
    for (int s = base + kQueenSlots; s < base + kQueenSlots + nq; ++s)
      if (reaches(s, row, col, sq, true, true)) return true;
    for (int s = base + kBishopSlots; s < base + kBishopSlots + nb; ++s)
      if (reaches(s, row, col, sq, false, true)) return true;
    for (int s = base + kRookSlots; s < base + kRookSlots + nr; ++s)
      if (reaches(s, row, col, sq, true, false)) return true;
    return false;
  }

  // Whether the slider in `slot` reaches square sq at (row, col) along its kind's lines.
  static bool reaches(int slot, int row, int col, int sq, bool straight, bool diagonal) {
    const Slot& at = gpos.gpiece[slot];
    const int dr = at.row - row, dc = at.col - col;
    if (!holds(at) || (dr == 0 && dc == 0)) return false;
    int d;
    if (dr == 0 || dc == 0) {
      if (!straight) return false;
      d = dr == 0 ? (dc > 0 ? 1 : -1) : (dr > 0 ? kRowLen : -kRowLen);
    } else if (dr == dc || dr == -dc) {
      if (!diagonal) return false;
      d = (dr > 0 ? kRowLen : -kRowLen) + (dc > 0 ? 1 : -1);
    } else {
      return false;
    }
    int t = sq + d;
    while (gpos.ga[t] == kEmpty) t += d;
    return t == squareCode(at.row, at.col);
  }

  void pawn(int from, bool onStartRow, bool promotes) {
    const bool test = pinned(from);
    const int ahead = from + o_ * kRowLen;
    for (int dc = -1; dc <= 1; dc += 2) {
      const int to = ahead + dc;
      const int t = gpos.ga[to] * o_;
      if (t >= -kPawn && t <= -kKing && allowed(from, to, test)) {
        if (promotes)
          putPromotions(from, to);
        else
          put(from, to, 0);
      }
    }
    if (gpos.genp > 0 && from / kRowLen == gpos.genp / kRowLen) {
      const int dc = gpos.genp % kRowLen - from % kRowLen;
      if (dc == 1 || dc == -1) {
        const int to = ahead + dc;
        // Only an empty square behind the pawn makes it en passant; otherwise the slow
        // generator takes whatever stands there, and so does this one.
        if (gpos.ga[to] == kEmpty) {
          if (legal(from, to, from + dc)) put(from, to, gpos.genp);
        } else if (legal(from, to, 0)) {
          put(from, to, 0);
        }
      }
    }
    if (gpos.ga[ahead] == kEmpty) {
      const int two = ahead + o_ * kRowLen;
      if (onStartRow && gpos.ga[two] == kEmpty) quiet(from, two, test);
      if (promotes) {
        if (allowed(from, ahead, test)) putPromotions(from, ahead);
      } else {
        quiet(from, ahead, test);
      }
    }
  }

  MoveRecord* out_;
  int n_ = 0;
  static constexpr int o_ = Side == 0 ? 1 : -1;
  int king_ = 0;
  bool inCheck_ = false;
  std::uint64_t evasions_ = 0;  // in check: the squares a move other than the king's must reach
  bool quietFound_ = false;
  std::uint64_t pinned_ = 0;
  const Bitboards* bits_;  // the piece sets, when the caller keeps them
};

bool squareAttacked(const int* board, int sq, int side) {
  const int opp = side == 0 ? -1 : 1;  // opposing code = opp * kind
  const int pawnAt = sq - opp * kRowLen;
  if (board[pawnAt - 1] == opp * kPawn || board[pawnAt + 1] == opp * kPawn) return true;
  for (int j : kKnightReach)
    if (board[sq + j] == opp * kKnight) return true;
  for (int i = 0; i < 8; ++i) {
    const int d = kQueenSteps.side[0][i];
    const bool diagonal = d == 11 || d == 13 || d == -11 || d == -13;
    int t = sq + d;
    if (board[t] == opp * kKing) return true;
    while (board[t] == kEmpty) t += d;
    const int e = board[t];
    if (e == opp * kQueen || e == opp * (diagonal ? kBishop : kRook)) return true;
  }
  return false;
}

// The slow generator's list for matchesSlowGenerator, which every search thread calls.
thread_local constinit MoveRecord slowList[kMoveListSize]{};

bool sameFields(const MoveRecord& x, const MoveRecord& y) {
  return std::memcmp(&x, &y, offsetof(MoveRecord, text)) == 0;
}
}  // namespace

bool matchesSlowGenerator(const MoveRecord* list, int count, GenMode mode) {
  const int n = slowGameMoves(slowList);
  switch (mode) {
    case GenMode::kAll:
      if (count != n) return false;
      for (int i = 0; i < n; ++i)
        if (!sameFields(list[i], slowList[i])) return false;
      return true;
    case GenMode::kCount:
      return count == n;
    case GenMode::kAny:
      return (count > 0) == (n > 0);
    case GenMode::kCaptures:
      break;
  }
  // Captures, promotions and en passant in order, and the first quiet move in its place.
  int k = 0;
  bool quietSeen = false;
  for (int i = 0; i < n; ++i) {
    const MoveRecord& m = slowList[i];
    const bool tried = captureSearchTries(m);
    if (!tried && quietSeen) continue;
    if (!tried) quietSeen = true;
    if (k == count || !sameFields(list[k], m)) return false;
    ++k;
  }
  return k == count;
}

namespace {
template <GenMode M>
int generateFor(MoveRecord* dest, const Bitboards* bits = nullptr) {
  return gpos.gonmove == 0 ? FastGen<M, 0>(dest, bits).run() : FastGen<M, 1>(dest, bits).run();
}
}  // namespace

namespace {
// One move list per ply of perft.
MoveRecord perftLists[kMaxPerftDepth][kMoveListSize];

std::uint64_t perft_(int depth, int ply) {
  if (depth == 0) return 1;
  if (depth == 1) return static_cast<std::uint64_t>(generateMoves(nullptr, GenMode::kCount));
  MoveRecord* list = perftLists[ply];
  const int count = generateMoves(list, GenMode::kAll);
  std::uint64_t nodes = 0;
  for (int i = 0; i < count; ++i) {
    forwardMove(list[i]);
    nodes += perft_(depth - 1, ply + 1);
    backwardMove();
  }
  return nodes;
}
}  // namespace

std::uint64_t perft(int depth) { return perft_(depth, 0); }

int generateMoves(MoveRecord* dest, GenMode mode) {
  switch (mode) {
    case GenMode::kCaptures:
      return generateFor<GenMode::kCaptures>(dest);
    case GenMode::kAny:
      return generateFor<GenMode::kAny>(dest);
    case GenMode::kCount:
      return generateFor<GenMode::kCount>(dest);
    case GenMode::kAll:
      break;
  }
  return generateFor<GenMode::kAll>(dest);
}

int generateMoves(MoveRecord* dest, GenMode mode, const Bitboards& bits) {
  switch (mode) {
    case GenMode::kCaptures:
      return generateFor<GenMode::kCaptures>(dest, &bits);
    case GenMode::kAny:
      return generateFor<GenMode::kAny>(dest, &bits);
    case GenMode::kCount:
      return generateFor<GenMode::kCount>(dest, &bits);
    case GenMode::kAll:
      break;
  }
  return generateFor<GenMode::kAll>(dest, &bits);
}

}  // namespace sach
