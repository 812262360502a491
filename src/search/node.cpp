// The node search, step by step as each function's comments number them. A worker walks
// the game position of its thread with the program's own generator and make/take-back;
// makeMove and takeBack are the one place where the search changes the position.

#include "search/node.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "board/hashtable.h"
#include "board/makemove.h"
#include "board/movegen.h"
#include "board/notation.h"
#include "board/position.h"
#include "search/mate.h"
#include "search/movepick.h"
#include "search/packedmove.h"
#include "search/see.h"
#include "search/tt.h"

namespace sach {

namespace {

constexpr int kMaxIterations = kStrongMaxPly - 4;  // deepest iteration
constexpr int kNoScore = -kStrongInfinity;

// Late-move reductions by depth and move number.
struct Reductions {
  int table[kStrongMaxPly][64];
  Reductions() {
    for (int d = 0; d < kStrongMaxPly; ++d)
      for (int m = 0; m < 64; ++m)
        table[d][m] =
            d == 0 || m == 0 ? 0 : static_cast<int>(0.75 + std::log(d) * std::log(m) / 2.25);
  }
};
const Reductions reductions;

// A Chess960 castling may take the king onto its own rook's square: no capture.
bool isCapture(const MoveRecord& m) {
  return (gpos.ga[squareCode(m.toRow, m.toCol)] != kEmpty && !isCastling(m.special)) ||
         isEnPassant(m.special);
}

// Whether `side` (0 White, 1 Black) has a piece other than king and pawns: without one a
// null move may meet zugzwang.
bool hasPieces(const Bitboards& b, int side) {
  return (b.pieces[side][0] & ~(b.pieces[side][kKing] | b.pieces[side][kPawn])) != 0;
}

// Neither side can mate: kings alone, or one knight or bishop beside them.
bool bareMaterial(const Bitboards& b) {
  const Bits* w = b.pieces[0];
  const Bits* k = b.pieces[1];
  if ((w[kPawn] | k[kPawn] | w[kRook] | k[kRook] | w[kQueen] | k[kQueen]) != 0) return false;
  const Bits minors = w[kKnight] | k[kKnight] | w[kBishop] | k[kBishop];
  return (minors & (minors - 1)) == 0;
}

// The game reached the position before: the record of the game's positions holds it.
bool gameReachedPosition() {
  const HashEntry& e = hash[entryIndex()];
  return e.count > 0 && e.key == gpos.hindex && e.mark == gpos.hmark;
}

class Search {
 public:
  Search(Worker& w, StrongPool& pool) : w_(w), pool_(pool), c_(pool.control) {}

  void iterate();

 private:
  int searchRoot(int alpha, int beta, int depth);
  // `cutNode`: a zero-window node expected to fail high: a late move's reduced search,
  // and the other way round from its parent for the first move, a null move and a
  // re-search. `excluded`: a move left out, for the singular-extension test of the node's
  // table move.
  int search(int alpha, int beta, int depth, int ply, bool pvNode, bool cutNode, bool nullAllowed,
             PackedMove excluded = 0);
  int quiescence(int alpha, int beta, int ply, bool pvNode);

  void makeMove(int ply, const MoveRecord& m, bool irreversible, bool captured);
  void takeBack();
  int makeNullMove(int ply);
  void takeBackNullMove(int savedEnp);
  bool drawn(int ply);
  PickerInput pickerInput(int ply, PackedMove tableMove, bool captureSearch, bool inCheck);
  void updateHistories(int ply, int depth, const MoveRecord& best, bool quiet,
                       const MoveRecord* const* quiets, int quietCount,
                       const MoveRecord* const* captures, int captureCount);
  void updatePv(int ply, PackedMove m);
  bool checkLimits();
  bool countNode();
  bool stopped() const { return c_.stopped(); }
  void report(int depth, int bound, int first, int last);

  Worker& w_;
  StrongPool& pool_;
  SearchControl& c_;
};

// makeMove() makes move m at ply and sets up the child's entries of the path;
// `irreversible` for a capture, a pawn move or a promotion, `captured` for a capture.
void Search::makeMove(int ply, const MoveRecord& m, bool irreversible, bool captured) {
  w_.moved[ply] = {byCode(gpos.ga[squareCode(m.fromRow, m.fromCol)]),
                   squareIndex(m.toRow, m.toCol)};
  bitboardsAfter(w_.bits[ply], m, &w_.bits[ply + 1]);
  forwardMove(m);
  if (w_.evaluate == learnedEvaluation) nnueMoved();
  w_.keys[ply + 1] = strongKey();
  prefetchTable(w_.keys[ply + 1]);
  w_.checked[ply + 1] = checkedAfter(m, w_.bits[ply + 1]);
#ifdef SACH_CHECK
  if (w_.checked[ply + 1] != gameInCheck()) {
    std::fprintf(stderr, "sach: the check after a move differs from the attack test\n");
    std::abort();
  }
  Bitboards fresh;
  setBitboards(&fresh);
  if (!(fresh == w_.bits[ply + 1])) {
    std::fprintf(stderr, "sach: the piece sets after a move differ from the board's\n");
    std::abort();
  }
#endif
  w_.reversible[ply + 1] = irreversible ? 0 : w_.reversible[ply] + 1;
  w_.bare[ply + 1] = captured ? bareMaterial(w_.bits[ply + 1]) : w_.bare[ply];
}

void Search::takeBack() { backwardMove(); }

// A null move: the side to move passes, which takes away its en-passant square (returned,
// for takeBackNullMove).
int Search::makeNullMove(int ply) {
  const int savedEnp = gpos.genp;
  gpos.genp = 0;
  gpos.gonmove ^= 1;
  w_.keys[ply + 1] = strongKey();
  w_.reversible[ply + 1] = 0;
  w_.bare[ply + 1] = w_.bare[ply];
  w_.checked[ply + 1] = false;  // the side that passed was not in check
  w_.evals[ply + 1] = kNoScore;
  w_.bits[ply + 1] = w_.bits[ply];
  w_.moved[ply] = PieceTo{};
  return savedEnp;
}

void Search::takeBackNullMove(int savedEnp) {
  gpos.gonmove ^= 1;
  gpos.genp = savedEnp;
}

// A draw by the rules: a repetition of a position of this line or of the game, fifty
// moves without a capture or a pawn move, or material that cannot mate.
bool Search::drawn(int ply) {
  if (w_.bare[ply]) return true;
  // A mate given with the hundredth half-move stands.
  if (gpos.gclock >= kFiftyMoveClock)
    return !w_.checked[ply] || generateMoves(w_.lists[ply], GenMode::kAny) > 0;
  const int r = w_.reversible[ply];
  if (r < 4 && r < ply) return false;
  const int oldest = std::max(0, ply - r);
  for (int i = ply - 4; i >= oldest; i -= 2)
    if (w_.keys[i] == w_.keys[ply]) return true;
  // No capture or pawn move since the root: the position may be one of the game.
  return r >= ply && gameReachedPosition();
}

PickerInput Search::pickerInput(int ply, PackedMove tableMove, bool captureSearch, bool inCheck) {
  PickerInput in{};
  in.list = w_.lists[ply];
  in.order = w_.order[ply];
  in.index = w_.index[ply];
  in.values = w_.values[ply];
  in.tableRecord = &w_.tableMoves[ply];
  in.bits = &w_.bits[ply];
  in.history = &w_.history;
  in.tableMove = tableMove;
  in.killers[0] = w_.history.killers[ply][0];
  in.killers[1] = w_.history.killers[ply][1];
  in.previous[0] = ply >= 1 ? w_.moved[ply - 1] : PieceTo{};
  in.previous[1] = ply >= 2 ? w_.moved[ply - 2] : PieceTo{};
  const PieceTo& last = in.previous[0];
  in.counter = last.piece >= 0 ? w_.history.counter[last.piece][last.to] : 0;
  in.captureSearch = captureSearch;
  in.inCheck = inCheck;
  return in;
}

// updateHistories() rewards `best`, which cut off with `depth` to go, and punishes the
// moves of its kind searched before it: a quiet move in the killers, the counter move,
// the butterfly and the continuation histories; a capture in the capture history, whose
// earlier captures lose in either case.
void Search::updateHistories(int ply, int depth, const MoveRecord& best, bool quiet,
                             const MoveRecord* const* quiets, int quietCount,
                             const MoveRecord* const* captures, int captureCount) {
  History& h = w_.history;
  const int bonus = historyBonus(depth);
  const PieceTo previous[2] = {ply >= 1 ? w_.moved[ply - 1] : PieceTo{},
                               ply >= 2 ? w_.moved[ply - 2] : PieceTo{}};
  auto quietStat = [&](const MoveRecord& m, int b) {
    const int piece = byCode(gpos.ga[squareCode(m.fromRow, m.fromCol)]);
    const int from = squareIndex(m.fromRow, m.fromCol), to = squareIndex(m.toRow, m.toCol);
    pushHistory(h.butterfly[gpos.gonmove][from][to], b);
    for (const PieceTo& prev : previous)
      if (prev.piece >= 0) pushHistory(h.continuation[prev.piece][prev.to][piece][to], b);
  };
  auto captureStat = [&](const MoveRecord& m, int b) {
    const int piece = byCode(gpos.ga[squareCode(m.fromRow, m.fromCol)]);
    const int victim =
        isEnPassant(m.special) ? gpos.ga[m.special] : gpos.ga[squareCode(m.toRow, m.toCol)];
    pushHistory(h.capture[piece][squareIndex(m.toRow, m.toCol)][byCode(victim)], b);
  };
  if (quiet) {
    const PackedMove p = packMove(best);
    if (h.killers[ply][0] != p) {
      h.killers[ply][1] = h.killers[ply][0];
      h.killers[ply][0] = p;
    }
    if (previous[0].piece >= 0) h.counter[previous[0].piece][previous[0].to] = p;
    quietStat(best, bonus);
    for (int i = 0; i < quietCount; ++i) quietStat(*quiets[i], -bonus);
  } else if (isCapture(best)) {
    captureStat(best, bonus);
  }
  for (int i = 0; i < captureCount; ++i) captureStat(*captures[i], -bonus);
}

void Search::updatePv(int ply, PackedMove m) {
  w_.pv[ply][ply] = m;
  const int childLength = w_.pvLength[ply + 1];
  for (int i = ply + 1; i < childLength; ++i) w_.pv[ply][i] = w_.pv[ply + 1][i];
  w_.pvLength[ply] = std::max(childLength, ply + 1);
}

// The main thread looks at the clock and the node count now and then and stops every
// thread when a limit is reached. The helpers look at the clock too: with more threads
// than cores the main thread may wait for the processor far longer than the time left.
bool Search::checkLimits() {
  if (++w_.sinceCheck < c_.checkEvery) return stopped();
  w_.sinceCheck = 0;
  if (w_.id != 0) {
    if (c_.timed && !c_.pondering.load(std::memory_order_relaxed) &&
        c_.elapsedMs() >= c_.time.hardMs)
      c_.stop.store(true);
    return stopped();
  }
  if (c_.externalStop != nullptr && c_.externalStop->load(std::memory_order_relaxed))
    c_.stop.store(true);
  if (c_.nodeLimit > 0 && pool_.totalNodes() >= c_.nodeLimit) c_.stop.store(true);
  if (c_.timed && !c_.pondering.load(std::memory_order_relaxed) && c_.elapsedMs() >= c_.time.hardMs)
    c_.stop.store(true);
  return stopped();
}

// countNode() counts a node unless the search has stopped; true when it has.
bool Search::countNode() {
  if (stopped()) return true;
  w_.nodes.store(w_.nodes.load(std::memory_order_relaxed) + 1, std::memory_order_relaxed);
  return checkLimits();
}

int Search::quiescence(int alpha, int beta, int ply, bool pvNode) {
  // Step 1. Count the node; the limits; the deepest line
  if (countNode()) return 0;
  if (ply > w_.selDepth) w_.selDepth = ply;
  if (pvNode) w_.pvLength[ply] = ply;
  if (drawn(ply)) return 0;
  if (ply >= w_.maxPly) return w_.evaluate(w_.bits[ply]);

  // Step 2. The table
  TableHit hit;
  const bool found = probeTable(w_.keys[ply], ply, &hit);
  ++w_.probes;
  w_.hits += found;
  if (found && !pvNode &&
      (hit.bound == Bound::kExact || (hit.bound == Bound::kLower && hit.score >= beta) ||
       (hit.bound == Bound::kUpper && hit.score <= alpha)))
    return hit.score;

  // Step 3. Stand pat, unless in check: then every evasion is searched
  const bool inCheck = w_.checked[ply];
  int best = kNoScore;
  int standPat = kNoScore;
  if (!inCheck) {
    standPat = found ? hit.eval : w_.evaluate(w_.bits[ply]);
    if (standPat >= beta) return standPat;
    if (standPat > alpha) alpha = standPat;
    best = standPat;
  }

  // Step 4. Moves: captures and promotions, or all evasions
  MovePicker picker(pickerInput(ply, found ? hit.move : 0, true, inCheck));

  // Step 5. The move loop
  const int alpha0 = alpha;
  PackedMove bestMove = 0;
  int moveCount = 0;
  int orderValue = 0;
  while (const MoveRecord* next = picker.next(&orderValue)) {
    const MoveRecord& m = *next;
    ++moveCount;
    const bool capture = isCapture(m);
    if (!inCheck) {
      // Quiet moves, under-promotions, captures that cannot reach alpha or lose material.
      if (!capture && m.special != kQueen) continue;
      if (isPromotion(m.special) && m.special != kQueen) continue;
      const int victim = isEnPassant(m.special) ? kPawn : gpos.ga[squareCode(m.toRow, m.toCol)];
      if (m.special != kQueen && standPat + pieceValue(victim) + 200 <= alpha) continue;
      if (capture && pieceValue(gpos.ga[squareCode(m.fromRow, m.fromCol)]) > pieceValue(victim) &&
          staticExchange(m, w_.bits[ply]) < 0)
        continue;
    }
    makeMove(ply, m, true, capture);
    const int v = -quiescence(-beta, -alpha, ply + 1, pvNode);
    takeBack();
    if (stopped()) return 0;
    if (v > best) {
      best = v;
      if (v > alpha) {
        alpha = v;
        bestMove = packMove(m);
        if (pvNode) updatePv(ply, bestMove);
        if (v >= beta) break;
      }
    }
  }
  if (moveCount == 0) return inCheck ? -kStrongMate + ply : 0;

  // Step 6. Into the table
  const Bound bound = best >= beta ? Bound::kLower : best > alpha0 ? Bound::kExact : Bound::kUpper;
  storeTable(w_.keys[ply], ply, best, inCheck ? 0 : standPat, 0, bound, bestMove);
  return best;
}

int Search::search(int alpha, int beta, int depth, int ply, bool pvNode, bool cutNode,
                   bool nullAllowed, PackedMove excluded) {
  if (depth <= 0) return quiescence(alpha, beta, ply, pvNode);

  // Step 1. Count the node; the limits; the deepest line
  if (countNode()) return 0;
  if (ply > w_.selDepth) w_.selDepth = ply;
  w_.pvLength[ply] = ply;

  // Step 2. Draws, the deepest ply, mate-distance pruning
  if (drawn(ply)) return 0;
  if (ply >= w_.maxPly) return w_.evaluate(w_.bits[ply]);
  alpha = std::max(alpha, -kStrongMate + ply);
  beta = std::min(beta, kStrongMate - ply - 1);
  if (alpha >= beta) return alpha;

  // Step 3. The table
  const std::uint64_t key = w_.keys[ply];
  TableHit hit;
  const bool found = probeTable(key, ply, &hit);
  ++w_.probes;
  w_.hits += found;
  const PackedMove tableMove = found ? hit.move : 0;
  if (found && !pvNode && excluded == 0 && hit.depth >= depth &&
      (hit.bound == Bound::kExact || (hit.bound == Bound::kLower && hit.score >= beta) ||
       (hit.bound == Bound::kUpper && hit.score <= alpha)))
    return hit.score;

  // Step 4. Static evaluation
  const bool inCheck = w_.checked[ply];
  int eval = kNoScore;
  if (!inCheck) {
    eval = found ? hit.eval : w_.evaluate(w_.bits[ply]);
    w_.evals[ply] = eval;
  } else {
    w_.evals[ply] = kNoScore;
  }
  const bool improving = !inCheck && ply >= 2 && eval > w_.evals[ply - 2];
  w_.history.killers[ply + 1][0] = w_.history.killers[ply + 1][1] = 0;

  if (!pvNode && !inCheck && excluded == 0) {
    // Step 5. Reverse futility: far above beta near the leaves
    if (depth <= 6 && eval - 80 * (depth - improving) >= beta && std::abs(beta) < kStrongMateBound)
      return eval;

    // Step 6. Null move, not where zugzwang threatens (only king and pawns)
    if (nullAllowed && depth >= 2 && eval >= beta && hasPieces(w_.bits[ply], gpos.gonmove)) {
      const int r = 3 + depth / 4 + std::min(3, (eval - beta) / 200);
      const int savedEnp = makeNullMove(ply);
      const int v = -search(-beta, -beta + 1, depth - 1 - r, ply + 1, false, !cutNode, false);
      takeBackNullMove(savedEnp);
      if (stopped()) return 0;
      if (v >= beta) return v > kStrongMateBound ? beta : v;
    }
  }

  // Step 7. A node the table knows no move for is searched less deep: it is rarely one
  // that matters, and the next visit finds the move of this one.
  if (tableMove == 0 && depth >= 4 && !inCheck) --depth;

  // Step 8. The moves, staged: the table's first (not in the singular test, which leaves
  // it out)
  MovePicker picker(pickerInput(ply, excluded == 0 ? tableMove : 0, false, inCheck));
  const bool singular = excluded == 0 && ply > 0 && depth >= 7 && tableMove != 0 &&
                        hit.depth >= depth - 3 && hit.bound != Bound::kUpper &&
                        std::abs(hit.score) < kStrongMateBound;

  // Step 9. The move loop
  const int alpha0 = alpha;
  int best = kNoScore;
  PackedMove bestMove = 0;
  const MoveRecord* quiets[64];
  const MoveRecord* captures[32];
  int quietCount = 0, captureCount = 0;
  int moveCount = 0;
  int orderValue = 0;
  bool checksAheadLooked = false;  // whether a later quiet move gives check was asked
  CheckSquares checkSquares;       // found at the first question whether a move checks
  bool checkSquaresFound = false;
  auto checks = [&]() -> const CheckSquares& {
    if (!checkSquaresFound) findCheckSquares(w_.bits[ply], &checkSquares);
    checkSquaresFound = true;
    return checkSquares;
  };
  while (const MoveRecord* next = picker.next(&orderValue)) {
    const MoveRecord& m = *next;
    const PackedMove p = packMove(m);
    const bool capture = isCapture(m);
    const bool quiet = !capture && !isPromotion(m.special);
    if (p == excluded) continue;
    ++moveCount;

    // Step 10. Pruning of late quiet moves and losing captures near the leaves. What
    // prunes a quiet move here prunes every later one too (best, alpha and the counts only
    // grow), so the quiet moves left are dropped at once when all of them would be.
    if (best > -kStrongMateBound && !inCheck && moveCount > 1) {
      // A check is kept: a quiet mate ordered late would else stay unseen (a mate in one
      // against the side to move showed only from depth 7).
      if (quiet && depth <= 5 && quietCount >= (3 + depth * depth) / (improving ? 1 : 2) &&
          !givesCheck(m, checks())) {
        if (!checksAheadLooked) {
          checksAheadLooked = true;
          if (!picker.quietCheckAhead(checks())) moveCount += picker.skipQuiets();
        }
        continue;
      }
      if (quiet && depth <= 4 && eval + 100 + 100 * depth <= alpha) {
        moveCount += picker.skipQuiets();
        continue;
      }
      if (capture && depth <= 3 && losing(orderValue)) continue;
    }

    // Step 11. Singular extension: the table's move alone holds the score, searched
    // without it the node fails well below; when even without it the node beats beta, it
    // cuts off (multi-cut); when the table's score alone is above beta, the move is
    // searched less deep. The test runs before the node has generated its list, which
    // it uses (the table's move comes from the table stage).
    int extension = 0;
    if (singular && p == tableMove && picker.stage() == PickStage::kGenerate) {
      const int singularBeta = hit.score - 2 * depth;
      const int v =
          search(singularBeta - 1, singularBeta, (depth - 1) / 2, ply, false, cutNode, false, p);
      if (stopped()) return 0;
      if (v < singularBeta)
        extension = 1;
      else if (singularBeta >= beta)
        return singularBeta;
      else if (hit.score >= beta)
        extension = -1;
    }

    makeMove(ply, m, !quiet || std::abs(gpos.ga[squareCode(m.fromRow, m.fromCol)]) == kPawn,
             capture);
    const bool givesCheck = w_.checked[ply + 1];

    // Step 12. Check extension; late-move reductions; principal variation search
    if (givesCheck && ply < 2 * depth + 8) extension = std::max(extension, 1);
    const int newDepth = depth - 1 + extension;
    int v;
    if (moveCount == 1) {
      v = -search(-beta, -alpha, newDepth, ply + 1, pvNode, !pvNode && !cutNode, true);
    } else {
      int r = 0;
      if (depth >= 3 && moveCount > 2 && (quiet || losing(orderValue)) && !givesCheck) {
        r = reductions.table[std::min(depth, kStrongMaxPly - 1)][std::min(moveCount, 63)];
        if (pvNode) --r;
        if (cutNode) ++r;
        if (!improving) ++r;
        if (orderValue >= kKillerOrder)
          --r;
        else if (quiet)
          r -= orderValue / 12000;
        r = std::clamp(r, 0, newDepth - 1);
      }
      v = -search(-alpha - 1, -alpha, newDepth - r, ply + 1, false, r > 0 || !cutNode, true);
      if (v > alpha && r > 0)
        v = -search(-alpha - 1, -alpha, newDepth, ply + 1, false, !cutNode, true);
      if (v > alpha && v < beta && pvNode)
        v = -search(-beta, -alpha, newDepth, ply + 1, true, false, true);
    }
    takeBack();
    if (stopped()) return 0;

    // Step 13. The best move so far
    if (v > best) {
      best = v;
      if (v > alpha) {
        alpha = v;
        bestMove = p;
        if (pvNode) updatePv(ply, p);
        if (v >= beta) {
          updateHistories(ply, depth, m, quiet, quiets, quietCount, captures, captureCount);
          break;
        }
      }
    }
    if (quiet && quietCount < 64) quiets[quietCount++] = &m;
    if (capture && captureCount < 32) captures[captureCount++] = &m;
  }
  if (moveCount == 0) return excluded != 0 ? alpha : inCheck ? -kStrongMate + ply : 0;
  if (best == kNoScore) best = alpha;  // every move was pruned

  if (excluded != 0) return best;  // the table keeps what the whole node found

  // Step 14. Into the table
  const Bound bound = best >= beta ? Bound::kLower : best > alpha0 ? Bound::kExact : Bound::kUpper;
  storeTable(key, ply, best, inCheck ? 0 : eval, depth, bound, bestMove);
  return best;
}

// searchRoot() searches the root moves from the current MultiPV line on; each gets its
// score when it is searched, moves that fail low keep kNoScore, so that a stable sort
// puts the best first and a depth cut short keeps the order of the last one.
int Search::searchRoot(int alpha, int beta, int depth) {
  w_.nodes.store(w_.nodes.load(std::memory_order_relaxed) + 1, std::memory_order_relaxed);
  w_.pvLength[0] = 0;
  int best = kNoScore;
  for (int i = w_.pvIndex; i < w_.rootCount; ++i) w_.rootMoves[i].score = kNoScore;
  for (int i = w_.pvIndex; i < w_.rootCount; ++i) {
    RootMove& rm = w_.rootMoves[i];
    const MoveRecord& m = rm.move;
    if (w_.id == 0 && c_.callbacks->currentMove && c_.searchMs() >= 1000) {
      char text[kCoordinateSize];
      coordinateText(m, text);
      c_.callbacks->currentMove(depth, text, i + 1);
    }
    const std::uint64_t nodesBefore = w_.nodes.load(std::memory_order_relaxed);
    const bool capture = isCapture(m);
    const bool quiet = !capture && !isPromotion(m.special);
    makeMove(0, m, !quiet || std::abs(gpos.ga[squareCode(m.fromRow, m.fromCol)]) == kPawn, capture);
    const bool givesCheck = w_.checked[1];
    const int newDepth = depth - 1 + (givesCheck ? 1 : 0);
    w_.selDepth = std::max(w_.selDepth, 1);
    int v;
    if (i == w_.pvIndex) {
      v = -search(-beta, -alpha, newDepth, 1, true, false, true);
    } else {
      int r = 0;
      if (depth >= 4 && i > w_.pvIndex + 3 && quiet && !givesCheck) r = 1;
      v = -search(-alpha - 1, -alpha, newDepth - r, 1, false, true, true);
      if (v > alpha && r > 0) v = -search(-alpha - 1, -alpha, newDepth, 1, false, true, true);
      if (v > alpha && v < beta) v = -search(-beta, -alpha, newDepth, 1, true, false, true);
    }
    takeBack();
    rm.nodes += w_.nodes.load(std::memory_order_relaxed) - nodesBefore;
    if (stopped()) break;
    if (i == w_.pvIndex || v > alpha) {
      rm.score = v;
      rm.selDepth = w_.selDepth;
      rm.pv[0] = packMove(m);
      rm.pvLength = 1;
      for (int k = 1; k < w_.pvLength[1]; ++k) rm.pv[rm.pvLength++] = w_.pv[1][k];
    }
    if (v > best) best = v;
    if (v > alpha) {
      alpha = v;
      if (v >= beta) break;
    }
  }
  return best;
}

// report() hands the lines first .. last - 1 to the front-end; bound is 0 for a completed
// depth, 1 or -1 for a window that failed high or low.
void Search::report(int depth, int bound, int first, int last) {
  if (!c_.callbacks->report) return;
  const std::int64_t ms = c_.searchMs();
  const std::uint64_t nodes = pool_.totalNodes();
  const int hashfull = tableHashfull();
  for (int k = first; k < last; ++k) {
    const RootMove& rm = w_.rootMoves[k];
    const int score = rm.score != kNoScore ? rm.score : rm.previousScore;
    if (score == kNoScore) continue;
    char pv[kStrongMaxPly * kCoordinateSize + 1];
    int at = 0;
    for (int j = 0; j < rm.pvLength; ++j) {
      char text[kCoordinateSize];
      packedText(rm.pv[j], text);
      if (j > 0) pv[at++] = ' ';
      for (const char* c = text; *c != '\0'; ++c) pv[at++] = *c;
    }
    pv[at] = '\0';
    SearchReport r{};
    r.depth = depth;
    r.selDepth = rm.selDepth;
    r.multiPv = k + 1;
    r.score = score;
    r.mate = strongMateMoves(score);
    r.bound = bound > 0 ? Bound::kLower : bound < 0 ? Bound::kUpper : Bound::kExact;
    r.nodes = nodes;
    r.nps = nodes * 1000 / static_cast<std::uint64_t>(std::max<std::int64_t>(ms, 1));
    r.hashfull = hashfull;
    r.timeMs = ms;
    r.pv = pv;
    c_.callbacks->report(r);
  }
}

// iterate() is one thread's iterative deepening. The main thread reports, decides when
// to stop and stops the others; helpers start every other depth one deeper, so that the
// threads spread over two depths and share what they find through the table.
void Search::iterate() {
  const int lines = std::min(c_.limits.multiPv, w_.rootCount);
  int maxDepth = c_.limits.depth > 0 ? std::min(c_.limits.depth, kMaxIterations) : kMaxIterations;
  if (c_.limits.mate > 0) maxDepth = std::min(maxDepth, 2 * c_.limits.mate + 8);
  PackedMove lastBest = 0;
  int stable = 0;
  int lastScore = kNoScore;
  for (int depth = 1; depth <= maxDepth; ++depth) {
    if (w_.id != 0 && depth > 1 && (w_.id + depth) % 2 == 0 && depth < maxDepth) ++depth;
    for (int i = 0; i < w_.rootCount; ++i) w_.rootMoves[i].previousScore = w_.rootMoves[i].score;
    for (w_.pvIndex = 0; w_.pvIndex < lines; ++w_.pvIndex) {
      w_.selDepth = 0;
      const int previous = w_.rootMoves[w_.pvIndex].previousScore;
      int delta = 18;
      int alpha = -kStrongInfinity, beta = kStrongInfinity;
      if (depth >= 4 && previous != kNoScore && std::abs(previous) < kStrongMateBound) {
        alpha = std::max(previous - delta, -kStrongInfinity);
        beta = std::min(previous + delta, kStrongInfinity);
      }
      for (;;) {
        const int v = searchRoot(alpha, beta, depth);
        std::stable_sort(w_.rootMoves + w_.pvIndex, w_.rootMoves + w_.rootCount,
                         [](const RootMove& a, const RootMove& b) { return a.score > b.score; });
        if (stopped()) break;
        if (v <= alpha) {
          if (w_.id == 0 && c_.searchMs() >= 2000) report(depth, -1, w_.pvIndex, w_.pvIndex + 1);
          beta = (alpha + beta) / 2;
          alpha = std::max(v - delta, -kStrongInfinity);
        } else if (v >= beta) {
          if (w_.id == 0 && c_.searchMs() >= 2000) report(depth, 1, w_.pvIndex, w_.pvIndex + 1);
          beta = std::min(v + delta, kStrongInfinity);
        } else {
          break;
        }
        delta += delta / 2;
      }
      std::stable_sort(w_.rootMoves, w_.rootMoves + w_.pvIndex + 1,
                       [](const RootMove& a, const RootMove& b) { return a.score > b.score; });
      if (stopped()) break;
    }
    if (stopped()) break;
    w_.completedDepth = depth;
    if (w_.id != 0) continue;

    // The main thread: the report, then whether the next depth is worth its time.
    report(depth, 0, 0, lines);
    const int score = w_.rootMoves[0].score;
    const PackedMove bestNow = packMove(w_.rootMoves[0].move);
    stable = bestNow == lastBest ? stable + 1 : 0;
    lastBest = bestNow;
    const int drop = lastScore == kNoScore ? 0 : lastScore - score;
    lastScore = score;
    if (c_.limits.mate > 0 && score > kStrongMateBound && strongMateMoves(score) <= c_.limits.mate)
      break;
    if (w_.rootCount == 1 && c_.clocked) break;
    if (c_.clocked && !c_.pondering.load() &&
        stopAfterDepth(c_.time, c_.elapsedMs(), stable, drop, w_.rootMoves[0].nodes,
                       c_.limits.nodeTime ? w_.nodes.load(std::memory_order_relaxed) : 0))
      break;
  }
}

}  // namespace

void prepareWorker(Worker& w, const SearchControl& control) {
  w.nodes.store(0, std::memory_order_relaxed);
  w.sinceCheck = 0;
  w.probes = w.hits = 0;
  w.selDepth = 0;
  w.completedDepth = 0;
  w.keys[0] = strongKey();
  w.reversible[0] = gpos.gclock;
  setBitboards(&w.bits[0]);
  w.bare[0] = bareMaterial(w.bits[0]);
  w.checked[0] = gameInCheck();
  w.evals[0] = kNoScore;
  w.maxPly = std::clamp(kHistorySize - gpos.pgt - 2, 1, kStrongMaxPly - 1);
  w.evaluate = selectedEvaluationFunction();
  if (w.evaluate == learnedEvaluation) nnueRoot(&w.nnue);
  w.history.clearKillers();
  MoveRecord* list = w.lists[0];
  const int count = generateMoves(list, GenMode::kAll);
  w.rootCount = 0;
  for (int i = 0; i < count; ++i) {
    const PackedMove p = packMove(list[i]);
    const PackedMove* filterEnd = control.rootFilter + control.rootFilterCount;
    if (control.rootFilterCount > 0 && std::find(control.rootFilter, filterEnd, p) == filterEnd)
      continue;
    RootMove& rm = w.rootMoves[w.rootCount++];
    rm.move = list[i];
    rm.score = kNoScore;
    rm.previousScore = kNoScore;
    rm.selDepth = 0;
    rm.pvLength = 1;
    rm.nodes = 0;
    rm.pv[0] = p;
  }
  // The table's move first, then captures: a useful order for the first depth.
  TableHit hit;
  if (probeTable(w.keys[0], 0, &hit) && hit.move != 0) {
    for (int i = 0; i < w.rootCount; ++i)
      if (packMove(w.rootMoves[i].move) == hit.move) {
        std::rotate(w.rootMoves, w.rootMoves + i, w.rootMoves + i + 1);
        break;
      }
  }
}

void searchWorker(Worker& w, StrongPool& pool) { Search(w, pool).iterate(); }

void helperSearch(Worker& w, StrongPool& pool) {
  prepareWorker(w, pool.control);
  if (w.rootCount > 0) searchWorker(w, pool);
}

}  // namespace sach
