// Static evaluation: the tables, the phase flags, mobility, pawn structure and evalPos.
#include "eval/eval.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "board/fen.h"
#include "board/makemove.h"
#include "board/movegen.h"
#include "board/position.h"
#include "board/setup.h"
#include "testutil.h"

namespace sach {
namespace {

// Sets up a FEN position; a FEN the game refuses fails the test that uses it.
void setPosition(const char* fen) {
  char err[256];
  if (!setFen(fen, err, sizeof err)) ADD_FAILURE() << fen << ": " << err;
}

int evalOf(const char* fen) {
  setPosition(fen);
  return evalPos();
}

// Plays the generated move from (fromRow, fromCol) to (toRow, toCol).
void play(int fromRow, int fromCol, int toRow, int toCol) {
  generujGTahy();
  for (int i = 0; i < gcm; ++i) {
    const MoveRecord& m = gmove[i];
    if (m.fromRow == fromRow && m.fromCol == fromCol && m.toRow == toRow && m.toCol == toCol) {
      forwardMove(m);
      return;
    }
  }
  FAIL() << "no such move";
}

TEST(EvalTables, BlackTablesMirrorWhiteExceptTheEndGameQueenOnC4) {
  const int c4 = squareIndex(5, 4);
  for (int phase = 0; phase < 2; ++phase) {
    for (int kind = kKing; kind <= kPawn; ++kind) {
      for (int sq = 0; sq < 64; ++sq) {
        const int rank = sq / 8;
        const int file = sq % 8;
        const int black = pospiece[phase][byCode(-kind)][sq];
        const int white = pospiece[phase][byCode(kind)][(7 - rank) * 8 + file];
        if (phase == 1 && kind == kQueen && sq == c4) {
          EXPECT_EQ(black, 23);
          EXPECT_EQ(white, 22);
        } else {
          EXPECT_EQ(black, white) << "phase " << phase << " kind " << kind << " square " << sq;
        }
      }
    }
    for (int sq = 0; sq < 64; ++sq) EXPECT_EQ(pospiece[phase][6][sq], 0);
  }
}

// What one piece adds to the evaluation of the bare kings: its material, its square and,
// for the long-range pieces, its mobility; a black piece on the mirrored square takes off
// the same. The figures are the evaluation's, as written down once.
TEST(EvalPos, OnePieceAddsItsValue) {
  struct Case {
    const char* white;
    const char* black;
    int added;
  } cases[] = {
      {"4k3/8/8/8/3Q4/8/8/4K3 w - -", "4k3/8/8/3q4/8/8/8/4K3 w - -", 964},
      {"4k3/8/8/8/3N4/8/8/4K3 w - -", "4k3/8/8/3n4/8/8/8/4K3 w - -", 328},
      {"4k3/8/8/8/3B4/8/8/4K3 w - -", "4k3/8/8/3b4/8/8/8/4K3 w - -", 357},
      {"4k3/8/8/8/3R4/8/8/4K3 w - -", "4k3/8/8/3r4/8/8/8/4K3 w - -", 536},
      {"4k3/8/8/8/3P4/8/8/4K3 w - -", "4k3/8/8/3p4/8/8/8/4K3 w - -", 101},
  };
  const int kings = evalOf("4k3/8/8/8/8/8/8/4K3 w - -");
  for (const Case& c : cases) {
    EXPECT_EQ(evalOf(c.white) - kings, c.added) << c.white;
    EXPECT_EQ(evalOf(c.black) - kings, -c.added) << c.black;
  }
}

TEST(EvalPos, StartPositionIsZeroAndE4Is57) {
  resetGame();
  setupPieces();
  EXPECT_EQ(evalPos(), 0);
  EXPECT_EQ(gpos.ending[0], 0);
  EXPECT_EQ(gpos.ending[1], 0);

  // e2-e4: the pawn's square 0 -> 16, the queen's mobility -26 -> 0, the f1 bishop's
  // -19 -> -4.
  play(3, 6, 5, 6);
  EXPECT_EQ(evalPos(), 57);
}

TEST(EvalPos, RecountsPawnsPerFileFromThePieceList) {
  setPosition("4k3/pp6/8/8/8/4P3/4P3/4K3 w - - 0 1");
  for (int& c : gpos.cols) c = 7;
  evalPos();
  for (int i = 0; i < 20; ++i) {
    const int expected = i == 5 ? 2 : (i == 11 || i == 12) ? 1 : 0;
    EXPECT_EQ(gpos.cols[i], expected) << "index " << i;
  }
}

TEST(EvalPos, PhaseFlagsFollowTheQueens) {
  struct Case {
    const char* fen;
    int ending0, ending1;
  } cases[] = {
      {"3qk3/8/8/8/8/8/8/3QK3 w - - 0 1", 0, 0},
      {"4k3/8/8/8/8/8/8/3QK3 w - - 0 1", 1, 0},  // Black has no queen
      {"3qk3/8/8/8/8/8/8/4K3 w - - 0 1", 0, 1},  // White has none
      {"4k3/8/8/8/8/8/8/4K3 w - - 0 1", 1, 1},
      {"q3k3/8/8/8/8/8/8/4K1QQ b - - 0 1", 0, 0},
  };
  for (const Case& c : cases) {
    evalOf(c.fen);
    EXPECT_EQ(gpos.ending[0], c.ending0) << c.fen;
    EXPECT_EQ(gpos.ending[1], c.ending1) << c.fen;
  }
}

TEST(EvalPos, QueenLeavingTheBoardGivesTheEndGameTablesToTheOtherSideOnly) {
  // A captured queen: the phase is taken from the board, not from the slot count.
  setPosition("3qk3/8/8/8/8/8/8/Q2RK3 w - - 0 1");
  evalPos();
  EXPECT_EQ(gpos.ending[0], 0);
  play(2, 5, 9, 5);  // Rd1xd8+
  evalPos();
  EXPECT_EQ(gpos.ending[0], 1);
  EXPECT_EQ(gpos.ending[1], 0);

  // The White king on e4 rather than e3 moves nothing else; it is worth -24 against -20
  // in the middle-game table and 36 against 30 in the end-game one. White's king takes
  // the end-game table exactly when Black has no queen, whatever White has.
  struct Case {
    const char* e4;
    const char* e3;
    int difference;
  } cases[] = {
      {"1q4k1/7r/8/8/4K3/8/8/Q7 w - - 0 1", "1q4k1/7r/8/8/8/4K3/8/Q7 w - - 0 1", -4},
      {"6k1/7r/8/8/4K3/8/8/Q7 w - - 0 1", "6k1/7r/8/8/8/4K3/8/Q7 w - - 0 1", 6},
      {"6k1/7r/8/8/4K3/8/8/8 w - - 0 1", "6k1/7r/8/8/8/4K3/8/8 w - - 0 1", 6},
  };
  for (const Case& c : cases) EXPECT_EQ(evalOf(c.e4) - evalOf(c.e3), c.difference) << c.e4;
}

TEST(EvalMobility, RaysCountEmptySquaresAndTwoForAnOpposingPiece) {
  struct Case {
    const char* fen;
    int count;
  } cases[] = {
      {"8/8/7k/8/8/7K/8/R7 w - - 0 1", 14},   // 7 up the file, 7 along the rank
      {"n7/8/7k/8/8/7K/8/R7 w - - 0 1", 15},  // 6 + 2 for the knight on a8
      {"N7/8/7k/8/8/7K/8/R7 w - - 0 1", 13},  // own knight on a8: 6
      {"k7/8/7K/8/8/8/8/R7 b - - 0 1", 15},   // the opposing king counts like any piece
  };
  for (const Case& c : cases) {
    setPosition(c.fen);
    const int slot = kRookSlots;
    const int m = pocetPoli(slot, 1, 0, 1) + pocetPoli(slot, -1, 0, 1) + pocetPoli(slot, 0, 1, 1) +
                  pocetPoli(slot, 0, -1, 1);
    EXPECT_EQ(m, c.count) << c.fen;
  }

  // A bishop on b2: an opposing pawn on c3 gives 2, its own on a1 and the edge nothing.
  setPosition("7k/8/8/8/8/2p5/1B6/B6K w - - 0 1");
  const int b2 = gpos.gb[squareCode(3, 3)];
  EXPECT_EQ(pocetPoli(b2, 1, 1, 1), 2);
  EXPECT_EQ(pocetPoli(b2, -1, -1, 1), 0);
  EXPECT_EQ(pocetPoli(b2, -1, 1, 1), 1);  // c1, then the edge
  // The same ray seen by a Black piece on b2 stops on a Black pawn: nothing added.
  setPosition("7k/8/8/8/8/2p5/1b6/7K w - - 0 1");
  EXPECT_EQ(pocetPoli(gpos.gb[squareCode(3, 3)], 1, 1, -1), 0);
}

TEST(EvalMobility, TermsAreWhiteMinusBlackWithEachSidesPhase) {
  // A lone White rook on a1, count 14, in the end game (Black has no queen): 20.
  setPosition("8/8/7k/8/8/7K/8/R7 w - - 0 1");
  evalPos();
  EXPECT_EQ(mobilityTerms(), 20);
  // With a Black queen on h8 White uses the middle-game row (14 -> 16) and the queen,
  // Black's, the end-game row: h7 1, the rank 7, the diagonal 6 + 2 for the rook: 16 -> 2.
  setPosition("7q/8/7k/8/8/7K/8/R7 w - - 0 1");
  evalPos();
  EXPECT_EQ(mobilityTerms(), 16 - 2);
  // A Black rook is subtracted.
  setPosition("r7/8/7k/8/8/7K/8/8 w - - 0 1");
  evalPos();
  EXPECT_EQ(mobilityTerms(), -20);
}

TEST(EvalPawns, FileTermsOfTheExamples) {
  struct Case {
    const char* fen;
    int terms;
  } cases[] = {
      {"4k3/8/8/8/8/8/P7/4K3 w - - 0 1", -15},     // a-file, no b pawn
      {"4k3/8/8/8/8/8/1P6/4K3 w - - 0 1", -30},    // b-file, both neighbours empty
      {"4k3/8/8/8/8/P7/PP6/4K3 w - - 0 1", -15},   // doubled a, with a b pawn
      {"4k3/8/8/8/8/P7/P7/4K3 w - - 0 1", -100},   // doubled a, isolated
      {"4k3/1p6/8/8/8/8/8/4K3 w - - 0 1", 30},     // Black's isolated b pawn
      {"4k3/8/8/8/8/8/PPP5/4K3 w - - 0 1", 0},     // a chain of three
      {"4k3/8/8/8/8/3P4/3P4/4K3 w - - 0 1", -80},  // doubled and isolated on d
  };
  for (const Case& c : cases) {
    setPosition(c.fen);
    evalPos();
    EXPECT_EQ(pawnTerms(), c.terms) << c.fen;
  }
}

TEST(EvalPos, ColourFlippedPositionScoresTheNegation) {
  const char* fens[] = {
      "rnbqkbnr/pppppppp/8/8/4P3/8/PPPP1PPP/RNBQKBNR b - - 0 1",
      "r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w - - 0 1",
      "8/2p5/3p4/KP5r/1R3p1k/8/4P1P1/8 w - - 0 1",
      "r3k2r/Pppp1ppp/1b3nbN/nP6/BBP1P3/q4N2/Pp1P2PP/R2Q1RK1 w - - 0 1",
      "4k3/8/8/3q4/8/8/8/4K3 w - - 0 1",  // the queen on d5, not on the odd cell
  };
  for (const char* fen : fens) {
    const int v = evalOf(fen);
    EXPECT_EQ(evalOf(test::flipFen(fen).c_str()), -v) << fen;
  }
  // The one asymmetric cell: a Black queen on c4 without a White queen is worth 23, its
  // mirror, a White queen on c5 without a Black queen, 22.
  const int black = evalOf("4k3/8/8/8/2q5/8/8/4K3 w - - 0 1");
  const int white = evalOf("4k3/8/8/2Q5/8/8/8/4K3 b - - 0 1");
  EXPECT_EQ(black + white, -1);
}

// The static evaluation of a few positions, with two of its terms, as numbers: evalPos
// sets the phases and returns it, evaluate then gives it again from those phases.
TEST(EvalPos, EvaluationsOfKnownPositions) {
  const struct {
    const char* fen;
    int value, mobility, pawns;
  } cases[] = {
      {"r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w - - 0 1", 25, 1, 0},
      {"8/2p5/3p4/KP5r/1R3p1k/8/4P1P1/8 w - - 0 1", -56, -3, -45},
      // The rook's 500, its 20 for mobility, 10 from the squares of the three pieces.
      {"8/8/7k/8/8/7K/8/R7 w - - 0 1", 530, 20, 0},
  };
  for (const auto& c : cases) {
    setPosition(c.fen);
    EXPECT_EQ(evalPos(), c.value) << c.fen;
    EXPECT_EQ(evaluate(), c.value) << c.fen;
    EXPECT_EQ(mobilityTerms(), c.mobility) << c.fen;
    EXPECT_EQ(pawnTerms(), c.pawns) << c.fen;
  }
}

}  // namespace
}  // namespace sach
