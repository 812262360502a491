// The staged picker: a table move is checked for legality on the board itself (a key may
// collide, and a helper's entry may come from another position), the rest generated once.

#include "search/movepick.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <utility>

#include "board/movegen.h"
#include "board/position.h"
#include "search/packedmove.h"
#include "search/see.h"

namespace sach {

namespace {

int victimCode(const MoveRecord& m) {
  return isEnPassant(m.special) ? gpos.ga[m.special] : gpos.ga[squareCode(m.toRow, m.toCol)];
}

// A capture, or a promotion to a queen: the moves the capture stage hands out.
bool captureLike(const MoveRecord& m) { return victimCode(m) != kEmpty || m.special == kQueen; }

// The table bucket of the position after m starts loading, well before its search probes
// it: for the captures, the killers and the counter move, and every evasion.
void prefetchChild(const MoveRecord& m) {
  std::uint64_t key;
  if (m.special == 0 &&
      strongKeyAfter(squareCode(m.fromRow, m.fromCol), squareCode(m.toRow, m.toCol), &key))
    prefetchTable(key);
}

}  // namespace

// Whether the table's move is one the generator would yield here, built into the table
// record when it is. Castling and en passant are left to the generator (they are rare).
bool MovePicker::tableMoveIsLegal() {
  const PackedMove p = in_.tableMove;
  const int from = packedFrom(p), to = packedTo(p), promotion = p >> 12;
  const int fr = from / 8 + kFirstRow, fc = from % 8 + kFirstCol;
  const int tr = to / 8 + kFirstRow, tc = to % 8 + kFirstCol;
  const int fromSq = squareCode(fr, fc), toSq = squareCode(tr, tc);
  const int* const b = gpos.ga;
  const int sign = sideSign(gpos.gonmove);
  const int code = b[fromSq], target = b[toSq];
  if (from == to || code * sign <= 0 || target * sign > 0 || std::abs(target) == kKing)
    return false;
  // Out of check the capture search wants only captures and promotions.
  if (in_.captureSearch && !in_.inCheck && target == kEmpty && promotion == 0) return false;
  const int kind = std::abs(code);
  const int dr = (tr - fr) * sign, dc = tc - fc;
  int special = 0;
  switch (kind) {
    case kPawn: {
      const bool last = tr == (sign > 0 ? kLastRow : kFirstRow);
      if (last != (promotion != 0)) return false;
      if (last) special = promotion + 1;
      if (dc == 0) {
        if (target != kEmpty) return false;
        const bool start = fr == (sign > 0 ? kFirstRow + 1 : kLastRow - 1);
        if (dr != 1 && !(dr == 2 && start && b[fromSq + sign * kRowLen] == kEmpty)) return false;
      } else if (std::abs(dc) != 1 || dr != 1 || target == kEmpty) {
        return false;  // en passant included
      }
      break;
    }
    case kKnight:
      if (promotion != 0 || std::abs(dr * dc) != 2) return false;
      break;
    case kKing:
      if (promotion != 0 || std::abs(dr) > 1 || std::abs(dc) > 1) return false;
      break;
    default: {
      // A slider: its own kind of line, and nothing on the way.
      const int adr = std::abs(dr), adc = std::abs(dc);
      const bool straight = adr == 0 || adc == 0, diagonal = adr == adc;
      if (promotion != 0 || (kind == kRook && !straight) || (kind == kBishop && !diagonal) ||
          (!straight && !diagonal))
        return false;
      const int step = ((tr > fr) - (tr < fr)) * kRowLen + ((tc > fc) - (tc < fc));
      for (int t = fromSq + step; t != toSq; t += step)
        if (b[t] != kEmpty) return false;
    }
  }
  // Legal when the own king is not attacked after it (a piece taken attacks no more).
  const Bitboards& bits = *in_.bits;
  const int king = kind == kKing ? to : firstSquare(bits.pieces[gpos.gonmove][kKing]);
  const Bits occupied = (bits.occupied() & ~bitOf(from)) | bitOf(to);
  if ((attackersTo(bits, king, occupied) & bits.pieces[1 - gpos.gonmove][0] & ~bitOf(to)) != 0)
    return false;
  MoveRecord& r = *in_.tableRecord;
  r.fromRow = fr;
  r.fromCol = fc;
  r.toRow = tr;
  r.toCol = tc;
  r.savedEnp = 0;
  r.special = special;
  r.captured = r.capturedSlot = r.restoredPawn = r.restoredPawnSlot = r.promotionSlot = 0;
  return true;
}

int MovePicker::scoreCapture(const MoveRecord& m) const {
  const int victim = victimCode(m);
  const int attacker = gpos.ga[squareCode(m.fromRow, m.fromCol)];
  const int v = pieceValue(victim) + (isPromotion(m.special) ? pieceValue(m.special) : 0);
  return kGoodCaptureOrder + v * 16 - pieceValue(attacker) / 16 +
         in_.history->capture[byCode(attacker)][squareIndex(m.toRow, m.toCol)][byCode(victim)] / 4;
}

int MovePicker::scoreQuiet(const MoveRecord& m, PackedMove p) const {
  if (p == in_.killers[0]) return kKillerOrder + 2;
  if (p == in_.killers[1]) return kKillerOrder + 1;
  if (p == in_.counter) return kKillerOrder;
  const int piece = byCode(gpos.ga[squareCode(m.fromRow, m.fromCol)]);
  const int to = packedTo(p);
  int score = butterfly_[packedFrom(p)][to];
  if (continuation_[0] != nullptr) score += continuation_[0][piece][to];
  if (continuation_[1] != nullptr) score += continuation_[1][piece][to];
  return score;
}

// Generates every legal move (only captures and promotions, with one quiet move standing
// for the rest, in a capture search out of check) and sorts the indices into regions, in
// one pass and each in the generator's order: captures, queen promotions and a table move
// the table stage left to the generator at index[0 ..); under-promotions that take
// nothing after them; quiet moves from index[kMoveListSize].
void MovePicker::generate() {
  const GenMode mode = in_.captureSearch && !in_.inCheck ? GenMode::kCaptures : GenMode::kAll;
  const int count = generateMoves(in_.list, mode, *in_.bits);
#ifdef SACH_CHECK
  if (!matchesSlowGenerator(in_.list, count, mode)) {
    std::fprintf(stderr, "sach: the strong search's moves differ from the slow generator's\n");
    std::abort();
  }
#endif
  int* index = in_.index;
  int* values = in_.values;
  int* quiets = in_.index + kMoveListSize;
  int* quietValues = in_.values + kMoveListSize;
  int late[kMoveListSize];
  int n = 0, nq = 0, nl = 0;
  const History& h = *in_.history;
  butterfly_ = h.butterfly[gpos.gonmove];
  for (int k = 0; k < 2; ++k) {
    const PieceTo& prev = in_.previous[k];
    continuation_[k] = prev.piece >= 0 ? h.continuation[prev.piece][prev.to] : nullptr;
  }
  for (int i = 0; i < count; ++i) {
    const MoveRecord& m = in_.list[i];
    const PackedMove p = packMove(m);
    if (p == in_.tableMove) {
      if (tableYielded_) continue;
      in_.order[i] = kTableMoveOrder;
      values[n] = kTableMoveOrder;
      index[n++] = i;
    } else if (captureLike(m)) {
      values[n] = in_.order[i] = scoreCapture(m);
      index[n++] = i;
      prefetchChild(m);
    } else if (isPromotion(m.special)) {
      in_.order[i] = kBadCaptureOrder - 1;  // an under-promotion comes last
      late[nl++] = i;
    } else {
      quietValues[nq] = in_.order[i] = scoreQuiet(m, p);
      if (in_.order[i] >= kKillerOrder || in_.inCheck) prefetchChild(m);
      quiets[nq++] = i;
    }
  }
  captureEnd_ = n;
  for (int k = 0; k < nl; ++k) index[n + k] = late[k];
  lateCursor_ = n;
  lateEnd_ = n + nl;
  quietEnd_ = kMoveListSize + nq;
}

// Selection: the best-ordered index of from .. end - 1 moved to `from`, and returned; of
// equal values the first in the array's order wins. The largest value is found in one
// pass without branches, then its first place.
int MovePicker::pickBest(int from, int end) {
  int* index = in_.index;
  int* values = in_.values;
  int top = values[from];
  for (int k = from + 1; k < end; ++k) top = std::max(top, values[k]);
  int best = from;
  while (values[best] != top) ++best;
  std::swap(index[from], index[best]);
  std::swap(values[from], values[best]);
  return index[from];
}

int MovePicker::skipQuiets() {
  if (stage_ != PickStage::kQuiets) return 0;
  const int skipped = quietEnd_ - cursor_;
  cursor_ = quietEnd_;
  return skipped;
}

bool MovePicker::quietCheckAhead(const CheckSquares& checks) const {
  if (stage_ != PickStage::kQuiets) return false;
  for (int k = cursor_; k < quietEnd_; ++k)
    if (givesCheck(in_.list[in_.index[k]], checks)) return true;
  return false;
}

const MoveRecord* MovePicker::next(int* order) {
  switch (stage_) {
    case PickStage::kTableMove:
      stage_ = PickStage::kGenerate;
      if (in_.tableMove != 0 && tableMoveIsLegal()) {
        tableYielded_ = true;
        *order = kTableMoveOrder;
        return in_.tableRecord;
      }
      [[fallthrough]];
    case PickStage::kGenerate:
      generate();
      stage_ = PickStage::kGoodCaptures;
      cursor_ = 0;
      [[fallthrough]];
    case PickStage::kGoodCaptures:
      while (cursor_ < captureEnd_) {
        const int i = pickBest(cursor_, captureEnd_);
        ++cursor_;
        const MoveRecord& m = in_.list[i];
        // The exchange test, only now and only where the attacker is worth more.
        if (!in_.captureSearch && in_.order[i] < kTableMoveOrder) {
          const int victim = victimCode(m);
          if (victim != kEmpty &&
              pieceValue(gpos.ga[squareCode(m.fromRow, m.fromCol)]) > pieceValue(victim) &&
              staticExchange(m, *in_.bits) < 0) {
            in_.order[i] += kBadCaptureOrder - kGoodCaptureOrder;
            in_.values[badEnd_] = in_.order[i];
            in_.index[badEnd_++] = i;
            continue;
          }
        }
        *order = in_.order[i];
        return &m;
      }
      stage_ = PickStage::kQuiets;
      cursor_ = kMoveListSize;
      [[fallthrough]];
    case PickStage::kQuiets:
      if (cursor_ < quietEnd_) {
        const int i = pickBest(cursor_, quietEnd_);
        ++cursor_;
        *order = in_.order[i];
        return &in_.list[i];
      }
      stage_ = PickStage::kBadCaptures;
      cursor_ = 0;
      [[fallthrough]];
    case PickStage::kBadCaptures:
      if (cursor_ < badEnd_) {
        const int i = pickBest(cursor_, badEnd_);
        ++cursor_;
        *order = in_.order[i];
        return &in_.list[i];
      }
      if (lateCursor_ < lateEnd_) {
        const int i = in_.index[lateCursor_++];
        *order = in_.order[i];
        return &in_.list[i];
      }
      stage_ = PickStage::kDone;
      [[fallthrough]];
    case PickStage::kDone:
      break;
  }
  return nullptr;
}

}  // namespace sach
