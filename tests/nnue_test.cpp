// The learned evaluation: the incremental accumulators against a fresh one after every
// kind of move, the portable and the vector path, a hand-computed fixture net, the net
// file's refusals, the built-in net's values and the trainer's export check.
#include "eval/nnue.h"

#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "../tools/datagen.h"
#include "testutil.h"

namespace sach {
namespace {

using test::loadFen;

// Restores the built-in net and the vector path when a test ends.
struct NetGuard {
  ~NetGuard() {
    loadEmbeddedNet();
    nnueUseVector(true);
  }
};

// A net file image of the program's shape: all weights 0 unless set.
struct NetImage {
  std::vector<unsigned char> bytes = std::vector<unsigned char>(kNetFileSize, 0);
  NetImage() {
    std::memcpy(bytes.data(), "SACHNNUE", 8);
    const std::uint32_t words[5] = {kNnueInputs, kHidden, kNnueQa, kNnueQb, kEvalScale};
    for (int i = 0; i < 5; ++i) word(8 + 4 * i, words[i]);
  }
  void word(std::size_t at, std::uint32_t v) {
    for (int k = 0; k < 4; ++k) bytes[at + k] = static_cast<unsigned char>(v >> (8 * k));
  }
  void put16(std::size_t at, int v) {
    bytes[at] = static_cast<unsigned char>(v & 255);
    bytes[at + 1] = static_cast<unsigned char>((v >> 8) & 255);
  }
  void ft(int input, int hidden, int v) {
    put16(kNetHeaderSize + 2 * (static_cast<std::size_t>(input) * kHidden + hidden), v);
  }
  void ftBias(int hidden, int v) {
    put16(kNetHeaderSize + 2 * (std::size_t{kNnueInputs} * kHidden + hidden), v);
  }
  void out(int i, int v) {
    put16(kNetHeaderSize + 2 * (std::size_t{kNnueInputs} * kHidden + kHidden + i), v);
  }
  void outBias(std::int32_t v) { word(kNetFileSize - 4, static_cast<std::uint32_t>(v)); }
  bool load(std::string* err = nullptr) {
    char e[256] = "";
    const bool ok = loadNet(bytes.data(), bytes.size(), e, sizeof e);
    if (err != nullptr) *err = e;
    return ok;
  }
};

// Positions with every kind of move within reach: castling both ways, en passant,
// promotions with and without a capture, and captures.
const char* const kGamePositions[] = {
    "r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq - 0 1",
    "rnbqkbnr/ppp1p1pp/8/3pPp2/8/8/PPPP1PPP/RNBQKBNR w KQkq f6 0 3",
    "n1n5/PPPk4/8/8/8/8/4Kppp/5N1N b - - 0 1",
    "r3k2r/Pppp1ppp/1b3nbN/nP6/BBP1P3/q4N2/Pp1P2PP/R2Q1RK1 w kq - 0 1",
    "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1",
};

// Random games walked as a search walks them, forward and back, from each position: at
// every ply the accumulators updated move by move give the evaluation from scratch, on
// both paths; and every kind of move was met.
TEST(NnueAccumulator, EqualsAFreshOneAfterEveryKindOfMove) {
  NetGuard guard;
  test::StandardChess standard;
  auto stack = std::make_unique<NnueStack>();
  std::mt19937 rng(7);
  int kinds[5] = {0, 0, 0, 0, 0};  // quiet, capture, castling, en passant, promotion
  for (const bool vector : {false, true}) {
    nnueUseVector(vector);
    for (const char* fen : kGamePositions) {
      SCOPED_TRACE(fen);
      for (int game = 0; game < 20; ++game) {
        ASSERT_TRUE(loadFen(fen));
        nnueRoot(stack.get());
        int played = 0;
        for (int ply = 0; ply < 60 && played < kNnueStackSize - 1; ++ply) {
          MoveRecord list[kMoveListSize];
          const int count = generateMoves(list, GenMode::kAll);
          if (count == 0) break;
          const MoveRecord& m = list[rng() % count];
          const bool capture = gpos.ga[squareCode(m.toRow, m.toCol)] != kEmpty;
          ++kinds[isCastling(m.special)    ? 2
                  : isEnPassant(m.special) ? 3
                  : isPromotion(m.special) ? 4
                  : capture                ? 1
                                           : 0];
          forwardMove(m);
          nnueMoved();
          ++played;
          // Now and then one ply back and another move, as a search does.
          if (rng() % 4 == 0 && played > 1) {
            backwardMove();
            --played;
            continue;
          }
          ASSERT_EQ(nnueSearchEvaluation(), nnueEvaluation())
              << "ply " << ply << " " << test::fenOf();
        }
      }
    }
  }
  for (int k = 0; k < 5; ++k) EXPECT_GT(kinds[k], 0) << "move kind " << k << " never met";
}

// Chess960's castlings, where the king may land on its rook's square or stay put.
TEST(NnueAccumulator, FollowsChess960Castling) {
  NetGuard guard;
  test::StandardChess standard;
  chess960 = true;
  auto stack = std::make_unique<NnueStack>();
  int castlings = 0;
  for (const char* fen : {"1r2k1r1/pppppppp/8/8/8/8/PPPPPPPP/1R2K1R1 w GBgb - 0 1",
                          "r5kr/pppppppp/8/8/8/8/PPPPPPPP/R5KR w HAha - 0 1"}) {
    ASSERT_TRUE(loadFen(fen));
    nnueRoot(stack.get());
    MoveRecord list[kMoveListSize];
    const int count = generateMoves(list, GenMode::kAll);
    for (int i = 0; i < count; ++i) {
      if (!isCastling(list[i].special)) continue;
      ++castlings;
      forwardMove(list[i]);
      nnueMoved();
      EXPECT_EQ(nnueSearchEvaluation(), nnueEvaluation()) << test::fenOf();
      backwardMove();
    }
  }
  chess960 = false;
  resetGame();
  EXPECT_EQ(castlings, 4);
}

TEST(NnueAccumulator, PortableAndVectorPathsAgree) {
  NetGuard guard;
  if (!nnueUseVector(true)) GTEST_SKIP() << "no AVX2 on this processor";
  for (const char* fen : kGamePositions) {
    ASSERT_TRUE(loadFen(fen));
    nnueUseVector(false);
    const int portable = nnueEvaluation();
    nnueUseVector(true);
    EXPECT_EQ(nnueEvaluation(), portable) << fen;
  }
}

// A net of a few known weights, computed by hand, on three pieces: White's king and rook
// h1, Black's king e8. Hidden 0 counts the pieces (10 each); hidden 1 is clipped at
// kNnueQa by its bias; hidden 2 sees the own king on e1 (input 5 * 64 + 4 = 324, which
// from Black's side is its king on e8); hidden 3 the other side's king on e8 (input 384 +
// 5 * 64 + 60 = 764, from Black's side White's king on e1).
TEST(NnueFixture, GivesTheHandComputedOutput) {
  NetGuard guard;
  NetImage net;
  for (int input = 0; input < kNnueInputs; ++input) net.ft(input, 0, 10);
  net.ftBias(1, 300);
  net.ft(324, 2, 100);
  net.ft(764, 3, 50);
  net.out(0, 512);              // us: 1.0 per hidden 0
  net.out(1, 1024);             // us: 2.0 per hidden 1
  net.out(2, 512);              // us: 1.0 per hidden 2
  net.out(3, -512);             // us: -1.0 per hidden 3
  net.out(kHidden + 0, -1024);  // them: -2.0 per hidden 0
  net.out(kHidden + 2, 256);    // them: 0.5 per hidden 2
  net.outBias(1000);
  ASSERT_TRUE(net.load());
  struct Case {
    const char* fen;
    int cp;
  };
  const Case cases[] = {
      // Both sides: h0 30, h1 255, h2 100, h3 50. 30*512 + 255*1024 + 100*512 - 50*512
      // - 30*1024 + 100*256 + 1000 = 297960; times 160 / (255 * 512): 365.1.
      {"4k3/8/8/8/8/8/8/4K2R w - - 0 1", 365},
      {"4k3/8/8/8/8/8/8/4K2R b - - 0 1", 365},
      // The king on d1. White: h2 0, h3 50; Black: h2 100, h3 0. White to move:
      // 30*512 + 255*1024 - 50*512 - 30*1024 + 100*256 + 1000 = 246760: 302.4.
      {"4k3/8/8/8/8/8/8/3K3R w - - 0 1", 302},
      // Black to move: 30*512 + 255*1024 + 100*512 - 30*1024 + 1000 = 297960: 365.1.
      {"4k3/8/8/8/8/8/8/3K3R b - - 0 1", 365},
  };
  for (const bool vector : {false, true}) {
    nnueUseVector(vector);
    for (const Case& c : cases) {
      ASSERT_TRUE(loadFen(c.fen));
      EXPECT_EQ(nnueEvaluation(), c.cp) << c.fen;
    }
  }
}

// The built-in net's values on a few positions, so that a change of the net, the
// inputs' order or the arithmetic shows; a new net re-pins them.
TEST(NnueBuiltin, EvaluatesKnownPositionsAsPinned) {
  NetGuard guard;
  struct Case {
    const char* fen;
    int cp;
  };
  const Case cases[] = {
      {"rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1", 19},
      {"rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR b KQkq - 0 1", 19},
      {"rnb1kbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1", 858},
      {"r1bqkbnr/pppp1ppp/2n5/1B2p3/4P3/5N2/PPPP1PPP/RNBQK2R b KQkq - 3 3", 4},
      {"8/8/4k3/3p4/3P4/4K3/8/8 w - - 0 1", 4},
      {"6k1/5ppp/8/8/8/8/5PPP/3R2K1 w - - 0 1", 546},
  };
  for (const bool vector : {false, true}) {
    nnueUseVector(vector);
    for (const Case& c : cases) {
      ASSERT_TRUE(loadFen(c.fen));
      EXPECT_EQ(nnueEvaluation(), c.cp) << c.fen;
    }
  }
}

TEST(NnueLoader, RefusesWhatIsNoNetOfThisShapeAndKeepsTheNetInUse) {
  NetGuard guard;
  ASSERT_TRUE(loadFen(kGamePositions[0]));
  const int before = nnueEvaluation();
  struct Case {
    const char* what;
    void (*spoil)(NetImage&);
    const char* error;
  };
  const Case cases[] = {
      {"another magic", [](NetImage& n) { n.bytes[0] = 'X'; },
       "not a net of this program: no SACHNNUE header"},
      {"another hidden size", [](NetImage& n) { n.word(12, 128); },
       "a net of 768 x 128, this program needs 768 x 256"},
      {"another scale", [](NetImage& n) { n.word(24, kEvalScale + 1); },
       "not a net of this program: other quantisation or scale"},
      {"truncated", [](NetImage& n) { n.bytes.pop_back(); },
       "a net file of 394783 bytes, this shape needs 394784"},
      {"oversized", [](NetImage& n) { n.bytes.push_back(0); },
       "a net file of 394785 bytes, this shape needs 394784"},
      {"header only", [](NetImage& n) { n.bytes.resize(kNetHeaderSize); },
       "a net file of 28 bytes, this shape needs 394784"},
      {"too short for a header", [](NetImage& n) { n.bytes.resize(5); },
       "not a net of this program: no SACHNNUE header"},
      {"weights that overflow", [](NetImage& n) { n.ft(3, 7, 1100); },
       "not a net of this program: first-layer weights too large"},
  };
  for (const Case& c : cases) {
    NetImage net;
    c.spoil(net);
    std::string err;
    EXPECT_FALSE(net.load(&err)) << c.what;
    EXPECT_EQ(err, c.error) << c.what;
    EXPECT_EQ(nnueEvaluation(), before) << c.what;
  }

  // The file loader: missing, a directory, a file of the wrong size.
  test::Scratch scratch;
  const std::filesystem::path& dir = scratch.path();
  const std::string bad = (dir / "short.nnue").string();
  std::ofstream(bad) << "SACHNNUE";
  char err[512];
  EXPECT_FALSE(loadNetFile((dir / "none.nnue").c_str(), err, sizeof err));
  EXPECT_EQ(std::string(err),
            "cannot read net " + (dir / "none.nnue").string() + ": No such file or directory");
  EXPECT_FALSE(loadNetFile(dir.c_str(), err, sizeof err));
  EXPECT_EQ(std::string(err), "cannot read net " + dir.string() + ": not a regular file");
  EXPECT_FALSE(loadNetFile(bad.c_str(), err, sizeof err));
  EXPECT_EQ(std::string(err), "net " + bad + ": 8 bytes, a net of this program has 394784");
  EXPECT_EQ(nnueEvaluation(), before);
  EXPECT_STREQ(netName(), "built in");

  // A good file loads and names itself.
  NetImage good;
  good.outBias(1 << 20);
  const std::string path = (dir / "good.nnue").string();
  std::ofstream(path, std::ios::binary)
      .write(reinterpret_cast<const char*>(good.bytes.data()),
             static_cast<std::streamsize>(good.bytes.size()));
  ASSERT_TRUE(loadNetFile(path.c_str(), err, sizeof err)) << err;
  EXPECT_EQ(netName(), path);
  EXPECT_EQ(nnueEvaluation(), (1 << 20) * kEvalScale / (kNnueQa * kNnueQb));
}

}  // namespace
}  // namespace sach

namespace sach {
namespace {

int statusOf(const std::string& command) {
  const int status = std::system(command.c_str());
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// The data tool end to end on a tiny scale: whole 32-byte records of quiet positions with
// the search's score and the result, a second run that resumes and plays nothing again,
// and its refusals.
TEST(DatagenTool, WritesWholeRecordsAndResumes) {
  test::StandardChess standard;
  test::Scratch scratch;
  const std::string tool = SACH_DATAGEN_BINARY;
  const std::string out = scratch / "data.bin", log = scratch / "log.txt";
  const std::string run = tool + " --games 3 --nodes 400 --seed 5 --workers 2 " + out + " 2>" + log;
  ASSERT_EQ(statusOf(run), 0);
  const auto size = std::filesystem::file_size(out);
  ASSERT_GT(size, 0u);
  ASSERT_EQ(size % sizeof(TrainingRecord), 0u);
  std::vector<TrainingRecord> records(size / sizeof(TrainingRecord));
  std::ifstream(out, std::ios::binary)
      .read(reinterpret_cast<char*>(records.data()), static_cast<std::streamsize>(size));
  static constexpr char kLetters[] = "PNBRQKpnbrqk";
  bool games[3] = {false, false, false};
  for (const TrainingRecord& r : records) {
    ASSERT_LT(r.game, 3u);
    games[r.game] = true;
    EXPECT_LE(r.result, 2);
    // The record as a FEN: a position the program accepts, not in check.
    std::string board[8];
    int n = 0;
    for (int s = 0; s < 64; ++s) {
      char c = '1';
      if (r.occupied >> s & 1) {
        const int nibble = (r.pieces[n / 2] >> (4 * (n % 2))) & 15;
        ASSERT_LT(nibble, 12);
        c = kLetters[nibble];
        ++n;
      }
      board[s / 8] += c;
    }
    std::string fen;
    for (int rank = 7; rank >= 0; --rank) fen += board[rank] + (rank > 0 ? "/" : "");
    fen += r.sideToMove ? " b - - 0 1" : " w - - 0 1";
    ASSERT_TRUE(loadFen(fen));
    EXPECT_FALSE(gameInCheck()) << fen;
  }
  for (bool g : games) EXPECT_TRUE(g);
  // Again: every game is there, nothing is played, the file stays.
  ASSERT_EQ(statusOf(run), 0);
  EXPECT_EQ(std::filesystem::file_size(out), size);
  std::ifstream logText(log);
  const std::string first((std::istreambuf_iterator<char>(logText)), {});
  EXPECT_NE(first.find("0 games of 3 to play"), std::string::npos) << first;

  const char* const refusals[] = {"",          "--games 0 x", "--nodes x x", "--workers 0 x",
                                  "--bogus x", "a b",         "--games",     "--evaluation x x"};
  for (const char* args : refusals)
    EXPECT_EQ(statusOf(tool + " " + args + " >/dev/null 2>&1"), 2) << args;
}

// The export check on a small sample: the trainer's float network (the built-in net's
// checkpoint) on positions of its validation part, against the engine's evaluation.
TEST(NnueExport, TheEngineAgreesWithTheTrainersFloatNetwork) {
  test::Scratch scratch;
  const std::string out = scratch / "out.txt";
  ASSERT_EQ(statusOf(std::string(SACH_NNUE_BINARY) +
                     " check builtin " SACH_SOURCE_DIR "/tests/data/nnue/sample.txt >" + out),
            0);
  std::ifstream in(out);
  std::string line;
  std::getline(in, line);
  EXPECT_EQ(line.rfind("100 positions: mean difference", 0), 0u) << line;
  EXPECT_NE(line.find(" 0 beyond 8.0 cp"), std::string::npos) << line;
}

}  // namespace
}  // namespace sach
