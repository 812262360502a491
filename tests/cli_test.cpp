// The three programs as a command-line user meets them: options, FEN and PGN, Ctrl-C
// while the engine thinks, and the environments they refuse (unreadable files, a
// directory, a FIFO, a full disk behind standard output).

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sched.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "board/fen.h"
#include "board/movegen.h"
#include "game/console.h"
#include "game/main.h"
#include "game/pgn.h"
#include "oracle.h"
#include "search/search.h"
#include "testutil.h"

namespace sach {
namespace {

namespace fs = std::filesystem;
using test::kSanitized;
using test::Scratch;
using test::slurp;

constexpr char kPrompt[] = "porad. c. tahu(";
constexpr char kMiddleGame[] = "r1bq1rk1/pp2bppp/2n1pn2/3p4/2PP4/2N1PN2/PP3PPP/R1BQKB1R w - - 0 8";

int lineCount(const std::string& s) {
  int n = 0;
  for (char c : s) n += c == '\n';
  return n;
}

struct Outcome {
  int status;
  std::string out;
  std::string err;
};

// Runs `command` through the shell in `dir`, with `input` on standard input; its
// standard output goes to a file unless `ownOutput` says that the command redirects it.
Outcome shell(const Scratch& dir, const std::string& command, const std::string& input = "",
              bool ownOutput = false) {
  std::ofstream(dir / "input", std::ios::binary) << input;
  std::ofstream(dir / "out");
  const std::string cmd = "cd '" + dir.path().string() + "' && (" + command + ") <input " +
                          (ownOutput ? "" : ">out ") + "2>err";
  const int raw = std::system(cmd.c_str());
  return {WIFEXITED(raw) ? WEXITSTATUS(raw) : -1, slurp(dir / "out"), slurp(dir / "err")};
}

// ---------------------------------------------------------------------------------------
// Options

struct OptionCase {
  const char* name;
  const char* binary;
  const char* args;
  int status;
  const char* outStart;  // the start of standard output, or nullptr for none at all
  bool errLine;          // one line on the error output, with the hint to --help
};

class Options : public ::testing::TestWithParam<OptionCase> {};

TEST_P(Options, AnswerAsCommandLineUsersExpect) {
  const OptionCase& c = GetParam();
  Scratch dir;
  const Outcome r = shell(dir, std::string("'") + c.binary + "' " + c.args, "-4\n");
  EXPECT_EQ(r.status, c.status) << r.err;
  if (c.outStart == nullptr)
    EXPECT_EQ(r.out, "");
  else
    EXPECT_EQ(r.out.rfind(c.outStart, 0), 0u) << r.out.substr(0, 300);
  if (c.errLine) {
    EXPECT_EQ(lineCount(r.err), 1) << r.err;
    EXPECT_NE(r.err.find("--help)"), std::string::npos) << r.err;
  } else {
    EXPECT_EQ(r.err, "");
  }
}

constexpr char kGame[] = SACH_BINARY;
constexpr char kPerft[] = SACH_PERFT_BINARY;
constexpr char kBench[] = SACH_BENCH_BINARY;
constexpr char kUci[] = SACH_UCI_BINARY;

INSTANTIATE_TEST_SUITE_P(
    Cli, Options,
    ::testing::Values(
        OptionCase{"sach_help", kGame, "--help", 0, "pouzitie: sach [--fen FEN", false},
        OptionCase{"sach_h", kGame, "-h", 0, "pouzitie: sach", false},
        OptionCase{"sach_version", kGame, "--version", 0, "sach " SACH_VERSION "\n", false},
        OptionCase{"sach_unknown", kGame, "--bogus", 2, nullptr, true},
        OptionCase{"sach_argument", kGame, "position.txt", 2, nullptr, true},
        OptionCase{"sach_depth_21", kGame, "--depth 21", 2, nullptr, true},
        OptionCase{"sach_depth_text", kGame, "--depth 3x", 2, nullptr, true},
        OptionCase{"sach_depth_no_value", kGame, "--depth", 2, nullptr, true},
        OptionCase{"sach_two_positions", kGame, "--fen 8/8/8/8/8/8/8/8 --position p.txt", 2,
                   nullptr, true},
        OptionCase{"sach_pgn_twice", kGame, "--pgn a --pgn b", 2, nullptr, true},
        OptionCase{"sach_threads_0", kGame, "--threads 0", 2, nullptr, true},
        OptionCase{"sach_threads_65", kGame, "--threads=65", 2, nullptr, true},
        OptionCase{"sach_threads_4", kGame, "--threads 4", 0, "\n\n\n", false},
        OptionCase{"sach_engine_red", kGame, "--engine red", 2, nullptr, true},
        OptionCase{"sach_engine_twice", kGame, "--engine both --engine oba", 2, nullptr, true},
        OptionCase{"sach_engine_cierny", kGame, "--engine cierny --depth 1", 0, "\n\n\n", false},
        OptionCase{"sach_time_0", kGame, "--time 0", 2, nullptr, true},
        OptionCase{"sach_time_negative", kGame, "--time -1", 2, nullptr, true},
        OptionCase{"sach_time_over_a_day", kGame, "--time 86400.5", 2, nullptr, true},
        OptionCase{"sach_time_exponent", kGame, "--time 1e3", 2, nullptr, true},
        OptionCase{"sach_time_two_points", kGame, "--time 1.2.3", 2, nullptr, true},
        OptionCase{"sach_time_word", kGame, "--time=inf", 2, nullptr, true},
        OptionCase{"sach_time_point", kGame, "--time .", 2, nullptr, true},
        OptionCase{"sach_time_decimal", kGame, "--time 0.25", 0, "\n\n\n", false},
        OptionCase{"sach_time_comma", kGame, "--time=0,25", 0, "\n\n\n", false},
        OptionCase{"sach_time_day", kGame, "--time 86400", 0, "\n\n\n", false},
        OptionCase{"sach_load_and_fen", kGame, "--load g.pgn --fen 8/8/8/8/8/8/8/8", 2, nullptr,
                   true},
        OptionCase{"sach_load_game_0", kGame, "--load g.pgn:0", 2, nullptr, true},
        OptionCase{"sach_load_game_text", kGame, "--load g.pgn:x", 2, nullptr, true},
        OptionCase{"sach_depth_minus_20", kGame, "--depth=-20", 0, "\n\n\n", false},
        OptionCase{"sach_fen_castling_ignored", kGame,
                   "--fen 'r3k2r/8/8/8/8/8/8/R3K2R b KQkq - 0 1' --depth 2", 0, "\n\n\n", false},
        OptionCase{"perft_help", kPerft, "--help", 0, "usage: sach-perft [--standard] DEPTH",
                   false},
        OptionCase{"perft_version", kPerft, "--version", 0, "sach-perft " SACH_VERSION "\n", false},
        OptionCase{"perft_unknown", kPerft, "3 --bogus", 2, nullptr, true},
        OptionCase{"perft_depth_0", kPerft, "0", 2, nullptr, true},
        OptionCase{"perft_depth_21", kPerft, "21", 2, nullptr, true},
        OptionCase{"bench_help", kBench, "-h", 0, "usage: sach-bench [--threads N] [DEPTH", false},
        OptionCase{"bench_version", kBench, "--version", 0, "sach-bench " SACH_VERSION "\n", false},
        OptionCase{"bench_unknown", kBench, "--bogus", 2, nullptr, true},
        OptionCase{"bench_threads_text", kBench, "--threads x 3", 2, nullptr, true},
        OptionCase{"bench_depth_21", kBench, "21", 2, nullptr, true},
        OptionCase{"bench_depth_minus_21", kBench, "-21", 2, nullptr, true}),
    [](const ::testing::TestParamInfo<OptionCase>& info) { return std::string(info.param.name); });

// A position from the command line is refused as a position file is, with status 1.
TEST(CliPosition, RefusedLikeAPositionFile) {
  Scratch dir;
  Outcome r = shell(dir, std::string("'") + kGame + "' --fen '4k3/8/8/8/8/8/8/4R2K w - -'");
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(r.err, "FEN: cierny nie je na tahu, a predsa je v sachu\n");

  r = shell(dir, std::string("'") + kGame + "' --position missing.txt");
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err, "missing.txt: subor sa neda citat: No such file or directory\n");
}

// --position names the file, --depth replaces its depth, a FEN's en passant is playable.
TEST(CliPosition, FileDepthAndEnPassant) {
  Scratch dir;
  std::ofstream(dir / "mine.txt") << "0000A000\n00000000\n00000000\n00000000\n00000000\n"
                                     "00000000\n00000000\n00001000\n1\n9\n";
  Outcome r = shell(dir, std::string("'") + kGame + "' --position mine.txt --depth 3", "-4\n");
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_NE(r.out.find("hlbka: 3 "), std::string::npos);

  r = shell(dir, std::string("'") + kGame + "' --fen '4k3/8/8/8/3pP3/8/8/4K3 b - e3 0 1'", "-4\n");
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_NE(r.out.find("d4xe3[enp]"), std::string::npos) << r.out;
}

// The strong engine in the game: mate in two found and played, its value read as a mate
// (beyond 1500 pawns) and its line in the console's notation.
TEST(CliStrong, TheEngineMoveOfTheStrongSearch) {
  Scratch dir;
  Outcome r = shell(dir,
                    std::string("'") + kGame +
                        "' --strong --threads 1 --depth 6 --fen '7k/8/5K2/8/8/8/8/1R6 w - - 0 1'",
                    "0\n-4\n");
  EXPECT_EQ(r.status, 0) << r.err;
  // Kf6-f7 and Kf6-g6 both mate in two.
  const bool f7 = r.out.find("posledny tah: 1.Kf6-f7") != std::string::npos &&
                  r.out.find("hodnotenie: +1500.97 f6-f7 h8-h7 b1-h1") != std::string::npos;
  const bool g6 = r.out.find("posledny tah: 1.Kf6-g6") != std::string::npos &&
                  r.out.find("hodnotenie: +1500.97 f6-g6 h8-g8 b1-b8") != std::string::npos;
  EXPECT_TRUE(f7 || g6) << r.out;
  // Without --strong the program's own engine: its own mate value.
  r = shell(
      dir,
      std::string("'") + kGame + "' --threads 1 --depth 5 --fen '7k/8/5K2/8/8/8/8/1R6 w - - 0 1'",
      "0\n-4\n");
  EXPECT_EQ(r.out.find("hodnotenie: +1500.97"), std::string::npos) << r.out;
}

// ---------------------------------------------------------------------------------------
// SAN and PGN

struct SanCase {
  const char* fen;
  const char* move;  // coordinates, as other engines write it
  const char* san;
};

TEST(Pgn, SanOfEveryKindOfMove) {
  const SanCase cases[] = {
      {"rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w - - 0 1", "g1f3", "Nf3"},
      {"rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w - - 0 1", "e2e4", "e4"},
      {"4k3/8/8/3p4/4P3/8/8/4K3 w - - 0 1", "e4d5", "exd5"},
      {"4k3/8/8/3pP3/8/8/8/4K3 w - d6 0 1", "e5d6", "exd6"},
      {"7k/4P3/8/8/8/8/8/4K3 w - - 0 1", "e7e8q", "e8=Q+"},
      {"3r3k/4P3/8/8/8/8/8/4K3 w - - 0 1", "e7d8n", "exd8=N"},
      {"4k3/8/8/8/8/8/8/R4RK1 w - - 0 1", "a1d1", "Rad1"},      // by file
      {"4k3/8/8/R7/8/8/8/R3K3 w - - 0 1", "a1a3", "R1a3"},      // by rank
      {"k7/8/8/8/8/2Q1Q3/8/2Q1K3 w - - 0 1", "c3d2", "Qc3d2"},  // by both
      {"6k1/5ppp/8/8/8/8/8/R3K3 w - - 0 1", "a1a8", "Ra8#"},
      {"4k3/8/8/8/8/8/3q4/7K b - - 0 1", "d2d1", "Qd1+"},
  };
  for (const SanCase& c : cases) {
    ASSERT_TRUE(test::loadFen(c.fen));
    MoveRecord m{};
    ASSERT_TRUE(test::findMove(c.move, &m));
    MoveRecord legal[kMoveListSize];
    const int count = generateMoves(legal, GenMode::kAll);
    const test::Snapshot before = test::Snapshot::take();
    char san[16];
    formatSan(m, legal, count, san, sizeof san);
    EXPECT_STREQ(san, c.san) << c.fen << " " << c.move;
    EXPECT_TRUE(test::sameSnapshot(before, test::Snapshot::take()));
  }
}

// Plays a whole session in this process, as the program would, and keeps it as PGN.
struct Played {
  int status;
  std::vector<std::string> fens;  // the position before each half-move of the game, then after
};

Played playSession(const char* fen, const std::string& input, const std::string& pgn,
                   bool standard = false) {
  std::FILE* in = fmemopen(const_cast<char*>(input.data()), input.size(), "rb");
  std::FILE* out = std::fopen("/dev/null", "w");
  conIn = in;
  conOut = out;
  GameOptions options;
  options.fen = fen;
  options.hasDepth = true;
  options.depth = 2;
  options.pgnFile = pgn.c_str();
  options.standard = standard;
  Played p{runGame(options), {}};
  conIn = stdin;
  conOut = stdout;
  std::fclose(in);
  std::fclose(out);
  // Every position of the game, found by taking the moves back and playing them again.
  const std::vector<MoveRecord> moves(globtahy, globtahy + gpos.pgt);
  for (std::size_t i = 0; i < moves.size(); ++i) backwardMove();
  for (const MoveRecord& m : moves) {
    p.fens.push_back(test::fenOf());
    forwardMove(m);
  }
  p.fens.push_back(test::fenOf());
  rules = Rules::kOwn;
  return p;
}

// Board and side of a FEN: what both programs must agree on (castling rights and the
// en-passant field each writes by its own rule).
std::string boardAndSide(const std::string& fen) {
  return fen.substr(0, fen.find(' ', fen.find(' ') + 1));
}

constexpr char kStartFen[] = "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1";

struct RoundTrip {
  const char* name;
  const char* fen;
  const char* input;  // engine moves search 2 plies
  const char* result;
  std::vector<const char*> marks;  // texts the file must hold
  bool standard = false;           // the game under standard chess
};

class PgnRoundTrip : public ::testing::TestWithParam<RoundTrip> {};

// pgn-extract reads the file move by move through the same positions the game went.
TEST_P(PgnRoundTrip, ARealReaderReplaysTheGame) {
  const RoundTrip& c = GetParam();
  const std::string reader = findProgram("pgn-extract");
  if (reader.empty()) GTEST_SKIP() << "pgn-extract is not installed";
  Scratch dir;
  const std::string pgn = dir / "game.pgn";
  const Played p = playSession(c.fen, c.input, pgn, c.standard);
  ASSERT_EQ(p.status, 0);
  const std::string text = slurp(pgn);
  EXPECT_NE(text.find(std::string("[Result \"") + c.result + "\"]"), std::string::npos) << text;
  EXPECT_EQ(text.find("[FEN ") != std::string::npos, c.fen != kStartFen) << text;
  for (const char* mark : c.marks) EXPECT_NE(text.find(mark), std::string::npos) << mark << text;
  EXPECT_EQ(std::distance(fs::directory_iterator(dir.path()), fs::directory_iterator()), 1)
      << "only the game file, no temporary one";

  const Outcome r = shell(dir, "'" + reader + "' -s -w5000 --fencomments -Wsan game.pgn");
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.err, "") << text;
  // One FEN comment after each half-move: the positions after every move of the game.
  std::vector<std::string> seen;
  for (std::size_t at = r.out.find("{ "); at != std::string::npos; at = r.out.find("{ ", at + 1))
    seen.push_back(boardAndSide(r.out.substr(at + 2, r.out.find(" }", at) - at - 2)));
  ASSERT_EQ(seen.size() + 1, p.fens.size()) << r.out;
  for (std::size_t i = 0; i < seen.size(); ++i)
    EXPECT_EQ(seen[i], boardAndSide(p.fens[i + 1])) << "after half-move " << i + 1;
}

INSTANTIATE_TEST_SUITE_P(
    Cli, PgnRoundTrip,
    ::testing::Values(
        // The engine against itself with take-backs between: what is taken back is not
        // in the game.
        RoundTrip{"engine_game",
                  kStartFen,
                  "0 0 0 0 -1 -1 0 0 0 0 0 0 0 0 0 -1 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 "
                  "0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 -4\n",
                  "*",
                  {"[Event \"?\"]", "1. "}},
        // Black begins with en passant; White promotes with a capture and gives check.
        RoundTrip{"black_begins",
                  "3r3k/4P3/8/8/3pP3/8/6PP/6K1 b - e3 0 1",
                  "13 7 0 0 0 0 -4\n",
                  "*",
                  {"[SetUp \"1\"]", "1... dxe3 ", "exd8=Q+"}},
        RoundTrip{"mate", "6k1/5ppp/8/8/8/8/8/R3K3 w - - 0 1", "0 -4\n", "1-0", {"1. Ra8# 1-0"}},
        RoundTrip{
            "stalemate", "k7/8/1Q6/8/8/8/8/7K w - - 0 1", "4 -4\n", "1/2-1/2", {"1. Qc7 1/2-1/2"}},
        // Standard chess: castling on both wings, with check, and the three draws by rule;
        // after a draw the engine (0) and the moves are refused.
        RoundTrip{"castling",
                  "r3k2r/8/8/8/8/8/8/R3K2R w KQkq - 0 1",
                  "25 23 0 0 -4\n",
                  "*",
                  {"1. O-O O-O-O 2. "},
                  true},
        RoundTrip{"castling_check",
                  "5k2/8/8/8/8/8/8/4K2R w K - 3 20",
                  "15 -4\n",
                  "*",
                  {"[FEN \"5k2/8/8/8/8/8/8/4K2R w K - 3 20\"]", "20. O-O+ *"},
                  true},
        RoundTrip{"repetition",
                  kStartFen,
                  "3 3 7 7 3 3 7 7 0 1 -4\n",
                  "1/2-1/2",
                  {"4. Ng1 Ng8 1/2-1/2"},
                  true},
        RoundTrip{"fifty_moves",
                  "4k3/8/8/8/8/8/8/R3K3 w - - 99 80",
                  "1 0 1 -4\n",
                  "1/2-1/2",
                  {"80. Ra2 1/2-1/2"},
                  true},
        RoundTrip{"material",
                  "4k3/8/8/8/8/8/3r4/4K3 w - - 0 1",
                  "1 0 -4\n",
                  "1/2-1/2",
                  {"1. Kxd2 1/2-1/2"},
                  true}),
    [](const ::testing::TestParamInfo<RoundTrip>& info) { return std::string(info.param.name); });

// ---------------------------------------------------------------------------------------
// Ctrl-C while the engine thinks

// The game in this process on `input`; returns what it printed, and its status in *status.
std::string gameInProcess(const GameOptions& options, const std::string& input, int* status) {
  std::FILE* in = fmemopen(const_cast<char*>(input.data()), input.size(), "rb");
  char* text = nullptr;
  std::size_t size = 0;
  std::FILE* out = open_memstream(&text, &size);
  conIn = in;
  conOut = out;
  *status = runGame(options);
  conIn = stdin;
  conOut = stdout;
  std::fclose(in);
  std::fclose(out);
  const std::string transcript(text, size);
  std::free(text);
  return transcript;
}

// A stopped engine move plays nothing and ends the turn as a board display: the position
// is not counted again and no evaluation is shown.
TEST(Interrupt, AStoppedEngineMoveChangesNothing) {
  static std::vector<int> counts;
  counts.clear();
  setTurnHook([] { counts.push_back(hash[entryIndex()].count); });
  limitNodes = 0;
  searchNodeLimit = 500;  // stops the search as Ctrl-C would
  GameOptions options;
  options.fen = kMiddleGame;
  int status = -1;
  const std::string transcript = gameInProcess(options, "0\n-2\n-4\n", &status);
  searchNodeLimit = UINT64_MAX;
  setTurnHook(nullptr);
  EXPECT_EQ(status, 0);
  EXPECT_EQ(counts, (std::vector<int>{1, 1, 1}));
  EXPECT_EQ(gpos.pgt, 0);
  EXPECT_NE(transcript.find("rozmyslam...\ntah enginu preruseny, partia pokracuje bez zmeny\n"),
            std::string::npos);
  EXPECT_EQ(transcript.find("hodnotenie: +"), std::string::npos);
  EXPECT_EQ(transcript.find("hodnotenie: -"), std::string::npos);
}

// Ctrl-C just after the search has ended, before the console takes the move: the move is
// dropped and leaves no trace, neither its value nor its line.
TEST(Interrupt, CtrlCAfterTheSearchLeavesNoTrace) {
  rootProgressHook = [](int done, int total) {
    if (done == 0 && total == 0) searchStop.store(true);  // the search is over: (0, 0)
  };
  GameOptions options;
  options.fen = kMiddleGame;
  options.hasDepth = true;
  options.depth = 2;
  int status = -1;
  const std::string transcript = gameInProcess(options, "0\n-4\n", &status);
  rootProgressHook = nullptr;
  EXPECT_EQ(status, 0);
  EXPECT_EQ(gpos.pgt, 0);
  const std::size_t stopped =
      transcript.find("rozmyslam...\ntah enginu preruseny, partia pokracuje bez zmeny\n");
  ASSERT_NE(stopped, std::string::npos) << transcript;
  EXPECT_NE(transcript.find("hodnotenie: ?\n", stopped), std::string::npos)
      << transcript.substr(stopped);
}

// The program on two pipes, as a user at a terminal drives it.
class Child {
 public:
  explicit Child(const std::vector<std::string>& args) {
    pid_ = test::spawnOnPipes(args, &to_, &from_);
  }
  ~Child() {
    if (to_ >= 0) close(to_);
    if (from_ >= 0) close(from_);
    if (pid_ > 0 && !reaped_) {
      kill(pid_, SIGKILL);
      waitpid(pid_, nullptr, 0);
    }
  }
  void send(const std::string& s) {
    ASSERT_EQ(write(to_, s.data(), s.size()), static_cast<ssize_t>(s.size()));
  }
  // Reads until `what` appears after `from` in the output, at most `seconds`.
  bool waitFor(const std::string& what, std::size_t from, int seconds) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
    while (output.find(what, from) == std::string::npos)
      if (!test::readSome(from_, &output, end)) return false;
    return true;
  }
  void interrupt() { kill(pid_, SIGINT); }
  int wait() {
    int raw = 0;
    waitpid(pid_, &raw, 0);
    reaped_ = true;
    return WIFEXITED(raw) ? WEXITSTATUS(raw) : 128 + WTERMSIG(raw);
  }
  std::string output;

 private:
  pid_t pid_ = -1;
  int to_ = -1, from_ = -1;
  bool reaped_ = false;
};

TEST(Interrupt, CtrlCDuringADeepSearchReturnsToThePrompt) {
  Child game({kGame, "--depth", "7", "--fen", kMiddleGame});
  const std::string tail = "-4=exit): ";
  // Each step waits for the text after the last one and goes on from its end.
  std::size_t at = 0;
  auto expect = [&](const std::string& what, int seconds) {
    if (!game.waitFor(what, at, seconds)) return false;
    at = game.output.find(what, at) + what.size();
    return true;
  };
  ASSERT_TRUE(expect(tail, 10));
  game.send("0\n");
  ASSERT_TRUE(expect("rozmyslam...", 10));
  ::usleep(300 * 1000);  // well inside a search of many seconds
  game.interrupt();
  ASSERT_TRUE(expect("\ntah enginu preruseny, partia pokracuje bez zmeny\n", 20))
      << game.output.substr(game.output.size() > 500 ? game.output.size() - 500 : 0);
  // The game goes on from where it was: a move, its take-back, the start again.
  ASSERT_TRUE(expect("pociatocna pozicia, BIELY na tahu", 10));
  ASSERT_TRUE(expect(tail, 10));
  game.send("1\n");
  ASSERT_TRUE(expect("posledny tah: 1.", 10));
  ASSERT_TRUE(expect(tail, 10));
  game.send("-1\n");
  ASSERT_TRUE(expect("pociatocna pozicia, BIELY na tahu", 10));
  ASSERT_TRUE(expect(tail, 10));
  game.send("-4\n");
  EXPECT_EQ(game.wait(), 0);
  // A pipe is no terminal: no progress is shown.
  EXPECT_EQ(game.output.find('\b'), std::string::npos);
}

// ---------------------------------------------------------------------------------------
// Refused environments

struct Environment {
  const char* name;
  void (*make)(const Scratch& dir);  // makes "position.txt"
  const char* reason;                // what the refusal says after the file's name
};

class RefusedEnvironment : public ::testing::TestWithParam<Environment> {};

TEST_P(RefusedEnvironment, OneSlovakLineAndStatus1) {
  const Environment& c = GetParam();
  Scratch dir;
  c.make(dir);
  std::string command = std::string("timeout 20 '") + kGame + "'";
  if (std::string(c.name) == "no_permission" && ::geteuid() == 0) {
    // Permission bits do not stop root: the program runs as nobody instead.
    if (findProgram("setpriv").empty()) GTEST_SKIP() << "running as root without setpriv";
    command = "setpriv --reuid=65534 --regid=65534 --clear-groups " + command;
  }
  const Outcome r = shell(dir, command, "-4\n");
  EXPECT_EQ(r.status, 1) << r.out.substr(0, 200);
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(r.err, std::string("position.txt: subor sa neda citat: ") + c.reason + "\n");
}

INSTANTIATE_TEST_SUITE_P(
    Cli, RefusedEnvironment,
    ::testing::Values(
        Environment{"no_permission",
                    [](const Scratch& d) {
                      std::ofstream(d / "position.txt") << "x";
                      ::chmod((d / "position.txt").c_str(), 0);
                    },
                    "Permission denied"},
        Environment{"directory", [](const Scratch& d) { fs::create_directory(d / "position.txt"); },
                    "Is a directory"},
        Environment{"fifo", [](const Scratch& d) { ::mkfifo((d / "position.txt").c_str(), 0600); },
                    "nie je obycajny subor"},
        Environment{
            "symlink_loop",
            [](const Scratch& d) { fs::create_symlink("position.txt", d.path() / "position.txt"); },
            "Too many levels of symbolic links"}),
    [](const ::testing::TestParamInfo<Environment>& info) { return std::string(info.param.name); });

// Under a memory limit every program starts with the threads that fit and says so on the
// error output; the results stay those of one thread. The console's default is one thread
// per CPU it may run on, so whether that default fits depends on the machine: the threads
// that fit are read from the note of the run that asks for 64, and the default run must
// start min(CPUs, that) and say so exactly when it is fewer than its CPUs.
TEST(RefusedEnvironment, AMemoryLimitMeansFewerThreads) {
  if (kSanitized) GTEST_SKIP() << "a sanitizer build cannot run under a memory limit";
  cpu_set_t allowed;
  ASSERT_EQ(sched_getaffinity(0, sizeof allowed, &allowed), 0);
  const int cpus = std::min(CPU_COUNT(&allowed), 64);
  Scratch dir;
  const std::string note = "sach: malo pamate alebo systemovych prostriedkov: ";
  const struct {
    std::string command;
    std::string input;
    std::string note;  // the start of the error output
    std::string out;   // a part of standard output
  } cases[] = {
      {std::string("'") + kBench + "' --threads 64 3", "",
       "sach-bench: out of memory or system resources: ", "signature: 768228"},
      {std::string("'") + kUci + "'", "setoption name Threads value 64\nisready\n", "",
       "info string out of memory or system resources: "},
  };
  for (const char* limit : {"80000", "120000"}) {
    SCOPED_TRACE(std::string("under ") + limit + " kB");
    const std::string ulimit = std::string("ulimit -v ") + limit + "; ";
    const Outcome many = shell(dir, ulimit + "'" + kGame + "' --threads 64 --depth 3", "0\n-4\n");
    EXPECT_EQ(many.status, 0) << many.err;
    EXPECT_NE(many.out.find("posledny tah: 1.e2-e4"), std::string::npos);
    int fit = 0, asked = 0;
    ASSERT_EQ(many.err.rfind(note, 0), 0u) << many.err;
    ASSERT_EQ(std::sscanf(many.err.c_str() + note.size(), "%d z %d vlakien", &fit, &asked), 2)
        << many.err;
    EXPECT_EQ(asked, 64);
    EXPECT_GE(fit, 1);
    EXPECT_LT(fit, 64);
    EXPECT_EQ(many.err, note + std::to_string(fit) + " z 64 vlakien vyhladavania\n");

    const Outcome byDefault = shell(dir, ulimit + "'" + kGame + "'", "-4\n");
    EXPECT_EQ(byDefault.status, 0) << byDefault.err;
    EXPECT_NE(byDefault.out.find("-4=exit): "), std::string::npos);
    EXPECT_EQ(byDefault.err, fit < cpus ? note + std::to_string(fit) + " z " +
                                              std::to_string(cpus) + " vlakien vyhladavania\n"
                                        : "")
        << cpus << " CPUs";

    for (const auto& c : cases) {
      SCOPED_TRACE(c.command);
      const Outcome r = shell(dir, ulimit + c.command, c.input);
      // sach-uci, whose strong search sets up its table at start, may instead end at once
      // with one clear line and status 1; never with an uncaught exception.
      if (r.status == 1 && r.err == "sach-uci: out of memory\n") continue;
      EXPECT_EQ(r.status, 0) << r.err;
      EXPECT_EQ(r.err.rfind(c.note, 0), 0u) << r.err;
      EXPECT_NE(r.out.find(c.out), std::string::npos);
    }
  }
}

// Under a memory limit that holds fewer threads than asked for, the threads reported are
// those that run, and the next search still gets its memory and answers (it ended the
// session with "out of memory").
TEST(RefusedEnvironment, AMemoryLimitStillAnswersTheNextGo) {
  if (kSanitized) GTEST_SKIP() << "a sanitizer build cannot run under a memory limit";
  Scratch dir;
  for (const char* limit : {"80000", "120000"}) {
    SCOPED_TRACE(std::string("under ") + limit + " kB");
    const Outcome r =
        shell(dir, std::string("(cat; sleep 1) | (ulimit -v ") + limit + "; exec '" + kUci + "')",
              "setoption name Threads value 8\nisready\nposition startpos\ngo depth 6\n");
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err, "");
    EXPECT_NE(r.out.find("info string out of memory or system resources: "), std::string::npos);
    EXPECT_NE(r.out.find("info depth 6 "), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("bestmove "), std::string::npos) << r.out;
  }
}

// Under a process limit (an unprivileged user's: root is not held to it) no thread, or one,
// can be had. Every program still answers every go, ping and move, with one note saying
// what it does instead, and reports the threads that run; the console's time per move
// holds without its timer thread (depth 20 in a tenth of a second).
TEST(RefusedEnvironment, AProcessLimitMeansFewerThreadsAndEveryAnswer) {
  Scratch dir;
  // The limit for an unprivileged user's processes, the program run as that user; its
  // input held open a second after the commands (its end would stop a search). The user
  // is one of this run alone, since the limit counts every process of the user (other
  // tests run programs as nobody).
  const std::string user = std::to_string(200000 + getpid() % 100000);
  auto limited = [&user](int processes, const std::string& program) {
    return "(cat; sleep 1) | prlimit --nproc=" + std::to_string(processes) +
           " setpriv --reuid=" + user + " --regid=" + user + " --clear-groups '" + program + "'";
  };
  if (geteuid() != 0 || shell(dir, limited(1, kUci) + " --version").status != 0)
    GTEST_SKIP() << "cannot run the programs as an unprivileged user here";
  const std::string xboard = SACH_XBOARD_BINARY;
  const struct {
    int processes;  // the limit: the program itself and this many threads less one
    std::string program;
    std::string input;
    std::vector<std::string> lines;  // each in the output, in this order
  } cases[] = {
      {1,
       kUci,
       "uci\nsetoption name Threads value 8\nisready\nposition startpos\ngo depth 3\n"
       "go infinite\ngo ponder wtime 2000 btime 2000\nsetoption name Search value exact\n"
       "go movetime 100\n",
       {"info string out of memory or system resources: 1 of 8 threads", "readyok",
        "info string no thread to search on: the search runs on the input thread", "bestmove",
        "info string no thread to search on: the search runs on the input thread to depth 5",
        "bestmove", "bestmove", "info string no thread for the timer", "bestmove"}},
      {2,
       kUci,
       "uci\nisready\nsetoption name Threads value 8\nposition startpos\ngo depth 3\n",
       {"readyok", "info string out of memory or system resources: 1 of 8 threads", "bestmove"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.program + " with " + std::to_string(c.processes));
    const Outcome r = shell(dir, limited(c.processes, c.program), c.input);
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err, "");
    std::size_t at = 0;
    for (const std::string& line : c.lines) {
      const std::size_t next = r.out.find(line, at);
      ASSERT_NE(next, std::string::npos) << line << " after\n" << r.out.substr(at);
      at = next + line.size();
    }
  }

  // xboard: pings and the move of either search, the exact one keeping its time.
  for (int processes : {1, 2, 6})
    for (const char* search : {"strong", "exact"}) {
      SCOPED_TRACE("sach-xboard with " + std::to_string(processes) + ", " + search);
      const Outcome r = shell(dir, limited(processes, xboard),
                              std::string("xboard\nprotover 2\ncores 8\noption Search=") + search +
                                  "\nping 1\nnew\nst 0.1\ngo\nping 2\n");
      EXPECT_EQ(r.status, 0) << r.err;
      std::size_t at = 0;
      for (const char* line : {"pong 1", "move ", "pong 2"}) {
        const std::size_t next = r.out.find(line, at);
        ASSERT_NE(next, std::string::npos) << line << " after\n" << r.out.substr(at);
        at = next;
      }
    }

  // The console: its timer thread cannot be had, the search keeps the time itself.
  const auto begin = std::chrono::steady_clock::now();
  const Outcome r = shell(
      dir, limited(1, kGame) + " --threads 2 --depth 20 --time 0.1 --fen '" + kMiddleGame + "'",
      "0\n-4\n");
  const double seconds =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - begin).count();
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.err,
            "sach: malo pamate alebo systemovych prostriedkov: 1 z 2 vlakien vyhladavania\n"
            "sach: vlakno casovaca sa nepodarilo spustit: cas na tah sleduje samo "
            "vyhladavanie\n");
  EXPECT_NE(r.out.find("posledny tah: 1."), std::string::npos) << r.out;
  EXPECT_LT(seconds, 10.0) << "a search to depth 20";
}

// A full disk behind standard output is reported by every program with status 1; a
// reader that closes the pipe early ends the program quietly.
TEST(RefusedOutput, FullDiskAndClosedPipe) {
  Scratch dir;
  const struct {
    std::string command;
    std::string message;
  } cases[] = {
      {std::string("'") + kGame + "' >/dev/full",
       "sach: zapis na standardny vystup zlyhal: No space left on device\n"},
      {std::string("'") + kPerft + "' 2 >/dev/full",
       "sach-perft: cannot write to standard output: No space left on device\n"},
      {std::string("'") + kBench + "' 1 >/dev/full",
       "sach-bench: cannot write to standard output: No space left on device\n"},
  };
  for (const auto& c : cases) {
    const Outcome r = shell(dir, c.command, "13\n-4\n", true);
    EXPECT_EQ(r.status, 1) << c.command;
    EXPECT_EQ(r.err, c.message) << c.command;
  }
  const Outcome closed = shell(dir, std::string("yes -- -2 | '") + kGame + "' | head -c 1");
  EXPECT_EQ(closed.out, "\n");
  EXPECT_EQ(closed.err, "");
}

}  // namespace
}  // namespace sach
