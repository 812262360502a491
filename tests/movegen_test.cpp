// The check test and the move generator: attack patterns, the fixed generation order,
// en passant (with the rank pin), promotions, and what a generation leaves behind.

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstring>
#include <string>
#include <vector>

#include "board/setup.h"
#include "testutil.h"

namespace sach {
namespace {

using test::legalMoves;
using test::loadFen;
using test::sq;

using Moves = std::vector<std::string>;

// ---------------------------------------------------------------------------------------
// Check test

struct AttackCase {
  const char* what;
  int side;          // king tested
  const char* king;  // its square
  // Other pieces: code and square.
  std::vector<std::pair<int, const char*>> pieces;
  int whiteKnights;
  int blackKnights;
  int attacked;
};

class CheckTest : public ::testing::TestWithParam<AttackCase> {};

TEST_P(CheckTest, Attack) {
  const AttackCase& c = GetParam();
  int board[kBoardSize];
  test::emptyBoard(board);
  board[sq(c.king)] = c.side == 0 ? kKing : -kKing;
  for (const auto& [code, square] : c.pieces) board[sq(square)] = code;
  EXPECT_EQ(jeSach(board, c.side, test::rowOf(c.king), test::colOf(c.king), c.whiteKnights,
                   c.blackKnights),
            c.attacked);
}

INSTANTIATE_TEST_SUITE_P(
    Patterns, CheckTest,
    ::testing::Values(
        AttackCase{"rook on the open file", 0, "e1", {{-kRook, "e8"}}, 0, 0, 1},
        AttackCase{"rook shielded by own pawn", 0, "e1", {{-kRook, "e8"}, {kPawn, "e2"}}, 0, 0, 0},
        AttackCase{
            "rook shielded by enemy pawn", 0, "e1", {{-kRook, "e8"}, {-kPawn, "e4"}}, 0, 0, 0},
        AttackCase{"queen on the rank", 0, "e1", {{-kQueen, "a1"}}, 0, 0, 1},
        AttackCase{"rook on a diagonal", 0, "e1", {{-kRook, "h4"}}, 0, 0, 0},
        AttackCase{"bishop two squares away", 0, "e1", {{-kBishop, "g3"}}, 0, 0, 1},
        AttackCase{"bishop on a straight line", 0, "e1", {{-kBishop, "e3"}}, 0, 0, 0},
        AttackCase{"queen on a diagonal, far", 1, "a8", {{kQueen, "h1"}}, 0, 0, 1},
        AttackCase{"black pawn d2 attacks e1", 0, "e1", {{-kPawn, "d2"}}, 0, 0, 1},
        AttackCase{"black pawn f2 attacks e1", 0, "e1", {{-kPawn, "f2"}}, 0, 0, 1},
        AttackCase{"black pawn d1 beside does not", 0, "e1", {{-kPawn, "d1"}}, 0, 0, 0},
        AttackCase{"black pawn e2 ahead does not", 0, "e1", {{-kPawn, "e2"}}, 0, 0, 0},
        AttackCase{"black pawn behind does not", 0, "e4", {{-kPawn, "d3"}}, 0, 0, 0},
        AttackCase{"white pawn f7 attacks e8", 1, "e8", {{kPawn, "f7"}}, 0, 0, 1},
        AttackCase{"white pawn behind does not", 1, "e5", {{kPawn, "d6"}}, 0, 0, 0},
        AttackCase{"pawn two squares away does not", 0, "e1", {{-kPawn, "c3"}}, 0, 0, 0},
        AttackCase{"own pawn on the diagonal", 0, "e1", {{kPawn, "d2"}}, 0, 0, 0},
        AttackCase{"adjacent king, diagonal", 0, "e4", {{-kKing, "f5"}}, 0, 0, 1},
        AttackCase{"adjacent king, straight", 1, "e4", {{kKing, "e3"}}, 0, 0, 1},
        AttackCase{"king two squares away", 0, "e4", {{-kKing, "e6"}}, 0, 0, 0},
        AttackCase{"knight with a knight slot", 0, "e1", {{-kKnight, "f3"}}, 0, 1, 1},
        AttackCase{"knight while bn is 0", 0, "e1", {{-kKnight, "f3"}}, 0, 0, 0},
        AttackCase{"knight counts of the wrong side", 0, "e1", {{-kKnight, "f3"}}, 2, 0, 0},
        AttackCase{"white knight, wn 1", 1, "a8", {{kKnight, "b6"}}, 1, 0, 1},
        AttackCase{"own knight", 0, "e1", {{kKnight, "f3"}}, 2, 2, 0},
        AttackCase{"knight two up, one right", 1, "d5", {{kKnight, "c3"}}, 1, 0, 1},
        AttackCase{"king in the corner, attacker on the edge", 0, "h1", {{-kRook, "h8"}}, 0, 0, 1},
        AttackCase{"nothing at all", 0, "a1", {}, 9, 9, 0}),
    [](const ::testing::TestParamInfo<AttackCase>& info) {
      std::string s = info.param.what;
      for (char& ch : s)
        if (!isalnum(static_cast<unsigned char>(ch))) ch = '_';
      return s;
    });

TEST(Check, EveryKnightJumpIsSeen) {
  static const int kJumps[8][2] = {{2, 1},   {1, 2},   {-1, 2}, {-2, 1},
                                   {-2, -1}, {-1, -2}, {1, -2}, {2, -1}};
  for (const auto& j : kJumps) {
    int board[kBoardSize];
    test::emptyBoard(board);
    const int r = 5, c = 5;  // d4
    board[squareCode(r, c)] = kKing;
    board[squareCode(r + j[0], c + j[1])] = -kKnight;
    EXPECT_EQ(jeSach(board, 0, r, c, 0, 1), 1) << j[0] << "," << j[1];
  }
}

// The test is called on the game board by the status report and the prompt; it must not
// disturb the game, nor the scratch state it does not own.
TEST(Check, LeavesTheGameAndOtherScratchStateAlone) {
  ASSERT_TRUE(loadFen("4k3/8/8/8/8/8/3p4/4K3 w - -"));
  const test::Snapshot before = test::Snapshot::take();
  generujGTahy();  // fills the scratch list
  const int moves = cm;
  const Slot otherKing = piece[kBlackSlots];
  const int scratchEnp = enp;
  EXPECT_EQ(jeSach(gpos.ga, 0, gpos.gpiece[0].row, gpos.gpiece[0].col, gpos.gwn, gpos.gbn), 1);
  EXPECT_TRUE(test::sameSnapshot(before, test::Snapshot::take()));
  EXPECT_EQ(cm, moves);
  EXPECT_EQ(piece[kBlackSlots].row, otherKing.row);
  EXPECT_EQ(piece[kBlackSlots].col, otherKing.col);
  EXPECT_EQ(enp, scratchEnp);
  EXPECT_EQ(onmove, 0);
  EXPECT_EQ(a[0], kBorder);
}

TEST(Check, GameInCheck) {
  ASSERT_TRUE(loadFen("4k3/8/8/8/8/8/3p4/4K3 w - -"));
  EXPECT_TRUE(gameInCheck());
  ASSERT_TRUE(loadFen("4k3/8/8/8/8/8/4p3/4K3 w - -"));
  EXPECT_FALSE(gameInCheck());
}

// ---------------------------------------------------------------------------------------
// Generation order

TEST(GenerationOrder, StartWhite) {
  resetGame();
  setupPieces();
  EXPECT_EQ(legalMoves(), (Moves{"b1a3", "b1c3", "g1f3", "g1h3", "a2a4", "a2a3", "b2b4",
                                 "b2b3", "c2c4", "c2c3", "d2d4", "d2d3", "e2e4", "e2e3",
                                 "f2f4", "f2f3", "g2g4", "g2g3", "h2h4", "h2h3"}));
}

TEST(GenerationOrder, StartBlack) {
  ASSERT_TRUE(loadFen("rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR b - -"));
  EXPECT_EQ(legalMoves(), (Moves{"b8a6", "b8c6", "g8f6", "g8h6", "a7a5", "a7a6", "b7b5",
                                 "b7b6", "c7c5", "c7c6", "d7d5", "d7d6", "e7e5", "e7e6",
                                 "f7f5", "f7f6", "g7g5", "g7g6", "h7h5", "h7h6"}));
}

TEST(GenerationOrder, LoneQueen) {
  ASSERT_TRUE(loadFen("1K6/8/8/7k/3Q4/8/8/8 w - -"));
  EXPECT_EQ(legalMoves(), (Moves{"d4d5", "d4d6", "d4d7", "d4d8", "d4c5", "d4b6", "d4a7", "d4e5",
                                 "d4f6", "d4g7", "d4h8", "d4c4", "d4b4", "d4a4", "d4e4", "d4f4",
                                 "d4g4", "d4h4", "d4d3", "d4d2", "d4d1", "d4c3", "d4b2", "d4a1",
                                 "d4e3", "d4f2", "d4g1", "b8a8", "b8c8", "b8b7", "b8a7", "b8c7"}));
}

// Black's directions are mirrored: "forward" is toward rank 1 for Black.
TEST(GenerationOrder, BlackRaysRunForwardFirst) {
  ASSERT_TRUE(loadFen("8/8/8/3q4/8/8/8/K6k b - -"));
  const Moves m = legalMoves();
  ASSERT_GE(m.size(), 4u);
  EXPECT_EQ(m[0], "d5d4");
  EXPECT_EQ(m[1], "d5d3");
}

// Kinds in the order queens, knights, bishops, rooks, king, pawns; a capture ends a ray.
TEST(GenerationOrder, KindsAndCaptureLast) {
  ASSERT_TRUE(loadFen("k7/8/3p4/7b/8/p7/P7/RBNQK3 w - -"));
  EXPECT_EQ(legalMoves(),
            (Moves{"d1d2", "d1d3", "d1d4", "d1d5", "d1d6", "d1c2",
                   "d1b3", "d1a4", "d1e2", "d1f3", "d1g4", "d1h5",  // queen
                   "c1b3", "c1d3", "c1e2",                          // knight
                   "b1c2", "b1d3", "b1e4", "b1f5", "b1g6", "b1h7",  // bishop
                   "e1d2", "e1f2", "e1f1"}));  // king: the rook is boxed in, e2 is covered
}

TEST(GenerationOrder, EnPassantAfterDoubleStep) {
  ASSERT_TRUE(loadFen("4k3/8/8/8/3pP3/8/8/4K3 b - e3"));
  EXPECT_EQ(gpos.genp, 66);
  static MoveRecord list[kMoveListSize];
  const int n = generateMoves(list, GenMode::kAll);
  Moves got;
  for (int i = 0; i < n; ++i) got.push_back(test::uci(list[i]));
  EXPECT_EQ(got, (Moves{"e8e7", "e8d7", "e8f7", "e8d8", "e8f8", "d4e3", "d4d3"}));
  ASSERT_EQ(n, 7);
  EXPECT_EQ(list[5].special, 66);
  EXPECT_EQ(list[6].special, 0);
}

TEST(GenerationOrder, EnPassantPinnedOnTheRank) {
  ASSERT_TRUE(loadFen("8/8/8/KPp4r/8/8/8/7k w - c6"));
  EXPECT_EQ(gpos.genp, 76);
  EXPECT_EQ(legalMoves(), (Moves{"a5a6", "a5b6", "a5a4", "b5b6"}));  // no b5c6

  ASSERT_TRUE(loadFen("8/8/8/KPp5/8/8/8/7k w - c6"));
  static MoveRecord list[kMoveListSize];
  const int n = generateMoves(list, GenMode::kAll);
  int found = 0;
  for (int i = 0; i < n; ++i) {
    if (test::uci(list[i]) != "b5c6") continue;
    ++found;
    EXPECT_EQ(list[i].special, 76);
  }
  EXPECT_EQ(found, 1);
}

TEST(GenerationOrder, EnPassantRecordOfTheExample) {
  ASSERT_TRUE(loadFen("4k3/8/8/3pP3/8/8/8/4K3 w - d6"));
  static MoveRecord list[kMoveListSize];
  const int n = generateMoves(list, GenMode::kAll);
  int found = 0;
  for (int i = 0; i < n; ++i) {
    if (list[i].special <= kLastPromotion) continue;
    ++found;
    EXPECT_EQ(list[i].fromRow, 6);
    EXPECT_EQ(list[i].fromCol, 6);
    EXPECT_EQ(list[i].toRow, 7);
    EXPECT_EQ(list[i].toCol, 5);
    EXPECT_EQ(list[i].special, 77);
  }
  EXPECT_EQ(found, 1);
}

// Only a pawn beside the one that just advanced may take it, and only right after.
TEST(GenerationOrder, EnPassantNeedsTheNeighbour) {
  ASSERT_TRUE(loadFen("4k3/8/8/2P1pP2/8/8/8/4K3 w - e6"));
  int ep = 0;
  static MoveRecord list[kMoveListSize];
  const int n = generateMoves(list, GenMode::kAll);
  for (int i = 0; i < n; ++i)
    if (isEnPassant(list[i].special)) ++ep;
  EXPECT_EQ(ep, 1);  // f5xe6; the c5 pawn is two files away
  ASSERT_TRUE(loadFen("4k3/8/8/2P1pP2/8/8/8/4K3 w - -"));
  EXPECT_EQ(legalMoves(), (Moves{"e1e2", "e1d2", "e1f2", "e1d1", "e1f1", "c5c6", "f5f6"}));
}

TEST(GenerationOrder, PromotionsFourRecordsEach) {
  ASSERT_TRUE(loadFen("3n3k/4P3/8/8/8/8/8/K7 w - -"));
  static MoveRecord list[kMoveListSize];
  const int n = generateMoves(list, GenMode::kAll);
  // King a1 first (a2, b1, b2), then the pawn: capture toward the a-file, then the push.
  ASSERT_EQ(n, 3 + 8);
  for (int i = 0; i < 8; ++i) {
    const MoveRecord& m = list[3 + i];
    EXPECT_EQ(test::uci(m).substr(0, 4), i < 4 ? "e7d8" : "e7e8") << i;
    EXPECT_EQ(m.special, 2 + i % 4) << i;
  }
}

TEST(GenerationOrder, BlackPromotions) {
  ASSERT_TRUE(loadFen("7k/8/8/8/8/8/1p6/R1N4K b - -"));
  const Moves m = legalMoves();
  EXPECT_EQ(m, (Moves{"h8h7", "h8g7", "h8g8", "b2a1q", "b2a1n", "b2a1b", "b2a1r", "b2c1q", "b2c1n",
                      "b2c1b", "b2c1r", "b2b1q", "b2b1n", "b2b1b", "b2b1r"}));
}

// The king steps once; no castling move exists whatever the position looks like.
TEST(GenerationOrder, NoCastling) {
  ASSERT_TRUE(loadFen("r3k2r/pppppppp/8/8/8/8/PPPPPPPP/R3K2R w - -"));
  EXPECT_EQ(legalMoves(), (Moves{"a1b1", "a1c1", "a1d1", "h1g1", "h1f1", "e1d1", "e1f1", "a2a4",
                                 "a2a3", "b2b4", "b2b3", "c2c4", "c2c3", "d2d4", "d2d3", "e2e4",
                                 "e2e3", "f2f4", "f2f3", "g2g4", "g2g3", "h2h4", "h2h3"}));
  ASSERT_TRUE(loadFen("r3k2r/pppppppp/8/8/8/8/PPPPPPPP/R3K2R b - -"));
  EXPECT_EQ(legalMoves(), (Moves{"a8b8", "a8c8", "a8d8", "h8g8", "h8f8", "e8d8", "e8f8", "a7a5",
                                 "a7a6", "b7b5", "b7b6", "c7c5", "c7c6", "d7d5", "d7d6", "e7e5",
                                 "e7e6", "f7f5", "f7f6", "g7g5", "g7g6", "h7h5", "h7h6"}));
}

// ---------------------------------------------------------------------------------------
// Legality details

TEST(Legality, KingAvoidsKingAndPawnAttacks) {
  ASSERT_TRUE(loadFen("8/8/8/3k4/8/3Kp3/8/8 w - -"));
  // c4, d4 and e4 touch the black king, the pawn on e3 covers d2; taking it is fine.
  EXPECT_EQ(legalMoves(), (Moves{"d3c3", "d3e3", "d3c2", "d3e2"}));
}

TEST(Legality, PinnedPieceStaysOnItsLine) {
  ASSERT_TRUE(loadFen("4r2k/8/8/8/8/8/4R3/4K3 w - -"));
  EXPECT_EQ(legalMoves(), (Moves{"e2e3", "e2e4", "e2e5", "e2e6", "e2e7", "e2e8", "e1d2", "e1f2",
                                 "e1d1", "e1f1"}));
}

TEST(Legality, KnightPinnedCannotMove) {
  ASSERT_TRUE(loadFen("7k/8/8/8/b7/8/2N5/3K4 w - -"));
  EXPECT_EQ(legalMoves(), (Moves{"d1d2", "d1e2", "d1c1", "d1e1"}));  // the king alone
}

// A trial capture of a knight lowers the knight counts for its check test; they must be
// back before the next trial, or a later king step into a knight's reach gets through.
TEST(Legality, KnightCountsComeBackAfterATrialCapture) {
  ASSERT_TRUE(loadFen("7k/5R2/8/8/8/5n2/8/4K3 w - -"));
  // f7f3 takes the checking knight; e1d2, which the knight covers, is missing.
  EXPECT_EQ(legalMoves(), (Moves{"f7f3", "e1e2", "e1f2", "e1d1", "e1f1"}));
  EXPECT_EQ(wn, gpos.gwn);
  EXPECT_EQ(bn, gpos.gbn);
  EXPECT_EQ(bn, 1);
}

// ---------------------------------------------------------------------------------------
// What a generation writes and leaves

TEST(Generator, RecordsCarryOnlyTheirFiveFields) {
  for (const test::PerftCase& c : test::readPerftCases()) {
    ASSERT_TRUE(loadFen(c.fen));
    static MoveRecord list[kMoveListSize];
    const int n = generateMoves(list, GenMode::kAll);
    ASSERT_EQ(static_cast<std::uint64_t>(n), c.counts[0]) << c.name;
    for (int i = 0; i < n; ++i) {
      const MoveRecord& m = list[i];
      EXPECT_EQ(m.savedEnp, 0);
      EXPECT_EQ(m.captured, 0);
      EXPECT_EQ(m.capturedSlot, 0);
      EXPECT_EQ(m.restoredPawn, 0);
      EXPECT_EQ(m.restoredPawnSlot, 0);
      EXPECT_EQ(m.promotionSlot, 0);
      EXPECT_NE(m.special, 1);
    }
  }
}

TEST(Generator, GameListAndCount) {
  resetGame();
  setupPieces();
  gcm = 77;
  generujGTahy();
  EXPECT_EQ(gcm, 20);
  EXPECT_EQ(test::uci(gmove[0]), "b1a3");
  EXPECT_EQ(test::uci(gmove[19]), "h2h3");
}

// The copy into the caller's list takes the eleven integers only; the text stays.
TEST(Generator, CopyLeavesTheTextArea) {
  resetGame();
  setupPieces();
  static MoveRecord list[kMoveListSize];
  for (MoveRecord& m : list) {
    std::memset(m.text, 'x', sizeof m.text);
    m.text[kTextSize - 1] = '\0';
  }
  const int n = generateMoves(list, GenMode::kAll);
  ASSERT_EQ(n, 20);
  for (int i = 0; i < n; ++i) {
    EXPECT_EQ(list[i].text[0], 'x');
    EXPECT_EQ(list[i].text[kTextSize - 2], 'x');
  }
}

TEST(Generator, AppendsFromTheCountPassedIn) {
  resetGame();
  setupPieces();
  static MoveRecord list[kMoveListSize];
  int count = 5;
  const int r = generujStranu(gpos.ga, gpos.gonmove, gpos.genp, gpos.gwq, gpos.gwn, gpos.gwb,
                              gpos.gwr, gpos.gwp, gpos.gbq, gpos.gbn, gpos.gbb, gpos.gbr, gpos.gbp,
                              gpos.gpiece, count, list);
  EXPECT_EQ(count, 25);
  EXPECT_EQ(r, 25);
  EXPECT_EQ(test::uci(list[5]), "b1a3");
  EXPECT_EQ(test::uci(list[24]), "h2h3");
}

TEST(Generator, ScratchStateAfterwards) {
  ASSERT_TRUE(loadFen("4k3/8/8/3pP3/8/8/8/4K3 w - d6"));
  const test::Snapshot before = test::Snapshot::take();
  generujGTahy();
  EXPECT_TRUE(test::sameSnapshot(before, test::Snapshot::take()));
  EXPECT_EQ(onmove, 0);
  EXPECT_EQ(enp, 77);
  EXPECT_EQ(cm, gcm);
  for (int r = 2; r <= 9; ++r)
    for (int c = 2; c <= 9; ++c) EXPECT_EQ(a[squareCode(r, c)], gpos.ga[squareCode(r, c)]);
  EXPECT_EQ(piece[0].row, gpos.gpiece[0].row);
  EXPECT_EQ(piece[0].col, gpos.gpiece[0].col);
  EXPECT_EQ(piece[kBlackSlots].row, gpos.gpiece[kBlackSlots].row);
  EXPECT_EQ(piece[kBlackSlots].col, gpos.gpiece[kBlackSlots].col);

  ASSERT_TRUE(loadFen("4k3/8/8/8/3pP3/8/8/4K3 b - e3"));
  generujGTahy();
  EXPECT_EQ(onmove, 1);
}

TEST(Generator, NoMovesGivesZero) {
  ASSERT_TRUE(loadFen("7k/5Q2/6K1/8/8/8/8/8 b - -"));  // stalemate
  EXPECT_EQ(slowGameMoves(test::perftLists[0]), 0);
  ASSERT_TRUE(loadFen("7k/6Q1/6K1/8/8/8/8/8 b - -"));  // mate
  EXPECT_EQ(slowGameMoves(test::perftLists[0]), 0);
  EXPECT_TRUE(gameInCheck());
}

// ---------------------------------------------------------------------------------------
// The fast generator against the slow one, record by record and in order

// Compares every mode of the fast generator with the slow generator's list of the game
// position, and keeps the first difference.
struct FastCheck {
  int positions = 0, inCheck = 0, withQuiet = 0, castlings = 0;
  std::string first;
};

bool sameFields(const MoveRecord& x, const MoveRecord& y) {
  return std::memcmp(&x, &y, offsetof(MoveRecord, text)) == 0;
}

void compareFast(FastCheck& fc) {
  static MoveRecord slow[kMoveListSize], fast[kMoveListSize], expected[kMoveListSize];
  const int n = slowGameMoves(slow);
  const std::string where = test::fenOf();
  auto fail = [&](const std::string& what) {
    if (fc.first.empty()) fc.first = what + " in " + where;
  };
  ++fc.positions;
  if (gameInCheck()) ++fc.inCheck;
  for (int i = 0; i < n; ++i) fc.castlings += isCastling(slow[i].special);

  // Every legal move.
  const int all = generateMoves(fast, GenMode::kAll);
  if (all != n) fail("kAll count " + std::to_string(all) + " != " + std::to_string(n));
  for (int i = 0; i < std::min(n, all); ++i)
    if (!sameFields(slow[i], fast[i])) fail("kAll record " + std::to_string(i));
  if (generateMoves(nullptr, GenMode::kCount) != n) fail("kCount");
  if ((generateMoves(fast, GenMode::kAny) > 0) != (n > 0)) fail("kAny");

  // What a capture-search node tries, and the first quiet move in its place.
  int e = 0;
  bool quietSeen = false;
  for (int i = 0; i < n; ++i) {
    const MoveRecord& m = slow[i];
    const bool tried = captureSearchTries(m);  // a Chess960 castling onto its rook is quiet
    if (tried || !quietSeen) expected[e++] = m;
    if (!tried) quietSeen = true;
  }
  if (quietSeen) ++fc.withQuiet;
  const int caps = generateMoves(fast, GenMode::kCaptures);
  if (caps != e) fail("kCaptures count " + std::to_string(caps) + " != " + std::to_string(e));
  for (int i = 0; i < std::min(e, caps); ++i)
    if (!sameFields(expected[i], fast[i])) fail("kCaptures record " + std::to_string(i));
}

// Walks every move path of length d, comparing at every node on the way.
void walkCompare(FastCheck& fc, int d, int ply = 0) {
  compareFast(fc);
  if (d == 0) return;
  MoveRecord* list = test::perftLists[ply];
  const int n = slowGameMoves(list);
  for (int i = 0; i < n; ++i) {
    forwardMove(list[i]);
    walkCompare(fc, d - 1, ply + 1);
    backwardMove();
  }
}

TEST(FastGenerator, MatchesTheSlowOneOnThePerftTable) {
  FastCheck fc;
  for (const test::PerftCase& c : test::readPerftCases()) {
    ASSERT_TRUE(loadFen(c.fen));
    // Two plies of every position, three where the tree stays small.
    walkCompare(fc, c.counts.size() > 2 && c.counts[2] < 20000 ? 3 : 2);
    ASSERT_TRUE(test::positionOk()) << c.name;
  }
  EXPECT_EQ(fc.first, "");
  EXPECT_GT(fc.positions, 80000);
  EXPECT_GT(fc.inCheck, 1000);
}

// Random games from the start and from every table position, to the end of the game or
// 300 plies, compared at every position.
TEST(FastGenerator, MatchesTheSlowOneInRandomPlay) {
  std::vector<std::string> fens = {"rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w - - 0 1"};
  for (const test::PerftCase& c : test::readPerftCases()) fens.push_back(c.fen);
  FastCheck fc;
  test::Rng rng(8);
  static MoveRecord list[kMoveListSize];
  for (const std::string& fen : fens) {
    for (int game = 0; game < 20; ++game) {
      ASSERT_TRUE(loadFen(fen));
      for (int ply = 0; ply < 300; ++ply) {
        compareFast(fc);
        const int n = slowGameMoves(list);
        if (n == 0) break;
        forwardMove(list[rng.below(n)]);
      }
      ASSERT_TRUE(test::positionOk()) << fen;
    }
  }
  EXPECT_EQ(fc.first, "");
  EXPECT_GT(fc.positions, 50000);
  EXPECT_GT(fc.inCheck, 1000);
}

// Under standard chess, with castling: the table of castling positions two and three plies
// deep, and random games from each of its positions and from the start with every right.
TEST(FastGenerator, MatchesTheSlowOneWithCastling) {
  test::StandardChess standard;
  FastCheck fc;
  const std::vector<test::PerftCase> cases = test::readPerftCases("castling-perft.txt");
  ASSERT_GE(cases.size(), 5u);
  for (const test::PerftCase& c : cases) {
    ASSERT_TRUE(loadFen(c.fen));
    walkCompare(fc, c.counts[2] < 20000 ? 3 : 2);
    ASSERT_TRUE(test::positionOk()) << c.name;
  }
  test::Rng rng(15);
  static MoveRecord list[kMoveListSize];
  for (const test::PerftCase& c : cases) {
    for (int game = 0; game < 40; ++game) {
      ASSERT_TRUE(loadFen(c.fen));
      for (int ply = 0; ply < 200; ++ply) {
        compareFast(fc);
        const int n = slowGameMoves(list);
        if (n == 0) break;
        forwardMove(list[rng.below(n)]);
        ASSERT_TRUE(test::positionOk()) << c.fen << " ply " << ply;
      }
    }
  }
  EXPECT_EQ(fc.first, "");
  EXPECT_GT(fc.positions, 50000);
  EXPECT_GT(fc.inCheck, 1000);
  EXPECT_GT(fc.castlings, 10000);
}

// Chess960 castlings, among them the king onto its own rook's square and a king that
// stays, three plies deep.
TEST(FastGenerator, MatchesTheSlowOneUnderChess960) {
  struct On {
    test::StandardChess standard;
    On() { chess960 = true; }
    ~On() {
      chess960 = false;
      resetGame();
    }
  } on;
  FastCheck fc;
  for (const char* fen :
       {"r5kr/8/8/8/8/8/8/R5KR w HAha - 0 1", "4k3/8/8/8/8/8/8/2R1KR2 w FC - 0 1",
        "1r2k1r1/1p4p1/8/8/8/8/1P4P1/1R2K1R1 w GBgb - 0 1", "rk5r/8/8/8/8/8/8/RK5R b HAha - 0 1",
        "nrbkqbrn/pppppppp/8/8/8/8/PPPPPPPP/NRBKQBRN w GBgb - 0 1"}) {
    ASSERT_TRUE(loadFen(fen)) << fen;
    walkCompare(fc, 3);
  }
  EXPECT_EQ(fc.first, "");
  EXPECT_GT(fc.castlings, 1000);
}

}  // namespace
}  // namespace sach
