// The strong search: iterative deepening with aspiration windows over a principal
// variation search, the transposition table, null move, futility and late-move pruning and
// reductions, check extension, a capture search with a static exchange test, and Lazy SMP.
//
// It walks the game position of each search thread with the program's own generator and
// make/take-back; the evaluation is the selected function, called from scratch at nodes.

#include "search/strong.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <cstring>
#include <memory>
#include <mutex>
#include <new>
#include <system_error>
#include <thread>

#include "board/fen.h"
#include "board/hashtable.h"
#include "board/makemove.h"
#include "board/movegen.h"
#include "board/position.h"
#include "board/rules.h"
#include "eval/eval.h"
#include "eval/nnue.h"
#include "eval/tuned.h"
#include "search/threads.h"

namespace sach {

// ---------------------------------------------------------------------------------------
// Constants

namespace {

using Clock = std::chrono::steady_clock;

constexpr int kMaxIterations = kStrongMaxPly - 4;  // deepest iteration
constexpr int kNoScore = -kStrongInfinity;
constexpr int kCheckEvery = 1024;  // nodes between the main thread's clock checks

// Move ordering: the table's move, good captures and promotions, killers, quiet moves by
// history, captures that lose material.
constexpr int kTableMoveOrder = 1 << 30;
constexpr int kGoodCaptureOrder = 1 << 28;
constexpr int kKillerOrder = 1 << 27;
constexpr int kBadCaptureOrder = -(1 << 28);
constexpr int kHistoryMax = 16384;

// The mailbox's steps: a row is kRowLen squares.
constexpr int kUp = kRowLen;
constexpr int kDiagonals[4] = {kRowLen + 1, kRowLen - 1, -kRowLen + 1, -kRowLen - 1};
constexpr int kLines[4] = {1, -1, kRowLen, -kRowLen};
constexpr int kKnightSteps[8] = {2 * kRowLen + 1,  2 * kRowLen - 1, -2 * kRowLen + 1,
                                 -2 * kRowLen - 1, kRowLen + 2,     kRowLen - 2,
                                 -kRowLen + 2,     -kRowLen - 2};

// Keys for what the piece words leave out: the side to move and the en-passant file.
constexpr std::uint64_t kKeyMix = 0x9E3779B97F4A7C15ULL;
constexpr std::uint64_t kBlackToMove = 0xD1B54A32D192ED03ULL;
constexpr std::uint64_t kEnPassantFile[kRowLen] = {0,
                                                   0,
                                                   0x8CB92BA72F3D8DD7ULL,
                                                   0xAEF17502108EF2D9ULL,
                                                   0x3E2C89D24F8B6F3BULL,
                                                   0x61C8864680B583EBULL,
                                                   0xB7E151628AED2A6BULL,
                                                   0x243F6A8885A308D3ULL,
                                                   0x13198A2E03707344ULL,
                                                   0xA4093822299F31D0ULL,
                                                   0,
                                                   0};

// The bench: openings, middle games quiet and tactical, endings, under standard chess;
// one thread, an empty table before each, so its node count is the same on every run.
constexpr const char* kBenchSuite[] = {
    "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1",
    "r1bqkbnr/pppp1ppp/2n5/1B2p3/4P3/5N2/PPPP1PPP/RNBQK2R b KQkq - 3 3",
    "r1bq1rk1/pp2bppp/2n1pn2/3p4/2PP4/2N1PN2/PP3PPP/R1BQKB1R w KQ - 0 8",
    "r4rk1/1pp1qppp/p1np1n2/2b1p1B1/2B1P1b1/P1NP1N2/1PP1QPPP/R4RK1 w - - 0 10",
    "r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq - 0 1",
    "2kr3r/ppp2ppp/2n1b3/2bqp3/8/2NP1N2/PPP1BPPP/R1BQ1RK1 w - - 0 10",
    "r2q1rk1/1b1nbppp/pp1ppn2/8/2PNP3/1PN1B3/P3BPPP/R2Q1RK1 w - - 0 1",
    "8/2p5/3p4/KP5r/1R3p1k/8/4P1P1/8 w - - 0 1",
    "r2qkb1r/pp2nppp/3p4/2pNN1B1/2BnP3/3P4/PPP2PPP/R2bK2R w - - 1 1",
    "8/8/4k3/3p4/3P4/4K3/8/8 w - - 0 1",
    "6k1/5ppp/8/8/8/8/5PPP/3R2K1 w - - 0 1",
    "4r1k1/pp3ppp/2p5/8/2P1n3/1P2B3/P4PPP/3R2K1 b - - 0 1",
};
constexpr int kDefaultBenchDepth = 10;

// ---------------------------------------------------------------------------------------
// Variables

const NamedEvaluation kEvaluations[] = {
    {"tuned", tunedEvaluation},
    {"nnue", nnueSearchEvaluation},
    {"classic", classicEvaluation},
};
constexpr int kEvaluationCount = sizeof kEvaluations / sizeof kEvaluations[0];
int selectedEvaluationIndex = 0;
Evaluation evaluateNow = tunedEvaluation;

// Late-move reductions by depth and move number, filled once.
int reductions[kStrongMaxPly][64];

struct RootMove {
  MoveRecord move;
  int score;
  int previousScore;
  int selDepth;
  int pvLength;
  PackedMove pv[kStrongMaxPly];
};

// Everything one search thread owns: its lists, its path, its statistics, its root moves.
struct Worker {
  int id = 0;
  std::thread thread;
  MoveRecord lists[kStrongMaxPly + 1][kMoveListSize];
  int order[kStrongMaxPly + 1][kMoveListSize];
  std::uint64_t keys[kStrongMaxPly + 2];
  int reversible[kStrongMaxPly + 2];  // plies since the last capture, pawn move or null move
  bool bare[kStrongMaxPly + 2];       // too little material left to mate
  bool checked[kStrongMaxPly + 2];    // the side to move is in check
  int evals[kStrongMaxPly + 2];
  PackedMove killers[kStrongMaxPly + 2][2];
  int history[2][64][64];
  PackedMove pv[kStrongMaxPly + 1][kStrongMaxPly + 1];
  int pvLength[kStrongMaxPly + 1];
  RootMove rootMoves[kMoveListSize];
  int rootCount = 0;
  int pvIndex = 0;
  int maxPly = kStrongMaxPly;
  int selDepth = 0;
  int completedDepth = 0;
  std::atomic<std::uint64_t> nodes{0};
  std::uint64_t sinceCheck = 0;
  std::uint64_t probes = 0;  // table probes and hits of the search, for the hit rate
  std::uint64_t hits = 0;
  NnueStack nnue;  // the learned evaluation's accumulators by ply
};

// The threads: workers[0] searches on the caller's thread, the others on their own.
std::vector<std::unique_ptr<Worker>> workers;
std::unique_ptr<SavedGame> sharedGame;
std::mutex poolMutex;
std::condition_variable poolSignal;
int poolRound = 0;      // a new search for the helpers
int helpersBusy = 0;    // helpers still searching this round
bool poolQuit = false;  // the helpers end

// The running search; set before the helpers start, read by every thread.
std::atomic<bool> stopFlag{false};
std::atomic<bool> pondering{false};
SearchLimits activeLimits;
const SearchCallbacks* activeCallbacks = nullptr;
Clock::time_point searchStart;
std::atomic<std::int64_t> clockStartNs{0};  // start of the move's own time (ponderhit)
TimeLimits timeLimits{0, 0};
bool timed = false;    // a hard limit holds
bool clocked = false;  // under a clock: the budget decides when to stop
std::uint64_t nodeLimit = 0;
const std::atomic<bool>* externalStop = nullptr;
std::uint64_t checkEvery = kCheckEvery;
PackedMove rootFilter[kMoveListSize];
int rootFilterCount = 0;

// ---------------------------------------------------------------------------------------
// Functions

int pieceValue(int code) { return piecevalue[byCode(code)]; }

// An ordering value of a capture that loses material (or of an under-promotion).
bool losing(int order) { return order < kBadCaptureOrder / 2; }

int squareOf(int row, int col) { return squareIndex(row, col); }

PackedMove packMove(const MoveRecord& m) {
  const int promotion = isPromotion(m.special) ? m.special - 1 : 0;
  return static_cast<PackedMove>(squareOf(m.fromRow, m.fromCol) | squareOf(m.toRow, m.toCol) << 6 |
                                 promotion << 12);
}

int packedFrom(PackedMove m) { return m & 63; }
int packedTo(PackedMove m) { return m >> 6 & 63; }

// Coordinate text of a packed move: "e2e4", "e7e8q".
void packedText(PackedMove m, char* out) {
  const int from = packedFrom(m), to = packedTo(m), promotion = m >> 12;
  out[0] = static_cast<char>('a' + from % 8);
  out[1] = static_cast<char>('1' + from / 8);
  out[2] = static_cast<char>('a' + to % 8);
  out[3] = static_cast<char>('1' + to / 8);
  out[4] = promotion != 0 ? kCoordinatePromotion[promotion + 1] : '\0';
  out[5] = '\0';
}

std::int64_t nowNs() {
  return std::chrono::duration_cast<std::chrono::nanoseconds>(Clock::now().time_since_epoch())
      .count();
}

std::int64_t elapsedMs() {
  return (nowNs() - clockStartNs.load(std::memory_order_relaxed)) / 1'000'000;
}

std::int64_t searchMs() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - searchStart).count();
}

std::uint64_t totalNodes() {
  std::uint64_t n = 0;
  for (const auto& w : workers) n += w->nodes.load(std::memory_order_relaxed);
  return n;
}

bool isCapture(const MoveRecord& m) {
  return ga[squareCode(m.toRow, m.toCol)] != kEmpty || isEnPassant(m.special);
}

// Whether `side` (0 White, 1 Black) has a piece other than king and pawns: without one a
// null move may meet zugzwang.
bool hasPieces(int side) {
  for (int kind = kQueen; kind <= kRook; ++kind) {
    const int end = slotsBegin(side, kind) + slotCount(side, kind);
    for (int s = slotsBegin(side, kind); s < end; ++s)
      if (holds(gpiece[s])) return true;
  }
  return false;
}

// Neither side can mate: kings alone, or one knight or bishop beside them.
bool bareMaterial() {
  int minors = 0;
  for (int side = 0; side < 2; ++side) {
    for (int kind = kQueen; kind <= kPawn; ++kind) {
      const int end = slotsBegin(side, kind) + slotCount(side, kind);
      for (int s = slotsBegin(side, kind); s < end; ++s) {
        if (!holds(gpiece[s])) continue;
        if (kind != kKnight && kind != kBishop) return false;
        if (++minors > 1) return false;
      }
    }
  }
  return true;
}

// The game reached the position before: the record of the game's positions holds it.
bool gameReachedPosition() {
  const HashEntry& e = hash[entryIndex()];
  return e.count > 0 && e.key == hindex && e.mark == hmark;
}

// ---------------------------------------------------------------------------------------
// Static exchange

// The least valuable piece of sign `s` that attacks square `sq` on ga, as its square, or
// 0 when none does; pieces lifted off the board by the exchange are empty squares, so a
// slider behind them is seen.
int leastAttacker(int sq, int s) {
  // Pawns: White's stand a row below the square.
  for (int d : {1, -1}) {
    const int from = sq - s * kUp + d;
    if (ga[from] == s * kPawn) return from;
  }
  for (int d : kKnightSteps)
    if (ga[sq + d] == s * kKnight) return sq + d;
  int best = 0, bestValue = 0;
  auto consider = [&](int from) {
    const int v = pieceValue(ga[from]);
    if (best == 0 || v < bestValue) {
      best = from;
      bestValue = v;
    }
  };
  for (int d : kDiagonals) {
    int t = sq + d;
    while (ga[t] == kEmpty) t += d;
    if (ga[t] == s * kBishop || ga[t] == s * kQueen) consider(t);
  }
  for (int d : kLines) {
    int t = sq + d;
    while (ga[t] == kEmpty) t += d;
    if (ga[t] == s * kRook || ga[t] == s * kQueen) consider(t);
  }
  if (best != 0) return best;
  for (int d : kDiagonals)
    if (ga[sq + d] == s * kKing) return sq + d;
  for (int d : kLines)
    if (ga[sq + d] == s * kKing) return sq + d;
  return 0;
}

// What capture m wins for the mover when both sides go on taking on its square with their
// cheapest piece and either may stop: the static exchange, in centipawns.
int staticExchange(const MoveRecord& m) {
  const int from = squareCode(m.fromRow, m.fromCol);
  const int to = squareCode(m.toRow, m.toCol);
  int lifted[32];
  int liftedCode[32];
  int liftedCount = 0;
  auto lift = [&](int sq) {
    lifted[liftedCount] = sq;
    liftedCode[liftedCount++] = ga[sq];
    ga[sq] = kEmpty;
  };
  int gain[32];
  gain[0] = isEnPassant(m.special) ? pieceValue(kPawn) : pieceValue(ga[to]);
  int onSquare = pieceValue(ga[from]);
  if (isEnPassant(m.special)) lift(m.special);
  lift(from);
  int s = -sideSign(gonmove);
  int d = 0;
  while (d < 31 && liftedCount < 31) {
    const int at = leastAttacker(to, s);
    if (at == 0) break;
    ++d;
    gain[d] = onSquare - gain[d - 1];
    if (std::max(-gain[d - 1], gain[d]) < 0) break;
    onSquare = pieceValue(ga[at]);
    lift(at);
    s = -s;
  }
  while (--d > 0) gain[d - 1] = -std::max(-gain[d - 1], gain[d]);
  while (liftedCount > 0) {
    --liftedCount;
    ga[lifted[liftedCount]] = liftedCode[liftedCount];
  }
  return gain[0];
}

// ---------------------------------------------------------------------------------------
// The search

class Search {
 public:
  explicit Search(Worker& w) : w_(w) {}

  void iterate();

 private:
  int searchRoot(int alpha, int beta, int depth);
  int search(int alpha, int beta, int depth, int ply, bool pvNode, bool nullAllowed);
  int quiescence(int alpha, int beta, int ply, bool pvNode);

  void enterChild(int ply, bool irreversible, bool captured);
  bool drawn(int ply);
  void scoreMoves(int ply, int count, PackedMove tableMove, bool captureSearch);
  int pickMove(int ply, int from, int count);
  void rememberQuiet(int ply, int depth, PackedMove best, const PackedMove* tried, int count);
  void updatePv(int ply, PackedMove m);
  bool checkLimits();
  bool countNode();
  bool stopped() const { return stopFlag.load(std::memory_order_relaxed); }
  void report(int depth, int bound, int first, int last);

  Worker& w_;
};

void Search::enterChild(int ply, bool irreversible, bool captured) {
  w_.keys[ply + 1] = strongKey();
  prefetchTable(w_.keys[ply + 1]);
  w_.checked[ply + 1] = gameInCheck();
  w_.reversible[ply + 1] = irreversible ? 0 : w_.reversible[ply] + 1;
  w_.bare[ply + 1] = captured ? bareMaterial() : w_.bare[ply];
  if (evaluateNow == nnueSearchEvaluation) nnueMoved();
}

// A draw by the rules: a repetition of a position of this line or of the game, fifty
// moves without a capture or a pawn move, or material that cannot mate.
bool Search::drawn(int ply) {
  if (w_.bare[ply]) return true;
  // A mate given with the hundredth half-move stands.
  if (gclock >= kFiftyMoveClock)
    return !w_.checked[ply] || generateMoves(w_.lists[ply], GenMode::kAny) > 0;
  const int r = w_.reversible[ply];
  if (r < 4 && r < ply) return false;
  const int oldest = std::max(0, ply - r);
  for (int i = ply - 4; i >= oldest; i -= 2)
    if (w_.keys[i] == w_.keys[ply]) return true;
  // No capture or pawn move since the root: the position may be one of the game.
  return r >= ply && gameReachedPosition();
}

void Search::scoreMoves(int ply, int count, PackedMove tableMove, bool captureSearch) {
  const MoveRecord* list = w_.lists[ply];
  int* order = w_.order[ply];
  const int side = gonmove;
  for (int i = 0; i < count; ++i) {
    const MoveRecord& m = list[i];
    const PackedMove p = packMove(m);
    if (p == tableMove) {
      order[i] = kTableMoveOrder;
      continue;
    }
    const int victim = isEnPassant(m.special) ? kPawn : ga[squareCode(m.toRow, m.toCol)];
    const int attacker = ga[squareCode(m.fromRow, m.fromCol)];
    if (victim != kEmpty || m.special == kQueen) {
      const int v = pieceValue(victim) + (isPromotion(m.special) ? pieceValue(m.special) : 0);
      const int mvvLva = v * 16 - pieceValue(attacker) / 16;
      const bool losing = !captureSearch && victim != kEmpty &&
                          pieceValue(attacker) > pieceValue(victim) && staticExchange(m) < 0;
      order[i] = (losing ? kBadCaptureOrder : kGoodCaptureOrder) + mvvLva;
      continue;
    }
    if (isPromotion(m.special)) {
      order[i] = kBadCaptureOrder - 1;  // an under-promotion comes last
      continue;
    }
    if (p == w_.killers[ply][0]) {
      order[i] = kKillerOrder + 1;
    } else if (p == w_.killers[ply][1]) {
      order[i] = kKillerOrder;
    } else {
      order[i] = w_.history[side][packedFrom(p)][packedTo(p)];
    }
  }
}

// Selection: the best-ordered move of from .. count - 1 moves to `from`.
int Search::pickMove(int ply, int from, int count) {
  MoveRecord* list = w_.lists[ply];
  int* order = w_.order[ply];
  int best = from;
  for (int i = from + 1; i < count; ++i)
    if (order[i] > order[best]) best = i;
  if (best != from) {
    std::swap(list[from], list[best]);
    std::swap(order[from], order[best]);
  }
  return from;
}

void Search::rememberQuiet(int ply, int depth, PackedMove best, const PackedMove* tried,
                           int count) {
  if (w_.killers[ply][0] != best) {
    w_.killers[ply][1] = w_.killers[ply][0];
    w_.killers[ply][0] = best;
  }
  const int bonus = std::min(depth * depth * 16, 1600);
  auto push = [&](PackedMove m, int b) {
    int& h = w_.history[gonmove][packedFrom(m)][packedTo(m)];
    h += b - h * std::abs(b) / kHistoryMax;
  };
  push(best, bonus);
  for (int i = 0; i < count; ++i)
    if (tried[i] != best) push(tried[i], -bonus);
}

void Search::updatePv(int ply, PackedMove m) {
  w_.pv[ply][ply] = m;
  const int childLength = w_.pvLength[ply + 1];
  for (int i = ply + 1; i < childLength; ++i) w_.pv[ply][i] = w_.pv[ply + 1][i];
  w_.pvLength[ply] = std::max(childLength, ply + 1);
}

// The main thread looks at the clock and the node count now and then and stops every
// thread when a limit is reached.
bool Search::checkLimits() {
  if (w_.id != 0 || ++w_.sinceCheck < checkEvery) return stopped();
  w_.sinceCheck = 0;
  if (externalStop != nullptr && externalStop->load(std::memory_order_relaxed))
    stopFlag.store(true);
  if (nodeLimit > 0 && totalNodes() >= nodeLimit) stopFlag.store(true);
  if (timed && !pondering.load(std::memory_order_relaxed) && elapsedMs() >= timeLimits.hardMs)
    stopFlag.store(true);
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
  if (ply >= w_.maxPly) return evaluateNow();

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
    standPat = found ? hit.eval : evaluateNow();
    if (standPat >= beta) return standPat;
    if (standPat > alpha) alpha = standPat;
    best = standPat;
  }

  // Step 4. Moves: captures and promotions, or all evasions
  const int count = generateMoves(w_.lists[ply], inCheck ? GenMode::kAll : GenMode::kCaptures);
  if (count == 0) return inCheck ? -kStrongMate + ply : 0;
  scoreMoves(ply, count, found ? hit.move : 0, true);

  // Step 5. The move loop
  const int alpha0 = alpha;
  PackedMove bestMove = 0;
  for (int i = 0; i < count; ++i) {
    const MoveRecord& m = w_.lists[ply][pickMove(ply, i, count)];
    const bool capture = isCapture(m);
    if (!inCheck) {
      // Quiet moves, under-promotions, captures that cannot reach alpha or lose material.
      if (!capture && m.special != kQueen) continue;
      if (isPromotion(m.special) && m.special != kQueen) continue;
      const int victim = isEnPassant(m.special) ? kPawn : ga[squareCode(m.toRow, m.toCol)];
      if (m.special != kQueen && standPat + pieceValue(victim) + 200 <= alpha) continue;
      if (capture && pieceValue(ga[squareCode(m.fromRow, m.fromCol)]) > pieceValue(victim) &&
          staticExchange(m) < 0)
        continue;
    }
    forwardMove(m);
    enterChild(ply, true, capture);
    const int v = -quiescence(-beta, -alpha, ply + 1, pvNode);
    backwardMove();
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

  // Step 6. Into the table
  const Bound bound = best >= beta ? Bound::kLower : best > alpha0 ? Bound::kExact : Bound::kUpper;
  storeTable(w_.keys[ply], ply, best, inCheck ? 0 : standPat, 0, bound, bestMove);
  return best;
}

int Search::search(int alpha, int beta, int depth, int ply, bool pvNode, bool nullAllowed) {
  if (depth <= 0) return quiescence(alpha, beta, ply, pvNode);

  // Step 1. Count the node; the limits; the deepest line
  if (countNode()) return 0;
  if (ply > w_.selDepth) w_.selDepth = ply;
  w_.pvLength[ply] = ply;

  // Step 2. Draws, the deepest ply, mate-distance pruning
  if (drawn(ply)) return 0;
  if (ply >= w_.maxPly) return evaluateNow();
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
  if (found && !pvNode && hit.depth >= depth &&
      (hit.bound == Bound::kExact || (hit.bound == Bound::kLower && hit.score >= beta) ||
       (hit.bound == Bound::kUpper && hit.score <= alpha)))
    return hit.score;

  // Step 4. Static evaluation
  const bool inCheck = w_.checked[ply];
  int eval = kNoScore;
  if (!inCheck) {
    eval = found ? hit.eval : evaluateNow();
    w_.evals[ply] = eval;
  } else {
    w_.evals[ply] = kNoScore;
  }
  const bool improving = !inCheck && ply >= 2 && eval > w_.evals[ply - 2];
  w_.killers[ply + 1][0] = w_.killers[ply + 1][1] = 0;

  if (!pvNode && !inCheck) {
    // Step 5. Reverse futility: far above beta near the leaves
    if (depth <= 6 && eval - 80 * (depth - improving) >= beta && std::abs(beta) < kStrongMateBound)
      return eval;

    // Step 6. Null move, not where zugzwang threatens (only king and pawns)
    if (nullAllowed && depth >= 2 && eval >= beta && hasPieces(gonmove)) {
      const int r = 3 + depth / 4 + std::min(3, (eval - beta) / 200);
      const int savedEnp = genp;
      genp = 0;
      gonmove ^= 1;
      w_.keys[ply + 1] = strongKey();
      w_.reversible[ply + 1] = 0;
      w_.bare[ply + 1] = w_.bare[ply];
      w_.checked[ply + 1] = false;  // the side that passed was not in check
      w_.evals[ply + 1] = kNoScore;
      const int v = -search(-beta, -beta + 1, depth - 1 - r, ply + 1, false, false);
      gonmove ^= 1;
      genp = savedEnp;
      if (stopped()) return 0;
      if (v >= beta) return v > kStrongMateBound ? beta : v;
    }
  }

  // Step 7. A node the table knows no move for is searched less deep: it is rarely one
  // that matters, and the next visit finds the move of this one.
  if (tableMove == 0 && depth >= 4 && !inCheck) --depth;

  // Step 8. The moves, the table's first
  const int count = generateMoves(w_.lists[ply], GenMode::kAll);
  if (count == 0) return inCheck ? -kStrongMate + ply : 0;
  scoreMoves(ply, count, tableMove, false);

  // Step 9. The move loop
  const int alpha0 = alpha;
  int best = kNoScore;
  PackedMove bestMove = 0;
  PackedMove quiets[64];
  int quietCount = 0;
  int moveCount = 0;
  for (int i = 0; i < count; ++i) {
    const MoveRecord& m = w_.lists[ply][pickMove(ply, i, count)];
    const PackedMove p = packMove(m);
    const bool capture = isCapture(m);
    const bool quiet = !capture && !isPromotion(m.special);
    const int orderValue = w_.order[ply][i];
    ++moveCount;

    // Step 10. Pruning of late quiet moves and losing captures near the leaves
    if (best > -kStrongMateBound && !inCheck && moveCount > 1) {
      if (quiet && depth <= 5 && quietCount >= (3 + depth * depth) / (improving ? 1 : 2)) continue;
      if (quiet && depth <= 4 && eval + 100 + 100 * depth <= alpha) continue;
      if (capture && depth <= 3 && losing(orderValue)) continue;
    }

    forwardMove(m);
    enterChild(ply, capture || !quiet || std::abs(ga[squareCode(m.toRow, m.toCol)]) == kPawn,
               capture);
    const bool givesCheck = w_.checked[ply + 1];

    // Step 11. Check extension; late-move reductions; principal variation search
    const int newDepth = depth - 1 + (givesCheck && ply < 2 * depth + 8 ? 1 : 0);
    int v;
    if (moveCount == 1) {
      v = -search(-beta, -alpha, newDepth, ply + 1, pvNode, true);
    } else {
      int r = 0;
      if (depth >= 3 && moveCount > 2 && (quiet || losing(orderValue)) && !givesCheck) {
        r = reductions[std::min(depth, kStrongMaxPly - 1)][std::min(moveCount, 63)];
        if (pvNode) --r;
        if (!improving) ++r;
        if (orderValue >= kKillerOrder)
          --r;
        else if (quiet)
          r -= orderValue / 6000;
        r = std::clamp(r, 0, newDepth - 1);
      }
      v = -search(-alpha - 1, -alpha, newDepth - r, ply + 1, false, true);
      if (v > alpha && r > 0) v = -search(-alpha - 1, -alpha, newDepth, ply + 1, false, true);
      if (v > alpha && v < beta && pvNode)
        v = -search(-beta, -alpha, newDepth, ply + 1, true, true);
    }
    backwardMove();
    if (stopped()) return 0;

    // Step 12. The best move so far
    if (v > best) {
      best = v;
      if (v > alpha) {
        alpha = v;
        bestMove = p;
        if (pvNode) updatePv(ply, p);
        if (v >= beta) {
          if (quiet) rememberQuiet(ply, depth, p, quiets, quietCount);
          break;
        }
      }
    }
    if (quiet && quietCount < 64) quiets[quietCount++] = p;
  }
  if (best == kNoScore) best = alpha;  // every move was pruned

  // Step 13. Into the table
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
    if (w_.id == 0 && activeCallbacks->currentMove && searchMs() >= 1000) {
      char text[kCoordinateSize];
      coordinateText(m, text);
      activeCallbacks->currentMove(depth, text, i + 1);
    }
    const bool capture = isCapture(m);
    const bool quiet = !capture && !isPromotion(m.special);
    forwardMove(m);
    enterChild(0, !quiet || std::abs(ga[squareCode(m.toRow, m.toCol)]) == kPawn, capture);
    const bool givesCheck = w_.checked[1];
    const int newDepth = depth - 1 + (givesCheck ? 1 : 0);
    w_.selDepth = std::max(w_.selDepth, 1);
    int v;
    if (i == w_.pvIndex) {
      v = -search(-beta, -alpha, newDepth, 1, true, true);
    } else {
      int r = 0;
      if (depth >= 4 && i > w_.pvIndex + 3 && quiet && !givesCheck) r = 1;
      v = -search(-alpha - 1, -alpha, newDepth - r, 1, false, true);
      if (v > alpha && r > 0) v = -search(-alpha - 1, -alpha, newDepth, 1, false, true);
      if (v > alpha && v < beta) v = -search(-beta, -alpha, newDepth, 1, true, true);
    }
    backwardMove();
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
  if (!activeCallbacks->report) return;
  const std::int64_t ms = searchMs();
  const std::uint64_t nodes = totalNodes();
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
    r.mate = score > kStrongMateBound    ? (kStrongMate - score + 1) / 2
             : score < -kStrongMateBound ? -(kStrongMate + score) / 2
                                         : 0;
    r.bound = bound > 0 ? Bound::kLower : bound < 0 ? Bound::kUpper : Bound::kExact;
    r.nodes = nodes;
    r.nps = nodes * 1000 / static_cast<std::uint64_t>(std::max<std::int64_t>(ms, 1));
    r.hashfull = hashfull;
    r.timeMs = ms;
    r.pv = pv;
    activeCallbacks->report(r);
  }
}

// iterate() is one thread's iterative deepening. The main thread reports, decides when
// to stop and stops the others; helpers start every other depth one deeper, so that the
// threads spread over two depths and share what they find through the table.
void Search::iterate() {
  const int lines = std::min(activeLimits.multiPv, w_.rootCount);
  int maxDepth =
      activeLimits.depth > 0 ? std::min(activeLimits.depth, kMaxIterations) : kMaxIterations;
  if (activeLimits.mate > 0) maxDepth = std::min(maxDepth, 2 * activeLimits.mate + 8);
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
          if (w_.id == 0 && searchMs() >= 2000) report(depth, -1, w_.pvIndex, w_.pvIndex + 1);
          beta = (alpha + beta) / 2;
          alpha = std::max(v - delta, -kStrongInfinity);
        } else if (v >= beta) {
          if (w_.id == 0 && searchMs() >= 2000) report(depth, 1, w_.pvIndex, w_.pvIndex + 1);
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
    if (activeLimits.mate > 0 && score > kStrongMateBound &&
        (kStrongMate - score + 1) / 2 <= activeLimits.mate)
      break;
    if (w_.rootCount == 1 && clocked) break;
    if (clocked && !pondering.load() && stopAfterDepth(timeLimits, elapsedMs(), stable, drop))
      break;
  }
}

// Sets up a worker's root: the game position's legal moves (those the limits allow) and
// the path's first entries.
void prepareWorker(Worker& w) {
  w.nodes.store(0, std::memory_order_relaxed);
  w.sinceCheck = 0;
  w.probes = w.hits = 0;
  w.selDepth = 0;
  w.completedDepth = 0;
  w.keys[0] = strongKey();
  w.reversible[0] = gclock;
  w.bare[0] = bareMaterial();
  w.checked[0] = gameInCheck();
  w.evals[0] = kNoScore;
  if (evaluateNow == nnueSearchEvaluation) nnueRoot(&w.nnue);
  w.maxPly = std::clamp(kHistorySize - pgt - 2, 1, kStrongMaxPly - 1);
  for (auto& k : w.killers) k[0] = k[1] = 0;
  MoveRecord* list = w.lists[0];
  const int count = generateMoves(list, GenMode::kAll);
  w.rootCount = 0;
  for (int i = 0; i < count; ++i) {
    const PackedMove p = packMove(list[i]);
    if (rootFilterCount > 0 &&
        std::find(rootFilter, rootFilter + rootFilterCount, p) == rootFilter + rootFilterCount)
      continue;
    RootMove& rm = w.rootMoves[w.rootCount++];
    rm.move = list[i];
    rm.score = kNoScore;
    rm.previousScore = kNoScore;
    rm.selDepth = 0;
    rm.pvLength = 1;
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

void helperLoop(Worker* w) {
  initScratchBoard();
  int round = 0;
  for (;;) {
    {
      std::unique_lock<std::mutex> lock(poolMutex);
      poolSignal.wait(lock, [&] { return poolQuit || poolRound != round; });
      if (poolQuit) return;
      round = poolRound;
    }
    loadGame(*sharedGame);
    prepareWorker(*w);
    if (w->rootCount > 0) Search(*w).iterate();
    {
      std::lock_guard<std::mutex> lock(poolMutex);
      --helpersBusy;
    }
    poolSignal.notify_all();
  }
}

// Ends every helper thread (between searches).
void endHelpers() {
  {
    std::lock_guard<std::mutex> lock(poolMutex);
    poolQuit = true;
  }
  poolSignal.notify_all();
  for (auto& w : workers)
    if (w->thread.joinable()) w->thread.join();
}

// The helpers end before the program's statics they wait on are destroyed.
struct PoolEnd {
  ~PoolEnd() { endHelpers(); }
} poolEnd;

void initReductions() {
  static bool done = false;
  if (done) return;
  done = true;
  for (int d = 0; d < kStrongMaxPly; ++d)
    for (int m = 0; m < 64; ++m)
      reductions[d][m] =
          d == 0 || m == 0 ? 0 : static_cast<int>(0.75 + std::log(d) * std::log(m) / 2.25);
}

// Allocates what a search needs, once: the main worker and the default table.
void ensureSetUp() {
  initReductions();
  if (workers.empty()) setStrongThreads(1);
  if (tableSizeMb() == 0) setTableSize(kDefaultHashMb);
  if (!sharedGame) sharedGame = std::make_unique<SavedGame>();
}

}  // namespace

// ---------------------------------------------------------------------------------------
// The interface

int classicEvaluation() {
  // The phase of the position itself: a side plays its end-game tables once the opponent
  // has no queen. The flags are per thread, so each search thread keeps its own.
  ending[0] = ending[1] = 1;
  for (int side = 0; side < 2; ++side) {
    const int end = slotsBegin(side, kQueen) + slotCount(side, kQueen);
    for (int s = slotsBegin(side, kQueen); s < end; ++s)
      if (holds(gpiece[s])) ending[1 - side] = 0;
  }
  const int v = sideSign(gonmove) * evaluate();
  return std::clamp(v, -kStrongMateBound + 1, kStrongMateBound - 1);
}

const NamedEvaluation* strongEvaluations(int* count) {
  *count = kEvaluationCount;
  return kEvaluations;
}

bool selectEvaluation(const std::string& name) {
  for (int i = 0; i < kEvaluationCount; ++i) {
    if (name == kEvaluations[i].name) {
      // The table's static evaluations are the old function's.
      if (i != selectedEvaluationIndex) clearTable();
      selectedEvaluationIndex = i;
      evaluateNow = kEvaluations[i].evaluate;
      return true;
    }
  }
  return false;
}

bool loadEvalFile(const std::string& path, char* err, std::size_t errSize) {
  if (path == kBuiltinNet) {
    loadEmbeddedNet();
  } else if (!loadNetFile(path.c_str(), err, errSize)) {
    return false;
  }
  clearTable();
  return true;
}

const char* selectedEvaluation() { return kEvaluations[selectedEvaluationIndex].name; }

std::uint64_t strongKey() {
  std::uint64_t k = (static_cast<std::uint64_t>(static_cast<std::uint32_t>(hindex)) << 32 |
                     static_cast<std::uint32_t>(hmark)) *
                    kKeyMix;
  if (gonmove != 0) k ^= kBlackToMove;
  if (genp != 0) k ^= kEnPassantFile[genp % kRowLen];
  return k;
}

void setStrongThreads(int threads) {
  threads = std::clamp(threads, 1, kStrongMaxThreads);
  initReductions();
  if (!sharedGame) sharedGame = std::make_unique<SavedGame>();
  if (workers.size() == static_cast<std::size_t>(threads)) return;
  endHelpers();
  workers.clear();
  poolQuit = false;
  poolRound = 0;
  // A worker or a thread that cannot be had means fewer threads (strongThreads tells);
  // only the first worker is needed.
  for (int i = 0; i < threads; ++i) {
    try {
      auto w = std::make_unique<Worker>();
      w->id = i;
      std::memset(w->history, 0, sizeof w->history);
      workers.push_back(std::move(w));
    } catch (const std::bad_alloc&) {
      if (i == 0) throw;
      break;
    }
  }
  for (std::size_t i = 1; i < workers.size(); ++i) {
    try {
      workers[i]->thread = std::thread(helperLoop, workers[i].get());
    } catch (const std::system_error&) {
      workers.resize(i);
      break;
    }
  }
}

int strongThreads() { return workers.empty() ? 1 : static_cast<int>(workers.size()); }

void strongNewGame() {
  ensureSetUp();
  clearTable();
  for (auto& w : workers) {
    std::memset(w->history, 0, sizeof w->history);
    for (auto& k : w->killers) k[0] = k[1] = 0;
  }
}

void strongStop() { stopFlag.store(true); }

void strongPonderHit() {
  clockStartNs.store(nowNs());
  pondering.store(false);
}

SearchResult strongSearch(const SearchLimits& limits, const SearchCallbacks& callbacks) {
  // Step 1. Set-up outside the search: threads, table, limits
  ensureSetUp();
  activeLimits = limits;
  activeLimits.multiPv = std::clamp(limits.multiPv, 1, kMaxMultiPv);
  activeCallbacks = &callbacks;
  searchStart = Clock::now();
  clockStartNs.store(nowNs());
  pondering.store(limits.ponder);
  if (limits.ponder && limits.ponderHit != nullptr && limits.ponderHit->load()) strongPonderHit();
  stopFlag.store(limits.stop != nullptr && limits.stop->load());
  timed = !limits.infinite && (limits.moveTimeMs >= 0 || limits.timeMs >= 0);
  clocked = !limits.infinite && limits.timeMs >= 0;
  if (limits.moveTimeMs >= 0) timeLimits = fixedLimits(limits.moveTimeMs, limits.overheadMs);
  if (limits.timeMs >= 0) {
    const TimeLimits c =
        clockLimits(limits.timeMs, limits.incrementMs, limits.movesToGo, limits.overheadMs);
    timeLimits = limits.moveTimeMs >= 0 ? TimeLimits{std::min(c.softMs, timeLimits.softMs),
                                                     std::min(c.hardMs, timeLimits.hardMs)}
                                        : c;
  }
  nodeLimit = limits.nodes;
  externalStop = limits.stop;
  // A node limit on one thread is kept to the node.
  checkEvery = nodeLimit > 0 && workers.size() == 1 ? 1 : kCheckEvery;
  rootFilterCount = 0;
  for (const std::string& text : limits.searchMoves) {
    MoveRecord* list = workers[0]->lists[0];
    const int count = generateMoves(list, GenMode::kAll);
    for (int i = 0; i < count && rootFilterCount < kMoveListSize; ++i) {
      char t[kCoordinateSize];
      coordinateText(list[i], t);
      if (text == t) rootFilter[rootFilterCount++] = packMove(list[i]);
    }
  }
  ageTable();

  // Step 2. The main worker's root; the helpers take a copy of the game
  Worker& main = *workers[0];
  prepareWorker(main);
  SearchResult result{};
  std::strcpy(result.bestMove, "0000");
  if (main.rootCount > 0) {
    coordinateText(main.rootMoves[0].move, result.bestMove);
    if (workers.size() > 1) {
      saveGame(sharedGame.get());
      {
        std::lock_guard<std::mutex> lock(poolMutex);
        helpersBusy = static_cast<int>(workers.size()) - 1;
        ++poolRound;
      }
      poolSignal.notify_all();
    }

    // Step 3. Search; then the helpers stop
    Search(main).iterate();
  }
  // A ponder or infinite search answers only when told to.
  auto stopAsked = [&] {
    return stopFlag.load() || (limits.stop != nullptr && limits.stop->load());
  };
  while ((limits.infinite || pondering.load()) && !stopAsked())
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  stopFlag.store(true);
  if (workers.size() > 1 && main.rootCount > 0) {
    std::unique_lock<std::mutex> lock(poolMutex);
    poolSignal.wait(lock, [] { return helpersBusy == 0; });
  }

  // Step 4. The result: the best line of the thread that finished the deepest depth, the
  // main thread's among equals
  const Worker* chosen = &main;
  for (const auto& w : workers)
    if (w->completedDepth > chosen->completedDepth && w->rootCount > 0 && activeLimits.multiPv == 1)
      chosen = w.get();
  if (main.rootCount > 0) {
    const RootMove& rm = chosen->rootMoves[0];
    coordinateText(rm.move, result.bestMove);
    result.score = rm.score != kNoScore ? rm.score : rm.previousScore;
    if (rm.pvLength > 1) {
      packedText(rm.pv[1], result.ponderMove);
    } else {
      // The table may know the reply.
      forwardMove(rm.move);
      TableHit hit;
      if (probeTable(strongKey(), 1, &hit) && hit.move != 0) {
        MoveRecord* list = main.lists[1];
        const int count = generateMoves(list, GenMode::kAll);
        for (int i = 0; i < count; ++i)
          if (packMove(list[i]) == hit.move) packedText(hit.move, result.ponderMove);
      }
      backwardMove();
    }
    result.selDepth = rm.selDepth;
  }
  result.depth = chosen->completedDepth;
  result.nodes = totalNodes();
  result.timeMs = searchMs();
  result.tableProbes = main.probes;
  result.tableHits = main.hits;
  activeCallbacks = nullptr;
  return result;
}

std::uint64_t strongBench(int depth, std::int64_t* ms, int* hitsPerMille) {
  if (depth <= 0) depth = kDefaultBenchDepth;
  const int threads = strongThreads();
  const Rules saved = rules;
  rules = Rules::kStandard;
  setStrongThreads(1);
  ensureSetUp();
  const auto start = Clock::now();
  std::uint64_t nodes = 0, probes = 0, hits = 0;
  SearchCallbacks none;
  for (const char* fen : kBenchSuite) {
    char why[256];
    if (!setFen(fen, why, sizeof why)) continue;
    sach::depth = kMaxDepth;
    enterGamePosition(false);
    strongNewGame();
    SearchLimits limits;
    limits.depth = depth;
    const SearchResult r = strongSearch(limits, none);
    nodes += r.nodes;
    probes += r.tableProbes;
    hits += r.tableHits;
  }
  if (hitsPerMille != nullptr)
    *hitsPerMille = static_cast<int>(hits * 1000 / std::max<std::uint64_t>(probes, 1));
  *ms = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count();
  setStrongThreads(threads);
  rules = saved;
  return nodes;
}

}  // namespace sach
