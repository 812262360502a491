// Standard chess as the second rule set: castling in the generator and in making and taking
// back moves, the rights, the FEN fields, the keys and the draws by rule.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "board/draws.h"
#include "board/fen.h"
#include "board/hashtable.h"
#include "board/language.h"
#include "board/makemove.h"
#include "board/movegen.h"
#include "board/position.h"
#include "board/rules.h"
#include "board/setup.h"
#include "eval/eval.h"
#include "search/search.h"
#include "testutil.h"

namespace sach {
namespace {

using test::loadFen;
using test::play;
using test::positionOk;

// The castling field of the game position's FEN.
std::string rightsField() {
  const std::string fen = test::fenOf();
  const std::size_t b = fen.find(' ', fen.find(' ') + 1) + 1;
  return fen.substr(b, fen.find(' ', b) - b);
}

bool legal(const std::string& move) {
  for (const std::string& m : test::legalMoves())
    if (m == move) return true;
  return false;
}

// ---------------------------------------------------------------------------------------
// Move-path counts

// The published counts of the castling positions, every depth of the table.
TEST(StandardPerft, PublishedCountsWithCastling) {
  test::StandardChess standard;
  const std::vector<test::PerftCase> cases = test::readPerftCases("castling-perft.txt");
  ASSERT_EQ(cases.size(), 6u);
  for (const test::PerftCase& c : cases) {
    ASSERT_TRUE(loadFen(c.fen));
    for (std::size_t d = 0; d < c.counts.size(); ++d)
      EXPECT_EQ(perft(static_cast<int>(d) + 1), c.counts[d]) << c.name << " depth " << d + 1;
    EXPECT_TRUE(positionOk()) << c.name;
  }
}

// Under the own rules the same FEN never castles: Kiwipete's 48 moves less its two
// castlings, and the counts of its published table below.
TEST(StandardPerft, OwnRulesIgnoreTheRights) {
  ASSERT_TRUE(loadFen("r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq - 0 1"));
  EXPECT_EQ(gpos.gcastling, 0);
  EXPECT_EQ(perft(1), 46u);
  EXPECT_FALSE(legal("e1g1"));
  EXPECT_EQ(test::fenOf(), "r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w - - 0 1");
}

// ---------------------------------------------------------------------------------------
// Castling

TEST(Castling, LegalOnlyWithTheRightAndSafeSquares) {
  test::StandardChess standard;
  struct Case {
    const char* fen;
    const char* move;
    bool legal;
  };
  const Case cases[] = {
      {"r3k2r/8/8/8/8/8/8/R3K2R w KQkq - 0 1", "e1g1", true},
      {"r3k2r/8/8/8/8/8/8/R3K2R w KQkq - 0 1", "e1c1", true},
      {"r3k2r/8/8/8/8/8/8/R3K2R b KQkq - 0 1", "e8g8", true},
      {"r3k2r/8/8/8/8/8/8/R3K2R b KQkq - 0 1", "e8c8", true},
      {"r3k2r/8/8/8/8/8/8/R3K2R w Qkq - 0 1", "e1g1", false},  // no right
      {"r3k2r/8/8/8/8/8/8/R3K2R w Kkq - 0 1", "e1c1", false},
      {"r3k2r/8/8/8/8/8/8/R3K2R w - - 0 1", "e1g1", false},
      {"r3k2r/8/8/8/8/8/8/R3K2R b KQ - 0 1", "e8g8", false},
      {"r3k2r/8/8/8/8/8/4r3/R3K2R w KQkq - 0 1", "e1g1", false},  // out of check
      {"r3k2r/8/8/8/8/8/4r3/R3K2R w KQkq - 0 1", "e1c1", false},
      {"r3k2r/8/8/8/8/8/5r2/R3K2R w KQkq - 0 1", "e1g1", false},  // through f1
      {"r3k2r/8/8/8/8/8/6r1/R3K2R w KQkq - 0 1", "e1g1", false},  // onto g1
      {"r3k2r/8/8/8/8/8/7r/R3K2R w KQkq - 0 1", "e1g1", true},    // the rook alone is seen
      {"r3k2r/8/8/8/8/8/1r6/R3K2R w KQkq - 0 1", "e1c1", true},   // b1 may be attacked
      {"r3k2r/8/8/8/8/8/2r5/R3K2R w KQkq - 0 1", "e1c1", false},  // onto c1
      {"r3k2r/8/8/8/8/8/3r4/R3K2R w KQkq - 0 1", "e1c1", false},  // through d1
      {"r3k2r/8/8/8/8/5n2/8/R3K2R w KQkq - 0 1", "e1g1", false},  // a knight's check
      {"r3k2r/8/8/8/8/8/6p1/R3K2R w KQkq - 0 1", "e1g1", false},  // a pawn sees f1 and h1
      {"r3k2r/8/8/8/8/8/8/RN2K2R w KQkq - 0 1", "e1c1", false},   // a piece between
      {"r3k2r/8/8/8/8/8/8/R2QK2R w KQkq - 0 1", "e1c1", false},
      {"r3k2r/8/8/8/8/8/8/R3KB1R w KQkq - 0 1", "e1g1", false},
      {"r3k2r/8/8/8/8/8/8/R3K1NR w KQkq - 0 1", "e1g1", false},
      {"r3k2r/8/8/8/8/8/8/1R2K2R w Kkq - 0 1", "e1c1", false},  // the right was dropped
      {"r3k2r/8/8/8/8/8/8/R3K2R w KQkq - 0 1", "e1h1", false},  // not the king's two steps
      {"r3k2r/8/8/8/8/8/8/R3K2R w KQkq - 0 1", "e1a1", false},
      {"r3k2r/8/8/8/8/8/8/R3K2R w KQkq - 0 1", "e8g8", false},  // the wrong side
      {"rn2k2r/8/8/8/8/8/8/R3K2R b KQkq - 0 1", "e8c8", false},
      {"r3k2r/8/8/8/8/8/8/R3K2R b KQkq - 0 1", "e8g8", true},
      {"r3k2r/8/8/8/8/8/5P2/R3K2R b KQkq - 0 1", "e8g8", true},   // a White pawn sees e3, g3
      {"r3k2r/6P1/8/8/8/8/8/R3K2R b KQkq - 0 1", "e8g8", false},  // ... and one on g7 f8, h8
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.fen) + " " + c.move);
    ASSERT_TRUE(loadFen(c.fen));
    EXPECT_EQ(legal(c.move), c.legal);
  }
}

TEST(Castling, MovesKingAndRookAndTakesBack) {
  test::StandardChess standard;
  struct Case {
    const char* side;
    const char* move;
    const char* fenAfter;
  };
  const Case cases[] = {
      {"w", "e1g1", "r3k2r/8/8/8/8/8/8/R4RK1 b kq - 1 1"},
      {"w", "e1c1", "r3k2r/8/8/8/8/8/8/2KR3R b kq - 1 1"},
      {"b", "e8g8", "r4rk1/8/8/8/8/8/8/R3K2R w KQ - 1 2"},
      {"b", "e8c8", "2kr3r/8/8/8/8/8/8/R3K2R w KQ - 1 2"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.move);
    ASSERT_TRUE(loadFen(std::string("r3k2r/8/8/8/8/8/8/R3K2R ") + c.side + " KQkq - 0 1"));
    const test::Snapshot before = test::Snapshot::take();
    MoveRecord m{};
    ASSERT_TRUE(test::findMove(c.move, &m));
    EXPECT_EQ(m.special, kCastling);
    forwardMove(m);
    EXPECT_TRUE(positionOk());
    EXPECT_EQ(test::fenOf(), c.fenAfter);
    EXPECT_EQ(gpos.pgt, 1);  // one history record
    backwardMove();
    EXPECT_TRUE(test::sameSnapshot(before, test::Snapshot::take()));
  }
}

// A right ends when its king or rook leaves its square or the rook is taken there; the
// other rights stay. Take-backs bring every right back.
TEST(Castling, RightsLostByKingRookAndCapture) {
  test::StandardChess standard;
  struct Case {
    const char* fen;
    std::vector<const char*> moves;
    const char* rights;
  };
  const Case cases[] = {
      {"r3k2r/8/8/8/8/8/8/R3K2R w KQkq - 0 1", {"e1e2"}, "kq"},
      {"r3k2r/8/8/8/8/8/8/R3K2R w KQkq - 0 1", {"e1e2", "e8d8", "e2e1"}, "-"},
      {"r3k2r/8/8/8/8/8/8/R3K2R w KQkq - 0 1", {"h1g1"}, "Qkq"},
      {"r3k2r/8/8/8/8/8/8/R3K2R w KQkq - 0 1", {"a1b1"}, "Kkq"},
      {"r3k2r/8/8/8/8/8/8/R3K2R w KQkq - 0 1", {"h1g1", "h8g8", "g1h1", "g8h8"}, "Qq"},
      {"r3k2r/8/8/8/8/8/8/R3K2R w KQkq - 0 1", {"a1a8"}, "Kk"},  // takes the rook at home
      {"r3k2r/8/8/8/8/8/8/R3K2R w KQkq - 0 1", {"h1h8"}, "Qq"},
      {"r3k2r/8/8/8/8/8/8/R3K2R b KQkq - 0 1", {"a8a1"}, "Kk"},
      {"r3k2r/8/8/8/8/8/8/R3K2R w KQkq - 0 1", {"e1g1"}, "kq"},
      {"r3k2r/8/8/8/8/8/8/R3K2R w KQkq - 0 1", {"e1c1", "e8g8"}, "-"},
      {"r3k2r/8/8/8/8/6n1/8/R3K2R b KQkq - 0 1", {"g3h5"}, "KQkq"},  // a piece that is no rook
      {"r3k2r/8/8/8/8/8/8/R3K2R w KQkq - 0 1", {"a1a7", "h8h7", "a7a1", "h7h8"}, "Kq"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.fen);
    ASSERT_TRUE(loadFen(c.fen));
    const test::Snapshot before = test::Snapshot::take();
    for (const char* m : c.moves) ASSERT_TRUE(play(m));
    EXPECT_EQ(rightsField(), c.rights) << test::fenOf();
    EXPECT_TRUE(positionOk());
    for (std::size_t i = 0; i < c.moves.size(); ++i) backwardMove();
    EXPECT_TRUE(test::sameSnapshot(before, test::Snapshot::take()));
  }
}

// ---------------------------------------------------------------------------------------
// FEN fields

TEST(StandardFen, ReadsAndWritesRightsClockAndMoveNumber) {
  test::StandardChess standard;
  const char* const fens[] = {
      "r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq - 0 1",
      "rnbq1k1r/pp1Pbppp/2p5/8/2B5/8/PPP1NnPP/RNBQK2R w KQ - 1 8",
      "r3k2r/8/8/8/8/8/8/R3K2R b Kq - 150 9999",
      "4k3/8/8/8/3pP3/8/8/4K3 b - e3 0 40",
  };
  for (const char* f : fens) {
    ASSERT_TRUE(loadFen(f));
    EXPECT_EQ(test::fenOf(), f);
  }
  // The clock counts quiet moves and starts again with a capture or a pawn move; the move
  // number grows after Black's move. Take-backs restore both.
  ASSERT_TRUE(loadFen("r3k2r/8/8/8/8/8/P7/R3K2R w KQkq - 7 30"));
  ASSERT_TRUE(play("e1f1"));
  EXPECT_EQ(test::fenOf(), "r3k2r/8/8/8/8/8/P7/R4K1R b kq - 8 30");
  ASSERT_TRUE(play("a8a2"));
  EXPECT_EQ(test::fenOf(), "4k2r/8/8/8/8/8/r7/R4K1R w k - 0 31");
  ASSERT_TRUE(play("h1h2"));
  ASSERT_TRUE(play("h8h7"));
  EXPECT_EQ(test::fenOf(), "4k3/7r/8/8/8/8/r6R/R4K2 w - - 2 32");
  for (int i = 0; i < 4; ++i) backwardMove();
  EXPECT_EQ(test::fenOf(), "r3k2r/8/8/8/8/8/P7/R3K2R w KQkq - 7 30");
}

TEST(StandardFen, RefusesBadCountersAndUnfitRights) {
  test::StandardChess standard;
  struct Case {
    const char* fen;
    const char* error;
  };
  const Case cases[] = {
      {"4k3/8/8/8/8/8/8/4K3 w - - x 1", "bad FEN: a move counter is not a number"},
      {"4k3/8/8/8/8/8/8/4K3 w - - -1 1", "bad FEN: a move counter is not a number"},
      {"4k3/8/8/8/8/8/8/4K3 w - - 151 1", "bad FEN: the half-move clock is above 150"},
      {"4k3/8/8/8/8/8/8/4K3 w - - 99999999999 1", "bad FEN: the half-move clock is above 150"},
      {"4k3/8/8/8/8/8/8/4K3 w - - 0 10000", "bad FEN: the move number is above 9999"},
      {"4k3/8/8/8/8/8/8/4K3 w K - 0 1",
       "bad FEN: a castling right without its king or rook on its start square"},
      {"r3k2r/8/8/8/8/8/8/R3K1R1 w K - 0 1",
       "bad FEN: a castling right without its king or rook on its start square"},
      {"r3k2r/8/8/8/8/8/8/R2K3R w Q - 0 1",
       "bad FEN: a castling right without its king or rook on its start square"},
      {"1r2k2r/8/8/8/8/8/8/R3K2R w q - 0 1",
       "bad FEN: a castling right without its king or rook on its start square"},
      {"r3k2r/8/8/8/8/8/8/R3K2R w KK - 0 1",
       "bad FEN: the castling field must be - or letters of KQkq"},
  };
  const Language saved = refusalLanguage;
  refusalLanguage = Language::kEnglish;
  for (const Case& c : cases) {
    char err[256] = "";
    EXPECT_FALSE(setFen(c.fen, err, sizeof err)) << c.fen;
    EXPECT_STREQ(err, c.error) << c.fen;
    EXPECT_EQ(test::fenOf(), "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1");
  }
  // A protocol drops the rights that do not fit and keeps the others.
  char err[256] = "";
  EXPECT_TRUE(setFen("r3k2r/8/8/8/8/8/8/R3K1R1 w KQkq - 3 5", err, sizeof err, FenRights::kDrop));
  EXPECT_EQ(test::fenOf(), "r3k2r/8/8/8/8/8/8/R3K1R1 w Qkq - 3 5");
  EXPECT_FALSE(legal("e1g1"));
  EXPECT_TRUE(legal("e1c1"));
  EXPECT_TRUE(positionOk());
  refusalLanguage = saved;
}

// A position file has the rights whose king and rook stand at home.
TEST(StandardFen, PositionFileRightsFromTheBoard) {
  test::StandardChess standard;
  // r3k2r / R3K1R1 (the h-rook moved): all but White's king-side right.
  const std::string file =
      "E000A00E\n00000000\n00000000\n00000000\n00000000\n00000000\n00000000\n50001050\n1\n3\n";
  char err[256] = "";
  ASSERT_EQ(loadPositionText(file.data(), file.size(), "test", err, sizeof err),
            LoadResult::kLoaded)
      << err;
  initKeysSeeded(1);
  EXPECT_EQ(test::fenOf(), "r3k2r/8/8/8/8/8/8/R3K1R1 w Qkq - 0 1");
  EXPECT_TRUE(positionOk());
}

// ---------------------------------------------------------------------------------------
// Keys

int32_t keyOf(const std::string& fen) {
  EXPECT_TRUE(loadFen(fen));
  return gpos.hindex;
}

TEST(StandardKeys, RightsAndTakeableEnPassantTellPositionsApart) {
  const std::string board = "r3k2r/8/8/8/8/8/8/R3K2R w ";
  const int32_t ownAll = keyOf(board + "KQkq - 0 1");
  const int32_t ownNone = keyOf(board + "- - 0 1");
  EXPECT_EQ(ownAll, ownNone);  // the own rules know no rights
  test::StandardChess standard;
  std::vector<int32_t> keys;
  for (const char* rights : {"KQkq", "Qkq", "Kkq", "KQq", "KQk", "-"})
    keys.push_back(keyOf(board + rights + " - 0 1"));
  for (std::size_t i = 0; i < keys.size(); ++i)
    for (std::size_t j = i + 1; j < keys.size(); ++j) EXPECT_NE(keys[i], keys[j]) << i << " " << j;
  EXPECT_EQ(keys.back(), ownNone);  // no rights and no en passant add nothing
  // En passant counts only where a pawn can take: d5 beside e5, no pawn beside h4.
  EXPECT_NE(keyOf("4k3/8/8/3pP3/8/8/8/4K3 w - d6 0 1"), keyOf("4k3/8/8/3pP3/8/8/8/4K3 w - - 0 1"));
  EXPECT_EQ(keyOf("4k3/8/8/8/7P/8/8/4K3 b - h3 0 1"), keyOf("4k3/8/8/8/7P/8/8/4K3 b - - 0 1"));
  // Made and taken back, the key stays the one computed from scratch.
  ASSERT_TRUE(loadFen("4k3/3p4/8/4P3/8/8/8/4K3 b - - 0 1"));
  ASSERT_TRUE(play("d7d5"));
  EXPECT_TRUE(positionOk());
  const int32_t made = gpos.hindex;
  EXPECT_EQ(made, keyOf("4k3/8/8/3pP3/8/8/8/4K3 w - d6 0 2"));
}

// ---------------------------------------------------------------------------------------
// Draws by rule

TEST(StandardDraws, ReasonsOfTheGamePosition) {
  test::StandardChess standard;
  struct Case {
    const char* fen;
    DrawReason reason;
  };
  const Case cases[] = {
      {"4k3/8/8/8/8/8/8/4K3 w - - 0 1", DrawReason::kMaterial},
      {"4k3/8/8/8/8/8/8/4KN2 w - - 0 1", DrawReason::kMaterial},
      {"4kb2/8/8/8/8/8/8/4K3 b - - 0 1", DrawReason::kMaterial},
      {"4kb2/8/8/8/8/8/8/2B1K3 w - - 0 1", DrawReason::kMaterial},  // both on dark squares
      {"4k3/8/8/8/8/8/8/B1B1KB2 w - - 0 1", DrawReason::kNone},     // f1 is light, a1 dark
      {"4k3/8/8/8/8/8/8/2B1KB2 w - - 0 1", DrawReason::kNone},      // c1 dark, f1 light
      {"4k3/8/8/8/8/8/8/4KNN1 w - - 0 1", DrawReason::kNone},       // two knights
      {"4kn2/8/8/8/8/8/8/4KN2 w - - 0 1", DrawReason::kNone},       // a knight each
      {"4k3/8/8/8/8/8/8/4KBb1 w - - 0 1", DrawReason::kNone},       // opposite colours
      {"4k3/8/8/8/8/8/P7/4K3 w - - 0 1", DrawReason::kNone},
      {"4k3/8/8/8/8/8/8/R3K3 w - - 0 1", DrawReason::kNone},
      {"4k3/8/8/8/8/8/8/R3K3 w - - 99 80", DrawReason::kNone},
      {"4k3/8/8/8/8/8/8/R3K3 w - - 100 80", DrawReason::kFiftyMoves},
      {"4k3/8/8/8/8/8/8/R3K3 b - - 150 80", DrawReason::kFiftyMoves},
      {"R3k3/8/4K3/8/8/8/8/8 b - - 100 80", DrawReason::kNone},        // mated: the mate stands
      {"7k/8/6Q1/8/8/8/8/4K3 b - - 100 80", DrawReason::kFiftyMoves},  // stalemate too
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.fen);
    ASSERT_TRUE(loadFen(c.fen));
    EXPECT_EQ(gameDrawn(), c.reason);
  }
  // Under the own rules nothing but stalemate draws.
  rules = Rules::kOwn;
  ASSERT_TRUE(loadFen("4k3/8/8/8/8/8/8/4K3 w - - 120 1"));
  EXPECT_EQ(gameDrawn(), DrawReason::kNone);
}

// The third occurrence draws, counted with the side to move, the rights and en passant.
TEST(StandardDraws, ThreefoldRepetition) {
  test::StandardChess standard;
  ASSERT_TRUE(loadFen("rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1"));
  const char* const cycle[] = {"g1f3", "g8f6", "f3g1", "f6g8"};
  for (int round = 0; round < 2; ++round) {
    for (const char* m : cycle) {
      EXPECT_EQ(gameDrawn(), DrawReason::kNone) << round << " " << m;
      ASSERT_TRUE(play(m));
    }
  }
  EXPECT_EQ(repetitions(), 3);
  EXPECT_EQ(gameDrawn(), DrawReason::kRepetition);
  backwardMove();
  EXPECT_EQ(gameDrawn(), DrawReason::kNone);
  EXPECT_EQ(repetitions(), 2);  // White's knight on f3 and Black's on f6 came twice

  // The king's walk out and back loses the rights: the position is another one.
  ASSERT_TRUE(loadFen("r3k2r/8/8/8/8/8/8/R3K2R w KQkq - 0 1"));
  const char* const walk[] = {"e1e2", "e8e7", "e2e1", "e7e8"};
  for (const char* m : walk) ASSERT_TRUE(play(m));
  EXPECT_EQ(repetitions(), 1);
  for (const char* m : walk) ASSERT_TRUE(play(m));
  for (const char* m : walk) ASSERT_TRUE(play(m));
  EXPECT_EQ(repetitions(), 3);
  EXPECT_EQ(gameDrawn(), DrawReason::kRepetition);

  // A double step that no pawn can take repeats with the position after it.
  ASSERT_TRUE(loadFen("4k3/8/8/8/8/8/4P3/4K1N1 w - - 0 1"));
  ASSERT_TRUE(play("e2e4"));
  const char* const knights[] = {"e8d8", "g1f3", "d8e8", "f3g1"};
  for (int round = 0; round < 2; ++round)
    for (const char* m : knights) ASSERT_TRUE(play(m));
  EXPECT_EQ(gameDrawn(), DrawReason::kRepetition);
}

// The search scores the draws by rule as draws: the only saving line of a lost position
// is a perpetual check, and a move that reaches the fifty-move limit draws.
TEST(StandardDraws, SearchScoresDrawsByRule) {
  test::StandardChess standard;
  struct Case {
    const char* fen;
    int depth;
    const char* move;
    int value;  // for the side to move
  };
  const Case cases[] = {
      // A queen and a rook down, White's queen checks for ever: Qe8+ Kh7 Qh5+ Kg8 Qe8+
      // repeats the position after the first move, inside the search.
      {"6k1/6p1/8/7Q/8/8/qr6/6K1 w - - 0 1", 6, "h5e8", 0},
      // One quiet move from the limit: a rook up, White can only draw.
      {"4k3/8/8/8/8/8/8/R3K3 w - - 99 80", 3, nullptr, 0},
      // The same position with the clock at 0 is won.
      {"4k3/8/8/8/8/8/8/R3K3 w - - 0 80", 3, nullptr, 1},
      // The clock at 99: only the mate counts; a quiet move draws.
      {"7k/8/6K1/8/8/8/8/R7 w - - 99 80", 3, "a1a8", 2},
      // Taking the last pawn leaves a knight, too little to win: the king blocks it instead
      // (under the own rules the capture is worth the knight, +3).
      {"4k3/8/8/8/8/8/3p4/4K1N1 w - - 0 1", 3, "e1d1", 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.fen);
    ASSERT_TRUE(loadFen(c.fen));
    generujGTahy();
    hodn = evalPos();
    const int number = chooseMove(c.depth);
    ASSERT_GT(number, 0);
    const int value = sideSign(gpos.gonmove) * hodn;
    if (c.move != nullptr) {
      EXPECT_EQ(test::uci(gmove[number - 1]), c.move);
    }
    if (c.value == 0) {
      EXPECT_EQ(value, 0);
    } else {
      EXPECT_GT(value, c.value == 1 ? 100 : kMateBound);
    }
  }
  // The own rules know none of these draws.
  rules = Rules::kOwn;
  ASSERT_TRUE(loadFen("6k1/6p1/8/7Q/8/8/qr6/6K1 w - - 0 1"));
  generujGTahy();
  hodn = evalPos();
  ASSERT_GT(chooseMove(6), 0);
  EXPECT_LT(hodn, -300);
  ASSERT_TRUE(loadFen("4k3/8/8/8/8/8/3p4/4K1N1 w - - 0 1"));
  generujGTahy();
  hodn = evalPos();
  const int number = chooseMove(3);
  ASSERT_GT(number, 0);
  EXPECT_EQ(test::uci(gmove[number - 1]), "e1d2");
}

}  // namespace
}  // namespace sach
