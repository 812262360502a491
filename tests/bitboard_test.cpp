// The piece sets beside the board: carried over every kind of move they agree with the
// board (castling, Chess960's included, en passant, promotions), the generator finds the
// same moves with them, and the attack tables and the attackers of a square are pinned as
// numbers and square names.
#include "board/bitboard.h"

#include <cstddef>
#include <cstring>
#include <string>
#include <vector>

#include "board/makemove.h"
#include "board/movegen.h"
#include "board/position.h"
#include "board/rules.h"
#include "testutil.h"

namespace sach {
namespace {

std::string squareNames(Bits set) {
  std::string names;
  for (; set != 0; set &= set - 1) {
    const int sq = firstSquare(set);
    if (!names.empty()) names += ' ';
    names += static_cast<char>('a' + sq % 8);
    names += static_cast<char>('1' + sq / 8);
  }
  return names;
}

int squareOf(const char* name) { return (name[1] - '1') * 8 + name[0] - 'a'; }

struct MoveKinds {
  int castlings = 0, enPassants = 0, promotions = 0, captures = 0;
};

// Random games from fen: before each move the sets carried over it are compared with the
// sets built from the board after it, and with the sets before it once it is taken back.
void playRandomly(const std::string& fen, std::uint64_t seed, int plies, MoveKinds* kinds) {
  ASSERT_TRUE(test::loadFen(fen));
  test::Rng rng(seed);
  static MoveRecord lists[400][kMoveListSize];
  int played = 0;
  for (; played < plies; ++played) {
    MoveRecord* list = lists[played];
    const int n = generateMoves(list, GenMode::kAll);
    if (n == 0 || gpos.gclock >= 100) break;
    Bitboards before;
    setBitboards(&before);
    // The generator finds the same moves when the sets find its checks and pins.
    for (GenMode mode : {GenMode::kAll, GenMode::kCaptures}) {
      static MoveRecord plain[kMoveListSize], withSets[kMoveListSize];
      const int a = generateMoves(plain, mode), b = generateMoves(withSets, mode, before);
      ASSERT_EQ(a, b) << fen << " at ply " << played;
      for (int i = 0; i < a; ++i)
        ASSERT_EQ(std::memcmp(&plain[i], &withSets[i], offsetof(MoveRecord, text)), 0)
            << fen << " move " << test::uci(plain[i]);
    }
    for (int i = 0; i < n; ++i) {
      const MoveRecord& m = list[i];
      Bitboards carried, built;
      bitboardsAfter(before, m, &carried);
      kinds->castlings += isCastling(m.special);
      kinds->enPassants += isEnPassant(m.special);
      kinds->promotions += isPromotion(m.special);
      kinds->captures += (before.occupied() & bitOf(squareIndex(m.toRow, m.toCol))) != 0;
      forwardMove(m);
      setBitboards(&built);
      ASSERT_EQ(carried, built) << fen << " move " << test::uci(m) << " at ply " << played;
      backwardMove();
      setBitboards(&built);
      ASSERT_EQ(before, built) << fen << " move " << test::uci(m) << " taken back";
    }
    forwardMove(list[rng.below(n)]);
  }
  while (played-- > 0) backwardMove();
}

TEST(Bitboards, CarriedOverRandomGamesAsTheBoardHasThem) {
  MoveKinds kinds;
  std::uint64_t seed = 1;
  for (const test::PerftCase& c : test::readPerftCases())
    for (int game = 0; game < 6; ++game) playRandomly(c.fen, seed++, 200, &kinds);
  {
    test::StandardChess standard;
    for (const test::PerftCase& c : test::readPerftCases("castling-perft.txt"))
      for (int game = 0; game < 6; ++game) playRandomly(c.fen, seed++, 200, &kinds);
    // Chess960: a king that castles onto its rook's square, rooks that stay or pass it.
    chess960 = true;
    for (const char* fen :
         {"1r2k1r1/pppppppp/8/8/8/8/PPPPPPPP/1R2K1R1 w GBgb - 0 1",
          "r5kr/8/8/8/8/8/8/R5KR w HAha - 0 1", "rk5r/8/8/8/8/8/8/RK5R w HAha - 0 1",
          "bqnb1rkr/pp3ppp/3ppn2/2p5/5P2/P2P4/NPP1P1PP/BQ1BNRKR w HFhf - 2 9"})
      for (int game = 0; game < 6; ++game) playRandomly(fen, seed++, 200, &kinds);
    chess960 = false;
    resetGame();
  }
  // The games must have made the special moves, or the test proves little.
  EXPECT_GT(kinds.castlings, 300);
  EXPECT_GT(kinds.enPassants, 40);
  EXPECT_GT(kinds.promotions, 2000);
  EXPECT_GT(kinds.captures, 20000);
}

// Squares attacked from every square of the empty board, summed per kind.
TEST(Bitboards, AttackTablesOnTheEmptyBoard) {
  int knight = 0, king = 0, white = 0, black = 0, bishop = 0, rook = 0;
  for (int sq = 0; sq < 64; ++sq) {
    knight += squareCount(kAttacks.knight[sq]);
    king += squareCount(kAttacks.king[sq]);
    white += squareCount(kAttacks.pawn[0][sq]);
    black += squareCount(kAttacks.pawn[1][sq]);
    bishop += squareCount(bishopAttacks(sq, 0));
    rook += squareCount(rookAttacks(sq, 0));
  }
  EXPECT_EQ(knight, 336);
  EXPECT_EQ(king, 420);
  EXPECT_EQ(white, 98);
  EXPECT_EQ(black, 98);
  EXPECT_EQ(bishop, 560);
  EXPECT_EQ(rook, 896);
  EXPECT_EQ(squareNames(kAttacks.pawn[0][squareOf("a2")]), "b3");
  EXPECT_EQ(squareNames(kAttacks.pawn[1][squareOf("e7")]), "d6 f6");
  EXPECT_EQ(squareNames(kAttacks.knight[squareOf("h1")]), "f2 g3");
  // A slider's reach ends on the first occupied square, which it includes.
  const Bits blockers = bitOf(squareOf("d6")) | bitOf(squareOf("f4")) | bitOf(squareOf("b2"));
  EXPECT_EQ(squareNames(rookAttacks(squareOf("d4"), blockers)), "d1 d2 d3 a4 b4 c4 e4 f4 d5 d6");
  EXPECT_EQ(squareNames(bishopAttacks(squareOf("d4"), blockers)),
            "g1 b2 f2 c3 e3 c5 e5 b6 f6 a7 g7 h8");
}

// The attackers of a square, either side's, as the exchange test sees them.
TEST(Bitboards, AttackersOfASquare) {
  struct Case {
    const char* fen;
    const char* square;
    const char* lifted;  // a square taken out of the occupancy, or ""
    const char* attackers;
  };
  const Case cases[] = {
      {"4k3/8/8/3p4/4P3/8/8/4K3 w - - 0 1", "d5", "", "e4"},
      {"rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w - - 0 1", "f3", "", "g1 e2 g2"},
      {"rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w - - 0 1", "d7", "", "b8 c8 d8 e8"},
      {"3rk3/8/3p4/8/8/8/3R4/3RK3 w - - 0 1", "d6", "", "d2 d8"},    // a rook behind
      {"3rk3/8/3p4/8/8/8/3R4/3RK3 w - - 0 1", "d6", "d2", "d1 d8"},  // ... once it left
      {"4k3/8/4p3/3n4/8/1B6/Q7/4K3 w - - 0 1", "d5", "", "b3 e6"},   // a queen behind
      {"4k3/8/4p3/3n4/8/1B6/Q7/4K3 w - - 0 1", "d5", "b3", "a2 e6"},
      {"8/8/8/3k4/8/1N2K3/8/8 w - - 0 1", "d4", "", "b3 e3 d5"},  // kings, a knight
      {"8/8/8/2p1p3/3P4/8/8/K6k w - - 0 1", "d4", "", "c5 e5"},   // its own piece not
      {"8/8/8/2p1p3/3P4/8/8/K6k w - - 0 1", "d5", "", ""},        // nor a pawn ahead
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.fen) + " " + c.square);
    ASSERT_TRUE(test::loadFen(c.fen));
    Bitboards b;
    setBitboards(&b);
    Bits occupied = b.occupied();
    if (c.lifted[0] != '\0') occupied &= ~bitOf(squareOf(c.lifted));
    EXPECT_EQ(squareNames(attackersTo(b, squareOf(c.square), occupied)), c.attackers);
  }
}

}  // namespace
}  // namespace sach
