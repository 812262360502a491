// Position keys and the table of game positions: the key words, the state after key
// set-up, entering and withdrawing game positions, and the probe's acceptance rules.

#include <gtest/gtest.h>

#include <cstring>
#include <initializer_list>

#include "board/setup.h"
#include "testutil.h"

namespace sach {
namespace {

using test::loadFen;
using test::play;
using test::sq;

void startGame(unsigned seed) {
  resetGame();
  initKeysSeeded(seed);
}

TEST(Keys, WordsAreFifteenBitHalves) {
  startGame(11);
  for (const auto& byPiece : rnd)
    for (const auto& bySquare : byPiece)
      for (const int32_t word : bySquare) {
        EXPECT_EQ(word & 0x80008000, 0) << word;  // bits 15 and 31 clear
        ASSERT_GE(word, 0);
      }
  EXPECT_GE(gpos.hindex, 0);
  EXPECT_GE(gpos.hmark, 0);
  EXPECT_LE(entryIndex(), 0x1F8000 + 1);
}

TEST(Keys, SeedRepeatsAndDiffers) {
  static int32_t first[13][64][2];
  startGame(11);
  std::memcpy(first, rnd, sizeof rnd);
  const int32_t index = gpos.hindex, mark = gpos.hmark;
  startGame(11);
  EXPECT_EQ(std::memcmp(first, rnd, sizeof rnd), 0);
  EXPECT_EQ(gpos.hindex, index);
  EXPECT_EQ(gpos.hmark, mark);
  startGame(12);
  EXPECT_NE(std::memcmp(first, rnd, sizeof rnd), 0);
}

// The key depends on the pieces and their squares only: the same placement reached by two
// move orders, or set up from its FEN, has the same key; a piece on another square, or a
// piece of another kind on the same square, has another.
TEST(Keys, KeyIsThePlacementOfThePieces) {
  struct Key {
    int32_t index, mark;
    bool operator==(const Key&) const = default;
  };
  const auto playAll = [](std::initializer_list<const char*> moves) {
    EXPECT_TRUE(loadFen("rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w - -"));
    for (const char* m : moves) EXPECT_TRUE(play(m)) << m;
    return Key{gpos.hindex, gpos.hmark};
  };
  const auto setUp = [](const char* fen) {
    EXPECT_TRUE(loadFen(fen));
    return Key{gpos.hindex, gpos.hmark};
  };
  const Key knightsFirst = playAll({"g1f3", "b8c6", "b1c3", "g8f6"});
  EXPECT_EQ(playAll({"b1c3", "g8f6", "g1f3", "b8c6"}), knightsFirst);
  EXPECT_EQ(setUp("r1bqkb1r/pppppppp/2n2n2/8/8/2N2N2/PPPPPPPP/R1BQKB1R w - -"), knightsFirst);
  EXPECT_FALSE(playAll({"g1f3", "b8c6", "b1c3", "g8h6"}) == knightsFirst);
  // The same squares, two kinds exchanged: the bishop on f3, the knight on c1.
  EXPECT_FALSE(setUp("r1bqkb1r/pppppppp/2n2n2/8/8/2N2B2/PPPPPPPP/R1NQKB1R w - -") == knightsFirst);
  // Two colours exchanged: a white knight on c6, a black one on c3.
  EXPECT_FALSE(setUp("r1bqkb1r/pppppppp/2N2n2/8/8/2n2N2/PPPPPPPP/R1BQKB1R w - -") == knightsFirst);
  // The words are those the incremental key kept.
  int32_t index, mark;
  computeKey(&index, &mark);
  EXPECT_EQ(index, gpos.hindex);
  EXPECT_EQ(mark, gpos.hmark);
}

TEST(Keys, SideAndEnPassantAreNotHashed) {
  ASSERT_TRUE(loadFen("4k3/8/8/8/3pP3/8/8/4K3 b - e3"));
  EXPECT_EQ(gpos.genp, 66);
  const int32_t index = gpos.hindex, mark = gpos.hmark;
  ASSERT_TRUE(loadFen("4k3/8/8/8/3pP3/8/8/4K3 b - -"));
  EXPECT_EQ(gpos.genp, 0);
  EXPECT_EQ(gpos.hindex, index);
  EXPECT_EQ(gpos.hmark, mark);
  ASSERT_TRUE(loadFen("4k3/8/8/8/3pP3/8/8/4K3 w - -"));
  EXPECT_EQ(gpos.hindex, index);
  EXPECT_EQ(gpos.hmark, mark);
}

TEST(Keys, MovesKeepTheKeyAndTakeBacksRestoreIt) {
  startGame(5);
  const int32_t index = gpos.hindex, mark = gpos.hmark;
  for (const char* m : {"e2e4", "d7d5", "e4d5", "d8d5", "g1f3"}) {
    ASSERT_TRUE(play(m));
    EXPECT_TRUE(test::positionOk()) << m;
  }
  for (int i = 0; i < 5; ++i) backwardMove();
  EXPECT_EQ(gpos.hindex, index);
  EXPECT_EQ(gpos.hmark, mark);
}

// ---------------------------------------------------------------------------------------
// The table

TEST(HashTable, StateAfterKeySetUp) {
  startGame(7);
  const int start = entryIndex();
  int valid = 0;
  for (int i = 0; i < kHashEntries; ++i) valid += entryDepth(hash[i]) != -1;
  EXPECT_EQ(valid, 0);
  EXPECT_EQ(hash[start].count, 1);
  EXPECT_EQ(hash[start].key, 0);
  EXPECT_EQ(hash[start].mark, 0);
  EXPECT_EQ(hash[start + 1].count, 0);
  int value = 7;
  EXPECT_FALSE(probeHash(1, &value));
}

// A new game clears what the last one wrote, whether it wrote a few entries (cleared one
// by one) or more than are noted (the whole table is cleared), entered or withdrawn.
TEST(HashTable, ANewGameStartsFromAnEmptyTable) {
  for (const int written : {3, 5000}) {
    SCOPED_TRACE(written);
    startGame(7);
    for (int i = 0; i < written; ++i) {
      gpos.hindex = i * 2;
      enterGamePosition(true);
      if (i % 2 == 0) withdrawGamePosition(entryIndex());
    }
    startGame(9);
    const int start = entryIndex();
    int dirty = 0;
    for (int i = 0; i < kHashEntries; ++i) {
      const HashEntry& e = hash[i];
      if (i == start) continue;
      dirty += e.key != 0 || e.mark != 0 || e.count != 0 || entryDepth(e) != -1;
    }
    EXPECT_EQ(dirty, 0);
    EXPECT_EQ(hash[start].count, 1);
  }
}

TEST(HashTable, FirstPromptEntersWithoutCounting) {
  startGame(7);
  enterGamePosition(false);
  const HashEntry& e = hash[entryIndex()];
  EXPECT_EQ(e.key, gpos.hindex);
  EXPECT_EQ(e.mark, gpos.hmark);
  EXPECT_EQ(e.value, 0);
  EXPECT_EQ(e.spare, 0);
  EXPECT_EQ(entryDepth(e), 5);
  EXPECT_EQ(e.count, 1);
}

TEST(HashTable, EnterCountsOnlyAfterAMove) {
  startGame(7);
  enterGamePosition(false);
  ASSERT_TRUE(play("g1f3"));
  enterGamePosition(true);
  const int after = entryIndex();
  EXPECT_EQ(hash[after].count, 1);
  enterGamePosition(false);  // board display
  enterGamePosition(false);  // notation display
  EXPECT_EQ(hash[after].count, 1);

  // Withdrawing and taking back: the entry no probe accepts any more, the keys back.
  withdrawGamePosition(after);
  EXPECT_EQ(hash[after].count, 0);
  EXPECT_EQ(entryDepth(hash[after]), -1);
  backwardMove();
  int32_t i, m;
  computeKey(&i, &m);
  EXPECT_EQ(gpos.hindex, i);
  EXPECT_EQ(gpos.hmark, m);
}

TEST(HashTable, KnightsOutAndBackCountTwice) {
  startGame(7);
  enterGamePosition(false);
  const int start = entryIndex();
  for (const char* m : {"g1f3", "g8f6", "f3g1", "f6g8"}) {
    ASSERT_TRUE(play(m));
    enterGamePosition(true);
  }
  EXPECT_EQ(entryIndex(), start);
  EXPECT_EQ(hash[start].count, 2);
  withdrawGamePosition(start);
  EXPECT_EQ(hash[start].count, 1);
  EXPECT_EQ(entryDepth(hash[start]), 5);  // still a game position
}

// A probe accepts an entry recorded for at least plies - 1 more plies, with both words.
TEST(HashTable, ProbeDepthRule) {
  startGame(7);
  depth = 5;
  enterGamePosition(false);
  int value = 99;
  EXPECT_TRUE(probeHash(6, &value));
  EXPECT_EQ(value, 0);
  EXPECT_TRUE(probeHash(1, &value));
  EXPECT_FALSE(probeHash(7, &value));

  // The entry depth is the low 16 bits of depth, read as a signed number.
  depth = 0x10003;
  enterGamePosition(false);
  EXPECT_EQ(entryDepth(hash[entryIndex()]), 3);
  EXPECT_TRUE(probeHash(4, &value));
  EXPECT_FALSE(probeHash(5, &value));
  depth = 0xFFFF;
  enterGamePosition(false);
  EXPECT_EQ(entryDepth(hash[entryIndex()]), -1);
  EXPECT_FALSE(probeHash(1, &value));  // the shallowest probe a full-width node makes
}

TEST(HashTable, ProbeNeedsBothKeyWords) {
  startGame(7);
  enterGamePosition(false);
  int value = 0;
  HashEntry& e = hash[entryIndex()];
  e.mark ^= 1;
  EXPECT_FALSE(probeHash(1, &value));
  e.mark ^= 1;
  e.key ^= 1 << 22;  // same entry, other key word
  EXPECT_FALSE(probeHash(1, &value));
  e.key ^= 1 << 22;
  EXPECT_TRUE(probeHash(1, &value));
}

// The same board with the other side to move lives in the neighbouring entry.
TEST(HashTable, OtherSideToMoveIsTheNeighbour) {
  startGame(7);
  enterGamePosition(false);
  const int white = entryIndex();
  gpos.gonmove = 1;
  EXPECT_EQ(entryIndex(), white + 1);
  int value = 0;
  EXPECT_FALSE(probeHash(1, &value));
  gpos.gonmove = 0;
  EXPECT_TRUE(probeHash(1, &value));
}

// A move in the search that walks back into a game position finds it.
TEST(HashTable, SearchMoveIntoAGamePositionHits) {
  startGame(7);
  enterGamePosition(false);
  for (const char* m : {"g1f3", "g8f6", "f3g1"}) {
    ASSERT_TRUE(play(m));
    enterGamePosition(true);
  }
  ASSERT_TRUE(play("f6g8"));  // as the search would, without entering it
  int value = 1;
  EXPECT_TRUE(probeHash(2, &value));
  EXPECT_EQ(value, 0);
  backwardMove();
  ASSERT_TRUE(play("b8c6"));
  EXPECT_FALSE(probeHash(2, &value));
  backwardMove();
}

// Two positions that differ only in the en-passant square share their entry: after the
// double step d7-d5 (e5xd6 possible) and after the kings' walk back to it (no longer).
TEST(HashTable, EnPassantSharesTheEntry) {
  ASSERT_TRUE(loadFen("4k3/3p4/8/4P3/8/8/8/4K3 b - -"));
  enterGamePosition(false);
  ASSERT_TRUE(play("d7d5"));
  ASSERT_EQ(gpos.genp, sq("d5"));
  enterGamePosition(true);
  const int index = entryIndex();
  for (const char* m : {"e1e2", "e8e7", "e2e1", "e7e8"}) {
    ASSERT_TRUE(play(m));
    enterGamePosition(true);
  }
  ASSERT_EQ(gpos.genp, 0);
  EXPECT_EQ(entryIndex(), index);
  EXPECT_EQ(hash[index].count, 2);
}

}  // namespace
}  // namespace sach
