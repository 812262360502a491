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

// Whether a piece of `kind` on square `to` attacks the king on `king`, the square `vacated`
// counted as empty (the square the piece leaves, when asked before the move); `forward` is
// the step of the piece's side's pawns.
bool attacksKing(int kind, int forward, int to, int king, int vacated) {
  if (kind == kPawn) {
    const int ahead = to + forward;
    return king == ahead + 1 || king == ahead - 1;
  }
  if (kind == kKnight) {
    for (int d : kKnightSteps)
      if (to + d == king) return true;
    return false;
  }
  if (kind == kKing) return false;
  const int d = stepTowards(to, king);
  if (d == 0 || !slidesAlong(kind, d)) return false;
  int t = to + d;
  while (t != king && (gpos.ga[t] == kEmpty || t == vacated)) t += d;
  return t == king;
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
  if (attacksKing(kind, sideSign(side) * kUp, to, king, from)) return true;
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
  if (attacksKing(kind, code > 0 ? kUp : -kUp, to, king, from)) return true;
  // Uncovered: the first piece beyond the square left, seen from the king, is a slider of
  // the mover's along that line.
  const int d = stepTowards(king, from);
  if (d == 0) return false;
  int t = king + d;
  while (gpos.ga[t] == kEmpty) t += d;
  const int c = gpos.ga[t];
  return c != kBorder && (c > 0) == (code > 0) && slidesAlong(std::abs(c), d);
}

// The exchange keeps, for each of the eight lines through its square (the diagonals, then
// the straight lines, as leastAttacker looks along them), the first piece on it: lifting
// that piece moves the head on along its line, and nothing else changes it, so each
// capture looks at eight heads instead of walking eight lines again. The choice of the
// capturer, ties included, is leastAttacker's.
namespace {

constexpr int kHeadSteps[8] = {kDiagonals[0], kDiagonals[1], kDiagonals[2], kDiagonals[3],
                               kLines[0],     kLines[1],     kLines[2],     kLines[3]};

struct Exchange {
  int to;
  int head[8];
  int lifted[32];
  int liftedCode[32];
  int liftedCount = 0;

  void lift(int sq) {
    lifted[liftedCount] = sq;
    liftedCode[liftedCount++] = gpos.ga[sq];
    gpos.ga[sq] = kEmpty;
  }

  void findHeads() {
    for (int i = 0; i < 8; ++i) {
      int t = to + kHeadSteps[i];
      while (gpos.ga[t] == kEmpty) t += kHeadSteps[i];
      head[i] = t;
    }
  }

  // Lifts a capturer; when it headed a line, the next piece along that line heads it.
  void liftCapturer(int sq) {
    lift(sq);
    for (int i = 0; i < 8; ++i)
      if (head[i] == sq) {
        int t = sq + kHeadSteps[i];
        while (gpos.ga[t] == kEmpty) t += kHeadSteps[i];
        head[i] = t;
        break;
      }
  }

  // leastAttacker's answer from the heads.
  int least(int s, bool knights) const {
    for (int d : {1, -1}) {
      const int from = to - s * kUp + d;
      if (gpos.ga[from] == s * kPawn) return from;
    }
    if (knights) {
      for (int d : kKnightSteps)
        if (gpos.ga[to + d] == s * kKnight) return to + d;
    }
    int best = 0, bestValue = 0;
    for (int i = 0; i < 8; ++i) {
      const int code = gpos.ga[head[i]] * s;
      if (code == kQueen || code == (i < 4 ? kBishop : kRook)) {
        const int v = pieceValue(code);
        if (best == 0 || v < bestValue) {
          best = head[i];
          bestValue = v;
        }
      }
    }
    if (best != 0) return best;
    for (int i = 0; i < 8; ++i)
      if (gpos.ga[to + kHeadSteps[i]] == s * kKing) return to + kHeadSteps[i];
    return 0;
  }

  void putBack() {
    while (liftedCount > 0) {
      --liftedCount;
      gpos.ga[lifted[liftedCount]] = liftedCode[liftedCount];
    }
  }
};

}  // namespace

int staticExchange(const MoveRecord& m) {
  const int from = squareCode(m.fromRow, m.fromCol);
  Exchange x;
  x.to = squareCode(m.toRow, m.toCol);
  int gain[32];
  gain[0] = isEnPassant(m.special) ? pieceValue(kPawn) : pieceValue(gpos.ga[x.to]);
  int onSquare = pieceValue(gpos.ga[from]);
  if (isEnPassant(m.special)) x.lift(m.special);
  x.lift(from);
  x.findHeads();
  // A side that never had a knight slot has no knight (slot counts only grow).
  const bool knights[2] = {gpos.gwn > 0, gpos.gbn > 0};
  int s = -sideSign(gpos.gonmove);
  int d = 0;
  // gain[d]: what side s has when it takes the piece on the square and the exchange stops
  // there, written before side s is known to have a capturer; the last entry, a capture
  // that never comes or one that cannot change the sign, takes no part in the result.
  while (d < 31 && x.liftedCount < 31) {
    ++d;
    gain[d] = onSquare - gain[d - 1];
    if (std::max(-gain[d - 1], gain[d]) < 0) break;
    const int at = x.least(s, knights[s > 0 ? 0 : 1]);
    if (at == 0) break;
    onSquare = pieceValue(gpos.ga[at]);
    x.liftCapturer(at);
    s = -s;
  }
  while (--d > 0) gain[d - 1] = -std::max(-gain[d - 1], gain[d]);
  x.putBack();
  return gain[0];
}

}  // namespace sach
