// Soak games: seeded random games played through the real start-up, main loop and
// prompt, with typed moves, engine moves at depths 1 to 3, take-backs of one or several
// half-moves, board and notation displays and refused answers. Before every prompt the
// game position must keep its invariants and the move list must equal the legal moves
// that stockfish finds in the same position.

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <string>

#include "board/draws.h"
#include "game/console.h"
#include "game/main.h"
#include "oracle.h"
#include "search/search.h"
#include "testutil.h"

namespace sach {
namespace {

namespace fs = std::filesystem;

// The board of a FEN in the "position.txt" format, with the given side and depth.
std::string positionFile(const std::string& fen, int searchDepth) {
  EXPECT_TRUE(test::loadFen(fen));
  std::string text;
  for (int row = 9; row >= 2; --row) {
    for (int col = 2; col <= 9; ++col) {
      const int p = gpos.ga[squareCode(row, col)];
      text += static_cast<char>(p >= 0 ? '0' + p : 64 - p);
    }
    text += '\n';
  }
  text += gpos.gonmove == 0 ? "1\n" : "0\n";
  return text + std::to_string(searchDepth) + "\n";
}

struct Plan {
  std::string fen;
  int depth;
  int turns;              // turns before the game is ended with -4
  bool toTheLimit;        // only typed moves, until the history refuses one
  bool standard = false;  // the game under --standard
};

// One game: the prompt reads a pipe that the turn hook fills with the next answer.
class SoakGame {
 public:
  SoakGame(Oracle* sf, std::uint64_t seed, const Plan& plan) : sf_(sf), rng_(seed), plan_(plan) {}

  void play() {
    dir_ = fs::path(::testing::TempDir()) /
           ("sach-soak-" + std::to_string(::getpid()) + "-" + std::to_string(rng_.next() % 100000));
    fs::create_directories(dir_);
    {
      std::ofstream f(dir_ / "position.txt");
      f << positionFile(plan_.fen, plan_.depth);
    }
    const fs::path cwd = fs::current_path();
    fs::current_path(dir_);

    int fds[2];
    ASSERT_EQ(pipe(fds), 0);
    std::FILE* in = fdopen(fds[0], "r");
    writer_ = fdopen(fds[1], "w");
    std::FILE* out = plan_.toTheLimit ? std::tmpfile() : std::fopen("/dev/null", "w");
    conIn = in;
    conOut = out;
    current_ = this;
    setTurnHook(&SoakGame::hook);

    GameOptions options;
    options.standard = plan_.standard;
    const int status = runGame(options);
    rules = Rules::kOwn;

    setTurnHook(nullptr);
    conIn = stdin;
    conOut = stdout;
    EXPECT_EQ(status, 0);
    if (plan_.toTheLimit) {
      EXPECT_TRUE(sawLimit_) << "the game never reached the history limit";
      std::fflush(out);
      std::rewind(out);
      std::string text;
      char buf[4096];
      std::size_t n;
      while ((n = std::fread(buf, 1, sizeof buf, out)) > 0) text.append(buf, n);
      EXPECT_NE(text.find("historia partie je plna"), std::string::npos);
    }
    std::fclose(in);
    std::fclose(writer_);
    std::fclose(out);
    fs::current_path(cwd);
    fs::remove_all(dir_);
  }

  int turns() const { return turns_; }
  int castlings() const { return castlings_; }
  int draws() const { return draws_; }
  int engineMoves() const { return engineMoves_; }
  int takeBacks() const { return takeBacks_; }
  int maxPly() const { return maxPly_; }

 private:
  static void hook() { current_->turn(); }

  void send(const std::string& s) {
    std::fprintf(writer_, "%s\n", s.c_str());
    std::fflush(writer_);
  }

  void checkPosition() {
    EXPECT_TRUE(test::positionOk()) << "turn " << turns_;
    std::map<std::string, std::uint64_t> theirs;
    std::uint64_t total = 0;
    const std::string fen = test::fenOf();
    if (!sf_->perft(fen, 1, &theirs, &total)) {
      ADD_FAILURE() << "stockfish gave no answer for " << fen;
      broken_ = true;
      return;
    }
    std::set<std::string> ours;
    for (int i = 0; i < gcm; ++i) ours.insert(test::uci(gmove[i]));
    for (int i = 0; i < gcm; ++i) castlings_ += isCastling(gmove[i].special);
    std::set<std::string> expected;
    for (const auto& [m, n] : theirs) expected.insert(m);
    EXPECT_EQ(ours.size(), static_cast<std::size_t>(gcm)) << fen << ": a move listed twice";
    if (ours != expected) {
      ADD_FAILURE() << fen << ": the move list differs from the legal moves";
      broken_ = true;
    }
  }

  void turn() {
    ++turns_;
    if (gpos.pgt > maxPly_) maxPly_ = gpos.pgt;
    checkPosition();
    if (broken_ || turns_ > plan_.turns) {
      send("-4");
      return;
    }
    if (plan_.toTheLimit) {
      limitTurn();
      return;
    }
    if (pendingTakeBacks_ > 0 && gpos.pgt > 0) {
      --pendingTakeBacks_;
      ++takeBacks_;
      send("-1");
      return;
    }
    pendingTakeBacks_ = 0;
    const int r = rng_.below(100);
    const bool drawn = gameDrawn() != DrawReason::kNone;
    draws_ += drawn;
    if (gcm == 0 || drawn) {
      // Mate, stalemate or a draw by rule: a move number and 0 are refused, then go back.
      send(gpos.pgt > 0 ? "1 0 -1" : "1 0 -4");
      takeBacks_ += gpos.pgt > 0;
    } else if (r < 55) {
      send(std::to_string(1 + rng_.below(gcm)));
    } else if (r < 65) {
      ++engineMoves_;
      send("0");
    } else if (r < 75 && gpos.pgt > 0) {
      pendingTakeBacks_ = rng_.below(4);
      ++takeBacks_;
      send("-1");
    } else if (r < 80) {
      send("-2");
    } else if (r < 85) {
      send("-3");
    } else {
      // Refused answers, re-asked silently, then a move.
      static const char* const kRefused[] = {"+1", "1a",          "--1",         "a",
                                             "-5", "99999999999", "-2147483649", "x-"};
      send(std::string(kRefused[rng_.below(8)]) + " " + std::to_string(gcm + 1 + rng_.below(5)) +
           " " + std::to_string(1 + rng_.below(gcm)));
    }
  }

  // Plays on until the history has no room; there a move number and 0 are refused with
  // the explanation, and -1 is still taken.
  void limitTurn() {
    if (!roomForMove()) {
      if (!sawLimit_) {
        sawLimit_ = true;
        limitPly_ = gpos.pgt;
        send(gcm > 0 ? "1 0 -1" : "-1");
        return;
      }
      send("-4");
      return;
    }
    if (sawLimit_) {
      EXPECT_EQ(gpos.pgt, limitPly_ - 1) << "the take-back at the limit was not carried out";
      send("-4");
      return;
    }
    send(gcm > 0 ? std::to_string(1 + rng_.below(gcm)) : "-1");
  }

  static inline SoakGame* current_ = nullptr;
  Oracle* sf_;
  test::Rng rng_;
  Plan plan_;
  fs::path dir_;
  std::FILE* writer_ = nullptr;
  int turns_ = 0, engineMoves_ = 0, takeBacks_ = 0, maxPly_ = 0, pendingTakeBacks_ = 0;
  int castlings_ = 0, draws_ = 0;
  bool broken_ = false, sawLimit_ = false;
  int limitPly_ = 0;
};

const char* const kStarts[] = {
    "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w - -",
    "rnbqkbnr/pppp1ppp/8/4p3/4P3/5N2/PPPP1PPP/RNBQKB1R b - -",  // Black to move
    "3k4/1P6/8/8/8/8/r7/2R1K3 w - -",                           // an ending
    "6k1/5ppp/8/8/8/8/5PPP/1R4K1 w - -",                        // mate in one
    "n1n5/PPPk4/8/8/8/8/4Kppp/5N1N b - -",                      // promotions
    "8/7p/p5pb/4k3/P1pPn3/8/P5PP/1rB2RK1 b - d3",               // en passant (dropped by the file)
    "r4rk1/1pp1qppp/p1np1n2/2b1p1B1/2B1P1b1/P1NP1N2/1PP1QPPP/R4RK1 w - -",
};

void soak(int games, int turnsPerGame, std::uint64_t seed) {
  if (!stockfishInstalled())
    GTEST_SKIP() << "stockfish is neither on the PATH nor in /usr/games"
                 << " (apt-get install stockfish); soak games not run";
  signal(SIGPIPE, SIG_IGN);
  Oracle sf;
  ASSERT_TRUE(sf.start());
  int turns = 0, engineMoves = 0, takeBacks = 0;
  for (int g = 0; g < games; ++g) {
    const Plan plan{kStarts[g % std::size(kStarts)], 1 + g % 3, turnsPerGame, false};
    SoakGame game(&sf, seed + g, plan);
    game.play();
    turns += game.turns();
    engineMoves += game.engineMoves();
    takeBacks += game.takeBacks();
    if (::testing::Test::HasFailure()) return;
  }
  std::printf("%d games, %d turns, %d engine moves, %d take-backs\n", games, turns, engineMoves,
              takeBacks);
  EXPECT_GT(engineMoves, games);
  EXPECT_GT(takeBacks, games);
}

TEST(Soak, ShortGames) { soak(6, 150, 7); }

// Under --standard from positions with castling rights (a position file has those whose
// king and rook stand at home): castling among the listed moves, draws by rule reached.
const char* const kStandardStarts[] = {
    "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq -",
    "r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq -",
    "r3k2r/8/8/8/8/8/8/R3K2R b KQkq -",
    "r3k2r/Pppp1ppp/1b3nbN/nP6/BBP1P3/q4N2/Pp1P2PP/R2Q1RK1 w kq -",
    "4k3/8/8/8/8/8/2n5/R3K2R w KQ -",
};

TEST(Soak, StandardChessGames) {
  if (!stockfishInstalled())
    GTEST_SKIP() << "stockfish is neither on the PATH nor in /usr/games"
                 << " (apt-get install stockfish); soak games not run";
  signal(SIGPIPE, SIG_IGN);
  Oracle sf;
  ASSERT_TRUE(sf.start());
  test::StandardChess standard;
  int turns = 0, castlings = 0, draws = 0;
  for (int g = 0; g < 10; ++g) {
    Plan plan{kStandardStarts[g % std::size(kStandardStarts)], 1 + g % 2, 150, false, true};
    SoakGame game(&sf, 1500 + g, plan);
    rules = Rules::kStandard;  // the position file is made under the rules it is read by
    game.play();
    turns += game.turns();
    castlings += game.castlings();
    draws += game.draws();
    if (::testing::Test::HasFailure()) return;
  }
  std::printf("%d turns, %d castlings listed, %d drawn positions\n", turns, castlings, draws);
  EXPECT_GT(castlings, 100);
}

TEST(SlowSoak, TensOfThousandsOfTurns) { soak(42, 1000, 1000); }

// A game of typed moves at depth 1 runs into the history limit: a move number and 0 are
// refused with the explanation, a take-back is still carried out, and -4 ends cleanly.
TEST(Soak, GameToTheHistoryLimit) {
  if (!stockfishInstalled())
    GTEST_SKIP() << "stockfish is neither on the PATH nor in /usr/games"
                 << "; soak game not run";
  signal(SIGPIPE, SIG_IGN);
  Oracle sf;
  ASSERT_TRUE(sf.start());
  SoakGame game(&sf, 99, Plan{kStarts[0], 1, 5000, true});
  game.play();
  // 1000 records less the 46 of the longest capture line at depth 1.
  EXPECT_EQ(game.maxPly(), 954);
}

}  // namespace
}  // namespace sach
