// The tuned evaluation: what each term sees, the order it puts positions in, the phase, the
// ending scale and the drive against a bare king, and colour symmetry.
#include "eval/tuned.h"

#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "protocol/uci.h"
#include "search/strong.h"
#include "testutil.h"

namespace sach {
namespace {

using test::flipFen;
using test::loadFen;

// Loads the position and evaluates it from the view of the side to move. A failed load is only
// recorded, since ASSERT cannot be used in a function that returns a value, so the number returned
// then means nothing.
int evalOf(const std::string& fen) {
  EXPECT_TRUE(loadFen(fen));
  return tunedEvaluation();
}

// Takes the evaluation apart instead of summing it: the tests read the count of each weight
// (coeff), the ending scale (scale) and the drive against a bare king (fixed).
TunedTrace traceOf(const std::string& fen) {
  EXPECT_TRUE(loadFen(fen));
  TunedTrace t;
  tunedTrace(&t);
  return t;
}

// How often `weight` counts for White less for Black in the position.
int countOf(const std::string& fen, const Score& weight) {
  // The distance of `weight` from the start of tunedWeights, in whole Scores, is its index in
  // coeff. So `weight` must refer into tunedWeights itself, and the table must stay an unbroken
  // run of Scores in the order of coeff; a copy of a weight would give a meaningless index.
  const int index = static_cast<int>(&weight - reinterpret_cast<const Score*>(&tunedWeights));
  return traceOf(fen).coeff[index];
}

// A reference, not a copy: countOf needs the addresses of the real table.
const TunedWeights& w = tunedWeights;

// Each term on a few positions chosen so that it counts a known number of times. Both
// kings stand where they add no shelter term of their own unless the case is about one.
TEST(TunedTerms, EachTermCountsWhatItShould) {
  struct Case {
    const char* what;
    const char* fen;
    // Held by reference so that the address survives the trip through the table of cases.
    const Score& weight;
    // White's count less Black's: three shield pawns against two give 3 - 2 = 1. Rank tables start
    // at the second rank, so a pawn on the sixth uses index 4, and Black's sixth is the third rank
    // of the board. King distances fit the square before the pawn: from d7 it is 6 steps to a1 and
    // 3 to a8, each times 3 for a pawn on the sixth.
    int count;
  } cases[] = {
      {"passed pawn on the sixth", "k7/8/3P4/8/8/8/8/K7 w - - 0 1", w.passed[4], 1},
      {"passed pawn on the third", "k7/8/8/8/8/3P4/8/K7 w - - 0 1", w.passed[1], 1},
      {"a pawn on a neighbouring file ahead stops it", "k7/4p3/8/8/8/3P4/8/K7 w - - 0 1",
       w.passed[1], 0},
      {"Black's passed pawn on its sixth", "k7/8/8/8/8/3p4/8/K7 w - - 0 1", w.passed[4], -1},
      {"free path of a passed pawn", "k7/8/3P4/8/8/8/8/K7 w - - 0 1", w.passedFree[4], 1},
      {"a piece on its path", "k7/3n4/3P4/8/8/8/8/K7 w - - 0 1", w.passedFree[4], 0},
      {"own king's distance times rank", "k7/8/3P4/8/8/8/8/K7 w - - 0 1", w.passedOwnKing, 3 * 6},
      {"the other king's distance", "k7/8/3P4/8/8/8/8/K7 w - - 0 1", w.passedEnemyKing, 3 * 3},
      {"doubled: the rear pawn", "k7/8/8/8/3P4/3P4/8/K7 w - - 0 1", w.doubled, 1},
      {"isolated pawns", "k7/8/8/8/8/8/P1P5/K7 w - - 0 1", w.isolated, 2},
      {"no isolated pawn in a chain", "k7/8/8/8/8/8/PPP5/K7 w - - 0 1", w.isolated, 0},
      {"backward pawn", "k7/8/1p6/2p5/4P3/3P4/8/K7 w - - 0 1", w.backward, 1},
      {"pawns side by side on the fourth", "k7/8/8/8/3PP3/8/8/K7 w - - 0 1", w.connected[2], 2},
      {"a guarded pawn", "k7/8/8/8/3P4/4P3/8/K7 w - - 0 1", w.connected[2], 1},
      {"shield of three pawns", "k7/pp6/8/8/8/8/5PPP/6K1 w - - 0 1", w.shield[0], 3 - 2},
      {"one shield pawn a rank further", "k7/pp6/8/8/8/6P1/5P1P/6K1 w - - 0 1", w.shield[1], 1},
      {"open file at the king", "k7/pp6/8/8/8/8/5P1P/6K1 w - - 0 1", w.kingOpenFile, 1},
      {"half-open file at the king", "k7/pp4p1/8/8/8/8/5P1P/6K1 w - - 0 1", w.kingHalfOpenFile, 1},
      {"rook on an open file", "k7/8/8/8/8/8/8/K2R4 w - - 0 1", w.rookOpen, 1},
      {"rook on a half-open file", "k7/3p4/8/8/8/8/8/K2R4 w - - 0 1", w.rookHalfOpen, 1},
      {"rook on a file with its own pawn", "k7/8/8/8/8/8/3P4/K2R4 w - - 0 1", w.rookHalfOpen, 0},
      {"rook on the seventh", "4k3/3R4/8/8/8/8/8/K7 w - - 0 1", w.rookSeventh, 1},
      {"knight outpost", "k7/8/8/3N4/4P3/8/8/K7 w - - 0 1", w.knightOutpost, 1},
      {"a pawn can chase the knight", "k7/4p3/8/3N4/4P3/8/8/K7 w - - 0 1", w.knightOutpost, 0},
      {"bishop pair", "k7/8/8/8/8/8/8/KBB5 w - - 0 1", w.bishopPair, 1},
      {"knight in the corner reaches 2 squares", "k7/8/8/8/8/8/8/K6N w - - 0 1",
       w.knightMobility[2], 1},
      {"a pawn's attack makes a square unsafe", "k7/8/8/8/8/6p1/8/K6N w - - 0 1",
       w.knightMobility[1], 1},
      {"queen near the king: squares around it reached", "6k1/5ppp/7Q/8/8/8/8/K7 w - - 0 1",
       w.kingAttack[3], 2},
      {"one piece reaching them", "6k1/5ppp/7Q/8/8/8/8/K7 w - - 0 1", w.kingAttackers[1], 1},
      {"tempo for White to move", "k7/8/8/8/8/8/8/K7 w - - 0 1", w.tempo, 1},
      {"tempo for Black to move", "k7/8/8/8/8/8/8/K7 b - - 0 1", w.tempo, -1},
  };
  // Mobility shows how the index works: the knight on h1 reaches f2 and g3, so knightMobility[2]
  // counts once. With a black pawn on g3, f2 is attacked and only the capture on g3 is left, so
  // knightMobility[1] counts instead.
  for (const Case& c : cases) EXPECT_EQ(countOf(c.fen, c.weight), c.count) << c.what;
}

// With the fitted weights each pair stands in the order the term says, from the view of
// the side to move (White); the two positions differ only where the term looks.
TEST(TunedTerms, PutsPositionsInTheTermsOrder) {
  // White is to move in both positions of a pair, so the two values share one point of view and
  // can be compared directly.
  struct Case {
    const char* what;
    const char* better;
    const char* worse;
  } cases[] = {
      {"passed pawn on the sixth, not the third", "4k3/8/3P4/8/8/8/8/4K3 w - - 0 1",
       "4k3/8/8/8/8/3P4/8/4K3 w - - 0 1"},
      {"king behind its pawn shield", "3q2k1/5ppp/8/8/8/8/5PPP/3Q2K1 w - - 0 1",
       "3q2k1/5ppp/8/8/8/8/5PPP/1K1Q4 w - - 0 1"},
      {"bishop pair", "4k3/pppn1ppp/8/8/8/8/PPP2PPP/2B1KB2 w - - 0 1",
       "4k3/pppn1ppp/8/8/8/8/PPP2PPP/2B1KN2 w - - 0 1"},
      {"rook on the open file", "4k3/pp3ppp/8/8/8/8/PP3PPP/3RK3 w - - 0 1",
       "4k3/pp3ppp/8/8/8/8/PP3PPP/R3K3 w - - 0 1"},
      {"healthy pawns, not doubled", "4k3/ppp5/8/8/8/8/PPP5/4K3 w - - 0 1",
       "4k3/ppp5/8/8/8/1P6/PP6/4K3 w - - 0 1"},
      {"knight in the centre, not in the corner", "4k3/pppp4/8/8/3N4/8/PPPP4/4K3 w - - 0 1",
       "4k3/pppp4/8/8/8/8/PPPP4/N3K3 w - - 0 1"},
      {"passed pawn with the other king far", "8/8/3P4/8/8/8/6k1/K7 w - - 0 1",
       "8/1k6/3P4/8/8/8/8/K7 w - - 0 1"},
  };
  // This depends on the values of the weights, not only on what is counted, so a new fit can turn
  // a pair around. Equal values fail too.
  for (const Case& c : cases) EXPECT_GT(evalOf(c.better), evalOf(c.worse)) << c.what;
}

// The value belongs to the side to move, so the mirrored position must give the same number, not
// its negative. A term that treats one colour differently shows up here.
TEST(TunedEvaluation, ScoresAPositionAndItsColourMirrorAlike) {
  const char* fens[] = {
      "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w - - 0 1",
      "r1bqkbnr/pppp1ppp/2n5/1B2p3/4P3/5N2/PPPP1PPP/RNBQK2R b - - 3 3",
      "r1bq1rk1/pp2bppp/2n1pn2/3p4/2PP4/2N1PN2/PP3PPP/R1BQKB1R w - - 0 8",
      "r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w - - 0 1",
      "8/2p5/3p4/KP5r/1R3p1k/8/4P1P1/8 w - - 0 1",
      "6k1/5ppp/8/8/8/8/5PPP/3R2K1 w - - 0 1",
      "4r1k1/pp3ppp/2p5/8/2P1n3/1P2B3/P4PPP/3R2K1 b - - 0 1",
      "8/8/4k3/8/8/8/8/KQ6 w - - 0 1",
      "8/5b2/3k4/2p5/2P5/3K4/4B3/8 b - - 0 1",
      "2r3k1/1P3ppp/8/8/8/8/5PPP/6K1 w - - 0 1",
  };
  for (const char* fen : fens) {
    const int v = evalOf(fen);
    EXPECT_EQ(evalOf(flipFen(fen)), v) << fen;
  }
}

// The cases fix the share of each piece: queen 4, rook 2, bishop and knight 1, pawn 0. The full
// set gives 2 * 4 + 4 * 2 + 8 * 1 = 24; eight queens would give 32 and are held at 24.
TEST(TunedEvaluation, PhaseFromTheMaterial) {
  struct Case {
    const char* fen;
    int phase;
  } cases[] = {
      {"rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w - - 0 1", 24},
      {"rnb1kbnr/pppppppp/8/8/8/8/PPPPPPPP/RNB1KBNR w - - 0 1", 16},
      {"4k3/8/8/8/8/8/8/R3K3 w - - 0 1", 2},
      {"4k3/8/8/8/8/8/8/1NB1K3 w - - 0 1", 2},
      {"4k3/pppppppp/8/8/8/8/PPPPPPPP/4K3 w - - 0 1", 0},
      {"3qk3/8/8/8/8/8/8/3QK3 w - - 0 1", 8},
      // Promoted pieces beyond the starting material count no further.
      {"qqqqk3/8/8/8/8/8/8/QQQQK3 w - - 0 1", 24},
  };
  for (const Case& c : cases) {
    // Stops on a refused FEN, because tunedPhase takes no position and would measure some other
    // one.
    ASSERT_TRUE(loadFen(c.fen));
    EXPECT_EQ(tunedPhase(), c.phase) << c.fen;
  }
}

TEST(TunedEvaluation, ScalesDrawishEndings) {
  struct Case {
    const char* what;
    const char* fen;
    // 64 leaves the score whole, 32 halves it and 0 makes a draw. The bishops on f7 and c1 stand
    // on different colours and get 32; on e7 and c1 both are on dark squares and get 64.
    int scale;
  } cases[] = {
      {"a lone knight cannot mate", "4k3/8/8/8/8/8/8/3NK3 w - - 0 1", 0},
      {"nor two knights a bare king", "4k3/8/8/8/8/8/8/2NNK3 w - - 0 1", 0},
      {"rook against bishop, no pawns", "4k3/8/8/2b5/8/8/8/R3K3 w - - 0 1", 8},
      {"opposite-coloured bishops", "4k3/5b2/1p6/8/8/1P1P4/8/2B1K3 w - - 0 1", 32},
      {"bishops on the same colour", "4k3/4b3/1p6/8/8/1P1P4/8/2B1K3 w - - 0 1", 64},
      {"rook up", "4k3/8/8/8/8/8/8/R3K3 w - - 0 1", 64},
  };
  for (const Case& c : cases) EXPECT_EQ(traceOf(c.fen).scale, c.scale) << c.what;
  // The scale reaches the final value: nothing is left of the extra knight, nor of the tempo.
  EXPECT_EQ(evalOf("4k3/8/8/8/8/8/8/3NK3 w - - 0 1"), 0);
}

// Against a bare king the side with mating material wants that king on the edge, in a
// corner, and its own king close.
TEST(TunedEvaluation, DrivesABareKingToTheEdge) {
  struct Case {
    const char* what;
    const char* better;
    const char* worse;
  } cases[] = {
      {"queen: the lone king on the edge", "3k4/8/8/8/8/8/8/1Q2K3 w - - 0 1",
       "8/8/8/3k4/8/8/8/1Q2K3 w - - 0 1"},
      {"rook: the lone king in a corner", "k7/8/8/8/8/8/1R6/4K3 w - - 0 1",
       "3k4/8/8/8/8/8/1R6/4K3 w - - 0 1"},
      {"bishops: the kings close", "8/8/8/3k4/8/3K4/8/2BB4 w - - 0 1",
       "8/8/8/3k4/8/8/8/2BBK3 w - - 0 1"},
  };
  for (const Case& c : cases) {
    // First the drive alone, then the whole evaluation, where other terms could outweigh it. The
    // rook pair has the lone king on the edge both times, so only the corner differs; the bishop
    // pair has the kings two steps apart against four.
    EXPECT_GT(traceOf(c.better).fixed, traceOf(c.worse).fixed) << c.what;
    EXPECT_GT(evalOf(c.better), evalOf(c.worse)) << c.what;
  }
  EXPECT_EQ(traceOf("4k3/8/8/8/8/8/8/2N1K3 w - - 0 1").fixed, 0) << "a knight cannot mate";
  EXPECT_EQ(traceOf("4k3/p7/8/8/8/8/8/Q3K3 w - - 0 1").fixed, 0) << "the king has a pawn";
}

// The strong search with the tuned evaluation, both sides at a fixed node count, mates a
// bare king from each start within the fifty-move rule: the stronger side's moves until
// mate, or -1 when the game ends otherwise or takes longer.
int movesToMate(const char* fen, std::uint64_t nodes) {
  if (!loadFen(fen)) return -1;
  depth = kMaxDepth;
  // The start position enters the game record before the first move, and each later position after
  // its move, so that the search can see repetitions.
  enterGamePosition(false);
  strongNewGame();
  static MoveRecord list[kMoveListSize];
  for (int ply = 0; ply < 100; ++ply) {
    // No legal move ends the game: mate if in check, else stalemate and -1. White moves first in
    // the starts used, so mate found at ply 19 follows 19 half-moves, of which (19 + 1) / 2 = 10
    // are White's.
    if (generateMoves(list, GenMode::kAll) == 0) return gameInCheck() ? (ply + 1) / 2 : -1;
    SearchLimits limits;
    limits.nodes = nodes;
    const SearchResult r = strongSearch(limits, SearchCallbacks{});
    const UciMove m = parseUciMove(r.bestMove);
    if (m.kind == UciMoveKind::kIllegal) return -1;
    playUciMove(m);
    enterGamePosition(true);
  }
  return generateMoves(list, GenMode::kAll) == 0 && gameInCheck() ? 50 : -1;
}

TEST(TunedEndings, MatesABareKingWithQueenRookOrTwoBishops) {
  const char* starts[] = {
      "8/8/8/4k3/8/8/8/KQ6 w - - 0 1",    "7k/8/8/8/8/8/8/1Q5K w - - 0 1",
      "8/8/8/3k4/8/8/8/R3K3 w - - 0 1",   "4k3/8/8/8/8/8/8/R6K w - - 0 1",
      "8/8/3k4/8/8/8/8/2B1KB2 w - - 0 1", "8/8/8/6k1/8/8/8/BB5K w - - 0 1",
  };
  ASSERT_TRUE(selectEvaluation("tuned"));
  // One thread and a node limit instead of a clock keep the games independent of the machine's
  // speed and load.
  setStrongThreads(1);
  for (const char* fen : starts) {
    const int moves = movesToMate(fen, 5000);
    // The lower bound is what catches the -1 of a game without mate.
    EXPECT_GE(moves, 1) << fen;
    EXPECT_LE(moves, 50) << fen;
  }
  int count = 0;
  // The chosen evaluation outlasts this test, so the first one in the list is selected again for
  // the tests that follow.
  selectEvaluation(strongEvaluations(&count)[0].name);
}

// The tuning tool end to end on a tiny scale: a game's positions with its result, then a
// fit of them that reports its error and writes a weight table; and its refusals.
TEST(TuneTool, PlaysGamesAndFitsTheirPositions) {
  namespace fs = std::filesystem;
  // The process number keeps test runs at the same time apart; whatever an earlier process with
  // that number left is removed first.
  const fs::path dir = fs::path(::testing::TempDir()) / ("sach-tune-" + std::to_string(::getpid()));
  fs::remove_all(dir);
  fs::create_directories(dir);
  const std::string tool = SACH_TUNE_BINARY;
  const std::string games = (dir / "games.txt").string(), out = (dir / "out.txt").string();
  ASSERT_EQ(
      std::system((tool + " play --games 2 --nodes 500 --seed 3 " + games + " >" + out).c_str()),
      0);
  std::ifstream in(games);
  std::string line;
  int positions = 0, headers = 0;
  while (std::getline(in, line)) {
    if (line.rfind("# game ", 0) == 0) {
      ++headers;
      continue;
    }
    // Each line that is not a header is a FEN, a semicolon and the game's result.
    const std::size_t semi = line.rfind(';');
    ASSERT_NE(semi, std::string::npos) << line;
    const std::string result = line.substr(semi + 1);
    EXPECT_TRUE(result == "1" || result == "0" || result == "0.5") << line;
    // Must come before the check test, which looks at the position just loaded.
    EXPECT_TRUE(loadFen(line.substr(0, semi))) << line;
    EXPECT_FALSE(gameInCheck()) << "a resolved position is quiet: " << line;
    ++positions;
  }
  EXPECT_EQ(headers, 2);
  EXPECT_GT(positions, 10);

  ASSERT_EQ(std::system((tool + " fit --epochs 3 --threads 2 " + games + " >" + out).c_str()), 0);
  std::ifstream fitted(out);
  std::stringstream text;
  text << fitted.rdbuf();
  // The fit must report as many positions as were counted above, so it neither takes headers for
  // positions nor drops a line.
  EXPECT_NE(text.str().find(std::to_string(positions) + " positions"), std::string::npos)
      << text.str();
  EXPECT_NE(text.str().find("error before"), std::string::npos);
  EXPECT_NE(text.str().find("error after"), std::string::npos);
  EXPECT_NE(text.str().find("    // sach-tune fit --epochs 3 --threads 2"), std::string::npos);
  EXPECT_NE(text.str().find("    .tempo = {"), std::string::npos);

  struct Refusal {
    // Joined directly to the program's path, hence the leading space.
    const char* args;
    // 2 for a command line that cannot be used, 1 for a positions file that cannot be read.
    int status;
  } refusals[] = {
      {"", 2},       {" play", 2},         {" play --games x out", 2},
      {" fit", 2},   {" fit --epochs", 2}, {" fit /nonexistent/positions.txt", 1},
      {" dance", 2},
  };
  for (const Refusal& r : refusals) {
    const int status = std::system((tool + r.args + " 2>/dev/null >/dev/null").c_str());
    // system returns a wait status, whose exit code means something only if the shell ended
    // normally.
    ASSERT_TRUE(WIFEXITED(status)) << r.args;
    EXPECT_EQ(WEXITSTATUS(status), r.status) << r.args;
  }
  // A failed ASSERT returns before this line and leaves the files behind.
  fs::remove_all(dir);
}

}  // namespace
}  // namespace sach
