// Move-path counts against published figures, and the sach-perft tool itself.
// The deep counts run in the Slow suites; the sanitizer build leaves those out.

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

#include "board/setup.h"
#include "testutil.h"

namespace sach {
namespace {

using test::loadFen;
using test::slurp;

// Counts up to this many paths belong to the fast suite.
constexpr std::uint64_t kFastNodes = 200000;

const char kPosition3[] = "8/2p5/3p4/KP5r/1R3p1k/8/4P1P1/8 w - -";

TEST(Perft, StartPosition) {
  resetGame();
  initKeysSeeded(1);
  const std::uint64_t expected[] = {20, 400, 8902, 197281};
  for (int d = 1; d <= 4; ++d) EXPECT_EQ(perft(d), expected[d - 1]) << "depth " << d;
  EXPECT_TRUE(test::positionOk());
  EXPECT_EQ(gpos.pgt, 0);
}

TEST(SlowPerft, StartPositionDepth5) {
  resetGame();
  initKeysSeeded(1);
  EXPECT_EQ(perft(5), 4865609u);
}

TEST(Perft, Position3) {
  ASSERT_TRUE(loadFen(kPosition3));
  const std::uint64_t expected[] = {14, 191, 2812, 43238};
  for (int d = 1; d <= 4; ++d) EXPECT_EQ(perft(d), expected[d - 1]) << "depth " << d;
}

TEST(SlowPerft, Position3Depth5) {
  ASSERT_TRUE(loadFen(kPosition3));
  EXPECT_EQ(perft(5), 674624u);
}

// Every published count of the table, the small ones here, the rest in the Slow suite.
void checkTable(bool slow) {
  const auto cases = test::readPerftCases();
  ASSERT_GE(cases.size(), 20u);
  for (const test::PerftCase& c : cases) {
    ASSERT_TRUE(loadFen(c.fen)) << c.name;
    const test::Snapshot before = test::Snapshot::take();
    for (std::size_t d = 1; d <= c.counts.size(); ++d) {
      const bool deep = c.counts[d - 1] > kFastNodes;
      if (deep != slow) continue;
      EXPECT_EQ(perft(static_cast<int>(d)), c.counts[d - 1]) << c.name << ", depth " << d;
    }
    EXPECT_TRUE(test::sameSnapshot(before, test::Snapshot::take())) << c.name;
  }
}

TEST(Perft, PublishedTable) { checkTable(false); }
TEST(SlowPerft, PublishedTable) { checkTable(true); }

// ---------------------------------------------------------------------------------------
// The tool

struct ToolRun {
  int status;
  std::string out;
  std::string err;
};

// Runs sach-perft with the given (already quoted) arguments.
ToolRun runPerft(const std::string& args) {
  // ctest runs tests in parallel processes: every file name carries the process id.
  const std::string dir = ::testing::TempDir() + "sach-perft-" + std::to_string(::getpid());
  const std::string out = dir + ".out", err = dir + ".err";
  const std::string cmd = std::string(SACH_PERFT_BINARY) + " " + args + " >" + out + " 2>" + err;
  const int raw = std::system(cmd.c_str());
  ToolRun r{WIFEXITED(raw) ? WEXITSTATUS(raw) : -1, slurp(out), slurp(err)};
  std::remove(out.c_str());
  std::remove(err.c_str());
  return r;
}

std::string lastLine(const std::string& s) {
  std::string t = s;
  while (!t.empty() && t.back() == '\n') t.pop_back();
  return t.substr(t.rfind('\n') == std::string::npos ? 0 : t.rfind('\n') + 1);
}

int lines(const std::string& s) {
  int n = 0;
  for (char c : s) n += c == '\n';
  return n;
}

TEST(PerftTool, StartPosition) {
  const ToolRun r = runPerft("3");
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(lastLine(r.out), "nodes: 8902");
  EXPECT_NE(r.out.find(" nodes/s\n"), std::string::npos) << r.out;  // the speed line
  EXPECT_EQ(r.err, "");
}

TEST(PerftTool, Fen) {
  const ToolRun r = runPerft(std::string("4 --fen \"") + kPosition3 + "\"");
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(lastLine(r.out), "nodes: 43238");
}

TEST(PerftTool, FenWithEnPassant) {
  const ToolRun ok = runPerft("3 --fen \"8/8/1k6/2b5/2pP4/8/5K2/8 b - d3 0 1\" --divide");
  EXPECT_EQ(ok.status, 0);
  EXPECT_NE(ok.out.find("c4d3: "), std::string::npos) << ok.out;
  EXPECT_EQ(lastLine(ok.out), "nodes: 1928");
}

// --standard, before or after the depth: the FEN's rights honoured, castling in the divide;
// rights without their king and rook refused. Without it the same FEN never castles.
TEST(PerftTool, StandardChess) {
  const std::string kiwipete =
      "\"r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq - 0 1\"";
  ToolRun r = runPerft("--standard 3 --fen " + kiwipete);
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(lastLine(r.out), "nodes: 97862");
  r = runPerft("2 --fen " + kiwipete + " --standard --divide");
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_NE(r.out.find("e1g1: 43\n"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("e1c1: 43\n"), std::string::npos);
  EXPECT_EQ(lastLine(r.out), "nodes: 2039");
  r = runPerft("1 --fen " + kiwipete);
  EXPECT_EQ(lastLine(r.out), "nodes: 46");
  r = runPerft("--standard 5");
  EXPECT_EQ(lastLine(r.out), "nodes: 4865609");
  r = runPerft("--standard 1 --fen \"4k3/8/8/8/8/8/8/4K2R w Q - 0 1\"");
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err,
            "sach-perft: bad FEN: a castling right without its king or rook on its start square\n");
  r = runPerft("--standard 1 --fen \"4k3/8/8/8/8/8/8/4K2R w - - 151 1\"");
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err, "sach-perft: bad FEN: the half-move clock is above 150\n");
}

TEST(PerftTool, DivideSumsToTheTotal) {
  const ToolRun r = runPerft("3 --divide");
  ASSERT_EQ(r.status, 0);
  std::uint64_t sum = 0;
  int moves = 0;
  std::istringstream in(r.out);
  std::string line;
  while (std::getline(in, line)) {
    char text[8];
    unsigned long long n = 0;
    if (std::sscanf(line.c_str(), "%7[a-h1-8qnbr]: %llu", text, &n) == 2) {
      sum += n;
      ++moves;
    }
  }
  EXPECT_EQ(moves, 20);
  EXPECT_EQ(sum, 8902u);
  EXPECT_NE(r.out.find("g1f3: 440\n"), std::string::npos) << r.out;
  EXPECT_EQ(lastLine(r.out), "nodes: 8902");
}

TEST(PerftTool, DividePromotionsByLetter) {
  const ToolRun r = runPerft("1 --fen \"8/PPPk4/8/8/8/8/4Kppp/8 w - -\" --divide");
  ASSERT_EQ(r.status, 0);
  for (const char* m : {"a7a8q: 1", "a7a8n: 1", "a7a8b: 1", "a7a8r: 1"})
    EXPECT_NE(r.out.find(m), std::string::npos) << m;
  EXPECT_EQ(lastLine(r.out), "nodes: 18");
}

TEST(PerftTool, PositionFile) {
  const std::string path =
      ::testing::TempDir() + "perft-position-" + std::to_string(::getpid()) + ".txt";
  {
    // Position 3 of the table in the position-file format, White to move, depth 3.
    std::ofstream f(path);
    f << "00000000\n00F00000\n000F0000\n1600000E\n05000F0A\n00000000\n00006060\n00000000\n1\n3\n";
  }
  const ToolRun ok = runPerft("4 " + path);
  EXPECT_EQ(ok.status, 0) << ok.err;
  EXPECT_EQ(lastLine(ok.out), "nodes: 43238");

  {
    std::ofstream f(path);
    f << "00000000\n00F00000\n000F0000\n16000000E\n";  // nine characters on rank 5
  }
  const ToolRun bad = runPerft("4 " + path);
  EXPECT_EQ(bad.status, 1);
  EXPECT_EQ(lines(bad.err), 1) << bad.err;
  EXPECT_NE(bad.err.find(path), std::string::npos) << bad.err;
  EXPECT_EQ(bad.out, "");
  std::remove(path.c_str());
}

// The tool walks with the fast generator and only counts its last ply: the deepest count
// of every position of the table, through the tool.
TEST(PerftTool, PublishedTableAtItsDeepestCounts) {
  for (const test::PerftCase& c : test::readPerftCases()) {
    const std::size_t d = c.counts.size();
    const ToolRun r = runPerft(std::to_string(d) + " --fen \"" + c.fen + "\"");
    ASSERT_EQ(r.status, 0) << c.name << ": " << r.err;
    EXPECT_EQ(lastLine(r.out), "nodes: " + std::to_string(c.counts[d - 1])) << c.name;
  }
}

// Bad arguments end with status 2, positions that cannot be played with status 1, as
// the game ends for them; either way one line on the error output and nothing else.
TEST(PerftTool, BadInput) {
  struct Case {
    const char* args;
    int status;
    const char* what;
  };
  const Case cases[] = {
      {"", 2, "no depth"},
      {"x", 2, "depth not a number"},
      {"0", 2, "depth 0"},
      {"-3", 2, "negative depth"},
      {"21", 2, "depth beyond the game's"},
      {"3x", 2, "depth with trailing text"},
      {"3 --fen", 2, "--fen without FEN"},
      {"3 --bogus", 2, "unknown option"},
      {"3 a.txt b.txt", 2, "two positions"},
      {"3 --fen \"rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQxq - 0 1\"", 1, "castling"},
      {"3 --fen \"rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNX w - -\"", 1, "bad piece letter"},
      {"3 --fen \"rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP w - -\"", 1, "seven ranks"},
      {"3 --fen \"rnbqkbnr/pppppppp/9/8/8/8/PPPPPPPP/RNBQKBNR w - -\"", 1, "nine files"},
      {"3 --fen \"rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR x - -\"", 1, "bad side"},
      {"3 --fen \"rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w - e3\"", 1, "en passant, no pawn"},
      {"3 --fen \"8/8/8/8/8/8/8/8 w - -\"", 1, "no kings"},
      {"3 --fen \"4k3/8/8/8/8/8/8/4R2K w - -\"", 1, "side not to move in check"},
      {"3 /nonexistent/position.txt", 1, "missing file"},
      {"3 /", 1, "a directory"},
  };
  for (const Case& c : cases) {
    const ToolRun r = runPerft(c.args);
    EXPECT_EQ(r.status, c.status) << c.what;
    EXPECT_EQ(lines(r.err), 1) << c.what << ": " << r.err;
    EXPECT_EQ(r.out, "") << c.what;
  }
  // The options may stand before DEPTH; castling rights are read and ignored.
  const ToolRun r =
      runPerft("--divide --fen \"rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1\" 2");
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(lastLine(r.out), "nodes: 400");
}

}  // namespace
}  // namespace sach
