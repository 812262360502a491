// The win/draw/loss model of UCI_ShowWDL: its numbers on fixed inputs, the material it
// reads, and the info lines that carry it.

#include "engine/wdl.h"

#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdlib>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>

#include "testutil.h"

namespace sach {
namespace {

// The fitted model's chances, pinned: a refit changes them on purpose and says so here.
TEST(Wdl, FixedInputs) {
  struct Case {
    int score, mate, material;
    Wdl wdl;
  };
  const Case cases[] = {
      {0, 0, 78, {277, 446, 277}},  {100, 0, 78, {351, 435, 214}}, {100, 0, 20, {201, 783, 16}},
      {-250, 0, 40, {3, 40, 957}},  {300, 0, 30, {970, 30, 0}},    {35, 0, 78, {302, 444, 254}},
      {35, 0, 90, {302, 444, 254}},                             // material read as at most 78
      {35, 0, 10, {80, 874, 46}},   {35, 0, 5, {80, 874, 46}},  // and at least 10
      {5000, 0, 78, {1000, 0, 0}},  // scores read between -4000 and 4000
      {0, 3, 50, {1000, 0, 0}},     {0, -2, 50, {0, 0, 1000}},  // mates
  };
  for (const Case& c : cases)
    EXPECT_EQ(wdlOf(c.score, c.mate, c.material), c.wdl)
        << c.score << " " << c.mate << " " << c.material;
  // The other side's view of every score: win and loss exchanged, the sum always 1000.
  for (int material : {10, 30, 55, 78}) {
    for (int score = -1200; score <= 1200; score += 37) {
      const Wdl w = wdlOf(score, 0, material), v = wdlOf(-score, 0, material);
      EXPECT_EQ(w.win + w.draw + w.loss, 1000);
      EXPECT_EQ(w.win, v.loss) << score << " " << material;
      EXPECT_GE(w.draw, 0);
      EXPECT_GE(wdlOf(score + 37, 0, material).win, w.win);
    }
  }
}

TEST(Wdl, MaterialCount) {
  const std::pair<const char*, int> cases[] = {
      {kStandardStartFen, 78},
      {"4k3/8/8/8/8/8/8/4K3 w - - 0 1", 0},
      {"4k3/pp6/8/8/8/8/5N2/R3K2Q w - - 0 1", 2 + 3 + 5 + 9},
  };
  for (const auto& [fen, material] : cases) {
    ASSERT_TRUE(test::loadFen(fen));
    EXPECT_EQ(materialCount(), material) << fen;
  }
}

// UCI_ShowWDL puts "wdl W D L" after every score, and nothing without it.
TEST(Wdl, InfoLines) {
  test::Scratch dir;
  const auto lines = [&](bool show) {
    std::ofstream(dir / "input") << (show ? "setoption name UCI_ShowWDL value true\n" : "")
                                 << "position startpos moves e2e4\ngo depth 4\n";
    const std::string cmd = "cd '" + dir.path().string() + "' && (cat input; sleep 1) | '" +
                            SACH_UCI_BINARY + "' >out 2>err";
    EXPECT_EQ(std::system(cmd.c_str()), 0);
    std::vector<std::string> info;
    std::istringstream in(test::slurp(dir / "out"));
    for (std::string line; std::getline(in, line);)
      if (line.rfind("info depth", 0) == 0) info.push_back(line);
    return info;
  };
  const std::vector<std::string> with = lines(true), without = lines(false);
  ASSERT_EQ(with.size(), 4u);
  ASSERT_EQ(without.size(), 4u);
  const std::regex wdl(" score cp (-?\\d+) wdl (\\d+) (\\d+) (\\d+) nodes ");
  for (const std::string& line : with) {
    std::smatch m;
    ASSERT_TRUE(std::regex_search(line, m, wdl)) << line;
    EXPECT_EQ(std::stoi(m[2]) + std::stoi(m[3]) + std::stoi(m[4]), 1000) << line;
    EXPECT_EQ(wdlOf(std::stoi(m[1]), 0, 78),
              (Wdl{std::stoi(m[2]), std::stoi(m[3]), std::stoi(m[4])}))
        << line;
  }
  for (const std::string& line : without) EXPECT_EQ(line.find(" wdl "), std::string::npos);
}

}  // namespace
}  // namespace sach
