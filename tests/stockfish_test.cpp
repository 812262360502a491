// Differential test against an independent engine: Debian's stockfish, driven through a
// pipe, counts the move paths of positions reached by seeded random play (no castling
// rights, so both engines play the same game), and the two must agree on every root
// move and every count. Skipped, visibly, where stockfish is not installed.

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "oracle.h"
#include "testutil.h"

namespace sach {
namespace {

// Our divide of the game position: the root moves of the game's own list, the paths below
// each by perft.
std::map<std::string, std::uint64_t> ourDivide(int d) {
  static MoveRecord root[kMoveListSize];
  std::map<std::string, std::uint64_t> out;
  const int n = slowGameMoves(root);
  for (int i = 0; i < n; ++i) {
    forwardMove(root[i]);
    out[test::uci(root[i])] = perft(d - 1);
    backwardMove();
  }
  return out;
}

std::string describe(const std::map<std::string, std::uint64_t>& ours,
                     const std::map<std::string, std::uint64_t>& theirs) {
  std::string s;
  for (const auto& [m, n] : theirs) {
    const auto it = ours.find(m);
    if (it == ours.end())
      s += " missing " + m;
    else if (it->second != n)
      s += " " + m + " " + std::to_string(it->second) + " vs " + std::to_string(n);
  }
  for (const auto& [m, n] : ours)
    if (theirs.find(m) == theirs.end()) s += " extra " + m;
  return s;
}

TEST(Stockfish, RandomPlayPositionsAgree) {
  if (!stockfishInstalled())
    GTEST_SKIP() << "stockfish is neither on the PATH nor in /usr/games"
                 << " (apt-get install stockfish); differential test not run";
  signal(SIGPIPE, SIG_IGN);
  Oracle sf;
  ASSERT_TRUE(sf.start()) << "stockfish did not answer uci";

  std::vector<std::string> starts = {"rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w - -"};
  for (const test::PerftCase& c : test::readPerftCases()) starts.push_back(c.fen);

  test::Rng rng(20240601);
  static MoveRecord list[kMoveListSize];
  int positions = 0, withEnPassant = 0, withPromotion = 0, deep = 0;
  for (int game = 0; game < 320; ++game) {
    const std::string& from = starts[game % starts.size()];
    ASSERT_TRUE(test::loadFen(from));
    // Random play; pawn moves are preferred half of the time, so that games reach
    // en passant and promotions.
    // Every third game plays on until an en-passant capture is on the board.
    const int plies = rng.below(game % starts.size() == 0 ? 60 : 24);
    const bool seekEnPassant = game % 3 == 1;
    for (int p = 0; p < plies + (seekEnPassant ? 60 : 0); ++p) {
      const int n = generateMoves(list, GenMode::kAll);
      if (n == 0) break;
      if (p >= plies &&
          std::any_of(list, list + n, [](const MoveRecord& m) { return isEnPassant(m.special); }))
        break;
      int pick = rng.below(n);
      if (rng.below(2) == 0) {
        for (int k = 0; k < n; ++k) {
          const MoveRecord& m = list[(pick + k) % n];
          if (std::abs(gpos.ga[squareCode(m.fromRow, m.fromCol)]) == kPawn) {
            pick = (pick + k) % n;
            break;
          }
        }
      }
      forwardMove(list[pick]);
    }
    const std::string fen = test::fenOf();
    const int n = generateMoves(list, GenMode::kAll);
    for (int i = 0; i < n; ++i) {
      withEnPassant += isEnPassant(list[i].special);
      withPromotion += isPromotion(list[i].special);
    }
    const int d = game % 10 == 0 ? 4 : 3;
    deep += d == 4;

    std::map<std::string, std::uint64_t> theirs;
    std::uint64_t theirTotal = 0;
    ASSERT_TRUE(sf.perft(fen, d, &theirs, &theirTotal)) << "stockfish gave no count for " << fen;
    const auto ours = ourDivide(d);
    std::uint64_t ourTotal = 0;
    for (const auto& [m, c] : ours) ourTotal += c;
    EXPECT_EQ(ours.size(), static_cast<std::size_t>(n)) << fen << ": duplicate moves";
    EXPECT_EQ(ours, theirs) << fen << " depth " << d << ":" << describe(ours, theirs);
    EXPECT_EQ(ourTotal, theirTotal) << fen << " depth " << d;
    EXPECT_TRUE(test::positionOk());
    ++positions;
  }
  EXPECT_GE(positions, 300);
  EXPECT_GE(deep, 30);
  // The special moves at the root, not only somewhere in the trees.
  EXPECT_GE(withEnPassant, 10);
  EXPECT_GE(withPromotion, 40);
  std::printf(
      "compared %d positions (%d at depth 4): %d en-passant and %d promotion "
      "records at the roots\n",
      positions, deep, withEnPassant, withPromotion);
}

// The moves of special positions, as sets, move by move at depth 1.
TEST(Stockfish, LegalMoveSetsOfTheTable) {
  if (!stockfishInstalled())
    GTEST_SKIP() << "stockfish is neither on the PATH nor in /usr/games"
                 << " (apt-get install stockfish); differential test not run";
  signal(SIGPIPE, SIG_IGN);
  Oracle sf;
  ASSERT_TRUE(sf.start());
  for (const test::PerftCase& c : test::readPerftCases()) {
    ASSERT_TRUE(test::loadFen(c.fen));
    std::map<std::string, std::uint64_t> theirs;
    std::uint64_t total = 0;
    ASSERT_TRUE(sf.perft(test::fenOf(), 1, &theirs, &total));
    std::vector<std::string> ours = test::legalMoves();
    std::vector<std::string> sfMoves;
    for (const auto& [m, n] : theirs) sfMoves.push_back(m);
    std::sort(ours.begin(), ours.end());
    EXPECT_EQ(ours, sfMoves) << c.name;
  }
}

// Under standard chess: the castling table at depth 3 (4 where small) and positions of
// seeded random games from it that keep some castling right, at depth 3, every root
// move and count as stockfish's go perft gives them.
TEST(Stockfish, CastlingPositionsAgree) {
  if (!stockfishInstalled())
    GTEST_SKIP() << "stockfish is neither on the PATH nor in /usr/games"
                 << " (apt-get install stockfish); differential test not run";
  signal(SIGPIPE, SIG_IGN);
  Oracle sf;
  ASSERT_TRUE(sf.start()) << "stockfish did not answer uci";
  test::StandardChess standard;
  const std::vector<test::PerftCase> cases = test::readPerftCases("castling-perft.txt");
  test::Rng rng(1515);
  static MoveRecord list[kMoveListSize];
  int positions = 0, castlingRoots = 0;
  for (int game = 0; game < 300; ++game) {
    const test::PerftCase& c = cases[game % cases.size()];
    ASSERT_TRUE(test::loadFen(c.fen));
    // A walk that ends while a right is left, so that castling stays in the trees.
    const int plies = game < static_cast<int>(cases.size()) ? 0 : 1 + rng.below(16);
    for (int p = 0; p < plies; ++p) {
      const int n = generateMoves(list, GenMode::kAll);
      if (n == 0) break;
      forwardMove(list[rng.below(n)]);
      if (gpos.gcastling == 0) {
        backwardMove();
        break;
      }
    }
    const std::string fen = test::fenOf();
    const int n = generateMoves(list, GenMode::kAll);
    for (int i = 0; i < n; ++i) castlingRoots += isCastling(list[i].special);
    const int d = game < static_cast<int>(cases.size()) && c.counts[3] < 1000000 ? 4 : 3;
    std::map<std::string, std::uint64_t> theirs;
    std::uint64_t theirTotal = 0;
    ASSERT_TRUE(sf.perft(fen, d, &theirs, &theirTotal)) << "stockfish gave no count for " << fen;
    const auto ours = ourDivide(d);
    std::uint64_t ourTotal = 0;
    for (const auto& [m, count] : ours) ourTotal += count;
    EXPECT_EQ(ours, theirs) << fen << " depth " << d << ":" << describe(ours, theirs);
    EXPECT_EQ(ourTotal, theirTotal) << fen << " depth " << d;
    EXPECT_TRUE(test::positionOk());
    ++positions;
  }
  EXPECT_EQ(positions, 300);
  EXPECT_GE(castlingRoots, 150);
  std::printf("compared %d positions with castling rights: %d castlings at the roots\n", positions,
              castlingRoots);
}

}  // namespace
}  // namespace sach
