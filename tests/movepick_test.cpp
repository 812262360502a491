// The strong search's questions about moves before they are made: whether a move gives
// check, against making it, over every move two plies deep from a table of positions.
#include <string>
#include <vector>

#include "board/makemove.h"
#include "board/movegen.h"
#include "board/position.h"
#include "search/see.h"
#include "testutil.h"

namespace sach {
namespace {

// Positions rich in checks: the perft table (castling, en passant, promotions) and
// discovered checks by every slider, a pawn push and a capture uncovering the king.
std::vector<std::string> checkPositions() {
  std::vector<std::string> fens;
  for (const auto& c : test::readPerftCases()) fens.push_back(c.fen);
  for (const auto& c : test::readPerftCases("castling-perft.txt")) fens.push_back(c.fen);
  fens.insert(fens.end(), {
                              "4k3/8/8/8/4N3/8/8/4R1K1 w - - 0 1",     // knight off the file
                              "7k/8/8/4N3/8/2B5/8/6K1 w - - 0 1",      // knight off a diagonal
                              "4k3/8/8/8/4B3/8/8/4Q1K1 w - - 0 1",     // bishop off the file
                              "k7/8/8/3P4/8/8/8/K2R4 w - - 0 1",       // pawn on the rook's file
                              "8/R2P3k/8/8/8/8/8/6K1 w - - 0 1",       // promotion uncovers
                              "4k3/8/4p3/3P4/8/8/8/4R1K1 w - - 0 1",   // a capture uncovers
                              "8/8/8/KPp4r/8/8/8/7k w - c6 0 2",       // en passant
                              "r3k2r/8/8/8/8/8/8/R3K2R w KQkq - 0 1",  // castling
                              "3k4/8/8/8/8/3q4/8/4K3 b - - 0 1",       // queen next to king
                          });
  return fens;
}

// Every move from the calling thread's position `plies` deep: givesCheck says true for
// each move that checks, and for an ordinary move exactly when it checks.
void compareChecks(int plies, int* checks, int* moves) {
  MoveRecord list[kMoveListSize];
  const int count = generateMoves(list, GenMode::kAll);
  for (int i = 0; i < count; ++i) {
    const bool predicted = givesCheck(list[i]);
    forwardMove(list[i]);
    const bool checks_ = gameInCheck();
    if (plies > 1) compareChecks(plies - 1, checks, moves);
    backwardMove();
    ++*moves;
    *checks += checks_;
    if (list[i].special == 0) {
      ASSERT_EQ(predicted, checks_)
          << "move " << i << " from " << list[i].fromRow << "," << list[i].fromCol << " to "
          << list[i].toRow << "," << list[i].toCol;
    } else {
      EXPECT_TRUE(predicted);
    }
  }
}

TEST(StrongMoves, GivesCheckAgreesWithMakingTheMove) {
  int checks = 0, moves = 0;
  for (const std::string& fen : checkPositions()) {
    SCOPED_TRACE(fen);
    ASSERT_TRUE(test::loadFen(fen));
    compareChecks(2, &checks, &moves);
  }
  // Enough of both for the comparison to mean something.
  EXPECT_GT(moves, 10000);
  EXPECT_GT(checks, 500);
}

}  // namespace
}  // namespace sach
