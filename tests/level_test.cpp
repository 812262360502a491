// Strength levels: a level's nodes, lines and spread, the pick among the lines, and the
// options and refusals of sach-uci and the console.

#include "engine/level.h"

#include <gtest/gtest.h>
#include <sys/wait.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "testutil.h"

namespace sach {
namespace {

TEST(Level, NodesLinesAndSpread) {
  struct Case {
    int elo;
    std::uint64_t nodes;
    int lines, spread;
  };
  const Case cases[] = {
      {1000, 223, 4, 84},   {1140, 547, 4, 64}, {1400, 2900, 4, 39}, {1700, 19888, 4, 22},
      {2299, 929381, 4, 7}, {2300, 0, 1, 1},  // the top: the clock's nodes, one line
      {900, 223, 4, 84},    {3000, 0, 1, 1},  // read within the range
  };
  for (const Case& c : cases) {
    const Level l = levelOf(c.elo);
    EXPECT_EQ(l.nodes, c.nodes) << c.elo;
    EXPECT_EQ(l.lines, c.lines) << c.elo;
    EXPECT_EQ(l.spreadCp, c.spread) << c.elo;
  }
}

// The pick: the best line most often, a line a spread behind e^-1 as often, none more
// than four spreads behind; the same random number the same line.
TEST(Level, PickAmongTheLines) {
  const int scores[] = {50, 10, -10, -200};
  test::Rng rng(7);
  int count[4] = {0, 0, 0, 0};
  constexpr int kPicks = 20000;
  for (int i = 0; i < kPicks; ++i) ++count[pickLevelLine(scores, 4, 40, rng.next())];
  // Weights 1, e^-1, e^-1.5 and 0 (250 cp behind is over four spreads).
  const double sum = 1 + std::exp(-1.0) + std::exp(-1.5);
  EXPECT_NEAR(count[0] / double(kPicks), 1 / sum, 0.02);
  EXPECT_NEAR(count[1] / double(kPicks), std::exp(-1.0) / sum, 0.02);
  EXPECT_NEAR(count[2] / double(kPicks), std::exp(-1.5) / sum, 0.02);
  EXPECT_EQ(count[3], 0);
  EXPECT_EQ(pickLevelLine(scores, 1, 40, 12345), 0);
  EXPECT_EQ(pickLevelLine(scores, 4, 40, 0), 0);
  EXPECT_EQ(pickLevelLine(scores, 4, 40, ~0ULL), 2);
}

// sach-uci at a level: a legal move after few nodes, the range refused with its bounds;
// the console's --elo likewise.
TEST(Level, OptionsAndRefusals) {
  test::Scratch dir;
  std::ofstream(dir / "input") << "setoption name UCI_LimitStrength value true\n"
                                  "setoption name UCI_Elo value 999\n"
                                  "setoption name UCI_Elo value 1000\n"
                                  "position startpos moves e2e4\n"
                                  "go wtime 60000 btime 60000\n";
  std::string cmd = "cd '" + dir.path().string() + "' && (cat input; sleep 1) | '" +
                    SACH_UCI_BINARY + "' >out 2>err";
  ASSERT_EQ(std::system(cmd.c_str()), 0);
  std::istringstream in(test::slurp(dir / "out"));
  std::vector<std::string> info;
  std::string bestmove;
  std::uint64_t nodes = 0;
  for (std::string line; std::getline(in, line);) {
    if (line.rfind("info string", 0) == 0) info.push_back(line);
    if (line.rfind("bestmove ", 0) == 0) bestmove = line.substr(9, line.find(' ', 9) - 9);
    const std::size_t at = line.find(" nodes ");
    if (at != std::string::npos) nodes = std::stoull(line.substr(at + 7));
  }
  ASSERT_GE(info.size(), 1u);
  EXPECT_EQ(info[0], "info string UCI_Elo takes a number from 1000 to 2300");
  ASSERT_TRUE(test::loadFen("rnbqkbnr/pppppppp/8/8/4P3/8/PPPP1PPP/RNBQKBNR b KQkq - 0 1"));
  const std::vector<std::string> legal = test::legalMoves();
  EXPECT_NE(std::find(legal.begin(), legal.end(), bestmove), legal.end()) << bestmove;
  EXPECT_GT(nodes, 0u);
  EXPECT_LE(nodes, 223u + 200u);  // the level's nodes, and the last check's overshoot

  cmd = "cd '" + dir.path().string() + "' && '" SACH_BINARY "' --elo 2301 </dev/null >out 2>err";
  const int raw = std::system(cmd.c_str());
  EXPECT_EQ(WEXITSTATUS(raw), 2);
  EXPECT_EQ(test::slurp(dir / "err"),
            "sach: sila --elo musi byt cele cislo od 1000 do 2300: 2301 (pozri sach --help)\n");
}

// Below the top a level stops at its nodes, short of the depth asked; the top searches on to
// it, past the nodes of that level.
TEST(Level, TheTopHasNoNodeLimit) {
  struct Case {
    int elo;
    bool reaches;  // depth 10 (small, so that a slow checking build gets there too)
  };
  for (const Case c : {Case{1400, false}, Case{2300, true}}) {
    test::Scratch dir;
    std::ofstream(dir / "input") << "setoption name UCI_LimitStrength value true\n"
                                    "setoption name UCI_Elo value "
                                 << c.elo << "\nposition startpos\ngo depth 10\n";
    const std::string cmd = "cd '" + dir.path().string() + "' && (cat input; sleep 2) | '" +
                            SACH_UCI_BINARY + "' >out 2>err";
    ASSERT_EQ(std::system(cmd.c_str()), 0);
    std::istringstream in(test::slurp(dir / "out"));
    std::uint64_t nodes = 0;
    int depth = 0;
    bool moved = false;
    for (std::string line; std::getline(in, line);) {
      const std::size_t at = line.find(" nodes ");
      if (line.rfind("info depth ", 0) == 0 && at != std::string::npos) {
        depth = std::stoi(line.substr(11));
        nodes = std::stoull(line.substr(at + 7));
      }
      moved = moved || line.rfind("bestmove ", 0) == 0;
    }
    EXPECT_TRUE(moved) << c.elo;
    if (c.reaches) {
      EXPECT_EQ(depth, 10);
      EXPECT_GT(nodes, 2900u);  // the nodes of 1400
    } else {
      EXPECT_LT(depth, 10);
      EXPECT_LE(nodes, 257473u);
    }
  }
}

}  // namespace
}  // namespace sach
