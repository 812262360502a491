// The tuned evaluation: every term a pair of weights (middle game, end game) from one table,
// summed from scratch over the game position and tapered by the phase. The pawn-only terms
// come from a small per-thread table keyed by the pawns of both sides.
//
// Internally squares are numbered 0 (a1) .. 63 (h8), and sets of squares are 64-bit masks,
// so that the pawn structure reads as a few mask tests and what a piece reaches as its
// attack set (board/bitboard.h).

#include "eval/tuned.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>

#include "board/bitboard.h"
#include "board/position.h"
#include "eval/score.h"

namespace sach {

// ---------------------------------------------------------------------------------------
// Constants

namespace {

using Mask = std::uint64_t;

constexpr Mask bit(int sq) { return Mask{1} << sq; }
constexpr int fileOf(int sq) { return sq & 7; }
constexpr int rankOf(int sq) { return sq >> 3; }
// Rank 0..7 as seen from `side`'s own first rank.
constexpr int relativeRank(int side, int sq) { return side == 0 ? rankOf(sq) : 7 - rankOf(sq); }

constexpr Mask kFileA = 0x0101010101010101ULL;
constexpr Mask kFileH = kFileA << 7;

// Phase weights by kind (index by piece code), and material units for the ending rules.
constexpr int kPhaseWeight[kPawn + 1] = {0, 0, 4, 1, 1, 2, 0};
constexpr int kUnits[kPawn + 1] = {0, 0, 9, 3, 3, 5, 1};
// Where a kind's material stands in TunedWeights::material (pawn, knight, bishop, rook, queen).
constexpr int kMaterialIndex[kPawn + 1] = {0, 0, 4, 1, 2, 3, 0};

// The bare-king drive: per step of the lone king from the centre and per step the kings
// come closer, in centipawns; outside the tuned weights, since the games hardly hold it.
constexpr int kDriveEdge = 20;
constexpr int kDriveKings = 6;
constexpr int kDriveCorner = 30;  // king, bishop and knight: toward a corner of the bishop's colour

// Ending scales.
constexpr int kNoWinScale = 0;        // the side ahead cannot mate at all
constexpr int kMinorUpScale = 8;      // no pawns and at most a minor piece ahead
constexpr int kOppositeBishops = 32;  // only bishops on squares of different colours, and pawns

// Square masks, filled once at compile time.
struct Masks {
  Mask file[8];            // the file
  Mask adjacent[8];        // the files beside it
  Mask ahead[2][64];       // squares ahead on the same file, for the pawn's side
  Mask passedSpan[2][64];  // squares ahead on the same and the neighbouring files
  Mask notAhead[2][64];    // squares on the neighbouring files level or behind
  Mask zone[64];           // the king's square and its neighbours
  Mask shield[2][64][2];   // one and two ranks ahead of a king of the side, its file and beside
};

constexpr Masks makeMasks() {
  Masks m{};
  for (int f = 0; f < 8; ++f) m.file[f] = kFileA << f;
  for (int f = 0; f < 8; ++f)
    m.adjacent[f] = (f > 0 ? m.file[f - 1] : 0) | (f < 7 ? m.file[f + 1] : 0);
  for (int sq = 0; sq < 64; ++sq) {
    const int f = fileOf(sq), r = rankOf(sq);
    for (int t = 0; t < 64; ++t) {
      const int tf = fileOf(t), tr = rankOf(t);
      const int df = tf > f ? tf - f : f - tf;
      if (df == 0 && tr > r) m.ahead[0][sq] |= bit(t);
      if (df == 0 && tr < r) m.ahead[1][sq] |= bit(t);
      if (df <= 1 && tr > r) m.passedSpan[0][sq] |= bit(t);
      if (df <= 1 && tr < r) m.passedSpan[1][sq] |= bit(t);
      if (df == 1 && tr <= r) m.notAhead[0][sq] |= bit(t);
      if (df == 1 && tr >= r) m.notAhead[1][sq] |= bit(t);
      const int dr = tr > r ? tr - r : r - tr;
      if (df <= 1 && dr <= 1) m.zone[sq] |= bit(t);
      if (df <= 1 && (tr - r == 1 || tr - r == 2)) m.shield[0][sq][tr - r - 1] |= bit(t);
      if (df <= 1 && (r - tr == 1 || r - tr == 2)) m.shield[1][sq][r - tr - 1] |= bit(t);
    }
  }
  return m;
}
constexpr Masks kMasks = makeMasks();

int distance(int a, int b) {
  return std::max(std::abs(fileOf(a) - fileOf(b)), std::abs(rankOf(a) - rankOf(b)));
}
int manhattan(int a, int b) {
  return std::abs(fileOf(a) - fileOf(b)) + std::abs(rankOf(a) - rankOf(b));
}
// Steps from the four centre squares, 0 .. 6.
int centreDistance(int sq) {
  const int f = fileOf(sq), r = rankOf(sq);
  return std::max(3 - f, f - 4) + std::max(3 - r, r - 4);
}
bool lightSquare(int sq) { return ((fileOf(sq) + rankOf(sq)) & 1) != 0; }

// The files that hold a square of m, as the bits 0 (a) .. 7 (h).
unsigned filesOf(Mask m) {
  m |= m >> 32;
  m |= m >> 16;
  m |= m >> 8;
  return static_cast<unsigned>(m & 0xFF);
}

Mask pawnAttacks(int side, Mask pawns) {
  return side == 0 ? ((pawns & ~kFileA) << 7) | ((pawns & ~kFileH) << 9)
                   : ((pawns & ~kFileA) >> 9) | ((pawns & ~kFileH) >> 7);
}

// Index of a piece-square entry: relative rank * 4 + file folded onto a..d.
int pstIndex(int side, int sq) {
  const int f = fileOf(sq);
  return relativeRank(side, sq) * 4 + (f < 4 ? f : 7 - f);
}

// ---------------------------------------------------------------------------------------
// Variables

// The pawn table: per thread, keyed by both sides' pawn masks in full, so a hit is exact.
// A zeroed entry is right for a position without pawns.
struct PawnEntry {
  Mask pawns[2];
  Mask passed[2];
  Score score;  // White's pawn-only terms less Black's
};
constexpr int kPawnEntries = 4096;
thread_local constinit PawnEntry pawnTable[kPawnEntries]{};

// ---------------------------------------------------------------------------------------
// Functions

// What one evaluation collects about the position before it scores it.
struct Board {
  Mask pawns[2];
  Mask own[2];  // every piece of the side
  Mask occupied;
  int king[2];
  Mask set[2][kPawn + 1];  // by side and kind (queen .. pawn)
  int count[2][kPawn + 1];
};

// gather() takes the pieces of each side and kind, and their counts, from the piece sets.
void gather(const Bitboards& bits, Board* b) {
  for (int side = 0; side < 2; ++side) {
    const Bits* p = bits.pieces[side];
    b->pawns[side] = p[kPawn];
    b->own[side] = p[0];
    b->king[side] = firstSquare(p[kKing]);
    for (int kind = kQueen; kind <= kPawn; ++kind) {
      b->set[side][kind] = p[kind];
      b->count[side][kind] = squareCount(p[kind]);
    }
  }
  b->occupied = b->own[0] | b->own[1];
}

template <bool kTrace>
class Evaluator {
 public:
  explicit Evaluator(TunedTrace* trace) : trace_(trace) {}

  // Adds `weight` count times for the side of sign `sign` (+1 White, -1 Black).
  void add(const Score& weight, int sign, int count = 1) {
    sum_.mg += sign * count * weight.mg;
    sum_.eg += sign * count * weight.eg;
    if constexpr (kTrace) {
      const auto* base = reinterpret_cast<const char*>(&tunedWeights);
      trace_->coeff[(reinterpret_cast<const char*>(&weight) - base) / sizeof(Score)] +=
          sign * count;
    }
  }
  void add(const Score& s) {
    sum_.mg += s.mg;
    sum_.eg += s.eg;
  }
  Score sum() const { return sum_; }

  void pawnTerms(const Board& b, Mask passed[2]);
  void pieceTerms(const Board& b, const Mask passed[2]);
  // One side's part of pieceTerms; a template, so that its sign is a constant.
  template <int kSide>
  void sideTerms(const Board& b, const Mask passed[2]);

 private:
  TunedTrace* trace_;
  Score sum_{0, 0};
};

// pawnTerms() scores what only the pawns decide: their material and squares, passed,
// doubled, isolated, backward and connected pawns; it also tells which pawns are passed.
template <bool kTrace>
void Evaluator<kTrace>::pawnTerms(const Board& b, Mask passed[2]) {
  const TunedWeights& w = tunedWeights;
  for (int side = 0; side < 2; ++side) {
    const int sign = sideSign(side);
    const Mask own = b.pawns[side], other = b.pawns[1 - side];
    const Mask ownAttacks = pawnAttacks(side, own), otherAttacks = pawnAttacks(1 - side, other);
    passed[side] = 0;
    if (b.count[side][kPawn] > 0)
      add(w.material[kMaterialIndex[kPawn]], sign, b.count[side][kPawn]);
    for (Mask set = own; set != 0; set &= set - 1) {
      const int sq = firstSquare(set);
      const int f = fileOf(sq), rr = relativeRank(side, sq);
      add(w.pst[kPawn - 1][pstIndex(side, sq)], sign);
      const bool doubled = (kMasks.ahead[side][sq] & own) != 0;
      const bool isolated = (kMasks.adjacent[f] & own) == 0;
      if (doubled) add(w.doubled, sign);
      if (isolated) add(w.isolated, sign);
      if (!doubled && (kMasks.passedSpan[side][sq] & other) == 0) {
        passed[side] |= bit(sq);
        add(w.passed[rr - 1], sign);
      }
      const int stop = side == 0 ? sq + 8 : sq - 8;
      if (!isolated && (kMasks.notAhead[side][sq] & own) == 0 && (otherAttacks & bit(stop)) != 0)
        add(w.backward, sign);
      const Mask beside = kMasks.adjacent[f] & (Mask{0xFF} << (8 * rankOf(sq)));
      if ((ownAttacks & bit(sq)) != 0 || (own & beside) != 0) add(w.connected[rr - 1], sign);
    }
  }
}

// pieceTerms() scores everything else: the pieces' material and squares, mobility, the king's
// shelter and the attacks on it, rooks, outposts, and what passed pawns gain from the kings
// and a free path.
template <bool kTrace>
void Evaluator<kTrace>::pieceTerms(const Board& b, const Mask passed[2]) {
  sideTerms<0>(b, passed);
  sideTerms<1>(b, passed);
  add(tunedWeights.tempo, sideSign(gpos.gonmove));
}

template <bool kTrace>
template <int kSide>
void Evaluator<kTrace>::sideTerms(const Board& b, const Mask passed[2]) {
  const TunedWeights& w = tunedWeights;
  const Mask pawnsAll = b.pawns[0] | b.pawns[1];
  constexpr int side = kSide, sign = 1 - 2 * kSide, other = 1 - kSide;
  const Mask own = b.pawns[side], theirs = b.pawns[other];
  const Mask ownAttacks = pawnAttacks(side, own), unsafe = pawnAttacks(other, theirs);
  const Mask zone = kMasks.zone[b.king[other]];
  int attackers = 0;

  // Step 1. Material, the bishop pair, the king's square
  for (int kind = kQueen; kind <= kRook; ++kind)
    if (b.count[side][kind] > 0) add(w.material[kMaterialIndex[kind]], sign, b.count[side][kind]);
  if (b.count[side][kBishop] >= 2) add(w.bishopPair, sign);
  add(w.pst[kKing - 1][pstIndex(side, b.king[side])], sign);

  // Step 2. Pieces: piece squares, the squares they reach, the enemy king's surroundings;
  // kind by kind, each a constant
  auto pieces = [&]<int kind>() {
    for (Mask set = b.set[side][kind]; set != 0; set &= set - 1) {
      const int sq = firstSquare(set);
      add(w.pst[kind - 1][pstIndex(side, sq)], sign);
      Mask reached;
      switch (kind) {
        case kKnight:
          reached = kAttacks.knight[sq];
          break;
        case kBishop:
          reached = bishopAttacks(sq, b.occupied);
          break;
        case kRook:
          reached = rookAttacks(sq, b.occupied);
          break;
        default:
          reached = bishopAttacks(sq, b.occupied) | rookAttacks(sq, b.occupied);
          break;
      }
      // Mobility: the squares reached that are empty or the opponent's and safe from
      // its pawns.
      const int mobility = squareCount(reached & ~b.own[side] & ~unsafe);
      const int hits = squareCount(reached & zone);
      switch (kind) {
        case kKnight:
          add(w.knightMobility[mobility], sign);
          break;
        case kBishop:
          add(w.bishopMobility[mobility], sign);
          break;
        case kRook:
          add(w.rookMobility[mobility], sign);
          break;
        default:
          add(w.queenMobility[mobility], sign);
          break;
      }
      if (hits > 0) {
        ++attackers;
        add(w.kingAttack[kind == kQueen ? 3 : kind - kKnight], sign, hits);
      }
      const int rr = relativeRank(side, sq);
      if (kind == kRook) {
        const Mask file = kMasks.file[fileOf(sq)];
        if ((file & pawnsAll) == 0)
          add(w.rookOpen, sign);
        else if ((file & own) == 0)
          add(w.rookHalfOpen, sign);
        const Mask seventh = Mask{0xFF} << (8 * rankOf(sq));
        if (rr == 6 && (relativeRank(side, b.king[other]) == 7 || (theirs & seventh) != 0))
          add(w.rookSeventh, sign);
      }
      if ((kind == kKnight || kind == kBishop) && rr >= 3 && rr <= 5 &&
          (ownAttacks & bit(sq)) != 0 &&
          (kMasks.passedSpan[side][sq] & ~kMasks.file[fileOf(sq)] & theirs) == 0)
        add(kind == kKnight ? w.knightOutpost : w.bishopOutpost, sign);
    }
  };
  pieces.template operator()<kQueen>();
  pieces.template operator()<kKnight>();
  pieces.template operator()<kBishop>();
  pieces.template operator()<kRook>();
  add(w.kingAttackers[std::min(attackers, 7)], sign);

  // Step 3. The king's shelter: pawns in front of it, open files at and beside it (a file
  // without an own pawn holds no shield pawn either)
  const int k = b.king[side];
  const int shield1 = squareCount(own & kMasks.shield[side][k][0]);
  const int shield2 = squareCount(own & kMasks.shield[side][k][1]);
  if (shield1 > 0) add(w.shield[0], sign, shield1);
  if (shield2 > 0) add(w.shield[1], sign, shield2);
  const unsigned kingFiles = ((7u << fileOf(k)) >> 1) & 0xFF;
  const unsigned bare = kingFiles & ~filesOf(own);
  const int open = squareCount(bare & ~filesOf(theirs)),
            halfOpen = squareCount(bare & filesOf(theirs));
  if (open > 0) add(w.kingOpenFile, sign, open);
  if (halfOpen > 0) add(w.kingHalfOpenFile, sign, halfOpen);

  // Step 4. Passed pawns: the kings' distance to the stop square, a free path
  for (Mask p = passed[side]; p != 0; p &= p - 1) {
    const int sq = __builtin_ctzll(p), rr = relativeRank(side, sq);
    const int stop = side == 0 ? sq + 8 : sq - 8;
    const int factor = std::max(rr - 2, 0);
    if (factor > 0) {
      add(w.passedOwnKing, sign, factor * distance(b.king[side], stop));
      add(w.passedEnemyKing, sign, factor * distance(b.king[other], stop));
    }
    if ((kMasks.ahead[side][sq] & b.occupied) == 0) add(w.passedFree[rr - 1], sign);
  }
}

int phaseOf(const Board& b) {
  int phase = 0;
  for (int side = 0; side < 2; ++side)
    for (int kind = kQueen; kind <= kRook; ++kind)
      phase += kPhaseWeight[kind] * b.count[side][kind];
  return std::min(phase, kMaxPhase);
}

int pieceUnits(const Board& b, int side) {
  int units = 0;
  for (int kind = kQueen; kind <= kRook; ++kind) units += kUnits[kind] * b.count[side][kind];
  return units;
}

bool onlyBishop(const Board& b, int side) {
  return b.count[side][kBishop] == 1 && b.count[side][kKnight] == 0 && b.count[side][kRook] == 0 &&
         b.count[side][kQueen] == 0;
}

// scaleOf() gives the share of the score that `strong`, the side it favours, keeps.
int scaleOf(const Board& b, int strong) {
  const int weak = 1 - strong;
  const int units = pieceUnits(b, strong);
  if (b.count[strong][kPawn] == 0) {
    // A lone minor piece cannot mate, nor can two knights a bare king.
    if (units <= kUnits[kBishop]) return kNoWinScale;
    if (units == 2 * kUnits[kKnight] && b.count[strong][kKnight] == 2 && pieceUnits(b, weak) == 0 &&
        b.count[weak][kPawn] == 0)
      return kNoWinScale;
    if (units - pieceUnits(b, weak) <= kUnits[kBishop]) return kMinorUpScale;
  }
  if (onlyBishop(b, 0) && onlyBishop(b, 1) &&
      lightSquare(firstSquare(b.set[0][kBishop])) != lightSquare(firstSquare(b.set[1][kBishop])))
    return kOppositeBishops;
  return kFullScale;
}

// drive() is the bonus of the side that faces a bare king with mating material: the lone
// king on the edge and in a corner, the kings close; 0 otherwise. White's view.
int drive(const Board& b) {
  for (int strong = 0; strong < 2; ++strong) {
    const int weak = 1 - strong;
    if (pieceUnits(b, weak) != 0 || b.count[weak][kPawn] != 0) continue;
    const int* c = b.count[strong];
    const bool mating = c[kQueen] > 0 || c[kRook] > 0 || c[kBishop] >= 2 ||
                        (c[kBishop] >= 1 && c[kKnight] >= 1) || c[kPawn] > 0;
    if (!mating || (c[kQueen] == 0 && c[kRook] == 0 && c[kBishop] + c[kKnight] == 0)) continue;
    const int lone = b.king[weak];
    int bonus =
        kDriveEdge * centreDistance(lone) + kDriveKings * (14 - manhattan(b.king[strong], lone));
    if (c[kBishop] == 1 && c[kKnight] == 1 && c[kQueen] == 0 && c[kRook] == 0) {
      // Only the corners of the bishop's colour hold a mate.
      const bool light = lightSquare(firstSquare(b.set[strong][kBishop]));
      const int corner = light ? std::min(distance(lone, 7), distance(lone, 56))
                               : std::min(distance(lone, 0), distance(lone, 63));
      bonus += kDriveCorner * (7 - corner);
    }
    return sideSign(strong) * bonus;
  }
  return 0;
}

// The White-view score from what the evaluator summed, with the scale and drive.
int finish(const Board& b, Score sum, int* phaseOut, int* scaleOut, int* fixedOut) {
  const int phase = phaseOf(b);
  const int tapered = (sum.mg * phase + sum.eg * (kMaxPhase - phase)) / kMaxPhase;
  const int scale = tapered == 0 ? kFullScale : scaleOf(b, tapered > 0 ? 0 : 1);
  const int fixed = drive(b);
  if (phaseOut != nullptr) {
    *phaseOut = phase;
    *scaleOut = scale;
    *fixedOut = fixed;
  }
  return tapered * scale / kFullScale + fixed;
}

// evaluateOn() is the whole evaluation from the piece sets, the pawn-only terms from the
// pawn table (computed on a miss).
inline int evaluateOn(const Bitboards& bits) {
  Board b;
  gather(bits, &b);
  Evaluator<false> e(nullptr);
  const Mask h = (b.pawns[0] * 0x9E3779B97F4A7C15ULL) ^ (b.pawns[1] * 0xC2B2AE3D27D4EB4FULL);
  PawnEntry& entry = pawnTable[(h >> 40) & (kPawnEntries - 1)];
  if (entry.pawns[0] != b.pawns[0] || entry.pawns[1] != b.pawns[1]) {
    Evaluator<false> p(nullptr);
    p.pawnTerms(b, entry.passed);
    entry.pawns[0] = b.pawns[0];
    entry.pawns[1] = b.pawns[1];
    entry.score = p.sum();
  }
  e.add(entry.score);
  e.pieceTerms(b, entry.passed);
  const int white = finish(b, e.sum(), nullptr, nullptr, nullptr);
  return std::clamp(sideSign(gpos.gonmove) * white, -kStrongMateBound + 1, kStrongMateBound - 1);
}

// The evaluation counts squares of sets some thirty times: built twice, once with the
// processor's own count (x86-64 processors have had it since 2008) and once without, and
// chosen once by what the processor has.
__attribute__((target("popcnt"), flatten)) int evaluateWithPopcount(const Bitboards& bits) {
  return evaluateOn(bits);
}
__attribute__((flatten)) int evaluatePlain(const Bitboards& bits) { return evaluateOn(bits); }
bool hasPopcount() {
  __builtin_cpu_init();  // this runs before the constructors that would
  return __builtin_cpu_supports("popcnt");
}
const bool kPopcount = hasPopcount();

}  // namespace

// ---------------------------------------------------------------------------------------
// The interface

int tunedPhase() {
  Bitboards bits;
  setBitboards(&bits);
  Board b;
  gather(bits, &b);
  return phaseOf(b);
}

int tunedEvaluation() {
  Bitboards bits;
  setBitboards(&bits);
  return tunedEvaluation(bits);
}

int tunedEvaluation(const Bitboards& bits) {
  return kPopcount ? evaluateWithPopcount(bits) : evaluatePlain(bits);
}

int tunedTrace(TunedTrace* trace) {
  *trace = TunedTrace{};
  Bitboards bits;
  setBitboards(&bits);
  Board b;
  gather(bits, &b);
  Evaluator<true> e(trace);
  Mask passed[2];
  e.pawnTerms(b, passed);
  e.pieceTerms(b, passed);
  return finish(b, e.sum(), &trace->phase, &trace->scale, &trace->fixed);
}

// ---------------------------------------------------------------------------------------
// The weights

// Fitted to 399515 quiet positions (408829 written, the rest in check) of about 5400
// self-play games under the program's own rules (no castling yet), played with the
// hand-set weights before them: six runs of
//   sach-tune play --games 3000 --nodes 15000 --seed S --openings match-openings.txt
// (S = 11 .. 16, stopped after 20 minutes; seed 16 after 6), then the fit below. Its mean
// squared error fell from 0.090799 to 0.087375 (K 1.2271).
// clang-format off
const TunedWeights kTunedWeights = {
// Weights begin
    // sach-tune fit --epochs 600 --threads 3 --ridge 1e-8 games-11.txt games-12.txt games-13.txt games-14.txt games-15.txt games-16.txt
    .material = {{67, 89}, {321, 324}, {328, 342}, {452, 559}, {970, 997}},
    .bishopPair = {20, 56},
    .pst = {
        // king, rank 1 first
        {{4, 3}, {-9, -8}, {-16, -7}, {-15, -1},
         {-2, -8}, {21, -2}, {-15, 18}, {-17, 26},
         {-14, -4}, {-3, 24}, {-8, 18}, {-28, 33},
         {-17, 14}, {-22, 21}, {-28, 28}, {-26, 41},
         {-19, 18}, {-20, 29}, {-26, 37}, {-27, 44},
         {-19, 21}, {-21, 34}, {-25, 43}, {-29, 36},
         {-22, 2}, {-24, 24}, {-29, 24}, {-30, 25},
         {-24, 0}, {-27, 10}, {-32, 13}, {-32, 20}},
        // queen, rank 1 first
        {{10, 6}, {-3, -3}, {-15, 0}, {11, 3},
         {7, 0}, {3, 2}, {17, 13}, {25, 25},
         {9, 4}, {15, 8}, {27, 32}, {20, 19},
         {8, 7}, {5, 12}, {13, 21}, {15, 30},
         {20, 15}, {8, 28}, {36, 31}, {8, 35},
         {-7, 12}, {27, 21}, {24, 24}, {16, 28},
         {5, 11}, {10, 23}, {23, 19}, {36, 35},
         {20, 11}, {13, 18}, {22, 22}, {25, 28}},
        // knight, rank 1 first
        {{-4, -5}, {-2, 14}, {6, -2}, {16, 14},
         {14, 1}, {12, 9}, {0, 8}, {28, 28},
         {-3, -6}, {32, 24}, {25, 9}, {32, 19},
         {22, 4}, {7, 32}, {25, 26}, {37, 34},
         {9, 26}, {24, 30}, {39, 34}, {43, 48},
         {3, 7}, {31, 9}, {22, 31}, {29, 23},
         {-2, 1}, {9, 14}, {11, 16}, {15, 20},
         {-23, -12}, {4, 3}, {8, 10}, {8, 7}},
        // bishop, rank 1 first
        {{15, 0}, {11, 30}, {15, 13}, {0, 21},
         {36, 24}, {39, 5}, {9, 38}, {22, 21},
         {18, 3}, {24, 1}, {24, 24}, {27, 37},
         {3, 10}, {14, 8}, {14, 26}, {28, 20},
         {20, 17}, {12, 13}, {35, 24}, {14, 37},
         {4, 15}, {5, 20}, {30, 39}, {27, 12},
         {16, 6}, {21, 20}, {2, 12}, {21, 20},
         {12, 16}, {10, 17}, {14, 16}, {14, 15}},
        // rook, rank 1 first
        {{3, 11}, {17, 1}, {15, 20}, {16, 1},
         {-18, 8}, {23, 6}, {4, 10}, {-2, 1},
         {-6, 10}, {4, 2}, {28, 19}, {2, 6},
         {22, 14}, {16, 7}, {16, 21}, {13, 31},
         {13, 14}, {11, 20}, {17, 24}, {31, 18},
         {10, 28}, {21, 23}, {15, 19}, {19, 18},
         {26, 19}, {11, 28}, {23, 30}, {26, 24},
         {24, 20}, {27, 25}, {24, 29}, {26, 23}},
        // pawn, rank 1 first
        {{0, 0}, {0, 0}, {0, 0}, {0, 0},
         {-5, 8}, {6, -2}, {1, 12}, {-8, 21},
         {4, -8}, {7, 1}, {0, 18}, {15, 16},
         {8, 11}, {-2, 5}, {18, 5}, {18, 9},
         {4, 8}, {7, 15}, {22, 15}, {22, -2},
         {30, 14}, {10, 18}, {2, 13}, {50, 33},
         {13, 32}, {11, 21}, {23, 27}, {35, 34},
         {0, 0}, {0, 0}, {0, 0}, {0, 0}},
    },
    .knightMobility = {{-26, -19}, {-6, -31}, {-4, -9}, {-3, 0}, {3, 6}, {6, 15}, {6, 21}, {16, 15}, {9, 16}},
    .bishopMobility = {{-36, -39}, {-23, -27}, {-16, -19}, {-6, -23}, {-9, -2}, {-3, 3}, {1, 0}, {12, 17}, {8, 21}, {9, 22}, {12, 20}, {21, 20}, {29, 28}, {36, 37}},
    .rookMobility = {{-31, -32}, {-28, -27}, {-20, -25}, {-23, -21}, {-8, -7}, {-9, -5}, {-8, 3}, {-2, 10}, {0, 14}, {16, 19}, {18, 15}, {10, 22}, {13, 22}, {24, 21}, {20, 22}},
    .queenMobility = {{-15, -26}, {-4, -23}, {-17, -23}, {-16, -20}, {-17, -21}, {-13, -28}, {-10, -21}, {-1, -12}, {-3, -12}, {-9, -10}, {-1, -6}, {-1, -1}, {-5, 0}, {7, 8}, {7, 10}, {10, 14}, {9, 12}, {15, 12}, {7, 17}, {8, 14}, {8, 14}, {9, 15}, {10, 18}, {10, 18}, {10, 20}, {11, 22}, {13, 26}, {14, 28}},
    .passed = {{-5, 30}, {7, 11}, {8, 18}, {30, 38}, {45, 64}, {60, 113}},
    .passedFree = {{6, 6}, {4, -5}, {-5, 12}, {1, 19}, {24, 37}, {11, 39}},
    .passedOwnKing = {2, -8},
    .passedEnemyKing = {-8, 14},
    .doubled = {23, -24},
    .isolated = {-14, -17},
    .backward = {1, -15},
    .connected = {{1, -2}, {0, 6}, {2, 8}, {4, 15}, {36, 48}, {41, 46}},
    .shield = {{6, -9}, {2, -5}},
    .kingOpenFile = {-23, -16},
    .kingHalfOpenFile = {-15, 4},
    .kingAttack = {{5, -4}, {14, 0}, {10, 1}, {18, 18}},
    .kingAttackers = {{3, -7}, {-9, -7}, {1, 5}, {44, 7}, {61, 2}, {90, 0}, {110, 0}, {120, 0}},
    .rookOpen = {28, 15},
    .rookHalfOpen = {6, 12},
    .rookSeventh = {7, 20},
    .knightOutpost = {38, 1},
    .bishopOutpost = {18, 6},
    .tempo = {3, 4},
// Weights end
};
// clang-format on

TunedWeights tunedWeights = kTunedWeights;

}  // namespace sach
