// The search: node entry (mate, stalemate, stand pat), ordering, pre-searches, the
// incremental score, hash hits, the capture search, the engine move, the state every
// search leaves behind, and the bench's signature.
#include "search/search.h"

#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "eval/eval.h"
#include "game/console.h"
#include "testutil.h"

namespace sach {
namespace {

using test::findMove;
using test::loadFen;
using test::play;
using test::positionOk;
using test::uci;

constexpr char kStart[] = "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w - - 0 1";
constexpr char kMated[] = "8/8/8/8/8/5k2/8/3q1K2 w - - 0 1";     // White is mated
constexpr char kStalemated[] = "k7/8/1Q6/8/8/8/8/7K b - - 0 1";  // Black has no move
constexpr char kScholar[] = "r1bqkb1r/pppp1ppp/2n2n2/4p2Q/2B1P3/8/PPPP1PPP/RNB1K1NR w - - 4 4";
constexpr char kPerpetual[] = "5rk1/8/7Q/8/8/r7/q5PP/7K w - - 0 1";
constexpr char kHangingQueen[] = "rnb1kbnr/pppp1ppp/8/4p3/4P2q/5N2/PPPP1PPP/RNBQKB1R w - - 2 3";

// What the main loop and the prompt do before an engine move at `searchDepth`: the move
// list, the position entered in the hash table (the first prompt does not count it
// again), the static evaluation.
::testing::AssertionResult prepare(const char* fen, int searchDepth) {
  auto loaded = loadFen(fen);
  if (!loaded) return loaded;
  depth = searchDepth;
  generujGTahy();
  enterGamePosition(false);
  hodn = evalPos();
  return ::testing::AssertionSuccess();
}

// The generated record of a move, for the tables that take one.
MoveRecord recordOf(const std::string& text) {
  MoveRecord m{};
  EXPECT_TRUE(findMove(text, &m));
  return m;
}

// One search call with a fresh line buffer; the node count and results are kept.
struct Call {
  int value = 0;
  int slot = 0;
  char line[kLineSize] = "";
  std::uint64_t nodes = 0;
};

Call search(int plies, int score, int alpha, int beta, int captures, int mateDepth, int standPat,
            int slotBefore = 77) {
  Call c;
  c.slot = slotBefore;
  std::memset(c.line, 'x', sizeof c.line - 1);
  searchNodes = 0;
  c.value = alphaBeta(plies, &c.slot, score, c.line, alpha, beta, captures, mateDepth, standPat);
  c.nodes = searchNodes;
  return c;
}

// ---------------------------------------------------------------------------------------
// Every node on entry

TEST(SearchEntry, MateStalemateAndStandPat) {
  struct Case {
    const char* fen;
    int plies, score, alpha, beta, captures, mateDepth, standPat;
    int value;
    const char* line;
    int slot;  // 77: left untouched
  } cases[] = {
      // Mated: -150000 - 2000 * (plies + mateDepth), whatever kind of node.
      {kMated, 3, 0, -kInfinity, kInfinity, 1, 0, 0, -156000, "++", 77},
      {kMated, 5, 0, -kInfinity, kInfinity, 1, 1, 0, -162000, "++", 77},
      {kMated, 1, 0, -kInfinity, kInfinity, 1, 2, 0, -156000, "++", 77},
      {kMated, 1, 0, -kInfinity, kInfinity, 0, 0, 0, -152000, "++", 77},
      // Directly below a full-width node there is no stand pat, so the mate is seen.
      {kMated, 1, 500, -100, 100, 1, 0, 0, -152000, "++", 77},
      // Below a capture a score at beta stands pat before any move is generated.
      {kMated, 1, 500, -100, 100, 1, 0, 1, 500, "", -1},
      {kMated, 1, 100, -100, 100, 1, 0, 1, 100, "", -1},
      // Stalemate is a draw in every kind of node.
      {kStalemated, 4, 300, -kInfinity, kInfinity, 1, 0, 0, 0, "=", 77},
      {kStalemated, 1, 300, -kInfinity, kInfinity, 0, 0, 0, 0, "=", 77},
      {kStalemated, 1, 300, -kInfinity, 400, 1, 0, 1, 0, "=", 77},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.fen) + " plies " + std::to_string(c.plies));
    ASSERT_TRUE(prepare(c.fen, 5));
    ASSERT_EQ(gcm, 0);
    const Call r = search(c.plies, c.score, c.alpha, c.beta, c.captures, c.mateDepth, c.standPat);
    EXPECT_EQ(r.value, c.value);
    EXPECT_STREQ(r.line, c.line);
    EXPECT_EQ(r.slot, c.slot);
    EXPECT_EQ(r.nodes, 1u);
  }
}

// ---------------------------------------------------------------------------------------
// Ordering

TEST(SearchOrdering, TheExampleListLeavesTheQuietMovesReversed) {
  // White queen d1 and pawn e4 against a knight on d5 and a rook on a4.
  ASSERT_TRUE(loadFen("7k/8/8/3n4/r3P3/8/8/3Q3K w - - 0 1"));
  MoveRecord list[6] = {};
  const char* texts[5] = {"d1d2", "d1d3", "e4d5", "d1d5", "d1a4"};
  for (int i = 0; i < 5; ++i) list[i] = recordOf(texts[i]);
  std::strcpy(list[0].lineText(), "q1");  // whole records travel, texts included
  orderMoves(list, 5, &list[5]);
  const char* expected[5] = {"d1a4", "e4d5", "d1d5", "d1d3", "d1d2"};
  for (int i = 0; i < 5; ++i) EXPECT_EQ(uci(list[i]), expected[i]) << i;
  EXPECT_STREQ(list[4].lineText(), "q1");
}

TEST(SearchOrdering, SameVictimCheapestAttackerFirstAndTheKingLast) {
  // Queen h5 en prise to the queen; the rook on d4 to the pawn, the queen and the king.
  ASSERT_TRUE(loadFen("7k/8/8/7q/3r4/2K1P3/8/3Q4 w - - 0 1"));
  generujGTahy();
  static MoveRecord spare;
  orderMoves(gmove, gcm, &spare);
  const char* expected[4] = {"d1h5", "e3d4", "d1d4", "c3d4"};
  for (int i = 0; i < 4; ++i) EXPECT_EQ(uci(gmove[i]), expected[i]) << i;
  for (int i = 4; i < gcm; ++i)
    EXPECT_EQ(gpos.ga[squareCode(gmove[i].toRow, gmove[i].toCol)], kEmpty) << uci(gmove[i]);

  // Two knights on the same pawn: a full tie, so the earlier in the list goes first.
  ASSERT_TRUE(loadFen("7k/8/8/3p4/8/2N1N3/8/7K w - - 0 1"));
  generujGTahy();
  ASSERT_EQ(uci(gmove[0]).substr(0, 2), "c3");
  orderMoves(gmove, gcm, &spare);
  EXPECT_EQ(uci(gmove[0]), "c3d5");
  EXPECT_EQ(uci(gmove[1]), "e3d5");
}

TEST(SearchOrdering, CapturesFormASortedPrefixOfTheSameMoves) {
  const char* fens[] = {
      "r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w - - 0 1",
      "r3k2r/Pppp1ppp/1b3nbN/nP6/BBP1P3/q4N2/Pp1P2PP/R2Q1RK1 w - - 0 1",
      "r2q1rk1/1b1nbppp/pp1ppn2/8/2PNP3/1PN1B3/P3BPPP/R2Q1RK1 b - - 0 1",
      "rnbqkbnr/ppp1p1pp/8/3pPp2/8/8/PPPP1PPP/RNBQKBNR w - f6 0 3",
  };
  for (const char* fen : fens) {
    SCOPED_TRACE(fen);
    ASSERT_TRUE(loadFen(fen));
    generujGTahy();
    std::vector<std::string> before;
    for (int i = 0; i < gcm; ++i) before.push_back(uci(gmove[i]));
    static MoveRecord spare;
    orderMoves(gmove, gcm, &spare);
    std::vector<std::string> after;
    for (int i = 0; i < gcm; ++i) after.push_back(uci(gmove[i]));
    std::vector<std::string> a = before, b = after;
    std::sort(a.begin(), a.end());
    std::sort(b.begin(), b.end());
    EXPECT_EQ(a, b);

    auto victim = [](const MoveRecord& m) {
      return piecevalue[byCode(gpos.ga[squareCode(m.toRow, m.toCol)])];
    };
    auto attacker = [](const MoveRecord& m) {
      return piecevalue[byCode(gpos.ga[squareCode(m.fromRow, m.fromCol)])];
    };
    int i = 0;
    for (; i + 1 < gcm && victim(gmove[i + 1]) > 0; ++i) {
      EXPECT_GE(victim(gmove[i]), victim(gmove[i + 1])) << after[i];
      if (victim(gmove[i]) == victim(gmove[i + 1])) {
        EXPECT_LE(attacker(gmove[i]), attacker(gmove[i + 1])) << after[i];
      }
    }
    for (++i; i < gcm; ++i) EXPECT_EQ(victim(gmove[i]), 0) << after[i];
  }
}

// ---------------------------------------------------------------------------------------
// The incremental score

TEST(SearchIncremental, BlackQueeningOnA1Changes802) {
  // White keeps its queen, so Black plays with the middle-game tables: 900 - 100 + 14
  // for the queen on a1 - 12 for the pawn on a2.
  ASSERT_TRUE(prepare("4k3/8/8/8/8/8/p7/4K2Q b - - 0 1", 5));
  EXPECT_EQ(gpos.ending[1], 0);
  EXPECT_EQ(moveChange(recordOf("a2a1q")), 802);
}

// The hook's record of what the search handed to its children.
struct ChildCheck {
  int deep = 0, shallow = 0;
  int promotions = 0, enPassant = 0, queenCaptures = 0;
  int mismatches = 0;
  std::string first;
} childCheck;

void checkChildScore(int plies, int childScore) {
  const int s = sideSign(gpos.gonmove);
  const MoveRecord last = globtahy[gpos.pgt - 1];
  int expected;
  if (plies > 2) {
    // The child's own static evaluation, with the phases of the root.
    expected = s * evaluate();
    ++childCheck.deep;
    if (isPromotion(last.special)) ++childCheck.promotions;
    if (isEnPassant(last.special)) ++childCheck.enPassant;
    if (last.captured == kQueen || last.captured == -kQueen) ++childCheck.queenCaptures;
  } else {
    // A node with 2 plies hands down its own mobility terms: find them by taking the move
    // back for a moment (making it again rebuilds the same history record and key).
    backwardMove();
    const int parentMobility = mobilityTerms();
    forwardMove(last);
    expected = s * (evaluate() - mobilityTerms() + parentMobility);
    ++childCheck.shallow;
  }
  if (childScore != expected && childCheck.mismatches++ == 0)
    childCheck.first = test::fenOf() + " after " + uci(last) + " plies " + std::to_string(plies) +
                       ": handed " + std::to_string(childScore) + ", evaluation " +
                       std::to_string(expected);
}

TEST(SearchIncremental, EveryChildGetsItsOwnEvaluation) {
  const char* fens[] = {
      kStart,
      "r3k2r/Pppp1ppp/1b3nbN/nP6/BBP1P3/q4N2/Pp1P2PP/R2Q1RK1 w - - 0 1",  // promotions
      "rnbq1k1r/pp1Pbppp/2p5/8/2B5/8/PPP1NnPP/RNBQK2R w - - 1 8",
      "rnbqkbnr/ppp1p1pp/8/3pPp2/8/8/PPPP1PPP/RNBQKBNR w - f6 0 3",  // en passant
      "rnbqkbnr/ppp1pppp/8/8/3pP3/8/PPPP1PPP/RNBQKBNR b - e3 0 3",
      "8/2p5/3p4/KP5r/1R3p1k/8/4P1P1/8 w - - 0 1",
      "4k3/8/8/pP6/8/8/8/3QK3 w - a6 0 1",  // en passant with a phase for each side
      "3qk3/8/8/8/Pp6/8/8/4K3 b - a3 0 1",
      "2kr3r/ppp2ppp/2n1b3/2bqp3/8/2NP1N2/PPP1BPPP/R1BQ1RK1 w - - 0 10",  // queens to take
      kHangingQueen,
      "r2q1rk1/pP3ppp/8/3Qp3/8/8/5PPP/R5K1 w - - 0 1",  // the last queen falls: phases hold
      "8/P5k1/8/8/8/8/6p1/K7 w - - 0 1",
      "4k3/8/8/8/8/8/p7/4K2Q b - - 0 1",
      "8/5pk1/6p1/1R5p/7P/6P1/r4PK1/8 w - - 0 1",
  };
  childCheck = ChildCheck{};
  childScoreHook = checkChildScore;
  for (const char* fen : fens) {
    SCOPED_TRACE(fen);
    ASSERT_TRUE(prepare(fen, 4));
    const int s = sideSign(gpos.gonmove);
    search(4, s * hodn, -kInfinity, kInfinity, 1, 0, 0);
    ASSERT_TRUE(positionOk());
  }
  childScoreHook = nullptr;
  EXPECT_EQ(childCheck.mismatches, 0) << childCheck.first;
  EXPECT_GT(childCheck.deep, 1000);
  EXPECT_GT(childCheck.shallow, 1000);
  EXPECT_GT(childCheck.promotions, 0);
  EXPECT_GT(childCheck.enPassant, 0);
  EXPECT_GT(childCheck.queenCaptures, 0);
}

// ---------------------------------------------------------------------------------------
// Full-width nodes

TEST(SearchFullWidth, AlphaAtAMateScoreEndsTheNodeAtOnce) {
  ASSERT_TRUE(prepare(kStart, 5));
  const Call r = search(5, 0, 150000, kInfinity, 1, 0, 0);
  EXPECT_EQ(r.value, 150000);
  EXPECT_EQ(r.slot, -1);
  EXPECT_STREQ(r.line, "");
  EXPECT_EQ(r.nodes, 1u);  // no pre-search, no move searched
}

TEST(SearchFullWidth, APreSearchThatFindsMateEndsTheNode) {
  // Qh5xf7 mates. Each root returns what its first pre-search (depth 2, no capture
  // search, mateDepth keeping plies + mateDepth) returns, one node later.
  for (int plies : {3, 5}) {
    SCOPED_TRACE(plies);
    ASSERT_TRUE(prepare(kScholar, 5));
    const Call pre = search(2, hodn, -kInfinity, kInfinity, 0, plies - 2, 0);
    const Call root = search(plies, hodn, -kInfinity, kInfinity, 1, 0, 0);
    EXPECT_EQ(root.value, kMateScore + 2000 * (plies - 1));  // mated with plies - 1 to go
    EXPECT_EQ(root.value, pre.value);
    EXPECT_EQ(root.nodes, pre.nodes + 1);
    EXPECT_EQ(root.slot, pre.slot);
    EXPECT_STREQ(root.line, " h5-f7++");
  }
}

TEST(SearchFullWidth, AMoveIntoAPositionOfTheGameScoresZeroWithHash) {
  // White is a queen down (and its rook attacked); Rh1-h2 reaches a position the game has entered
  // with the depth given here. The probe accepts the entry when its depth is at least plies - 1.
  struct Case {
    int entryDepth;
    bool hit;
  } cases[] = {{3, true}, {2, true}, {1, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.entryDepth);
    ASSERT_TRUE(loadFen("4k3/8/2q5/8/8/8/r7/4K2R w - - 0 1"));
    ASSERT_TRUE(play("h1h2"));
    depth = c.entryDepth;
    enterGamePosition(true);
    backwardMove();
    depth = 3;
    generujGTahy();
    enterGamePosition(false);
    hodn = evalPos();
    const int s = sideSign(gpos.gonmove);
    const Call r = search(3, s * hodn, -kInfinity, kInfinity, 1, 0, 0);
    static MoveRecord spare;
    orderMoves(gmove, gcm, &spare);
    if (c.hit) {
      EXPECT_EQ(r.value, 0);
      EXPECT_STREQ(r.line, " h1-h2 hash");
      ASSERT_GE(r.slot, 0);
      EXPECT_EQ(uci(gmove[r.slot]), "h1h2");
    } else {
      EXPECT_LT(r.value, -500);
      EXPECT_EQ(std::strstr(r.line, "hash"), nullptr) << r.line;
    }
  }
}

TEST(SearchFullWidth, APerpetualCheckReturnsToTheRootPosition) {
  // Qg6+ Kh8 Qh6+ Kg8 is the only way out for White, and its fourth move reaches the
  // root position, which the prompt entered in the hash table.
  ASSERT_TRUE(prepare(kPerpetual, 5));
  const int number = chooseMove(5);
  EXPECT_EQ(uci(gmove[number - 1]), "h6g6");
  EXPECT_EQ(hodn, 0);
  EXPECT_STREQ(variant, " h6-g6 g8-h8 g6-h6 h8-g8 hash");

  // Without the root entered the same line is just lost.
  ASSERT_TRUE(prepare(kPerpetual, 5));
  setEntryDepth(hash[entryIndex()], -1);
  chooseMove(5);
  EXPECT_LT(hodn, -500);
  EXPECT_EQ(std::strstr(variant, "hash"), nullptr) << variant;
}

// ---------------------------------------------------------------------------------------
// Capture search

TEST(SearchCaptures, GainsOfCapturesAndPromotions) {
  ASSERT_TRUE(loadFen("r3k3/1P6/8/3pP3/8/8/8/4K3 w - d6 0 1"));
  struct Case {
    const char* move;
    int gain;
  } cases[] = {
      {"e5d6", 100},                    // en passant
      {"b7b8n", 200},                   // a knight, nothing taken
      {"b7b8q", 800}, {"b7a8q", 1300},  // a queen taking a rook
      {"b7a8r", 900}, {"e1e2", 0},
  };
  for (const Case& c : cases) EXPECT_EQ(captureGain(recordOf(c.move)), c.gain) << c.move;
  EXPECT_EQ(recordOf("e5d6").special, squareCode(6, 5));  // the pawn taken on d5
}

TEST(SearchCaptures, TakingAndStandingPat) {
  struct Case {
    const char* what;
    const char* fen;
    int score, alpha, beta, captures;
    int value;
    const char* line;
    int slot;  // -2: some slot
    bool childrenSearched;
    std::uint64_t nodes = 0;  // 0: not counted
  } cases[] = {
      {"no capture search: the score, unsearched", "4k3/8/8/3q4/4P3/8/8/4K3 w - - 0 1", 123, -1000,
       1000, 0, 123, "", -1, false},
      {"pawn takes queen, then a quiet reply", "4k3/8/8/3q4/4P3/8/8/4K3 w - - 0 1", 50, -1000, 2000,
       1, 950, " e4-d5", -2, true},
      {"en passant, then a quiet reply", "4k3/8/8/3pP3/8/8/8/4K3 w - d6 0 1", 50, -1000, 2000, 1,
       150, " e5-d6", -2, true},
      {"a first quiet move at beta stops the node", "4k3/8/8/3p4/4P3/8/8/Q3K3 w - - 0 1", 50, -100,
       40, 1, 50, "", 0, false},
      {"a quiet move beats a losing capture", "4k3/2p5/3p4/8/8/8/8/3QK3 w - - 0 1", 0, -1000, 1000,
       1, 0, "", 0, true},
      {"only captures: the best of them, below the score", "k7/8/8/2b5/5p2/6n1/6PR/4Q2K w - - 0 1",
       40, -1000, 1000, 1, 40 + 300 - 900, " e1-g3 f4-g3", 0, true},
      {"only captures, none above alpha: alpha", "k7/8/8/2b5/5p2/6n1/6PR/4Q2K w - - 0 1", 40, -100,
       1000, 1, -100, "", -1, true},
      {"a capture that mates ends the node", "3r2k1/5ppp/8/p7/1P6/8/8/3R2K1 w - - 0 1", 0,
       -kInfinity, kInfinity, 1, 152000, " d1-d8++", -2, true, 2},
      {"queening stalemates, a rook does not", "8/1p3P1k/1K6/8/8/6R1/8/8 w - - 0 1", 0, -1000, 1000,
       1, 400, " f7-fV", -2, true},
      {"a knight with check stops Black queening", "8/5k1P/7K/8/8/8/2p5/8 w - - 0 1", 0, -1000,
       1000, 1, 200, " h7-hJ", -2, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ASSERT_TRUE(prepare(c.fen, 1));
    const Call r = search(1, c.score, c.alpha, c.beta, c.captures, 0, 0);
    EXPECT_EQ(r.value, c.value);
    EXPECT_STREQ(r.line, c.line);
    if (c.slot == -2) {
      EXPECT_GE(r.slot, 0);
    } else {
      EXPECT_EQ(r.slot, c.slot);
    }
    EXPECT_EQ(r.nodes > 1, c.childrenSearched) << r.nodes;
    if (c.nodes != 0) {
      EXPECT_EQ(r.nodes, c.nodes);
    }
  }
}

// ---------------------------------------------------------------------------------------
// Positions with a known answer, through the engine move

TEST(SearchKnown, MatesAreFoundWithTheirMateScores) {
  struct Case {
    const char* fen;
    const char* move;
    int value;  // White's view
  } cases[] = {
      {kScholar, "h5f7", 158000},                            // mate in 1
      {"8/8/8/8/8/5k2/3q4/5K2 b - - 0 1", "d2d1", -158000},  // Black mates in 1
      {"r2qkb1r/pp2nppp/3p4/2pNN1B1/2BnP3/3P4/PPP2PPP/R2bK2R w - - 1 1", "d5f6", 154000},
      {"rn1qkbnr/ppp2ppp/3p4/4N3/2B1P3/2N5/PPPP1PPP/R1BbK2R w - - 0 6", "c4f7", 154000},
      {"N1Q5/8/2R5/8/1K6/8/8/nk6 w - - 0 1", "c6c1", 152000},  // mate in 3
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.fen);
    ASSERT_TRUE(prepare(c.fen, 5));
    const int number = chooseMove(5);
    EXPECT_EQ(uci(gmove[number - 1]), c.move);
    EXPECT_EQ(hodn, c.value);
    const std::string line = variant;
    EXPECT_EQ(line.substr(line.size() - 2), "++") << line;
  }
}

TEST(SearchKnown, TheHangingQueenIsTaken) {
  ASSERT_TRUE(prepare(kHangingQueen, 5));
  const int number = chooseMove(5);
  EXPECT_EQ(uci(gmove[number - 1]), "f3h4");
  EXPECT_GT(hodn, 500);
}

TEST(SearchKnown, TheWinningSideAvoidsStalemate) {
  ASSERT_TRUE(prepare("k7/8/1Q6/8/8/8/8/7K w - - 0 1", 5));
  // The trap is real: the three king moves and Qc7 leave Black without a move.
  int stalemating = 0;
  for (int i = 0; i < gcm; ++i) {
    forwardMove(gmove[i]);
    static MoveRecord replies[kMoveListSize];
    if (generateMoves(replies, GenMode::kAll) == 0 && !gameInCheck()) ++stalemating;
    backwardMove();
  }
  EXPECT_EQ(stalemating, 4);

  const int number = chooseMove(5);
  EXPECT_GT(hodn, 500);
  forwardMove(gmove[number - 1]);
  static MoveRecord replies[kMoveListSize];
  EXPECT_TRUE(generateMoves(replies, GenMode::kAll) > 0 || gameInCheck())
      << uci(globtahy[gpos.pgt - 1]);
}

// ---------------------------------------------------------------------------------------
// The engine move

TEST(SearchEngineMove, AnnouncesSearchesAndReportsForWhite) {
  std::FILE* out = std::tmpfile();
  ASSERT_NE(out, nullptr);
  std::FILE* saved = conOut;
  conOut = out;

  // The announcement is on the console before the search makes its first move.
  static std::string seenDuringSearch;
  seenDuringSearch = "";
  childScoreHook = [](int, int) {
    if (!seenDuringSearch.empty()) return;
    char buf[64] = "";
    const ssize_t n = pread(fileno(conOut), buf, sizeof buf - 1, 0);
    seenDuringSearch = n > 0 ? std::string(buf, static_cast<std::size_t>(n)) : "(nothing)";
  };
  ASSERT_TRUE(prepare("8/8/8/8/8/5k2/3q4/5K2 b - - 0 1", 5));
  engine = 0;
  const int number = engineMove();
  childScoreHook = nullptr;

  std::fflush(out);
  char buf[64] = "";
  const ssize_t n = pread(fileno(out), buf, sizeof buf - 1, 0);
  conOut = saved;
  std::fclose(out);

  EXPECT_EQ(std::string(buf, n > 0 ? static_cast<std::size_t>(n) : 0), "rozmyslam...\n");
  EXPECT_EQ(seenDuringSearch, "rozmyslam...");
  EXPECT_EQ(uci(gmove[number - 1]), "d2d1");
  EXPECT_EQ(hodn, -158000);  // Black mates: negative for White
  EXPECT_STREQ(variant, " d2-d1++");
  EXPECT_EQ(engine, 1);
}

TEST(SearchEngineMove, AShallowRootPlaysTheMoveItsCaptureSearchChose) {
  // At depth 1 or less the root is a capture node: it keeps the generator's order, and
  // so does gmove, so that the number names the move the search chose.
  for (int d : {1, 0, -3}) {
    SCOPED_TRACE(d);
    ASSERT_TRUE(prepare(kHangingQueen, d));
    static MoveRecord generated[kMoveListSize];
    std::memcpy(generated, gmove, sizeof gmove);
    const int number = chooseMove(d);
    EXPECT_EQ(std::memcmp(generated, gmove, sizeof gmove), 0);
    EXPECT_EQ(uci(gmove[number - 1]), "f3h4");
    EXPECT_STREQ(variant, " f3-h4");
  }
  // With only quiet moves the first one stays best.
  ASSERT_TRUE(prepare(kStart, 1));
  EXPECT_EQ(chooseMove(1), 1);
  EXPECT_EQ(hodn, 0);
  // At depth 2 gmove is ordered like the search's root list: the queen capture first.
  ASSERT_TRUE(prepare(kHangingQueen, 2));
  EXPECT_EQ(uci(gmove[chooseMove(2) - 1]), "f3h4");
  EXPECT_EQ(uci(gmove[0]), "f3h4");
}

// ---------------------------------------------------------------------------------------
// What every search leaves behind

TEST(SearchState, TheGameIsAsItWasAfterEverySearch) {
  const char* fens[] = {
      kStart,
      "r3k2r/Pppp1ppp/1b3nbN/nP6/BBP1P3/q4N2/Pp1P2PP/R2Q1RK1 w - - 0 1",
      "rnbqkbnr/ppp1p1pp/8/3pPp2/8/8/PPPP1PPP/RNBQKBNR w - f6 0 3",
      "rnbqkbnr/ppp1pppp/8/8/3pP3/8/PPPP1PPP/RNBQKBNR b - e3 0 3",
      "8/P5k1/8/8/8/8/6p1/K7 w - - 0 1",
      kScholar,
      kPerpetual,
      kMated,
      "2kr3r/ppp2ppp/2n1b3/2bqp3/8/2NP1N2/PPP1BPPP/R1BQ1RK1 w - - 0 10",
  };
  static MoveRecord gmoveBefore[kMoveListSize];
  static MoveRecord historyBefore[kHistorySize];
  for (const char* fen : fens) {
    for (int moves = 0; moves < 2; ++moves) {
      SCOPED_TRACE(std::string(fen) + (moves ? " after three half-moves" : ""));
      ASSERT_TRUE(loadFen(fen));
      // A game with a history under the search, when there are moves to play.
      for (int k = 0; k < 3 * moves; ++k) {
        static MoveRecord list[kMoveListSize];
        const int n = generateMoves(list, GenMode::kAll);
        if (n == 0) break;
        forwardMove(list[n / 2]);
      }
      depth = 4;
      generujGTahy();
      enterGamePosition(false);
      hodn = evalPos();
      const int endingBefore[2] = {gpos.ending[0], gpos.ending[1]};
      const test::Snapshot before = test::Snapshot::take();
      std::memcpy(gmoveBefore, gmove, sizeof gmove);
      std::memcpy(historyBefore, globtahy, sizeof globtahy);
      const int gcmBefore = gcm;

      // The search itself touches no list of the game.
      for (int plies : {1, 2, 4}) {
        search(plies, sideSign(gpos.gonmove) * hodn, -kInfinity, kInfinity, 1, 0, 0);
        EXPECT_TRUE(test::sameSnapshot(before, test::Snapshot::take())) << plies;
        EXPECT_EQ(std::memcmp(gmoveBefore, gmove, sizeof gmove), 0) << plies;
        // Record by record: with pgt 0 GCC's UBSan reports this thread's history as a
        // null argument of one memcmp of no bytes.
        for (int i = 0; i < gpos.pgt; ++i)
          EXPECT_EQ(std::memcmp(&historyBefore[i], &globtahy[i], sizeof(MoveRecord)), 0) << i;
        EXPECT_EQ(gpos.ending[0], endingBefore[0]);
        EXPECT_EQ(gpos.ending[1], endingBefore[1]);
        EXPECT_EQ(gcm, gcmBefore);
        EXPECT_TRUE(positionOk());
      }

      // The engine move only reorders gmove, as the search's root list is ordered.
      if (gcm > 0) {
        static MoveRecord spare;
        orderMoves(gmoveBefore, gcm, &spare);
        chooseMove(4);
        EXPECT_TRUE(test::sameSnapshot(before, test::Snapshot::take()));
        EXPECT_EQ(std::memcmp(gmoveBefore, gmove, sizeof gmove), 0);
        EXPECT_TRUE(positionOk());
      }
    }
  }
}

TEST(SearchState, AStoppedSearchLeavesTheGameAndTheLastResultAlone) {
  // A node limit far below what depth 5 needs stops the search part-way; once the flag
  // is cleared the next search runs to its end.
  ASSERT_TRUE(prepare(kStart, 5));
  const test::Snapshot before = test::Snapshot::take();
  const int hodnBefore = hodn;
  std::strcpy(variant, " old");
  engine = 0;
  searchNodes = 0;
  limitNodes = 0;
  searchNodeLimit = 1000;
  EXPECT_EQ(chooseMove(5), 0);
  searchNodeLimit = UINT64_MAX;
  EXPECT_TRUE(searchStop.load());
  EXPECT_LE(searchNodes, 1100u);  // every node after the limit returns at once
  EXPECT_TRUE(test::sameSnapshot(before, test::Snapshot::take()));
  EXPECT_TRUE(positionOk());
  EXPECT_EQ(hodn, hodnBefore);
  EXPECT_STREQ(variant, " old");
  EXPECT_EQ(engine, 0);

  searchStop = false;
  ASSERT_TRUE(prepare(kScholar, 5));
  const int number = chooseMove(5);
  EXPECT_EQ(uci(gmove[number - 1]), "h5f7");
  EXPECT_GT(hodn, kMateBound);
}

// ---------------------------------------------------------------------------------------
// Line texts

TEST(SearchLines, ALongLineIsCutBeforeAWholeMove) {
  std::string twenty;
  for (int i = 0; i < 20; ++i) twenty += " a2-a3";
  ASSERT_EQ(twenty.size(), 120u);
  struct Case {
    std::string line;
    int room;
    std::string kept;
  } cases[] = {
      {" e2-e4 e7-e5", kLineSize, " e2-e4 e7-e5"},
      {twenty, kLineSize, twenty},              // exactly the record's room
      {twenty + " b7-b8D", kLineSize, twenty},  // one move too many
      {twenty + " hash", kLineSize, twenty},
      {twenty.substr(6) + " h7-h8D++", kLineSize, twenty.substr(6)},  // mate mark and all
      {twenty, kVariantSize, twenty.substr(6)},                       // variant holds 119
      {" e2-e4", 4, ""},
      {" e2-e4", 1, ""},
      {"++", kLineSize, "++"},
  };
  for (const Case& c : cases) {
    char out[kLineSize + 8];
    std::memset(out, '#', sizeof out);
    copyLine(out, c.room, c.line.c_str());
    EXPECT_EQ(std::string(out), c.kept) << c.line << " in " << c.room;
    for (std::size_t i = static_cast<std::size_t>(c.room); i < sizeof out; ++i)
      EXPECT_EQ(out[i], '#') << "written past the room at " << i;
  }
}

// ---------------------------------------------------------------------------------------
// The signature

TEST(SearchSignature, RepeatedSearchesCountTheSameNodes) {
  const char* fens[] = {kStart, kHangingQueen,
                        "r4rk1/1pp1qppp/p1np1n2/2b1p1B1/2B1P1b1/P1NP1N2/1PP1QPPP/R4RK1 w - - 0 10",
                        kPerpetual};
  std::vector<std::uint64_t> first, second;
  for (auto* nodes : {&first, &second}) {
    for (const char* fen : fens) {
      ASSERT_TRUE(prepare(fen, 4));
      searchNodes = 0;
      chooseMove(4);
      nodes->push_back(searchNodes);
    }
  }
  EXPECT_EQ(first, second);
}

// Runs sach-bench with `args`; returns its exit status and fills the output.
int runBench(const std::string& args, std::string* out) {
  out->clear();
  std::FILE* p = popen((std::string(SACH_BENCH_BINARY) + " " + args + " 2>&1").c_str(), "r");
  if (p == nullptr) return -1;
  char buf[512];
  while (std::fgets(buf, sizeof buf, p) != nullptr) *out += buf;
  const int status = pclose(p);
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

std::string lastLine(const std::string& text) {
  const std::size_t end = text.find_last_not_of('\n');
  if (end == std::string::npos) return "";
  const std::size_t begin = text.rfind('\n', end);
  return text.substr(begin == std::string::npos ? 0 : begin + 1, end - begin);
}

TEST(SearchSignature, TheBenchPrintsTheSameSignatureOnEveryRun) {
  std::string a, b;
  ASSERT_EQ(runBench("3", &a), 0) << a;
  ASSERT_EQ(runBench("3", &b), 0) << b;
  EXPECT_EQ(lastLine(a).rfind("signature: ", 0), 0u) << lastLine(a);
  EXPECT_EQ(lastLine(a), lastLine(b));
}

// The figure itself: a change that must leave the tree alone keeps this number, and one
// that alters the search has to change it here, in the README and in its commit message.
TEST(SearchSignature, TheBenchSuiteAtDepthFourSearchesTheKnownTree) {
  std::string out;
  ASSERT_EQ(runBench("4", &out), 0) << out;
  EXPECT_EQ(lastLine(out), "signature: 1141000") << out;
}

TEST(SearchSignature, TheBenchSearchesPositionFilesAtItsOwnDepth) {
  // The file asks for depth 9; the bench searches at the depth it is given. The start
  // position at depth 2 is the root and its 20 replies.
  std::string out;
  const std::string file = SACH_SOURCE_DIR "/tests/data/search/start-depth9.txt";
  ASSERT_EQ(runBench("2 " + file, &out), 0) << out;
  EXPECT_EQ(lastLine(out), "signature: 21") << out;
  EXPECT_NE(out.find("  Nc3 "), std::string::npos) << out;
  EXPECT_NE(out.find("| b1-c3|"), std::string::npos) << out;

  EXPECT_EQ(runBench("21", &out), 2) << out;
  EXPECT_EQ(runBench("x", &out), 2) << out;
  EXPECT_EQ(runBench("3 /nonexistent/position.txt", &out), 1) << out;
}

}  // namespace
}  // namespace sach
