// Chess960: castling with the king and rooks on any file, its rights in X-FEN and
// Shredder-FEN, its coordinates, and move paths counted against Stockfish's (UCI_Chess960).

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "board/language.h"
#include "testutil.h"

namespace sach {
namespace {

using test::fenOf;
using test::loadFen;
using test::play;

// Chess960 on, standard chess under it, for the lifetime of the object.
struct Chess960 {
  test::StandardChess standard;
  Chess960() { chess960 = true; }
  ~Chess960() {
    chess960 = false;
    resetGame();
  }
};

// The start position numbered n (0 to 959, 518 the standard one) as the standard
// numbering derives it: the bishops, the queen, the knights, then rook, king, rook on the
// three squares left; the rights in Shredder-FEN letters.
std::string startFen(int n) {
  char rank[9] = "________";
  const auto nthFree = [&](int k) {
    for (int i = 0; i < 8; ++i)
      if (rank[i] == '_' && k-- == 0) return i;
    return -1;
  };
  rank[2 * (n % 4) + 1] = 'B';
  n /= 4;
  rank[2 * (n % 4)] = 'B';
  n /= 4;
  rank[nthFree(n % 6)] = 'Q';
  n /= 6;
  static const int kKnights[10][2] = {{0, 1}, {0, 2}, {0, 3}, {0, 4}, {1, 2},
                                      {1, 3}, {1, 4}, {2, 3}, {2, 4}, {3, 4}};
  const int second = nthFree(kKnights[n][1]);
  rank[nthFree(kKnights[n][0])] = 'N';
  rank[second] = 'N';
  const int left = nthFree(0), king = nthFree(1), right = nthFree(2);
  rank[left] = rank[right] = 'R';
  rank[king] = 'K';
  std::string black(rank);
  for (char& c : black) c = static_cast<char>(c - 'A' + 'a');
  const char h = static_cast<char>('A' + right), a = static_cast<char>('A' + left);
  return black + "/pppppppp/8/8/8/8/PPPPPPPP/" + rank + " w " + h + a + static_cast<char>(h + 32) +
         static_cast<char>(a + 32) + " - 0 1";
}

// Every start position: its rights on the files of its rooks, read alike from Shredder-
// FEN and X-FEN, written back as X-FEN, and the move paths from all 960 summed to the
// figures Stockfish counts.
TEST(Chess960, AllStartPositions) {
  Chess960 on;
  EXPECT_EQ(startFen(518), "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w HAha - 0 1");
  EXPECT_EQ(startFen(0), "bbqnnrkr/pppppppp/8/8/8/8/PPPPPPPP/BBQNNRKR w HFhf - 0 1");
  std::uint64_t sum[4] = {0, 0, 0, 0};
  for (int n = 0; n < 960; ++n) {
    const std::string fen = startFen(n);
    ASSERT_TRUE(loadFen(fen)) << n;
    const CastlingFiles files = castlingFiles;
    EXPECT_EQ(gpos.gcastling, kAllCastling) << fen;
    const std::string board = fen.substr(0, fen.find(' '));
    EXPECT_EQ(fenOf(), board + " w KQkq - 0 1") << n;
    EXPECT_EQ(files.king[0], files.king[1]);
    EXPECT_LT(files.rook[castlingBit(0, false)], files.king[0]);
    EXPECT_GT(files.rook[castlingBit(0, true)], files.king[0]);
    for (int d = 1; d <= 3; ++d) sum[d] += perft(d);
    ASSERT_TRUE(loadFen(board + " w KQkq - 0 1")) << n;
    EXPECT_TRUE(castlingFiles == files) << n;
  }
  EXPECT_EQ(sum[1], 18882u);
  EXPECT_EQ(sum[2], 371766u);
  EXPECT_EQ(sum[3], 8224968u);
}

// Positions where castling meets every case of Chess960, counted by Stockfish: a king
// that stays on its square, a rook that stays, a king landing on its rook's square, a
// rook that shields the king's square from a queen behind it (no castling that way).
TEST(Chess960, MovePathsAgainstStockfish) {
  Chess960 on;
  struct Case {
    const char* fen;
    std::uint64_t counts[4];
  };
  const Case cases[] = {
      {"1r2k1r1/pppppppp/8/8/8/8/PPPPPPPP/1R2K1R1 w GBgb - 0 1", {25, 625, 15131, 366277}},
      {"r5kr/8/8/8/8/8/8/R5KR w HAha - 0 1", {24, 479, 11069, 242097}},
      {"2r1kr2/8/8/8/8/8/8/2R1KR2 w FCfc - 0 1", {22, 403, 8802, 184478}},
      {"rk5r/8/8/8/8/8/8/RK5R w HAha - 0 1", {24, 479, 11099, 242723}},
      {"4k3/8/8/8/8/8/8/qRK3R1 w GB - 0 1", {16, 263, 5005, 103642}},
      {"bqnb1rkr/pp3ppp/3ppn2/2p5/5P2/P2P4/NPP1P1PP/BQ1BNRKR w HFhf - 2 9",
       {21, 528, 12189, 326672}},
      {"2nnrbkr/p1qppppp/8/1ppb4/6PP/3PP3/PPP2P2/BQNNRBKR w HEhe - 1 9", {21, 807, 18002, 667366}},
  };
  for (const Case& c : cases) {
    ASSERT_TRUE(loadFen(c.fen));
    const test::Snapshot before = test::Snapshot::take();
    for (int d = 1; d <= 4; ++d) EXPECT_EQ(perft(d), c.counts[d - 1]) << c.fen << " depth " << d;
    EXPECT_TRUE(test::sameSnapshot(test::Snapshot::take(), before));
    EXPECT_TRUE(test::positionOk());
  }
}

// Castling in coordinates: the king taking its own rook with UCI_Chess960, the king's two
// steps without it; the move made and taken back, and the rights it ends.
TEST(Chess960, CastlingMovesAndRights) {
  Chess960 on;
  struct Case {
    const char* fen;
    const char* move;   // the castling as the king taking its rook
    const char* after;  // the FEN after it
  };
  const Case cases[] = {
      {"r5kr/8/8/8/8/8/8/R5KR w HAha - 0 1", "g1h1", "r5kr/8/8/8/8/8/8/R4RK1 b kq - 1 1"},
      {"r5kr/8/8/8/8/8/8/R5KR w HAha - 0 1", "g1a1", "r5kr/8/8/8/8/8/8/2KR3R b kq - 1 1"},
      {"4k3/8/8/8/8/8/8/2R1KR2 w FC - 0 1", "e1f1", "4k3/8/8/8/8/8/8/2R2RK1 b - - 1 1"},
      {"4k3/8/8/8/8/8/8/2R1KR2 w FC - 0 1", "e1c1", "4k3/8/8/8/8/8/8/2KR1R2 b - - 1 1"},
      {"1r2k1r1/1p4p1/8/8/8/8/1P4P1/1R2K1R1 w GBgb - 0 1", "e1g1",
       "1r2k1r1/1p4p1/8/8/8/8/1P4P1/1R3RK1 b kq - 1 1"},
      {"rk5r/8/8/8/8/8/8/RK5R b HAha - 0 1", "b8a8", "2kr3r/8/8/8/8/8/8/RK5R w KQ - 1 2"},
  };
  for (const Case& c : cases) {
    ASSERT_TRUE(loadFen(c.fen));
    const test::Snapshot before = test::Snapshot::take();
    const UciMove m = parseUciMove(c.move);
    ASSERT_EQ(m.kind, UciMoveKind::kMove) << c.fen << " " << c.move;
    ASSERT_TRUE(isCastling(m.move.special)) << c.move;
    EXPECT_EQ(uciMoveText(m.move), c.move);
    char san[16];
    static MoveRecord list[kMoveListSize];
    const int count = generateMoves(list, GenMode::kAll);
    formatSan(m.move, list, count, san, sizeof san);
    EXPECT_STREQ(san, m.move.toCol == kKingSideCol ? "O-O" : "O-O-O");
    playUciMove(m);
    EXPECT_EQ(fenOf(), c.after) << c.move;
    EXPECT_TRUE(test::positionOk()) << c.move;
    backwardMove();
    EXPECT_TRUE(test::sameSnapshot(test::Snapshot::take(), before)) << c.move;
  }
  // A rook that leaves, or is taken on, its start file ends its right alone.
  ASSERT_TRUE(loadFen("1r2k1r1/8/8/8/8/8/8/1R2K1R1 b GBgb - 0 1"));
  ASSERT_TRUE(play("b8b7"));
  EXPECT_EQ(fenOf(), "4k1r1/1r6/8/8/8/8/8/1R2K1R1 w KQk - 1 2");
  ASSERT_TRUE(play("g1g8"));
  EXPECT_EQ(fenOf(), "4k1R1/1r6/8/8/8/8/8/1R2K3 b Q - 0 2");

  // Without Chess960 the standard start castles with the king's two steps, and
  // Shredder-FEN letters are no castling field.
  chess960 = false;
  ASSERT_TRUE(loadFen("r3k2r/8/8/8/8/8/8/R3K2R w KQkq - 0 1"));
  EXPECT_EQ(parseUciMove("e1h1").kind, UciMoveKind::kIllegal);
  ASSERT_EQ(parseUciMove("e1g1").kind, UciMoveKind::kMove);
  EXPECT_EQ(uciMoveText(parseUciMove("e1g1").move), "e1g1");
  char err[256];
  EXPECT_FALSE(setFen("r3k2r/8/8/8/8/8/8/R3K2R w HAha - 0 1", err, sizeof err));
  chess960 = true;
  ASSERT_TRUE(loadFen("r3k2r/8/8/8/8/8/8/R3K2R w KQkq - 0 1"));
  EXPECT_EQ(parseUciMove("e1g1").kind, UciMoveKind::kIllegal);
  ASSERT_EQ(parseUciMove("e1h1").kind, UciMoveKind::kMove);
  EXPECT_TRUE(isCastling(parseUciMove("e1h1").move.special));
}

// X-FEN writes a right by the rook's file only when another rook stands farther out;
// every castling field that names no rook, or a king not between its rooks, is refused
// with one line and the start position.
TEST(Chess960, FenFieldsAndRefusals) {
  Chess960 on;
  ASSERT_TRUE(loadFen("1r2k1r1/8/8/8/8/8/8/RR2K1RR w GBgb - 0 1"));
  EXPECT_EQ(fenOf(), "1r2k1r1/8/8/8/8/8/8/RR2K1RR w GBkq - 0 1");
  ASSERT_TRUE(loadFen("4k3/8/8/8/8/8/8/RR2K1RR w KQ - 0 1"));
  EXPECT_EQ(castlingFiles.rook[castlingBit(0, true)], kKingSideRookCol);
  EXPECT_EQ(fenOf(), "4k3/8/8/8/8/8/8/RR2K1RR w KQ - 0 1");
  ASSERT_TRUE(loadFen("1r2k3/8/8/8/8/8/8/RR2K1RR w Gb - 0 1"));
  EXPECT_EQ(fenOf(), "1r2k3/8/8/8/8/8/8/RR2K1RR w Gq - 0 1");

  const Language before = refusalLanguage;
  refusalLanguage = Language::kEnglish;
  struct Case {
    const char* fen;
    const char* error;
  };
  const Case cases[] = {
      {"1r2k1r1/8/8/8/8/8/8/1R2K1R1 w FBgb - 0 1",
       "bad FEN: a castling right on a file without its rook"},
      {"1r2k3/8/8/8/8/8/8/1R2K3 w K - 0 1", "bad FEN: a castling right on a file without its rook"},
      {"4k3/8/8/8/8/8/8/4KRR1 w GF - 0 1",
       "bad FEN: the king does not stand between its castling rooks"},
      {"4k3/8/8/8/8/8/8/4KRR1 w KF - 0 1",
       "bad FEN: the king does not stand between its castling rooks"},
      {"4k3/8/8/8/8/8/4K3/R6R w HA - 0 1",
       "bad FEN: a castling right without its king on its home rank"},
      {"4k3/8/8/8/8/8/8/R3K2R w KK - 0 1",
       "bad FEN: the castling field must be - or letters of KQkq, A-H and a-h"},
      {"4k3/8/8/8/8/8/8/R3K2R w KX - 0 1",
       "bad FEN: the castling field must be - or letters of KQkq, A-H and a-h"},
  };
  char err[256];
  for (const Case& c : cases) {
    EXPECT_FALSE(setFen(c.fen, err, sizeof err)) << c.fen;
    EXPECT_STREQ(err, c.error) << c.fen;
    EXPECT_EQ(fenOf(), kStandardStartFen);
  }
  refusalLanguage = before;
}

// The protocols: UCI_Chess960 reads Shredder-FEN, writes castling as the king taking its
// rook and refuses a castling field at odds with the rooks; xboard's variant fischerandom
// reads O-O and O-O-O; without them standard chess is as it was.
TEST(Chess960, Protocols) {
  test::Scratch dir;
  const auto run = [&](const char* program, const std::string& input) {
    std::ofstream(dir / "input") << input;
    const std::string cmd =
        "cd '" + dir.path().string() + "' && '" + program + "' <input >out 2>err";
    EXPECT_EQ(std::system(cmd.c_str()), 0);
    std::vector<std::string> lines;
    std::istringstream in(test::slurp(dir / "out"));
    for (std::string line; std::getline(in, line);)
      if (line.rfind("info depth", 0) != 0 && line.rfind("feature", 0) != 0 &&
          line.rfind("#", 0) != 0)
        lines.push_back(line);
    return lines;
  };
  const std::vector<std::string> uci = run(SACH_UCI_BINARY,
                                           "setoption name UCI_Chess960 value true\n"
                                           "position fen 4k3/8/8/8/8/8/8/4KRR1 w GF - 0 1\n"
                                           "position fen r3k2r/8/8/8/8/8/8/R3K2R w HAha - 0 1\n"
                                           "go depth 2 searchmoves e1h1\n"
                                           "position fen r5kr/8/8/8/8/8/8/R5KR w HAha - 0 1 "
                                           "moves g1h1\n"
                                           "go perft 2\n"
                                           "setoption name UCI_Chess960 value false\n"
                                           "position fen r3k2r/8/8/8/8/8/8/R3K2R w KQkq - 0 1\n"
                                           "go depth 2 searchmoves e1g1\n"
                                           "quit\n");
  ASSERT_GE(uci.size(), 4u);
  EXPECT_EQ(uci[0],
            "info string FEN refused: 4k3/8/8/8/8/8/8/4KRR1 w GF - 0 1 (bad FEN: the king does "
            "not stand between its castling rooks); the last position stays");
  EXPECT_EQ(uci[1], "bestmove e1h1");
  EXPECT_NE(std::find(uci.begin(), uci.end(), "Nodes searched: 468"), uci.end());  // Stockfish's
  // The move, with or without a ponder move: quit may come before the last depth ends.
  EXPECT_EQ(uci.back().substr(0, 13), "bestmove e1g1") << uci.back();

  const std::vector<std::string> xboard = run(SACH_XBOARD_BINARY,
                                              "xboard\nprotover 2\nnew\n"
                                              "variant fischerandom\n"
                                              "setboard r5kr/8/8/8/8/8/8/R5KR w HAha - 0 1\n"
                                              "force\nO-O-O\nO-O\nc1d1\n"
                                              "setboard 4k3/8/8/8/8/8/8/4KRR1 w GF - 0 1\n"
                                              "new\nO-O\nvariant crazyhouse\nquit\n");
  const std::vector<std::string> expectedXboard = {
      "Illegal move: c1d1",  // after O-O-O the rook stands on d1
      "tellusererror Illegal position: bad FEN: the king does not stand between its castling "
      "rooks",
      "Error (unknown command): O-O",  // a new game is standard chess
      "Error (unsupported variant): crazyhouse"};
  EXPECT_EQ(xboard, expectedXboard);
}

}  // namespace
}  // namespace sach
