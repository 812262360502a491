// The strong search's move ordering: the staged picker hands out every legal move exactly
// once, the table's move first, whatever the table move, killers and histories; whether a
// move gives check, whether the side to move is in check after it and the key after it,
// told before the move and checked after it, over every move two plies deep.
#include "search/movepick.h"

#include <algorithm>
#include <iterator>
#include <memory>
#include <random>
#include <string>
#include <tuple>
#include <vector>

#include "board/makemove.h"
#include "board/movegen.h"
#include "board/position.h"
#include "search/packedmove.h"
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

int keysKnown = 0;  // moves whose key strongKeyAfter told before they were made

// Every move from the calling thread's position `plies` deep: givesCheck says true for
// each move that checks, and for an ordinary move exactly when it checks; checkedAfter
// agrees with the attack test after it; the key told before it is the key after it.
void compareChecks(int plies, int* checks, int* moves) {
  MoveRecord list[kMoveListSize];
  const int count = generateMoves(list, GenMode::kAll);
  for (int i = 0; i < count; ++i) {
    const bool predicted = givesCheck(list[i]);
    std::uint64_t key = 0;
    const bool keyKnown =
        list[i].special == 0 && strongKeyAfter(squareCode(list[i].fromRow, list[i].fromCol),
                                               squareCode(list[i].toRow, list[i].toCol), &key);
    forwardMove(list[i]);
    const bool checks_ = gameInCheck();
    EXPECT_EQ(checkedAfter(list[i]), checks_) << "move " << i;
    if (keyKnown) {
      EXPECT_EQ(key, strongKey()) << "move " << i;
      ++keysKnown;
    }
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
  EXPECT_GT(keysKnown, moves / 2);
  EXPECT_LT(keysKnown, moves);  // castling rights and en passant are left out
}

using MoveKey = std::tuple<int, int, int, int, int>;

MoveKey keyOf(const MoveRecord& m) { return {m.fromRow, m.fromCol, m.toRow, m.toCol, m.special}; }

struct PickerScratch {
  MoveRecord list[kMoveListSize];
  int order[kMoveListSize];
  int index[2 * kMoveListSize];
  int values[2 * kMoveListSize];
  MoveRecord tableRecord;
  Bitboards bits;
  History history;
};

PickerInput pickerInput(PickerScratch& s, PackedMove tableMove, PackedMove killer0,
                        PackedMove killer1, PackedMove counter, bool captureSearch) {
  PickerInput in{};
  in.list = s.list;
  in.order = s.order;
  in.index = s.index;
  in.values = s.values;
  in.tableRecord = &s.tableRecord;
  setBitboards(&s.bits);
  in.bits = &s.bits;
  in.history = &s.history;
  in.tableMove = tableMove;
  in.killers[0] = killer0;
  in.killers[1] = killer1;
  in.counter = counter;
  in.previous[0] = PieceTo{byCode(kKnight), 21};
  in.previous[1] = PieceTo{byCode(-kPawn), 36};
  in.captureSearch = captureSearch;
  in.inCheck = gameInCheck();
  return in;
}

// Every move the picker hands out for the calling thread's position, in its order.
std::vector<MoveKey> picked(PickerScratch& s, PackedMove tableMove, PackedMove killer0,
                            PackedMove killer1, PackedMove counter, bool captureSearch) {
  MovePicker picker(pickerInput(s, tableMove, killer0, killer1, counter, captureSearch));
  std::vector<MoveKey> out;
  int order = 0;
  while (const MoveRecord* m = picker.next(&order)) {
    out.push_back(keyOf(*m));
    if (out.size() > kMoveListSize) break;  // a picker that never ends
  }
  EXPECT_EQ(picker.stage(), PickStage::kDone);
  return out;
}

// The same, the quiet moves left dropped after the quiet stage has handed out `after` + 1:
// what skipQuiets dropped and quietCheckAhead said just before.
struct Skipping {
  std::vector<MoveKey> moves;
  int skipped = 0;
  bool checkAhead = false;
};
Skipping pickedSkipping(PickerScratch& s, PackedMove tableMove, PackedMove killer0, int after) {
  MovePicker picker(pickerInput(s, tableMove, killer0, 0, 0, false));
  Skipping out;
  int order = 0, quiets = 0;
  while (const MoveRecord* m = picker.next(&order)) {
    out.moves.push_back(keyOf(*m));
    if (picker.stage() == PickStage::kQuiets && quiets++ == after) {
      CheckSquares checks;
      findCheckSquares(s.bits, &checks);
      out.checkAhead = picker.quietCheckAhead(checks);
      out.skipped = picker.skipQuiets();
    }
    if (out.moves.size() > kMoveListSize) break;
  }
  EXPECT_EQ(picker.stage(), PickStage::kDone);
  return out;
}

// Positions with checks, promotions (also capturing ones), castling both ways, en
// passant (also one that would expose the king), pins and a double check.
std::vector<std::string> pickerPositions() {
  std::vector<std::string> fens;
  for (const auto& c : test::readPerftCases()) fens.push_back(c.fen);
  for (const auto& c : test::readPerftCases("castling-perft.txt")) fens.push_back(c.fen);
  fens.insert(fens.end(), {
                              "r3k2r/1P6/8/8/8/8/6p1/R3K2R w KQkq - 0 1",
                              "8/8/8/KPp4r/8/8/8/7k w - c6 0 2",
                              "8/8/8/8/k2Pp2Q/8/8/4K3 b - d3 0 1",
                              "4k3/8/8/8/8/8/3n1n2/R3K2R w KQ - 0 1",
                              "4k3/4r3/8/8/1b6/8/3N4/4K3 w - - 0 1",
                              "r1b1k2r/ppppqppp/2n5/8/1bB1n3/2N5/PPPP1PPP/R1BQK1NR w KQkq - 0 1",
                          });
  return fens;
}

TEST(StrongMovePicker, HandsOutEveryLegalMoveOnceTheTableMoveFirst) {
  auto s = std::make_unique<PickerScratch>();
  std::mt19937 random(7);
  s->history.clear();
  // Histories in disorder, so that the picks do not follow the generator's order.
  for (auto& side : s->history.butterfly)
    for (auto& from : side)
      for (int& h : from) h = static_cast<int>(random() % 20000) - 10000;
  for (auto& a : s->history.capture)
    for (auto& b : a)
      for (auto& h : b) h = static_cast<std::int16_t>(random() % 2000);
  int positions = 0, runs = 0, skips = 0, checksAhead = 0;
  for (const std::string& fen : pickerPositions()) {
    SCOPED_TRACE(fen);
    ASSERT_TRUE(test::loadFen(fen));
    MoveRecord legal[kMoveListSize];
    const int count = generateMoves(legal, GenMode::kAll);
    std::vector<MoveKey> expected;
    for (int i = 0; i < count; ++i) expected.push_back(keyOf(legal[i]));
    std::sort(expected.begin(), expected.end());
    MoveRecord captures[kMoveListSize];
    const int captureCount = generateMoves(captures, GenMode::kCaptures);
    std::vector<MoveKey> expectedCaptures;
    for (int i = 0; i < captureCount; ++i) expectedCaptures.push_back(keyOf(captures[i]));
    std::sort(expectedCaptures.begin(), expectedCaptures.end());

    // Table moves: none, every legal one, and every move of an own piece to any square
    // (pinned pieces, the king into check, blocked lines, pawns sideways) with and
    // without a promotion, and random words.
    std::vector<PackedMove> tableMoves = {0};
    for (int i = 0; i < count; ++i) tableMoves.push_back(packMove(legal[i]));
    for (int from = 0; from < 64; ++from) {
      const int code = gpos.ga[squareCode(from / 8 + kFirstRow, from % 8 + kFirstCol)];
      if (code * sideSign(gpos.gonmove) <= 0) continue;
      for (int to = 0; to < 64; ++to)
        for (int promotion : {0, 1})
          tableMoves.push_back(static_cast<PackedMove>(from | to << 6 | promotion << 12));
    }
    for (int i = 0; i < 20; ++i) tableMoves.push_back(static_cast<PackedMove>(random()));
    for (const PackedMove table : tableMoves) {
      const PackedMove killer0 = count > 0 ? packMove(legal[random() % count]) : 0;
      const PackedMove killer1 = static_cast<PackedMove>(random());
      const PackedMove counter = count > 1 ? packMove(legal[1]) : 0;
      std::vector<MoveKey> got = picked(*s, table, killer0, killer1, counter, false);
      const auto legalTable = std::find_if(
          legal, legal + count, [&](const MoveRecord& m) { return packMove(m) == table; });
      if (legalTable != legal + count) {
        ASSERT_FALSE(got.empty());
        EXPECT_EQ(got[0], keyOf(*legalTable));
      }
      std::sort(got.begin(), got.end());
      ASSERT_EQ(got, expected) << "table move " << table;

      // The quiet moves left dropped: what is handed out and what is dropped make every
      // legal move, the dropped ones all quiet, and a check among them was foreseen.
      for (int after : {0, 3}) {
        const Skipping k = pickedSkipping(*s, table, killer0, after);
        std::vector<MoveKey> handed = k.moves;
        std::sort(handed.begin(), handed.end());
        std::vector<MoveKey> dropped;
        std::set_difference(expected.begin(), expected.end(), handed.begin(), handed.end(),
                            std::back_inserter(dropped));
        ASSERT_EQ(handed.size() + dropped.size(), expected.size()) << "table move " << table;
        ASSERT_EQ(static_cast<int>(dropped.size()), k.skipped) << "table move " << table;
        bool check = false;
        for (const MoveKey& key : dropped) {
          const MoveRecord* m = std::find_if(legal, legal + count,
                                             [&](const MoveRecord& r) { return keyOf(r) == key; });
          EXPECT_FALSE(captureSearchTries(*m));
          forwardMove(*m);
          check = check || gameInCheck();
          backwardMove();
        }
        EXPECT_EQ(k.checkAhead, check) << "table move " << table;
        skips += k.skipped;
        checksAhead += k.checkAhead;
      }

      // The capture search: all evasions in check, else what the capture generator yields.
      got = picked(*s, table, killer0, killer1, counter, true);
      std::sort(got.begin(), got.end());
      ASSERT_EQ(got, gameInCheck() ? expected : expectedCaptures) << "table move " << table;
      ++runs;
    }
    EXPECT_TRUE(test::positionOk());
    ++positions;
  }
  EXPECT_GT(runs, 30000);
  EXPECT_GT(positions, 10);
  EXPECT_GT(skips, 100000);  // both answers of quietCheckAhead met
  EXPECT_GT(checksAhead, 1000);
  EXPECT_LT(checksAhead, runs);
}

// The exchange on a capture's square, in centipawns for the mover: the cheapest capturer
// first, sliders behind the capturers (x-rays) joining in, en passant lifting the pawn it
// takes, the last recapture counted (a rook taking a pawn defended once loses 400). Where
// a side stops because no further capture can turn the result, the value is a bound with
// the right sign (the queen's exchange below stops at -800; the knight's recapture makes
// it -700).
TEST(StrongExchange, ValuesOfCaptures) {
  struct Case {
    const char* fen;
    const char* move;
    int value;
  };
  const Case cases[] = {
      {"4k3/8/8/3p4/4P3/8/8/4K3 w - - 0 1", "e4d5", 100},       // an undefended pawn
      {"4k3/2p5/3p4/8/8/8/8/3RK3 w - - 0 1", "d1d6", -400},     // defended once
      {"3rk3/8/3p4/8/8/8/3R4/3RK3 w - - 0 1", "d2d6", 100},     // a rook behind a rook
      {"4k3/8/4p3/3n4/8/1B6/8/4K3 w - - 0 1", "b3d5", -20},     // bishop for knight
      {"4k3/8/4p3/3n4/8/1B6/Q7/4K3 w - - 0 1", "b3d5", 80},     // a queen behind it
      {"3rk3/8/8/3pP3/8/8/8/4K3 w - d6 0 2", "e5d6", 0},        // the rook behind d5
      {"4k3/2p5/3p4/8/4N3/8/8/3QK3 w - - 0 1", "d1d6", -800},   // the queen first
      {"3qk3/2p5/3p4/8/8/8/3R4/3RK3 w - - 0 1", "d2d6", -400},  // the pawn takes back
      {"r3k3/8/8/8/R7/8/8/R3K3 w - - 0 1", "a4a8", 500},        // rooks on a file
      {"3r3k/3r4/3p4/8/8/8/3R4/3Q3K w - - 0 1", "d2d6", -400},  // a rook behind a capturer
      {"1k1r4/1pp4p/p7/4p3/8/P5P1/1PP4P/2K1R3 w - - 0 1", "e1e5", 100},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.fen) + " " + c.move);
    ASSERT_TRUE(test::loadFen(c.fen));
    MoveRecord m;
    ASSERT_TRUE(test::findMove(c.move, &m));
    EXPECT_EQ(staticExchange(m), c.value);
    EXPECT_TRUE(test::positionOk());  // every lifted piece is back
  }
}

}  // namespace
}  // namespace sach
