// Evaluation knowledge: material, piece-square tables for the middle game and the end
// game, mobility of queens, bishops and rooks, and the pawn-file structure, and the static
// evaluation of the game position built from them. The search keeps the same score up to
// date move by move with these tables instead of calling evalPos.
#include "eval/eval.h"

namespace sach {

// ---------------------------------------------------------------------------------------
// Constants

namespace {

// Rows of kontrpolia by the kind of a sliding piece.
constexpr int kMobQueen = 0;
constexpr int kMobBishop = 1;
constexpr int kMobRook = 2;

// struktura has rows for 0..6 pawns on a file: pawns stand on ranks 2 to 7.
constexpr int kMaxPawnsOnFile = 6;

// First and last index of a side's file counts in cols (a-file .. h-file).
constexpr int kFirstFile = 1;
constexpr int kLastFile = 8;

}  // namespace

// The tables keep one rank, or one row of counts, to a line.
// clang-format off

// Material by byCode(piece code); byCode(kBorder) reads 0, the last two pad the table.
const int piecevalue[16] = {100, 500, 320, 300, 900, 100000, 0, 100000,
                            900, 300, 320, 500, 100, 0,      0, 0};

// Piece-square tables [phase][byCode(piece code)][square index], square index 0 = a1 .. 63 =
// h8, so each table reads rank 1 first. Phase 0 is the middle game, phase 1 the end game.
// Every Black table is its White twin with the ranks reversed; the one exception is the
// Black end-game queen on c4.
const int pospiece[2][kCodeCount][64] = {
    // Phase 0: middle game.
    {
        // Black pawn (rank 1 first)
        {  0,   0,   0,   0,   0,   0,   0,   0,
          12,  16,  24,  32,  32,  24,  16,  12,
          12,  16,  24,  32,  32,  24,  16,  12,
           8,  12,  16,  24,  24,  16,  12,   8,
           6,   8,  12,  16,  16,  12,   8,   6,
           6,   8,   2,  10,  10,   2,   8,   6,
           4,   4,   4,   0,   0,   4,   4,   4,
           0,   0,   0,   0,   0,   0,   0,   0},
        // Black rook (rank 1 first)
        { 16,  18,  20,  22,  22,  20,  18,  16,
          18,  20,  22,  24,  24,  22,  20,  18,
          14,  16,  18,  20,  20,  18,  16,  14,
          12,  14,  16,  18,  18,  16,  14,  12,
          10,  12,  14,  16,  16,  14,  12,  10,
          10,  12,  14,  16,  16,  14,  12,  10,
          10,  12,  14,  16,  16,  14,  12,  10,
          12,  14,  16,  18,  18,  16,  14,  12},
        // Black bishop (rank 1 first)
        { 14,  14,  14,  14,  14,  14,  14,  14,
          14,  22,  18,  18,  18,  18,  22,  14,
          14,  18,  22,  22,  22,  22,  18,  14,
          14,  18,  22,  22,  22,  22,  18,  14,
          14,  18,  22,  22,  22,  22,  18,  14,
          14,  18,  22,  22,  22,  22,  18,  14,
          14,  22,  18,  18,  18,  18,  22,  14,
          14,  14,  14,  14,  14,  14,  14,  14},
        // Black knight (rank 1 first)
        {  0,   4,   8,  10,  10,   8,   4,   0,
           4,   8,  16,  20,  20,  16,   8,   4,
           8,  16,  24,  28,  28,  24,  16,   8,
          12,  20,  30,  34,  34,  30,  20,  12,
          10,  20,  28,  32,  32,  28,  20,  10,
           8,  16,  24,  28,  28,  24,  16,   8,
           4,   8,  16,  20,  20,  16,   8,   4,
           0,   4,   8,  10,  10,   8,   4,   0},
        // Black queen (rank 1 first)
        { 14,  16,  20,  24,  24,  20,  16,  14,
          16,  18,  22,  30,  30,  22,  18,  16,
          16,  18,  22,  30,  30,  22,  18,  16,
          12,  12,  12,  12,  12,  12,  12,  12,
          10,  12,  12,  12,  12,  12,  12,  10,
           4,  12,  14,  12,  12,  14,  12,   4,
           2,   4,  14,  18,  18,  14,   4,   2,
           0,   2,   2,   6,   6,   2,   2,   0},
        // Black king (rank 1 first)
        {-24, -28, -32, -32, -32, -32, -28, -24,
         -22, -26, -30, -30, -30, -30, -26, -22,
         -20, -24, -28, -28, -28, -28, -24, -20,
         -18, -22, -26, -26, -26, -26, -22, -18,
         -16, -20, -24, -24, -24, -24, -20, -16,
         -12, -16, -20, -20, -20, -20, -16, -12,
          -4,  -4,  -8, -12, -12,  -8,  -4,  -4,
           0,   0,  -4, -10,   0,  -6,   0,   0},
        // Empty square
        {},
        // White king (rank 1 first)
        {  0,   0,  -4, -10,   0,  -6,   0,   0,
          -4,  -4,  -8, -12, -12,  -8,  -4,  -4,
         -12, -16, -20, -20, -20, -20, -16, -12,
         -16, -20, -24, -24, -24, -24, -20, -16,
         -18, -22, -26, -26, -26, -26, -22, -18,
         -20, -24, -28, -28, -28, -28, -24, -20,
         -22, -26, -30, -30, -30, -30, -26, -22,
         -24, -28, -32, -32, -32, -32, -28, -24},
        // White queen (rank 1 first)
        {  0,   2,   2,   6,   6,   2,   2,   0,
           2,   4,  14,  18,  18,  14,   4,   2,
           4,  12,  14,  12,  12,  14,  12,   4,
          10,  12,  12,  12,  12,  12,  12,  10,
          12,  12,  12,  12,  12,  12,  12,  12,
          16,  18,  22,  30,  30,  22,  18,  16,
          16,  18,  22,  30,  30,  22,  18,  16,
          14,  16,  20,  24,  24,  20,  16,  14},
        // White knight (rank 1 first)
        {  0,   4,   8,  10,  10,   8,   4,   0,
           4,   8,  16,  20,  20,  16,   8,   4,
           8,  16,  24,  28,  28,  24,  16,   8,
          10,  20,  28,  32,  32,  28,  20,  10,
          12,  20,  30,  34,  34,  30,  20,  12,
           8,  16,  24,  28,  28,  24,  16,   8,
           4,   8,  16,  20,  20,  16,   8,   4,
           0,   4,   8,  10,  10,   8,   4,   0},
        // White bishop (rank 1 first)
        { 14,  14,  14,  14,  14,  14,  14,  14,
          14,  22,  18,  18,  18,  18,  22,  14,
          14,  18,  22,  22,  22,  22,  18,  14,
          14,  18,  22,  22,  22,  22,  18,  14,
          14,  18,  22,  22,  22,  22,  18,  14,
          14,  18,  22,  22,  22,  22,  18,  14,
          14,  22,  18,  18,  18,  18,  22,  14,
          14,  14,  14,  14,  14,  14,  14,  14},
        // White rook (rank 1 first)
        { 12,  14,  16,  18,  18,  16,  14,  12,
          10,  12,  14,  16,  16,  14,  12,  10,
          10,  12,  14,  16,  16,  14,  12,  10,
          10,  12,  14,  16,  16,  14,  12,  10,
          12,  14,  16,  18,  18,  16,  14,  12,
          14,  16,  18,  20,  20,  18,  16,  14,
          18,  20,  22,  24,  24,  22,  20,  18,
          16,  18,  20,  22,  22,  20,  18,  16},
        // White pawn (rank 1 first)
        {  0,   0,   0,   0,   0,   0,   0,   0,
           4,   4,   4,   0,   0,   4,   4,   4,
           6,   8,   2,  10,  10,   2,   8,   6,
           6,   8,  12,  16,  16,  12,   8,   6,
           8,  12,  16,  24,  24,  16,  12,   8,
          12,  16,  24,  32,  32,  24,  16,  12,
          12,  16,  24,  32,  32,  24,  16,  12,
           0,   0,   0,   0,   0,   0,   0,   0},
    },
    // Phase 1: end game.
    {
        // Black pawn (rank 1 first)
        {  0,   0,   0,   0,   0,   0,   0,   0,
          28,  28,  28,  28,  28,  28,  28,  28,
          18,  18,  20,  22,  22,  20,  18,  18,
          12,  12,  16,  20,  20,  16,  12,  12,
           8,  10,  12,  16,  16,  12,  10,   8,
           6,   8,   2,  10,  10,   2,   8,   6,
           4,   4,   4,   4,   4,   4,   4,   4,
           0,   0,   0,   0,   0,   0,   0,   0},
        // Black rook (rank 1 first)
        { 16,  18,  20,  22,  22,  20,  18,  16,
          18,  20,  22,  24,  24,  22,  20,  18,
          14,  16,  18,  20,  20,  18,  16,  14,
          12,  14,  16,  18,  18,  16,  14,  12,
          10,  12,  14,  16,  16,  14,  12,  10,
          10,  12,  14,  16,  16,  14,  12,  10,
          12,  14,  16,  18,  18,  16,  14,  12,
          10,  12,  14,  16,  16,  14,  12,  10},
        // Black bishop (rank 1 first)
        { 14,  14,  14,  14,  14,  14,  14,  14,
          14,  22,  18,  18,  18,  18,  22,  14,
          14,  18,  22,  22,  22,  22,  18,  14,
          14,  18,  22,  22,  22,  22,  18,  14,
          14,  18,  22,  22,  22,  22,  18,  14,
          14,  18,  22,  22,  22,  22,  18,  14,
          14,  22,  18,  18,  18,  18,  22,  14,
          14,  14,  14,  14,  14,  14,  14,  14},
        // Black knight (rank 1 first)
        {  0,   4,   8,  10,  10,   8,   4,   0,
           4,   8,  16,  20,  20,  16,   8,   4,
           8,  16,  24,  26,  26,  24,  16,   8,
          10,  20,  28,  30,  30,  28,  20,  10,
          10,  20,  26,  28,  28,  26,  20,  10,
           8,  16,  24,  26,  26,  24,  16,   8,
           4,   8,  16,  20,  20,  16,   8,   4,
           0,   4,   8,  10,  10,   8,   4,   0},
        // Black queen (rank 1 first): 23 on c4, not the mirrored 22
        { 14,  16,  22,  26,  26,  22,  16,  14,
          16,  18,  24,  32,  32,  24,  18,  16,
          16,  18,  24,  32,  32,  24,  18,  16,
          18,  20,  23,  32,  32,  22,  20,  18,
          10,  12,  20,  28,  28,  20,  12,  10,
           4,  12,  20,  22,  22,  20,  12,   4,
           2,   4,  12,  20,  20,  12,   4,   2,
           0,   2,   2,   4,   4,   2,   2,   0},
        // Black king (rank 1 first)
        {  0,   6,  12,  18,  18,  12,   6,   0,
           6,  12,  18,  24,  24,  18,  12,   6,
          12,  18,  24,  30,  30,  24,  18,  12,
          18,  24,  30,  36,  36,  30,  24,  18,
          18,  24,  30,  36,  36,  30,  24,  18,
          12,  18,  24,  30,  30,  24,  18,  12,
           6,  12,  18,  24,  24,  18,  12,   6,
           0,   6,  12,  18,  18,  12,   6,   0},
        // Empty square
        {},
        // White king (rank 1 first)
        {  0,   6,  12,  18,  18,  12,   6,   0,
           6,  12,  18,  24,  24,  18,  12,   6,
          12,  18,  24,  30,  30,  24,  18,  12,
          18,  24,  30,  36,  36,  30,  24,  18,
          18,  24,  30,  36,  36,  30,  24,  18,
          12,  18,  24,  30,  30,  24,  18,  12,
           6,  12,  18,  24,  24,  18,  12,   6,
           0,   6,  12,  18,  18,  12,   6,   0},
        // White queen (rank 1 first)
        {  0,   2,   2,   4,   4,   2,   2,   0,
           2,   4,  12,  20,  20,  12,   4,   2,
           4,  12,  20,  22,  22,  20,  12,   4,
          10,  12,  20,  28,  28,  20,  12,  10,
          18,  20,  22,  32,  32,  22,  20,  18,
          16,  18,  24,  32,  32,  24,  18,  16,
          16,  18,  24,  32,  32,  24,  18,  16,
          14,  16,  22,  26,  26,  22,  16,  14},
        // White knight (rank 1 first)
        {  0,   4,   8,  10,  10,   8,   4,   0,
           4,   8,  16,  20,  20,  16,   8,   4,
           8,  16,  24,  26,  26,  24,  16,   8,
          10,  20,  26,  28,  28,  26,  20,  10,
          10,  20,  28,  30,  30,  28,  20,  10,
           8,  16,  24,  26,  26,  24,  16,   8,
           4,   8,  16,  20,  20,  16,   8,   4,
           0,   4,   8,  10,  10,   8,   4,   0},
        // White bishop (rank 1 first)
        { 14,  14,  14,  14,  14,  14,  14,  14,
          14,  22,  18,  18,  18,  18,  22,  14,
          14,  18,  22,  22,  22,  22,  18,  14,
          14,  18,  22,  22,  22,  22,  18,  14,
          14,  18,  22,  22,  22,  22,  18,  14,
          14,  18,  22,  22,  22,  22,  18,  14,
          14,  22,  18,  18,  18,  18,  22,  14,
          14,  14,  14,  14,  14,  14,  14,  14},
        // White rook (rank 1 first)
        { 10,  12,  14,  16,  16,  14,  12,  10,
          12,  14,  16,  18,  18,  16,  14,  12,
          10,  12,  14,  16,  16,  14,  12,  10,
          10,  12,  14,  16,  16,  14,  12,  10,
          12,  14,  16,  18,  18,  16,  14,  12,
          14,  16,  18,  20,  20,  18,  16,  14,
          18,  20,  22,  24,  24,  22,  20,  18,
          16,  18,  20,  22,  22,  20,  18,  16},
        // White pawn (rank 1 first)
        {  0,   0,   0,   0,   0,   0,   0,   0,
           4,   4,   4,   4,   4,   4,   4,   4,
           6,   8,   2,  10,  10,   2,   8,   6,
           8,  10,  12,  16,  16,  12,  10,   8,
          12,  12,  16,  20,  20,  16,  12,  12,
          18,  18,  20,  22,  22,  20,  18,  18,
          28,  28,  28,  28,  28,  28,  28,  28,
           0,   0,   0,   0,   0,   0,   0,   0},
    },
};

// Mobility terms [phase][queen, bishop, rook][mobility count]. A bishop counts at most 17
// and a rook 18 (every ray ending on an opposing piece); the rest of their rows is 0.
const int kontrpolia[2][3][36] = {
    // Phase 0: middle game.
    {
        {-26, -4, -2, -1, 0, 0, 0, 0, 0, 1, 1, 1, 1, 1, 2, 2, 2, 2,
         2,   3,  3,  3,  3, 3, 4, 4, 4, 4, 4, 5, 5, 5, 5, 5, 6, 6},
        {-19, -15, -12, -9, -6, -4, -2, 0, 2, 4, 6, 9, 12, 15, 18, 21, 24, 27},
        {-18, -13, -10, -8, -6, -4, -2, 0, 2, 4, 6, 8, 10, 13, 16, 19, 22, 25, 28},
    },
    // Phase 1: end game.
    {
        {-30, -21, -17, -14, -12, -10, -8, -7, -6, -5, -4, -3, -2, -1, 0,  1,  2,  3,
         4,   5,   6,   7,   8,   10,  12, 14, 16, 18, 20, 22, 24, 26, 28, 30, 32, 34},
        {-26, -15, -12, -9, -6, -4, -2, 0, 2, 4, 6, 9, 12, 15, 18, 21, 24, 27},
        {-30, -16, -13, -10, -7, -4, -2, 0, 2, 4, 7, 10, 13, 16, 20, 24, 28, 32, 36},
    },
};

// Pawn-file penalties [isolated][own pawns on the file][file a..h], from the owner's view.
// A file is isolated when the side has no pawn on either neighbouring file.
const int struktura[2][7][8] = {
    {
        {0, 0, 0, 0, 0, 0, 0, 0},
        {0, 0, 0, 0, 0, 0, 0, 0},
        {-15, -5, -10, -5, -5, -10, -5, -15},
        {-100, -90, -90, -90, -90, -90, -90, -100},
        {-160, -140, -140, -140, -140, -140, -140, -160},
        {-220, -190, -190, -190, -190, -190, -190, -220},
        {-280, -250, -250, -250, -250, -250, -250, -280},
    },
    {
        {0, 0, 0, 0, 0, 0, 0, 0},
        {-15, -30, -30, -15, -15, -30, -30, -15},
        {-100, -80, -90, -80, -80, -90, -80, -100},
        {-170, -150, -160, -150, -150, -160, -150, -170},
        {-240, -220, -230, -220, -220, -230, -220, -240},
        {-310, -290, -300, -290, -290, -300, -290, -310},
        {-380, -360, -370, -360, -360, -370, -360, -380},
    },
};

// clang-format on

// ---------------------------------------------------------------------------------------
// Functions

namespace {

// Mobility counts of the piece in `slot` over the rays of its kind.
int bishopCount(int slot, int sign) {
  return pocetPoli(slot, 1, 1, sign) + pocetPoli(slot, 1, -1, sign) + pocetPoli(slot, -1, 1, sign) +
         pocetPoli(slot, -1, -1, sign);
}

int rookCount(int slot, int sign) {
  return pocetPoli(slot, 1, 0, sign) + pocetPoli(slot, -1, 0, sign) + pocetPoli(slot, 0, 1, sign) +
         pocetPoli(slot, 0, -1, sign);
}

int queenCount(int slot, int sign) { return rookCount(slot, sign) + bishopCount(slot, sign); }

// Material and piece square of the piece in `slot`, from its owner's view.
int pieceTerm(int slot, int phase) {
  const Slot& at = gpos.gpiece[slot];
  const int p = gpos.ga[squareCode(at.row, at.col)];
  return piecevalue[byCode(p)] + pospiece[phase][byCode(p)][squareIndex(at.row, at.col)];
}

// Mobility terms of one side's queens, bishops and rooks, from that side's view.
int sideMobility(int base, int queens, int bishops, int rooks, int sign, int phase) {
  const int(*mob)[36] = kontrpolia[phase];
  int sum = 0;
  for (int s = base + kQueenSlots; s < base + kQueenSlots + queens; ++s)
    if (holds(gpos.gpiece[s])) sum += mob[kMobQueen][queenCount(s, sign)];
  for (int s = base + kBishopSlots; s < base + kBishopSlots + bishops; ++s)
    if (holds(gpos.gpiece[s])) sum += mob[kMobBishop][bishopCount(s, sign)];
  for (int s = base + kRookSlots; s < base + kRookSlots + rooks; ++s)
    if (holds(gpos.gpiece[s])) sum += mob[kMobRook][rookCount(s, sign)];
  return sum;
}

// Pawn-file terms of one side, from that side's view; `files` points at its a-file count
// minus one, so files[0] and files[9] are the empty neighbours of the edge files.
int sidePawns(const int* files) {
  int sum = 0;
  for (int f = kFirstFile; f <= kLastFile; ++f) {
    const int isolated = files[f - 1] == 0 && files[f + 1] == 0;
    int n = files[f];
    // Start-up refuses pawns on the back ranks, so at most six share a file; a board
    // set up by hand could hold more, and they are scored like six.
    if (n > kMaxPawnsOnFile) n = kMaxPawnsOnFile;
    sum += struktura[isolated][n][f - 1];
  }
  return sum;
}

}  // namespace

// pocetPoli() counts the empty squares in front of a slider along one ray, and 2 more
// when the ray ends on an opposing piece it could take; the border marker ends every ray.
int pocetPoli(int slot, int dr, int dc, int sign) {
  const int step = dr * kRowLen + dc;
  int sq = squareCode(gpos.gpiece[slot].row, gpos.gpiece[slot].col) + step;
  int count = 0;
  while (gpos.ga[sq] == kEmpty) {
    ++count;
    sq += step;
  }
  const int stopper = gpos.ga[sq] * sign;
  if (stopper >= -kPawn && stopper <= -kKing) count += 2;
  return count;
}

int mobilityTerms() {
  return sideMobility(0, gpos.gwq, gpos.gwb, gpos.gwr, 1, gpos.ending[0]) -
         sideMobility(kBlackSlots, gpos.gbq, gpos.gbb, gpos.gbr, -1, gpos.ending[1]);
}

int pawnTerms() { return sidePawns(gpos.cols) - sidePawns(gpos.cols + kBlackFiles); }

namespace {

// White's minus Black's material and piece-square terms, with the current phases.
int materialTerms() {
  int sum = 0;
  for (int s = 0; s < kBlackSlots; ++s)
    if (holds(gpos.gpiece[s])) sum += pieceTerm(s, gpos.ending[0]);
  for (int s = kBlackSlots; s < kSlotCount; ++s)
    if (holds(gpos.gpiece[s])) sum -= pieceTerm(s, gpos.ending[1]);
  return sum;
}

}  // namespace

int evaluate() { return materialTerms() + mobilityTerms() + pawnTerms(); }

// evalPos() scores the game position from scratch: the phases first, because every term
// depends on them, then the pawn counts per file, which the pawn terms read.
int evalPos() {
  // Step 1. Phase flags: a side plays with its end-game tables once the opponent has no
  // queen left.
  gpos.ending[1] = 1;
  for (int s = kQueenSlots; s < kQueenSlots + gpos.gwq; ++s)
    if (holds(gpos.gpiece[s])) gpos.ending[1] = 0;
  gpos.ending[0] = 1;
  for (int s = kBlackSlots + kQueenSlots; s < kBlackSlots + kQueenSlots + gpos.gbq; ++s)
    if (holds(gpos.gpiece[s])) gpos.ending[0] = 0;

  // Step 2. Pawns per file, recounted from the piece list.
  for (int& c : gpos.cols) c = 0;
  for (int s = kPawnSlots; s < kPawnSlots + gpos.gwp; ++s)
    if (holds(gpos.gpiece[s])) ++gpos.cols[fileIndex(0, gpos.gpiece[s].col)];
  for (int s = kBlackSlots + kPawnSlots; s < kBlackSlots + kPawnSlots + gpos.gbp; ++s)
    if (holds(gpos.gpiece[s])) ++gpos.cols[fileIndex(1, gpos.gpiece[s].col)];

  // Step 3. Material and piece squares, mobility, pawn structure.
  return evaluate();
}

}  // namespace sach
