// Making and taking back moves: the history record of each kind of move, the slot and
// file bookkeeping, and long random games with take-backs that must keep every
// invariant and restore every table exactly.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "board/setup.h"
#include "testutil.h"

namespace sach {
namespace {

using test::loadFen;
using test::play;
using test::positionOk;
using test::sq;

// The newest record sits at pgt - 1, so at least one move must have been made. The reference
// points into the live history array: after a take-back the next move writes over the same entry.
const MoveRecord& lastRecord() { return globtahy[gpos.pgt - 1]; }

// ---------------------------------------------------------------------------------------
// Single moves

TEST(MakeMove, DoubleStepSetsEnPassant) {
  resetGame();
  initKeysSeeded(3);
  ASSERT_TRUE(play("e2e4"));
  // genp holds the square of the pawn that advanced, not the square it skipped. Rows and columns
  // on the board are one more than rank and file, with twelve squares to a row: e4 is row 5,
  // column 6, so 5 * 12 + 6 = 66.
  EXPECT_EQ(gpos.genp, 66);
  EXPECT_EQ(gpos.gonmove, 1);
  EXPECT_EQ(gpos.pgt, 1);
  EXPECT_EQ(lastRecord().savedEnp, 0);
  ASSERT_TRUE(play("e7e6"));
  // Any reply that is not itself a double step ends the en passant chance. The old value therefore
  // has to go into the reply's record, from which the take-back below brings 66 back.
  EXPECT_EQ(gpos.genp, 0);
  EXPECT_EQ(lastRecord().savedEnp, 66);  // the square of the pawn that had just advanced
  EXPECT_TRUE(positionOk());
  backwardMove();
  EXPECT_EQ(gpos.genp, 66);
  backwardMove();
  EXPECT_EQ(gpos.genp, 0);
  EXPECT_EQ(gpos.gonmove, 0);
  EXPECT_EQ(gpos.pgt, 0);
}

// A move with nothing special leaves 0 in special and captured, but -1 in capturedSlot, because
// slot 0 is a real one, the white king's. The emptied g1 reads -1 in gb for the same reason.
TEST(MakeMove, QuietMoveRecord) {
  resetGame();
  initKeysSeeded(3);
  const test::Snapshot before = test::Snapshot::take();
  ASSERT_TRUE(play("g1f3"));
  const MoveRecord& h = lastRecord();
  EXPECT_EQ(h.fromRow, 2);
  EXPECT_EQ(h.fromCol, 8);
  EXPECT_EQ(h.toRow, 4);
  EXPECT_EQ(h.toCol, 7);
  EXPECT_EQ(h.special, 0);
  EXPECT_EQ(h.captured, 0);
  EXPECT_EQ(h.capturedSlot, -1);
  // White's knight slots start at 10 and the b1 knight has the first, so the g1 knight has 11. It
  // keeps that slot when it moves; only the row and column stored there change.
  EXPECT_EQ(gpos.gb[sq("f3")], 11);
  EXPECT_EQ(gpos.gb[sq("g1")], -1);
  EXPECT_EQ(gpos.gpiece[11].row, 4);
  EXPECT_EQ(gpos.gpiece[11].col, 7);
  EXPECT_TRUE(positionOk());
  backwardMove();
  EXPECT_TRUE(test::sameSnapshot(before, test::Snapshot::take()));
}

// The captured piece's slot is cleared to row 0, column 0, which no board square has, and the
// record keeps piece and slot so that the take-back can put the knight back in slot 58.
TEST(MakeMove, CaptureRecordAndSlots) {
  ASSERT_TRUE(loadFen("4k3/8/8/3n4/8/8/8/3QK3 w - -"));
  const int knightSlot = gpos.gb[sq("d5")];
  EXPECT_EQ(knightSlot, 58);
  const test::Snapshot before = test::Snapshot::take();
  ASSERT_TRUE(play("d1d5"));
  const MoveRecord& h = lastRecord();
  EXPECT_EQ(h.captured, -kKnight);
  EXPECT_EQ(h.capturedSlot, 58);
  EXPECT_EQ(gpos.gpiece[58].row, 0);
  EXPECT_EQ(gpos.gpiece[58].col, 0);
  EXPECT_EQ(gpos.gb[sq("d5")], 1);  // the capturing queen's slot
  // gbn thus counts the slots handed out, not the knights alive. The range stays the same length
  // while a slot in it is empty, and the take-back needs no count to restore.
  EXPECT_EQ(gpos.gbn, 1);           // a capture never lowers a count
  EXPECT_TRUE(positionOk());
  backwardMove();
  EXPECT_TRUE(test::sameSnapshot(before, test::Snapshot::take()));
}

// cols counts pawns per file, White's at 1 to 8 and Black's ten higher. For d4xe5 three entries
// must change: White's d-file 1 to 0, White's e-file 0 to 1, Black's e-file 1 to 0.
TEST(MakeMove, PawnCaptureMovesFileCounts) {
  ASSERT_TRUE(loadFen("4k3/8/8/4p3/3P4/8/8/4K3 w - -"));
  EXPECT_EQ(gpos.cols[4], 1);   // White d-file
  EXPECT_EQ(gpos.cols[5], 0);   // White e-file
  EXPECT_EQ(gpos.cols[15], 1);  // Black e-file
  const test::Snapshot before = test::Snapshot::take();
  ASSERT_TRUE(play("d4e5"));
  EXPECT_EQ(gpos.cols[4], 0);
  EXPECT_EQ(gpos.cols[5], 1);
  EXPECT_EQ(gpos.cols[15], 0);
  EXPECT_TRUE(positionOk());
  backwardMove();
  EXPECT_TRUE(test::sameSnapshot(before, test::Snapshot::take()));
}

TEST(MakeMove, PieceTakingAPawnChangesOnlyTheOpponentsFile) {
  for (const char* fen : {"4k3/8/8/4p3/3K4/8/8/8 w - -", "4k3/8/8/R3p3/8/8/8/4K3 w - -"}) {
    ASSERT_TRUE(loadFen(fen));
    int files[20];
    std::memcpy(files, gpos.cols, sizeof gpos.cols);
    // The white king in slot 0 tells the two positions apart: on d4 it has column 5 and captures
    // itself, on e1 it has column 6 and the rook captures. In both only index 15, Black's e-file,
    // may drop.
    MoveRecord m{};
    ASSERT_TRUE(test::findMove(gpos.gpiece[0].col == 5 ? "d4e5" : "a5e5", &m)) << fen;
    forwardMove(m);
    files[15] -= 1;
    for (int i = 0; i < 20; ++i) EXPECT_EQ(gpos.cols[i], files[i]) << fen << " index " << i;
    EXPECT_TRUE(positionOk());
    backwardMove();
  }
}

// En passant is the one capture whose victim does not stand on the target square, so the test
// checks d5 and d6 separately, in both the piece board and the slot board.
TEST(MakeMove, WhiteEnPassant) {
  ASSERT_TRUE(loadFen("4k3/8/8/3pP3/8/8/8/4K3 w - d6"));
  const int blackSlot = gpos.gb[sq("d5")];
  const int whiteSlot = gpos.gb[sq("e5")];
  EXPECT_EQ(blackSlot, 88);
  const test::Snapshot before = test::Snapshot::take();
  MoveRecord m{};
  ASSERT_TRUE(test::findMove("e5d6", &m));
  // special carries the square of the pawn to be removed, d5 = 6 * 12 + 5 = 77. It is the same
  // number that genp held before the move, hence savedEnp below.
  EXPECT_EQ(m.special, 77);
  forwardMove(m);
  const MoveRecord& h = lastRecord();
  EXPECT_EQ(gpos.ga[sq("d6")], kPawn);
  EXPECT_EQ(gpos.ga[sq("d5")], kEmpty);
  EXPECT_EQ(gpos.gb[sq("d5")], -1);
  EXPECT_EQ(gpos.gb[sq("d6")], whiteSlot);
  EXPECT_EQ(gpos.gpiece[blackSlot].row, 0);
  EXPECT_EQ(gpos.gpiece[blackSlot].col, 0);
  EXPECT_EQ(gpos.cols[5], 0);   // White e-file
  EXPECT_EQ(gpos.cols[4], 1);   // White d-file
  EXPECT_EQ(gpos.cols[14], 0);  // Black d-file
  EXPECT_EQ(h.special, 77);
  // The removed pawn is recorded in the restoredPawn pair, while the captured pair describes the
  // target square only and so stays at 0 and -1, d6 having been empty.
  EXPECT_EQ(h.restoredPawn, -kPawn);
  EXPECT_EQ(h.restoredPawnSlot, blackSlot);
  EXPECT_EQ(h.captured, 0);
  EXPECT_EQ(h.capturedSlot, -1);
  EXPECT_EQ(h.savedEnp, 77);
  EXPECT_EQ(gpos.genp, 0);
  EXPECT_TRUE(positionOk());
  backwardMove();
  EXPECT_TRUE(test::sameSnapshot(before, test::Snapshot::take()));
  EXPECT_EQ(gpos.gpiece[blackSlot].row, 6);
  EXPECT_EQ(gpos.gpiece[blackSlot].col, 5);
}

// The mirror case: the white pawn on e4, square 66, is removed from slot 40, the first of White's
// pawn slots, and the record names it with White's positive code.
TEST(MakeMove, BlackEnPassant) {
  ASSERT_TRUE(loadFen("4k3/8/8/8/3pP3/8/8/4K3 b - e3"));
  const int whiteSlot = gpos.gb[sq("e4")];
  EXPECT_EQ(whiteSlot, 40);
  const test::Snapshot before = test::Snapshot::take();
  ASSERT_TRUE(play("d4e3"));
  const MoveRecord& h = lastRecord();
  EXPECT_EQ(h.special, 66);
  EXPECT_EQ(h.restoredPawn, kPawn);
  EXPECT_EQ(h.restoredPawnSlot, 40);
  EXPECT_EQ(h.captured, 0);
  EXPECT_EQ(h.capturedSlot, -1);
  EXPECT_EQ(gpos.ga[sq("e4")], kEmpty);
  EXPECT_EQ(gpos.ga[sq("e3")], -kPawn);
  EXPECT_EQ(gpos.cols[5], 0);
  EXPECT_TRUE(positionOk());
  backwardMove();
  EXPECT_TRUE(test::sameSnapshot(before, test::Snapshot::take()));
}

// A promotion retires the pawn's slot and opens the next one in the new piece's range. With one
// queen already in slot 1, the new one gets slot 2 and gwq rises to 2.
TEST(MakeMove, WhitePromotionTakesTheNextQueenSlot) {
  ASSERT_TRUE(loadFen("8/4P2k/8/8/8/8/8/Q3K3 w - -"));
  EXPECT_EQ(gpos.gwq, 1);
  const int pawnSlot = gpos.gb[sq("e7")];
  EXPECT_EQ(pawnSlot, 40);
  const test::Snapshot before = test::Snapshot::take();
  ASSERT_TRUE(play("e7e8q"));
  const MoveRecord& h = lastRecord();
  EXPECT_EQ(gpos.ga[sq("e8")], kQueen);
  EXPECT_EQ(gpos.gb[sq("e8")], 2);
  EXPECT_EQ(gpos.gwq, 2);
  EXPECT_EQ(gpos.gwp, 1);  // the pawn's slot stays counted
  EXPECT_EQ(gpos.gpiece[2].row, 9);
  EXPECT_EQ(gpos.gpiece[2].col, 6);
  EXPECT_EQ(gpos.gpiece[pawnSlot].row, 0);
  EXPECT_EQ(gpos.gpiece[pawnSlot].col, 0);
  EXPECT_EQ(gpos.cols[5], 0);
  // In special, 2 stands for a queen; knight, bishop and rook follow as 3, 4 and 5. The pawn that
  // vanished goes into the restoredPawn pair, as the en passant victim does.
  EXPECT_EQ(h.special, 2);
  EXPECT_EQ(h.restoredPawn, kPawn);
  EXPECT_EQ(h.restoredPawnSlot, pawnSlot);
  EXPECT_EQ(h.promotionSlot, 2);
  EXPECT_EQ(h.captured, 0);
  EXPECT_EQ(h.capturedSlot, -1);
  EXPECT_TRUE(positionOk());  // includes the key computed from scratch
  backwardMove();
  EXPECT_TRUE(test::sameSnapshot(before, test::Snapshot::take()));
  // Unlike a capture, a promotion does raise a count, so the take-back has to lower it again and
  // clear the slot it had opened.
  EXPECT_EQ(gpos.gwq, 1);
  EXPECT_EQ(gpos.gpiece[2].row, 0);
}

TEST(MakeMove, BlackUnderPromotionSlots) {
  // The knights on f1 and h1 hold slots 58 and 59, so a new knight gets 60. Black has no queen,
  // bishop or rook here, so those promotions take the first slot of their ranges: 49, 68 and 78.
  ASSERT_TRUE(loadFen("4k3/8/8/8/8/8/3p4/K4n1n b - -"));
  EXPECT_EQ(gpos.gbn, 2);
  struct Case {
    const char* move;
    int code;
    int slot;
  };
  for (const Case& c : {Case{"d2d1n", -kKnight, 60}, Case{"d2d1q", -kQueen, 49},
                        Case{"d2d1b", -kBishop, 68}, Case{"d2d1r", -kRook, 78}}) {
    // All four cases start from the same loaded position, so each relies on the take-back of the
    // one before it.
    const test::Snapshot before = test::Snapshot::take();
    ASSERT_TRUE(play(c.move));
    EXPECT_EQ(gpos.ga[sq("d1")], c.code) << c.move;
    EXPECT_EQ(gpos.gb[sq("d1")], c.slot) << c.move;
    EXPECT_EQ(lastRecord().promotionSlot, c.slot) << c.move;
    EXPECT_EQ(lastRecord().restoredPawn, -kPawn) << c.move;
    EXPECT_TRUE(positionOk());
    backwardMove();
    EXPECT_TRUE(test::sameSnapshot(before, test::Snapshot::take())) << c.move;
  }
}

// Here one move fills both pairs of the record: the rook from d8 as captured, the pawn as
// restoredPawn. White had no knight, so the new one opens slot 10 and gwn goes from 0 to 1.
TEST(MakeMove, CapturingPromotion) {
  ASSERT_TRUE(loadFen("3r3k/4P3/8/8/8/8/8/4K3 w - -"));
  const int rookSlot = gpos.gb[sq("d8")];
  const test::Snapshot before = test::Snapshot::take();
  ASSERT_TRUE(play("e7d8n"));
  const MoveRecord& h = lastRecord();
  EXPECT_EQ(h.captured, -kRook);
  EXPECT_EQ(h.capturedSlot, rookSlot);
  EXPECT_EQ(h.promotionSlot, 10);
  EXPECT_EQ(gpos.gpiece[rookSlot].row, 0);
  EXPECT_EQ(gpos.ga[sq("d8")], kKnight);
  EXPECT_EQ(gpos.gwn, 1);
  EXPECT_TRUE(positionOk());
  backwardMove();
  EXPECT_TRUE(test::sameSnapshot(before, test::Snapshot::take()));
  EXPECT_EQ(gpos.gpiece[rookSlot].row, 9);
  EXPECT_EQ(gpos.gpiece[rookSlot].col, 5);
}

// Promotions stack in their range: three queens in a row, taken back in reverse.
TEST(MakeMove, PromotionsStackInTheirRange) {
  ASSERT_TRUE(loadFen("8/PPP5/8/7k/8/7q/8/K7 w - -"));
  const test::Snapshot before = test::Snapshot::take();
  ASSERT_TRUE(play("a7a8q"));
  ASSERT_TRUE(play("h3h4"));
  ASSERT_TRUE(play("b7b8q"));
  ASSERT_TRUE(play("h4h3"));
  ASSERT_TRUE(play("c7c8q"));
  EXPECT_EQ(gpos.gwq, 3);
  EXPECT_EQ(gpos.gb[sq("a8")], 1);
  EXPECT_EQ(gpos.gb[sq("b8")], 2);
  EXPECT_EQ(gpos.gb[sq("c8")], 3);
  EXPECT_TRUE(positionOk());
  // Five half-moves were played, three promotions and two queen moves. Undoing them in reverse
  // frees slot 3, then 2, then 1, so that the count alone always marks the end of the range.
  for (int i = 0; i < 5; ++i) backwardMove();
  EXPECT_TRUE(test::sameSnapshot(before, test::Snapshot::take()));
}

// forwardMove leaves the record's notation text to the prompt.
TEST(MakeMove, NotationTextUntouched) {
  resetGame();
  initKeysSeeded(3);
  // With no move made yet, the next record is entry 0, so the text is placed there before the
  // move. Copying a whole MoveRecord into the history would overwrite it.
  std::strcpy(globtahy[0].notation(), "e2-e4");
  ASSERT_TRUE(play("e2e4"));
  EXPECT_STREQ(globtahy[0].notation(), "e2-e4");
  backwardMove();
}

// ---------------------------------------------------------------------------------------
// Random play

// Random games with take-backs from `fen`: every invariant holds after every move and
// take-back, every take-back restores the full snapshot, no move leaves the mover's own
// king attacked. Pawn moves are preferred, so games reach promotions and en passant.
struct PlayStats {
  int moves = 0;
  int promotions = 0;
  int enPassants = 0;
  // Counts only moves onto an occupied square, so en passant is left out, while a capturing
  // promotion counts both here and under promotions. The caller passes one struct to all its
  // games, so the totals add up.
  int captures = 0;
};

void randomPlay(const std::string& fen, std::uint64_t seed, int steps, PlayStats* stats) {
  ASSERT_TRUE(loadFen(fen));
  test::Rng rng(seed);
  // One snapshot for each move still on the board, taken just before it: snapshots[top - 1] is
  // what the next take-back must restore.
  static test::Snapshot snapshots[200];
  static MoveRecord list[kMoveListSize];
  int top = 0;
  for (int step = 0; step < steps; ++step) {
    const int n = generateMoves(list, GenMode::kAll);
    // A take-back is forced when the game has ended or the 200 snapshots are full, and otherwise
    // happens one time in four. With top at 0 there is nothing to undo, which leaves the dead root
    // to the return below.
    const bool back = top > 0 && (n == 0 || top == 200 || rng.below(4) == 0);
    if (back) {
      backwardMove();
      --top;
      ASSERT_TRUE(positionOk()) << "after take-back, step " << step;
      ASSERT_TRUE(test::sameSnapshot(snapshots[top], test::Snapshot::take()))
          << "take-back did not restore, step " << step << " from " << fen;
      continue;
    }
    if (n == 0) return;  // mate or stalemate at the root
    int pick = rng.below(n);
    if (rng.below(2) == 0) {  // push the game toward promotions and en passant
      // The search starts at the random pick and wraps around: with n = 20 and pick = 18 it looks
      // at 18, 19, 0, 1 and so on. The first pawn move wins; without one the pick stands.
      for (int k = 0; k < n; ++k) {
        const MoveRecord& m = list[(pick + k) % n];
        if (std::abs(gpos.ga[squareCode(m.fromRow, m.fromCol)]) == kPawn) {
          pick = (pick + k) % n;
          break;
        }
      }
    }
    const MoveRecord m = list[pick];
    snapshots[top++] = test::Snapshot::take();
    // Both values must be read before forwardMove, which passes the turn to the other side and
    // fills the target square.
    const int mover = gpos.gonmove;
    const bool capture = gpos.ga[squareCode(m.toRow, m.toCol)] != kEmpty;
    forwardMove(m);
    ++stats->moves;
    stats->promotions += isPromotion(m.special);
    stats->enPassants += isEnPassant(m.special);
    stats->captures += capture;
    ASSERT_TRUE(positionOk()) << "after " << test::uci(m) << ", step " << step;
    // White's king is in slot 0 and Black's in slot kBlackSlots, so multiplying by the side to
    // move, 0 or 1, finds the mover's king.
    const Slot& k = gpos.gpiece[mover * kBlackSlots];
    ASSERT_EQ(jeSach(gpos.ga, mover, k.row, k.col, gpos.gwn, gpos.gbn), 0)
        << test::uci(m) << " leaves its own king attacked";
  }
  // Whatever is still on the board when the steps run out is undone down to the root, so moves
  // made near the end are checked for restoring as well.
  while (top > 0) {
    backwardMove();
    --top;
    ASSERT_TRUE(test::sameSnapshot(snapshots[top], test::Snapshot::take()));
  }
}

TEST(RandomPlay, InvariantsHoldAndTakeBacksRestore) {
  std::vector<std::string> fens = {"rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w - -"};
  for (const test::PerftCase& c : test::readPerftCases()) fens.push_back(c.fen);
  PlayStats stats;
  std::uint64_t seed = 1;
  for (const std::string& fen : fens) {
    for (int game = 0; game < 8; ++game) {
      randomPlay(fen, seed++, 300, &stats);
      // A failed ASSERT inside randomPlay returns only from that function, so without this check
      // the remaining games would run on from a broken position.
      if (HasFatalFailure()) return;
    }
  }
  // The games must have exercised the special moves, or the test proves little.
  EXPECT_GT(stats.promotions, 50);
  EXPECT_GT(stats.enPassants, 20);
  EXPECT_GT(stats.captures, 500);
}

// Every legal move of every table position, made and taken back, restores everything.
TEST(RandomPlay, EveryMoveRoundTrips) {
  static MoveRecord list[kMoveListSize];
  // The replies need a list of their own, since the outer loop still reads its moves from list
  // while they are generated.
  static MoveRecord replies[kMoveListSize];
  for (const test::PerftCase& c : test::readPerftCases()) {
    ASSERT_TRUE(loadFen(c.fen));
    const test::Snapshot before = test::Snapshot::take();
    const int n = generateMoves(list, GenMode::kAll);
    for (int i = 0; i < n; ++i) {
      forwardMove(list[i]);
      // Taken after the first move, so a reply that restores badly is reported with its own pair
      // of moves rather than blamed on the outer take-back.
      const test::Snapshot mid = test::Snapshot::take();
      const int r = generateMoves(replies, GenMode::kAll);
      for (int j = 0; j < r; ++j) {
        forwardMove(replies[j]);
        ASSERT_TRUE(positionOk()) << c.name << ": " << test::uci(list[i]) << " "
                                  << test::uci(replies[j]);
        backwardMove();
        ASSERT_TRUE(test::sameSnapshot(mid, test::Snapshot::take()))
            << c.name << ": " << test::uci(list[i]) << " " << test::uci(replies[j]);
      }
      backwardMove();
      ASSERT_TRUE(test::sameSnapshot(before, test::Snapshot::take()))
          << c.name << ": " << test::uci(list[i]);
    }
  }
}

}  // namespace
}  // namespace sach
