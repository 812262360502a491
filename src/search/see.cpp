// The static exchange on the game board ga: the capturers are lifted off one after the
// other, the cheapest first, so that a slider behind them comes into play, and put back.

#include "search/see.h"

#include <algorithm>
#include <cstdlib>

#include "board/movegen.h"

namespace sach {

namespace {

// The mailbox's steps: a row is kRowLen squares.
constexpr int kUp = kRowLen;
constexpr int kDiagonals[4] = {kRowLen + 1, kRowLen - 1, -kRowLen + 1, -kRowLen - 1};
constexpr int kLines[4] = {1, -1, kRowLen, -kRowLen};
constexpr int kKnightSteps[8] = {2 * kRowLen + 1,  2 * kRowLen - 1, -2 * kRowLen + 1,
                                 -2 * kRowLen - 1, kRowLen + 2,     kRowLen - 2,
                                 -kRowLen + 2,     -kRowLen - 2};

// The least valuable piece of sign `s` that attacks square `sq` on ga, as its square, or
// 0 when none does; pieces lifted off the board by the exchange are empty squares, so a
// slider behind them is seen.
int leastAttacker(int sq, int s) {
  // Pawns: White's stand a row below the square.
  for (int d : {1, -1}) {
    const int from = sq - s * kUp + d;
    if (gpos.ga[from] == s * kPawn) return from;
  }
  for (int d : kKnightSteps)
    if (gpos.ga[sq + d] == s * kKnight) return sq + d;
  int best = 0, bestValue = 0;
  auto consider = [&](int from) {
    const int v = pieceValue(gpos.ga[from]);
    if (best == 0 || v < bestValue) {
      best = from;
      bestValue = v;
    }
  };
  for (int d : kDiagonals) {
    int t = sq + d;
    while (gpos.ga[t] == kEmpty) t += d;
    if (gpos.ga[t] == s * kBishop || gpos.ga[t] == s * kQueen) consider(t);
  }
  for (int d : kLines) {
    int t = sq + d;
    while (gpos.ga[t] == kEmpty) t += d;
    if (gpos.ga[t] == s * kRook || gpos.ga[t] == s * kQueen) consider(t);
  }
  if (best != 0) return best;
  for (int d : kDiagonals)
    if (gpos.ga[sq + d] == s * kKing) return sq + d;
  for (int d : kLines)
    if (gpos.ga[sq + d] == s * kKing) return sq + d;
  return 0;
}

// The step from square a towards square b when they share a line or a diagonal, else 0.
int stepTowards(int a, int b) {
  const int dr = b / kRowLen - a / kRowLen, dc = b % kRowLen - a % kRowLen;
  if (dr != 0 && dc != 0 && std::abs(dr) != std::abs(dc)) return 0;
  auto sign = [](int x) { return (x > 0) - (x < 0); };
  return sign(dr) * kRowLen + sign(dc);
}

// Whether a piece of `kind` moves along step d (a line or a diagonal).
bool slidesAlong(int kind, int d) {
  const bool diagonal = std::abs(d) == kRowLen + 1 || std::abs(d) == kRowLen - 1;
  return kind == kQueen || (kind == kBishop ? diagonal : kind == kRook && !diagonal);
}

}  // namespace

bool attackedBy(int sq, int s) { return leastAttacker(sq, s) != 0; }

bool givesCheck(const MoveRecord& m) {
  if (m.special != 0) return true;
  const int side = gpos.gonmove;
  const Slot& k = gpos.gpiece[slotsBegin(1 - side, kKing)];
  const int king = squareCode(k.row, k.col);
  const int from = squareCode(m.fromRow, m.fromCol), to = squareCode(m.toRow, m.toCol);
  const int kind = std::abs(gpos.ga[from]);
  // Direct: the piece attacks the king from its new square (the square it left is empty).
  if (kind == kPawn) {
    const int ahead = to + sideSign(side) * kUp;
    if (king == ahead + 1 || king == ahead - 1) return true;
  } else if (kind == kKnight) {
    for (int d : kKnightSteps)
      if (to + d == king) return true;
  } else if (kind != kKing) {
    const int d = stepTowards(to, king);
    if (d != 0 && slidesAlong(kind, d)) {
      int t = to + d;
      while (t != king && (gpos.ga[t] == kEmpty || t == from)) t += d;
      if (t == king) return true;
    }
  }
  // Uncovered: the square left lies between the king and an own slider, and the piece
  // does not stay on that line.
  const int d = stepTowards(king, from);
  if (d == 0) return false;
  int t = king + d;
  while (t != from && gpos.ga[t] == kEmpty && t != to) t += d;
  if (t != from) return false;
  t += d;
  while (gpos.ga[t] == kEmpty && t != to) t += d;
  if (t == to) return false;
  const int code = gpos.ga[t];
  return code != kBorder && (code > 0) == (side == 0) && slidesAlong(std::abs(code), d);
}

bool checkedAfter(const MoveRecord& m) {
  if (m.special != 0) return gameInCheck();
  const Slot& k = gpos.gpiece[slotsBegin(gpos.gonmove, kKing)];
  const int king = squareCode(k.row, k.col);
  const int from = squareCode(m.fromRow, m.fromCol), to = squareCode(m.toRow, m.toCol);
  const int code = gpos.ga[to];
  const int kind = std::abs(code);
  // Direct: the piece on its new square.
  if (kind == kPawn) {
    const int ahead = to + (code > 0 ? kUp : -kUp);
    if (king == ahead + 1 || king == ahead - 1) return true;
  } else if (kind == kKnight) {
    for (int d : kKnightSteps)
      if (to + d == king) return true;
  } else if (kind != kKing) {
    const int d = stepTowards(to, king);
    if (d != 0 && slidesAlong(kind, d)) {
      int t = to + d;
      while (gpos.ga[t] == kEmpty) t += d;
      if (t == king) return true;
    }
  }
  // Uncovered: the first piece beyond the square left, seen from the king, is a slider of
  // the mover's along that line.
  const int d = stepTowards(king, from);
  if (d == 0) return false;
  int t = king + d;
  while (gpos.ga[t] == kEmpty) t += d;
  const int c = gpos.ga[t];
  return c != kBorder && (c > 0) == (code > 0) && slidesAlong(std::abs(c), d);
}

int staticExchange(const MoveRecord& m) {
  const int from = squareCode(m.fromRow, m.fromCol);
  const int to = squareCode(m.toRow, m.toCol);
  int lifted[32];
  int liftedCode[32];
  int liftedCount = 0;
  auto lift = [&](int sq) {
    lifted[liftedCount] = sq;
    liftedCode[liftedCount++] = gpos.ga[sq];
    gpos.ga[sq] = kEmpty;
  };
  int gain[32];
  gain[0] = isEnPassant(m.special) ? pieceValue(kPawn) : pieceValue(gpos.ga[to]);
  int onSquare = pieceValue(gpos.ga[from]);
  if (isEnPassant(m.special)) lift(m.special);
  lift(from);
  int s = -sideSign(gpos.gonmove);
  int d = 0;
  while (d < 31 && liftedCount < 31) {
    const int at = leastAttacker(to, s);
    if (at == 0) break;
    ++d;
    gain[d] = onSquare - gain[d - 1];
    if (std::max(-gain[d - 1], gain[d]) < 0) break;
    onSquare = pieceValue(gpos.ga[at]);
    lift(at);
    s = -s;
  }
  while (--d > 0) gain[d - 1] = -std::max(-gain[d - 1], gain[d]);
  while (liftedCount > 0) {
    --liftedCount;
    gpos.ga[lifted[liftedCount]] = liftedCode[liftedCount];
  }
  return gain[0];
}

}  // namespace sach
