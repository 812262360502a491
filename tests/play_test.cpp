// The console game as a player meets it: moves typed as text, the engine on its own side,
// a time per move, the game kept on every way the program ends, --pgn checked at start,
// --load, and the move list on a narrow terminal. Everything runs the real program.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "board/hashtable.h"
#include "game/main.h"
#include "oracle.h"
#include "testutil.h"

namespace sach {
namespace {

namespace fs = std::filesystem;
using test::Scratch;
using test::slurp;

constexpr char kGame[] = SACH_BINARY;
constexpr char kPromptTail[] = "-4=exit): ";
constexpr char kMiddleGame[] = "r1bq1rk1/pp2bppp/2n1pn2/3p4/2PP4/2N1PN2/PP3PPP/R1BQKB1R w - - 0 8";
// Promotions both ways, en passant, two knights that reach e4.
constexpr char kTactics[] = "r3k2r/1P4P1/8/3pP3/8/2N3N1/8/R3K3 w - d6 0 1";

int count(const std::string& s, const std::string& what) {
  int n = 0;
  for (std::size_t at = s.find(what); at != std::string::npos; at = s.find(what, at + 1)) ++n;
  return n;
}

struct Outcome {
  int status;  // the exit status, or 128 + the signal that ended it
  std::string out;
  std::string err;
};

// Runs the game with `args` (shell words) in `dir` on `input`.
Outcome run(const Scratch& dir, const std::string& args, const std::string& input,
            const std::string& prefix = "") {
  std::ofstream(dir / "input", std::ios::binary) << input;
  const std::string cmd = "cd '" + dir.path().string() + "' && " + prefix + "'" + kGame + "' " +
                          args + " <input >out 2>err";
  const int raw = std::system(cmd.c_str());
  return {WIFEXITED(raw) ? WEXITSTATUS(raw) : -1, slurp(dir / "out"), slurp(dir / "err")};
}

// The program on two pipes, as a user at a terminal drives it.
class Child {
 public:
  Child(const std::vector<std::string>& args, const Scratch& dir) {
    const fs::path here = fs::current_path();
    fs::current_path(dir.path());
    pid_ = test::spawnOnPipes(args, &to_, &from_);
    fs::current_path(here);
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
  // Reads until `what` appears after the last text waited for, at most `seconds`.
  bool expect(const std::string& what, int seconds) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
    while (output.find(what, at_) == std::string::npos)
      if (!test::readSome(from_, &output, end)) return false;
    at_ = output.find(what, at_) + what.size();
    return true;
  }
  void signal(int sig) { kill(pid_, sig); }
  // Stops the program where it is (SIGSTOP) and returns once it has stopped.
  void pause() {
    kill(pid_, SIGSTOP);
    int raw = 0;
    waitpid(pid_, &raw, WUNTRACED);
  }
  void closeInput() {
    close(to_);
    to_ = -1;
  }
  // Reads what has come, waiting for it at most until `end`; false at the end of output.
  bool readMore(std::chrono::steady_clock::time_point end) {
    return test::readSome(from_, &output, end);
  }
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
  std::size_t at_ = 0;
  bool reaped_ = false;
};

// pgn-extract's reading of a PGN file: status 0 and nothing on its error output when it
// replays every move; "" when pgn-extract is not installed.
std::string pgnExtractErrors(const Scratch& dir, const std::string& file) {
  const std::string reader = findProgram("pgn-extract");
  if (reader.empty()) return "";
  const std::string cmd = "cd '" + dir.path().string() + "' && '" + reader + "' -s " + file +
                          " >/dev/null 2>extract-err";
  const int raw = std::system(cmd.c_str());
  const std::string err = slurp(dir / "extract-err");
  if (raw != 0) return "status " + std::to_string(raw) + ": " + err;
  return err;
}

// The movetext of a PGN file: everything after the tags.
std::string movetext(const std::string& pgn) {
  const std::size_t blank = pgn.find("\n\n");
  return blank == std::string::npos ? "" : pgn.substr(blank + 2);
}

// ---------------------------------------------------------------------------------------
// Moves typed as text

struct TypedCase {
  const char* fen;
  const char* text;
  const char* played;  // the notation text of the move it names, or nullptr
  const char* reply;   // the line it gets instead, or "" for the silent re-ask
};

class TypedMove : public ::testing::TestWithParam<TypedCase> {};

TEST_P(TypedMove, NamesTheMoveOrSaysWhyNot) {
  const TypedCase& c = GetParam();
  Scratch dir;
  const Outcome r =
      run(dir, std::string("--depth 2 --fen '") + c.fen + "'", std::string(c.text) + "\n-4\n");
  ASSERT_EQ(r.status, 0) << r.err;
  const std::string prompt = "porad. c. tahu(";
  if (c.played != nullptr) {
    EXPECT_NE(r.out.find(std::string("posledny tah: 1.") + c.played + "\n"), std::string::npos)
        << r.out.substr(r.out.find(prompt));
    EXPECT_EQ(count(r.out, prompt), 2);
    return;
  }
  EXPECT_EQ(r.out.find("posledny tah"), std::string::npos);
  EXPECT_EQ(count(r.out, prompt), 2);  // the prompt again, once
  const std::size_t first = r.out.find(kPromptTail) + std::strlen(kPromptTail);
  const std::string between = r.out.substr(first, r.out.find(prompt, first) - first);
  EXPECT_EQ(between, *c.reply == '\0' ? "" : std::string(c.reply) + "\n");
}

constexpr char kStart[] = "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w - - 0 1";

INSTANTIATE_TEST_SUITE_P(
    Play, TypedMove,
    ::testing::Values(
        // The same knight move in every way of writing it
        TypedCase{kStart, "Jg1-f3", "Jg1-f3", nullptr},
        TypedCase{kStart, "g1f3", "Jg1-f3", nullptr}, TypedCase{kStart, "Nf3", "Jg1-f3", nullptr},
        TypedCase{kStart, "Jf3", "Jg1-f3", nullptr}, TypedCase{kStart, "Ng1f3", "Jg1-f3", nullptr},
        TypedCase{kStart, "Nf3+", "Jg1-f3", nullptr}, TypedCase{kStart, "Ngf3", "Jg1-f3", nullptr},
        TypedCase{kStart, "e4", "e2-e4", nullptr}, TypedCase{kStart, "e2e4", "e2-e4", nullptr},
        TypedCase{kStart, "e2-e4", "e2-e4", nullptr},
        // Captures, en passant, promotions, a knight told apart from its twin
        TypedCase{kTactics, "exd6", "e5xd6[enp]", nullptr},
        TypedCase{kTactics, "e5xd6[enp]", "e5xd6[enp]", nullptr},
        TypedCase{kTactics, "e5d6", "e5xd6[enp]", nullptr},
        TypedCase{kTactics, "b8=Q", "b7-b8=D+", nullptr},
        TypedCase{kTactics, "b8=D", "b7-b8=D+", nullptr},
        TypedCase{kTactics, "b7b8n", "b7-b8=J", nullptr},
        TypedCase{kTactics, "b7b8j", "b7-b8=J", nullptr},
        TypedCase{kTactics, "b8S", "b7-b8=S", nullptr},
        TypedCase{kTactics, "bxa8=V", "b7xa8=V+", nullptr},
        TypedCase{kTactics, "bxa8=R", "b7xa8=V+", nullptr},
        TypedCase{kTactics, "gxh8=Q+", "g7xh8=D+", nullptr},
        TypedCase{kTactics, "Nce4", "Jc3-e4", nullptr},
        TypedCase{kTactics, "Jge4", "Jg3-e4", nullptr},
        TypedCase{kTactics, "Nc3xe4", "Jc3-e4", nullptr},
        // Texts that look like moves but name none, or several
        TypedCase{kStart, "Nf4", nullptr, "tah Nf4 tu nie je mozny"},
        TypedCase{kStart, "e5", nullptr, "tah e5 tu nie je mozny"},
        TypedCase{kStart, "Dg1-f3", nullptr, "tah Dg1-f3 tu nie je mozny"},
        // Castling under the program's own rules, which lack it, says where it is
        TypedCase{kStart, "O-O", nullptr,
                  "tah O-O tu nie je mozny: rosada je len v standardnom sachu (--standard)"},
        TypedCase{kStart, "0-0-0+", nullptr,
                  "tah 0-0-0+ tu nie je mozny: rosada je len v standardnom sachu (--standard)"},
        TypedCase{kTactics, "Ne4", nullptr,
                  "tah Ne4 nie je jednoznacny, moze byt: 4)Jc3-e4 11)Jg3-e4"},
        TypedCase{kTactics, "N3e4", nullptr,
                  "tah N3e4 nie je jednoznacny, moze byt: 4)Jc3-e4 11)Jg3-e4"},
        TypedCase{kTactics, "b8", nullptr,
                  "tah b8 nie je jednoznacny, moze byt: 36)b7-b8=D 37)b7-b8=J 38)b7-b8=S "
                  "39)b7-b8=V"},
        // Anything else is met by the prompt alone, as before
        TypedCase{kStart, "ahoj", nullptr, ""}, TypedCase{kStart, "e9", nullptr, ""},
        TypedCase{kStart, "nf3", nullptr, ""}, TypedCase{kStart, "\x01\xff", nullptr, ""},
        TypedCase{kStart, "aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaae4",
                  nullptr, ""}),
    [](const ::testing::TestParamInfo<TypedCase>& info) {
      return "case" + std::to_string(info.index);
    });

// Under standard chess castling is typed as the list writes it, or by the king's squares.
TEST(TypedCastling, UnderStandardChess) {
  const struct {
    const char* text;
    const char* played;  // nullptr: refused with "tah ... tu nie je mozny"
  } cases[] = {{"O-O", "O-O"},     {"0-0", "O-O"},     {"O-O+", "O-O"},   {"e1g1", "O-O"},
               {"O-O-O", "O-O-O"}, {"0-0-0", "O-O-O"}, {"e1c1", "O-O-O"}, {"Kg1", nullptr}};
  Scratch dir;
  for (const auto& c : cases) {
    const Outcome r = run(dir, "--standard --depth 2 --fen 'r3k2r/8/8/8/8/8/8/R3K2R w KQkq - 0 1'",
                          std::string(c.text) + "\n-4\n");
    ASSERT_EQ(r.status, 0) << r.err;
    if (c.played != nullptr)
      EXPECT_NE(r.out.find(std::string("posledny tah: 1.") + c.played + "\n"), std::string::npos)
          << c.text;
    else
      EXPECT_NE(r.out.find(std::string("tah ") + c.text + " tu nie je mozny\n"), std::string::npos)
          << c.text;
  }
}

// ---------------------------------------------------------------------------------------
// The engine on its own side, and the time per move

TEST(Engine, AnswersForItsSideAndTakeBackReturnsToThePerson) {
  Scratch dir;
  // Black by the engine: e4, its answer without a prompt, then -1 back to the start.
  Outcome r = run(dir, "--depth 2 --engine black", "e4\n-1\n-4\n");
  ASSERT_EQ(r.status, 0) << r.err;
  const std::size_t e4 = r.out.find("posledny tah: 1.e2-e4\n");
  ASSERT_NE(e4, std::string::npos);
  const std::size_t think = r.out.find("rozmyslam...\n", e4);
  ASSERT_NE(think, std::string::npos);
  EXPECT_EQ(r.out.find("porad.", e4), r.out.find("porad.", think)) << "no prompt before it";
  EXPECT_NE(r.out.find("posledny tah: 1...", think), std::string::npos);
  EXPECT_EQ(count(r.out, "pociatocna pozicia, BIELY na tahu"), 2);
  EXPECT_EQ(count(r.out, "porad. c. tahu("), 3);

  // White by the engine (in Slovak): it opens; one half-move back would be its turn
  // again, so the take-back is not offered.
  r = run(dir, "--depth 2 --engine biely", "-1\n-4\n");
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out.find("porad."), r.out.find("porad.", r.out.find("rozmyslam...")));
  EXPECT_EQ(r.out.find("-1=vratit tah"), std::string::npos);
  EXPECT_EQ(count(r.out, "porad. c. tahu("), 2);
}

TEST(Engine, BothSidesPlayTheGameToItsEnd) {
  Scratch dir;
  std::ofstream(dir / "mate.txt") << "0000000A\n00000000\n00000100\n00000000\n00000000\n"
                                     "00000000\n00000000\n05000000\n1\n5\n";
  const Outcome r = run(dir, "--position mate.txt --engine both --pgn game.pgn", "");
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_NE(r.out.find("MAT, 1-0\n"), std::string::npos) << r.out;
  EXPECT_EQ(count(r.out, "rozmyslam..."), 3);
  // Over, the game is an ordinary one: the prompt offers the take-back.
  EXPECT_NE(r.out.find("porad. c. tahu(-1=vratit tah,"), std::string::npos);
  const std::string pgn = slurp(dir / "game.pgn");
  EXPECT_NE(pgn.find("[Result \"1-0\"]"), std::string::npos) << pgn;
  EXPECT_EQ(pgnExtractErrors(dir, "game.pgn"), "");

  // A game drawn by rule is over too: the engine does not move in it.
  const Outcome drawn =
      run(dir, "--standard --engine both --depth 2 --fen '8/8/8/4k3/8/8/8/4K3 w - - 0 1'", "");
  ASSERT_EQ(drawn.status, 0) << drawn.err;
  EXPECT_NE(drawn.out.find("REMIZA, 0.5-0.5 (nedostatocny material)\n"), std::string::npos);
  EXPECT_EQ(drawn.out.find("rozmyslam..."), std::string::npos);
}

TEST(Engine, CtrlCStopsAGameOfTheEngineAloneAndThePersonGoesOn) {
  Scratch dir;
  Child game({kGame, "--depth", "9", "--engine", "both", "--fen", kMiddleGame}, dir);
  ASSERT_TRUE(game.expect("rozmyslam...", 10));
  ::usleep(300 * 1000);
  game.signal(SIGINT);
  ASSERT_TRUE(game.expect("tah enginu preruseny, partia pokracuje bez zmeny\n", 30));
  ASSERT_TRUE(game.expect(kPromptTail, 10));
  game.send("1\n");  // the person plays, and nobody answers for Black
  ASSERT_TRUE(game.expect("posledny tah: 1.", 10));
  ASSERT_TRUE(game.expect(kPromptTail, 10));
  game.send("-4\n");
  EXPECT_EQ(game.wait(), 0);
}

// On one side Ctrl-C gives the person that one turn: a take-back of the half-move that
// led there, then the engine's side does not answer at once.
TEST(Engine, CtrlCOnItsSideGivesThePersonTheTurn) {
  Scratch dir;
  Child game({kGame, "--depth", "9", "--engine", "black", "--fen", kMiddleGame}, dir);
  ASSERT_TRUE(game.expect(kPromptTail, 10));
  game.send("cxd5\n");
  ASSERT_TRUE(game.expect("rozmyslam...", 10));
  ::usleep(300 * 1000);
  game.signal(SIGINT);
  ASSERT_TRUE(game.expect("tah enginu preruseny, partia pokracuje bez zmeny\n", 30));
  ASSERT_TRUE(game.expect("posledny tah: 1.c4xd5\n", 10));
  ASSERT_TRUE(game.expect("porad. c. tahu(0=tah enginu,-1=vratit tah,", 10));
  game.send("-1\n");
  ASSERT_TRUE(game.expect("pociatocna pozicia, BIELY na tahu", 10));
  ASSERT_TRUE(game.expect(kPromptTail, 10));
  game.send("-4\n");
  EXPECT_EQ(game.wait(), 0);
  EXPECT_EQ(count(game.output, "rozmyslam..."), 1);
}

TEST(Time, AmpleTimeGivesTheMoveOfTheDepthItself) {
  Scratch dir;
  const std::string fen = std::string(" --fen '") + kMiddleGame + "'";
  const Outcome plain = run(dir, "--depth 4" + fen, "0\n-4\n");
  const Outcome timed = run(dir, "--depth 4 --time 1000" + fen, "0\n-4\n");
  ASSERT_EQ(plain.status, 0);
  ASSERT_EQ(timed.status, 0);
  // Keys are seeded from the clock: compare the game with its key line left out.
  auto keyless = [](std::string s) {
    for (std::size_t at = s.find(" hash_index:"); at != std::string::npos;
         at = s.find(" hash_index:", at + 1))
      s.erase(at, s.find('\n', at) - at);
    return s;
  };
  EXPECT_EQ(keyless(timed.out), keyless(plain.out));
  EXPECT_NE(plain.out.find("hodnotenie: +1.29 f1-d3 e7-d6 c4-d5 f6-d5\n"), std::string::npos)
      << plain.out;
}

TEST(Time, ADepthTooDeepForTheTimeIsCutAndTheGameGoesOn) {
  Scratch dir;
  // Depth 20 would take days; a tenth of a second plays a completed shallower depth.
  Child game({kGame, "--depth", "20", "--time", "0.1", "--fen", kMiddleGame}, dir);
  ASSERT_TRUE(game.expect(kPromptTail, 10));
  game.send("0\n");
  ASSERT_TRUE(game.expect("rozmyslam...\n", 60));
  ASSERT_TRUE(game.expect("posledny tah: 1.", 10));
  ASSERT_TRUE(game.expect("hodnotenie: ", 10));
  EXPECT_EQ(game.output.find("hodnotenie: ?", game.output.find("posledny tah")), std::string::npos)
      << "an evaluation, not '?'";
  ASSERT_TRUE(game.expect(kPromptTail, 10));
  game.send("-4\n");
  EXPECT_EQ(game.wait(), 0);
}

// ---------------------------------------------------------------------------------------
// The game kept on every way the program ends

struct EndCase {
  const char* name;
  int sig;
};

class Ending : public ::testing::TestWithParam<EndCase> {};

TEST_P(Ending, ASignalAtThePromptLeavesTheGame) {
  const EndCase& c = GetParam();
  Scratch dir;
  Child game({kGame, "--depth", "2", "--pgn", "game.pgn"}, dir);
  ASSERT_TRUE(game.expect(kPromptTail, 10));
  game.send("e4\ne5\nNf3\n");
  ASSERT_TRUE(game.expect("posledny tah: 2.Jg1-f3\n", 10));
  ASSERT_TRUE(game.expect(kPromptTail, 10));
  game.signal(c.sig);
  EXPECT_EQ(game.wait(), 128 + c.sig);
  const std::string pgn = slurp(dir / "game.pgn");
  EXPECT_EQ(movetext(pgn), "1. e4 e5 2. Nf3 *\n") << pgn;
  EXPECT_EQ(pgnExtractErrors(dir, "game.pgn"), "");
  EXPECT_EQ(std::distance(fs::directory_iterator(dir.path()), fs::directory_iterator()), 2)
      << "the game file and pgn-extract's error output, no temporary file";
}

INSTANTIATE_TEST_SUITE_P(Play, Ending,
                         ::testing::Values(EndCase{"sigterm", SIGTERM}, EndCase{"sighup", SIGHUP},
                                           EndCase{"ctrl_c", SIGINT}),
                         [](const ::testing::TestParamInfo<EndCase>& info) {
                           return std::string(info.param.name);
                         });

TEST(Ending, SigtermWhileTheEngineThinksStopsItAndKeepsTheGame) {
  Scratch dir;
  Child game({kGame, "--depth", "9", "--pgn", "game.pgn", "--fen", kMiddleGame}, dir);
  ASSERT_TRUE(game.expect(kPromptTail, 10));
  game.send("cxd5\n0\n");
  ASSERT_TRUE(game.expect("rozmyslam...", 10));
  ::usleep(200 * 1000);
  game.signal(SIGTERM);
  EXPECT_EQ(game.wait(), 128 + SIGTERM);
  EXPECT_EQ(game.output.find("preruseny"), std::string::npos);
  const std::string pgn = slurp(dir / "game.pgn");
  EXPECT_NE(pgn.find("[FEN \""), std::string::npos);
  EXPECT_EQ(movetext(pgn), "8. cxd5 *\n") << pgn;
}

// A signal during a game the engine plays alone at a short time per move is never taken
// for the timer's stop: the game ends (Ctrl-C: the engine stops and the closed input ends
// the game) with at most one engine move begun after the signal, and the PGN is kept. The
// signal comes at random in the move's time, repeated to meet the timer's stop.
TEST(Ending, ASignalDuringAnEngineOnlyGameIsNeverSwallowed) {
  constexpr int kRuns = 30;
  constexpr char kThinking[] = "rozmyslam...";
  std::mt19937 random(28);
  for (int run = 0; run < kRuns; ++run) {
    const int sig = run % 3 == 0 ? SIGTERM : run % 3 == 1 ? SIGHUP : SIGINT;
    SCOPED_TRACE("run " + std::to_string(run) + ", signal " + std::to_string(sig));
    Scratch dir;
    Child game({kGame, "--engine", "both", "--time", "0.01", "--threads", "1", "--pgn", "game.pgn"},
               dir);
    // A few moves in, the output ends just after an engine move began: that move is
    // being searched now.
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    const int moves = 2 + static_cast<int>(random() % 6);
    while (count(game.output, kThinking) < moves ||
           game.output.compare(game.output.size() - std::strlen(kThinking), std::string::npos,
                               kThinking) != 0)
      ASSERT_TRUE(game.readMore(end)) << game.output;
    // Stopped at a random point of the move, all it wrote read: the signal is then sent
    // before anything after `at` was written (and the timer is due when it goes on).
    ::usleep(static_cast<useconds_t>(random() % 15000));
    game.pause();
    while (game.readMore(std::chrono::steady_clock::now() + std::chrono::milliseconds(5))) {
    }
    const std::size_t at = game.output.size();
    game.signal(sig);
    game.signal(SIGCONT);
    if (sig == SIGINT) game.closeInput();
    while (game.readMore(end)) {
    }
    EXPECT_EQ(game.wait(), sig == SIGINT ? 0 : 128 + sig);
    EXPECT_LE(count(game.output.substr(at), kThinking), 1) << game.output.substr(at);
    const std::string pgn = slurp(dir / "game.pgn");
    EXPECT_EQ(pgn.substr(pgn.size() - 3), " *\n") << pgn;
    if (HasFailure()) break;
  }
}

TEST(Ending, AClosedOutputKeepsTheGame) {
  Scratch dir;
  // More boards than a pipe holds, so that the game meets the closed pipe.
  std::string input = "e4\ne5\n";
  for (int i = 0; i < 500; ++i) input += "-2\n";
  std::ofstream(dir / "input") << input;
  const std::string cmd = "cd '" + dir.path().string() + "' && bash -c \"'" + kGame +
                          "' --pgn game.pgn <input | head -c 1 >/dev/null; "
                          "exit \\${PIPESTATUS[0]}\"";
  const int raw = std::system(cmd.c_str());
  EXPECT_EQ(WIFEXITED(raw) ? WEXITSTATUS(raw) : -1, 128 + SIGPIPE);
  const std::string pgn = slurp(dir / "game.pgn");
  EXPECT_NE(pgn.find("[Result \"*\"]"), std::string::npos) << pgn;
  EXPECT_EQ(pgnExtractErrors(dir, "game.pgn"), "");
}

// ---------------------------------------------------------------------------------------
// --pgn checked at start; links followed, permissions kept

struct TargetCase {
  const char* name;
  bool (*make)(const Scratch& dir);  // false: the environment cannot be made here
  const char* path;
  const char* reason;
};

class RefusedTarget : public ::testing::TestWithParam<TargetCase> {};

TEST_P(RefusedTarget, OneLineAtStartAndStatus1) {
  const TargetCase& c = GetParam();
  Scratch dir;
  if (!c.make(dir)) GTEST_SKIP() << "needs root to make a device node";
  std::string prefix;
  if (std::string(c.name) == "read_only_directory" && ::geteuid() == 0) {
    // Permission bits do not stop root: the program runs as nobody instead.
    if (findProgram("setpriv").empty()) GTEST_SKIP() << "running as root without setpriv";
    prefix = "setpriv --reuid=65534 --regid=65534 --clear-groups ";
  }
  const Outcome r = run(dir, std::string("--pgn ") + c.path, "e4\n-4\n", prefix);
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(r.err,
            std::string("sach: partiu nebude mozne zapisat do ") + c.path + ": " + c.reason + "\n");
}

INSTANTIATE_TEST_SUITE_P(
    Play, RefusedTarget,
    ::testing::Values(
        TargetCase{"missing_directory", [](const Scratch&) { return true; }, "nowhere/game.pgn",
                   "No such file or directory"},
        TargetCase{"directory",
                   [](const Scratch& d) { return fs::create_directory(d / "game.pgn"); },
                   "game.pgn", "Is a directory"},
        TargetCase{"fifo",
                   [](const Scratch& d) { return ::mkfifo((d / "game.pgn").c_str(), 0600) == 0; },
                   "game.pgn", "nie je obycajny subor"},
        TargetCase{"device",
                   [](const Scratch& d) {
                     return ::geteuid() == 0 &&
                            ::mknod((d / "game.pgn").c_str(), S_IFCHR | 0666, makedev(1, 3)) == 0;
                   },
                   "game.pgn", "nie je obycajny subor"},
        TargetCase{"socket",
                   [](const Scratch& d) {
                     const int s = ::socket(AF_UNIX, SOCK_STREAM, 0);
                     sockaddr_un a{};
                     a.sun_family = AF_UNIX;
                     const std::string p = d / "game.pgn";
                     if (s < 0 || p.size() >= sizeof a.sun_path) return false;
                     std::memcpy(a.sun_path, p.c_str(), p.size() + 1);
                     const bool ok = ::bind(s, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0;
                     ::close(s);
                     return ok;
                   },
                   "game.pgn", "nie je obycajny subor"},
        TargetCase{"link_to_a_fifo",
                   [](const Scratch& d) {
                     fs::create_symlink("pipe", d.path() / "game.pgn");
                     return ::mkfifo((d / "pipe").c_str(), 0600) == 0;
                   },
                   "game.pgn", "nie je obycajny subor"},
        TargetCase{"read_only_directory",
                   [](const Scratch& d) {
                     fs::create_directory(d / "ro");
                     return ::chmod((d / "ro").c_str(), 0555) == 0;
                   },
                   "ro/game.pgn", "Permission denied"}),
    [](const ::testing::TestParamInfo<TargetCase>& info) { return std::string(info.param.name); });

TEST(PgnFile, ALinkIsFollowedAndPermissionsAreKept) {
  Scratch dir;
  fs::create_directory(dir / "games");
  std::ofstream(dir / "games/real.pgn") << "old\n";
  ::chmod((dir / "games/real.pgn").c_str(), 0604);
  fs::create_symlink("games/real.pgn", dir.path() / "link.pgn");
  Outcome r = run(dir, "--depth 2 --pgn link.pgn", "e4\n-4\n");
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_TRUE(fs::is_symlink(dir.path() / "link.pgn"));
  EXPECT_EQ(movetext(slurp(dir / "games/real.pgn")), "1. e4 *\n");
  struct stat st {};
  ASSERT_EQ(::stat((dir / "games/real.pgn").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0604u);
  EXPECT_EQ(std::distance(fs::directory_iterator(dir.path() / "games"), fs::directory_iterator()),
            1);

  // A new file gets what the umask leaves.
  r = run(dir, "--depth 2 --pgn new.pgn", "d4\n-4\n", "umask 027 && ");
  ASSERT_EQ(r.status, 0) << r.err;
  ASSERT_EQ(::stat((dir / "new.pgn").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0640u);
}

// A directory that goes away during the game: the write fails, says so, leaves no file.
TEST(PgnFile, AFailedWriteAtTheEndSaysSo) {
  Scratch dir;
  fs::create_directory(dir / "games");
  const std::string cmd =
      "cd '" + dir.path().string() + "' && { echo e4; while [ ! -s out ]; do sleep 0.05; done; " +
      "rm -r games; echo -4; } | '" + kGame + "' --pgn games/game.pgn >out 2>err";
  const int raw = std::system(cmd.c_str());
  EXPECT_EQ(WIFEXITED(raw) ? WEXITSTATUS(raw) : -1, 1);
  EXPECT_EQ(slurp(dir / "err"),
            "sach: partiu sa nepodarilo zapisat do games/game.pgn: No such file or directory\n");
  EXPECT_NE(slurp(dir / "out").find("posledny tah: 1.e2-e4"), std::string::npos);
}

// ---------------------------------------------------------------------------------------
// --load

// The notation listing (answer -3) in the output after the last prompt but one.
std::string lastNotation(const std::string& out) {
  const std::size_t end = out.rfind("hlbka: ");
  const std::size_t begin = out.rfind(kPromptTail, end) + std::strlen(kPromptTail);
  return out.substr(begin, end - begin);
}

TEST(Load, AGameWrittenByPgnComesBackWhole) {
  Scratch dir;
  const std::string fen = "4k3/1P6/8/3pP3/8/8/8/4K2R w - d6 0 1";
  // En passant, a promotion with check, king moves, a rook: then the notation.
  const std::string moves = "exd6\nKd7\nb8=Q\nKe6\nRh6+\nKd5\n-3\n-4\n";
  Outcome played = run(dir, "--depth 2 --pgn first.pgn --fen '" + fen + "'", moves);
  ASSERT_EQ(played.status, 0) << played.err;
  const std::string notation = lastNotation(played.out);
  EXPECT_EQ(notation, "1.e5xd6[enp]  Ke8-d7\n2.b7-b8=D     Kd7-e6\n3.Vh1-h6+     Ke6-d5\n");

  Outcome loaded = run(dir, "--depth 2 --load first.pgn --pgn second.pgn", "-3\n-4\n");
  ASSERT_EQ(loaded.status, 0) << loaded.err;
  EXPECT_EQ(lastNotation(loaded.out), notation);
  EXPECT_EQ(movetext(slurp(dir / "second.pgn")), movetext(slurp(dir / "first.pgn")));
  EXPECT_NE(slurp(dir / "second.pgn").find("[FEN \"" + fen + "\"]"), std::string::npos);

  // Take-back works back to the game's start.
  loaded = run(dir, "--depth 2 --load first.pgn", "-1\n-1\n-1\n-1\n-1\n-1\n-1\n-3\n-4\n");
  ASSERT_EQ(loaded.status, 0) << loaded.err;
  EXPECT_EQ(count(loaded.out, "-1=vratit tah,"), 6);
  EXPECT_NE(loaded.out.find("pociatocna pozicia, BIELY na tahu"), std::string::npos);
  EXPECT_NE(loaded.out.find("prazdna notacia\n"), std::string::npos);
}

// Runs the game in this process on `input` and returns, per prompt, how often the game
// has reached the position and how many half-moves it has.
std::vector<std::pair<int, int>> countsAtPrompts(const GameOptions& options,
                                                 const std::string& input) {
  static std::vector<std::pair<int, int>> seen;
  seen.clear();
  setTurnHook([] { seen.emplace_back(hash[entryIndex()].count, gpos.pgt); });
  std::FILE* in = fmemopen(const_cast<char*>(input.data()), input.size(), "rb");
  std::FILE* out = std::fopen("/dev/null", "w");
  conIn = in;
  conOut = out;
  const int status = runGame(options);
  conIn = stdin;
  conOut = stdout;
  setTurnHook(nullptr);
  std::fclose(in);
  std::fclose(out);
  EXPECT_EQ(status, 0);
  return seen;
}

// A loaded game has recorded its positions as the game played them: taking the moves back
// meets every position with the count it had when it was played, repetitions included.
TEST(Load, EveryPositionIsRecordedAsTheGameReachedIt) {
  Scratch dir;
  const std::string pgn = dir / "game.pgn";
  GameOptions play;
  play.hasDepth = true;
  play.depth = 2;
  play.fen = kStart;
  play.pgnFile = pgn.c_str();
  const auto played = countsAtPrompts(play, "e4 e5 Nf3 Nc6 Ng1 Nb8 Nf3 Nf6 -4\n");
  ASSERT_EQ(played.size(), 9u);
  // The hook runs before the prompt counts the position it shows (start-up counted the
  // first): the position after 4.Nf3 has been reached once before.
  EXPECT_EQ(played[7].first, 1);
  std::vector<std::pair<int, int>> counted;
  for (std::size_t j = 0; j < played.size(); ++j)
    counted.emplace_back(played[j].first + (j > 0 ? 1 : 0), played[j].second);

  GameOptions load;
  load.hasDepth = true;
  load.depth = 2;
  load.loadFile = pgn.c_str();
  const auto loaded = countsAtPrompts(load, "-1 -1 -1 -1 -1 -1 -1 -1 -4\n");
  ASSERT_EQ(loaded.size(), 9u);
  for (std::size_t i = 0; i < loaded.size(); ++i)
    EXPECT_EQ(loaded[i], counted[counted.size() - 1 - i]) << "prompt " << i;
}

TEST(Load, AGameWrittenByPgnExtractLoads) {
  const std::string reader = findProgram("pgn-extract");
  if (reader.empty()) GTEST_SKIP() << "pgn-extract is not installed";
  Scratch dir;
  std::ofstream(dir / "raw.pgn")
      << "[Event \"Club\"]\n[White \"A\"]\n[Black \"B\"]\n[Result \"1-0\"]\n\n"
         "1. e4 {the king's pawn} e5 2. Nf3 Nc6 3. Bb5 a6 (3... Nf6 4. d3) 4. Bxc6 $1 dxc6 "
         "5. d4 exd4 6. Qxd4 Qxd4 7. Nxd4 Bd7 8. Nc3 Bb4 9. Bd2 Bxc3 10. Bxc3 1-0\n\n"
         "[Event \"Second\"]\n[Result \"*\"]\n\n1. d4 d5 *\n";
  const int raw = std::system(
      ("cd '" + dir.path().string() + "' && '" + reader + "' -s -ooutput.pgn raw.pgn 2>/dev/null")
          .c_str());
  ASSERT_EQ(raw, 0);
  Outcome r = run(dir, "--depth 2 --load output.pgn", "-3\n-4\n");
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(lastNotation(r.out),
            "1.e2-e4       e7-e5\n2.Jg1-f3      Jb8-c6\n3.Sf1-b5      a7-a6\n"
            "4.Sb5xc6      d7xc6\n5.d2-d4       e5xd4\n6.Dd1xd4      Dd8xd4\n"
            "7.Jf3xd4      Sc8-d7\n8.Jb1-c3      Sf8-b4\n9.Sc1-d2      Sb4xc3\n"
            "10.Sd2xc3\n");
  r = run(dir, "--depth 2 --load output.pgn:2", "-3\n-4\n");
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(lastNotation(r.out), "1.d2-d4       d7-d5\n");
}

// Notes other writers put in a game: "e.p." after an en-passant capture, written apart or
// glued on, and [SetUp "0"], which says the game began at the standard start whatever a
// FEN tag beside it says.
TEST(Load, NotesOfOtherWriters) {
  Scratch dir;
  std::ofstream(dir / "ep.pgn")
      << "1. e4 Nf6 2. e5 d5 3. exd6 e.p. Nc6 4. a4 Nb8 5. a5 b5 6. axb6e.p. *\n";
  Outcome r = run(dir, "--depth 2 --load ep.pgn", "-3\n-4\n");
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(lastNotation(r.out),
            "1.e2-e4       Jg8-f6\n2.e4-e5       d7-d5\n3.e5xd6[enp]  Jb8-c6\n"
            "4.a2-a4       Jc6-b8\n5.a4-a5       b7-b5\n6.a5xb6[enp]\n");

  std::ofstream(dir / "setup.pgn") << "[SetUp \"0\"]\n[FEN \"4k3/8/8/8/8/8/8/4K3 w - - 0 1\"]\n\n"
                                      "1. e4 e5 *\n";
  r = run(dir, "--depth 2 --load setup.pgn", "-3\n-4\n");
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(lastNotation(r.out), "1.e2-e4       e7-e5\n");
}

// Castling comes back under standard chess, and is refused under the program's own rules.
TEST(Load, CastlingUnderStandardChess) {
  Scratch dir;
  std::ofstream(dir / "castled.pgn")
      << "1. e4 e5 2. Nf3 Nc6 3. Bc4 Bc5 4. O-O Nf6 5. d3 O-O 6. Bg5 d6 *\n";
  Outcome r = run(dir, "--standard --depth 2 --load castled.pgn --pgn again.pgn", "-3\n-4\n");
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(lastNotation(r.out),
            "1.e2-e4       e7-e5\n2.Jg1-f3      Jb8-c6\n3.Sf1-c4      Sf8-c5\n"
            "4.O-O         Jg8-f6\n5.d2-d3       O-O\n6.Sc1-g5      d7-d6\n");
  EXPECT_EQ(movetext(slurp(dir / "again.pgn")),
            "1. e4 e5 2. Nf3 Nc6 3. Bc4 Bc5 4. O-O Nf6 5. d3 O-O 6. Bg5 d6 *\n");
  EXPECT_EQ(pgnExtractErrors(dir, "again.pgn"), "");

  r = run(dir, "--load castled.pgn", "-4\n");
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err, "castled.pgn: tah 4. O-O: tento tah nie je mozny\n");
}

struct LoadRefusal {
  const char* name;
  const char* text;  // the file, or nullptr for none
  const char* arg;   // what --load is given
  const char* err;
};

class RefusedLoad : public ::testing::TestWithParam<LoadRefusal> {};

TEST_P(RefusedLoad, OneLineAndStatus1BeforeAnyGame) {
  const LoadRefusal& c = GetParam();
  Scratch dir;
  if (c.text != nullptr) {
    std::ofstream f(dir / "g.pgn", std::ios::binary);
    f << std::string(c.text, std::strlen(c.text));
  }
  if (std::string(c.name) == "huge") {
    ASSERT_EQ(::truncate((dir / "g.pgn").c_str(), 65 << 20), 0);
  }
  if (std::string(c.name) == "directory") fs::create_directory(dir / "g.pgn");
  const Outcome r = run(dir, std::string("--load ") + c.arg, "-4\n");
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(r.err, std::string(c.err) + "\n");
}

INSTANTIATE_TEST_SUITE_P(
    Play, RefusedLoad,
    ::testing::Values(
        LoadRefusal{"missing", nullptr, "g.pgn",
                    "g.pgn: subor sa neda citat: No such file or directory"},
        LoadRefusal{"directory", nullptr, "g.pgn", "g.pgn: subor sa neda citat: Is a directory"},
        LoadRefusal{"huge", "", "g.pgn", "g.pgn: subor sa neda citat: subor je prilis velky"},
        LoadRefusal{"empty", "", "g.pgn", "g.pgn: v subore nie je ziadna partia"},
        LoadRefusal{"second_of_one", "1. e4 *\n", "g.pgn:2", "g.pgn: v subore je len 1 partia"},
        LoadRefusal{"illegal", "1. e4 e5 2. Ke3 *\n", "g.pgn",
                    "g.pgn: tah 2. Ke3: tento tah nie je mozny"},
        LoadRefusal{"ambiguous", "[FEN \"4k3/8/8/8/8/8/8/N1N1K3 w - - 0 1\"]\n1. Nb3 *\n", "g.pgn",
                    "g.pgn: tah 1. Nb3: tah nie je jednoznacny"},
        LoadRefusal{"black_illegal", "1. e4 Nf3 *\n", "g.pgn",
                    "g.pgn: tah 1... Nf3: tento tah nie je mozny"},
        LoadRefusal{"binary", "1. e4 \x01\xfe\xff *\n", "g.pgn", "g.pgn: tah 1... ???: nie je tah"},
        LoadRefusal{"bad_fen", "[FEN \"8/8/8/8/8/8/8/8 w - - 0 1\"]\n*\n", "g.pgn",
                    "g.pgn: FEN: biely musi mat prave jedneho krala, ma 0"},
        LoadRefusal{"broken_tag", "[Event \"x\n1. e4 *\n", "g.pgn",
                    "g.pgn: poskodena hlavicka [Event ...]"},
        // A comment or variation that does not end swallowed the rest of the file, the
        // games after it too; a ")" that closes nothing.
        LoadRefusal{"open_comment", "1. e4 e5 2. Nf3 {a plan *\n\n1. d4 *\n", "g.pgn",
                    "g.pgn: tah 2... {: komentar nie je uzavrety"},
        LoadRefusal{"open_comment_second", "1. e4 e5 2. Nf3 {a plan *\n\n1. d4 *\n", "g.pgn:2",
                    "g.pgn: tah 2... {: komentar nie je uzavrety"},
        LoadRefusal{"open_variation", "1. e4 e5 (1... c5 2. Nf3 2. Nf3 Nc6 *\n", "g.pgn",
                    "g.pgn: tah 2. (: varianta nie je uzavreta"},
        LoadRefusal{"open_comment_in_variation", "1. e4 (1. d4 {x) d5 2. c4 *\n", "g.pgn",
                    "g.pgn: tah 1... (: varianta nie je uzavreta"},
        LoadRefusal{"stray_paren", "1. e4 e5 2. Nf3 ) Nc6 *\n", "g.pgn",
                    "g.pgn: tah 2... ): zatvorka bez varianty"},
        LoadRefusal{"lone_ep", "1. e.p. *\n", "g.pgn", "g.pgn: tah 1. e.p.: nie je tah"}),
    [](const ::testing::TestParamInfo<LoadRefusal>& info) { return std::string(info.param.name); });

// A game longer than the history: the move that does not fit is named; one that fits
// exactly loads and leaves no room for another move.
TEST(Load, AGameLongerThanTheHistoryIsRefused) {
  Scratch dir;
  std::string game;
  for (int i = 0; i < 251; ++i) game += "Nf3 Nf6 Ng1 Ng8 ";
  std::ofstream(dir / "long.pgn") << game << "*\n";
  Outcome r = run(dir, "--load long.pgn", "-4\n");
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err, "long.pgn: tah 501. Nf3: partia je pridlha\n");

  game.resize(game.size() - std::string("Nf3 Nf6 Ng1 Ng8 ").size());
  std::ofstream(dir / "full.pgn") << game << "*\n";
  r = run(dir, "--load full.pgn", "1\n-4\n");
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_NE(r.out.find("historia partie je plna (1000 poltahov)"), std::string::npos);
}

// ---------------------------------------------------------------------------------------
// The move list on a narrow terminal

// Runs the game in `dir` on a pseudo-terminal of `columns` x `rows`; answers each prompt
// that ends in one of `tails` with the next line of `input`, where a line "~" answers
// nothing (the person lets the clock run); returns what the game showed.
std::string onTerminal(int columns, const std::vector<std::string>& args, const std::string& input,
                       int rows = 50, const std::vector<std::string>& tails = {kPromptTail},
                       const std::string& dir = "") {
  const int master = ::posix_openpt(O_RDWR | O_NOCTTY);
  if (master < 0 || ::grantpt(master) != 0 || ::unlockpt(master) != 0) return "";
  const std::string slave = ::ptsname(master);
  winsize w{};
  w.ws_col = static_cast<unsigned short>(columns);
  w.ws_row = static_cast<unsigned short>(rows);
  const pid_t pid = ::fork();
  if (pid == 0) {
    ::setsid();
    const int fd = ::open(slave.c_str(), O_RDWR);
    if (fd < 0) _exit(127);
    if (!dir.empty() && ::chdir(dir.c_str()) != 0) _exit(127);
    ::ioctl(fd, TIOCSWINSZ, &w);
    termios t{};
    ::tcgetattr(fd, &t);
    t.c_lflag &= ~static_cast<tcflag_t>(ECHO);
    t.c_oflag &= ~static_cast<tcflag_t>(ONLCR);
    ::tcsetattr(fd, TCSANOW, &t);
    ::dup2(fd, 0);
    ::dup2(fd, 1);
    ::dup2(fd, 2);
    std::vector<char*> argv;
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    ::execv(argv[0], argv.data());
    _exit(127);
  }
  std::string out;
  std::size_t sent = 0, answered = 0;
  auto atPrompt = [&] {
    for (const std::string& tail : tails)
      if (out.size() > answered && out.size() >= tail.size() &&
          out.compare(out.size() - tail.size(), std::string::npos, tail) == 0)
        return true;
    return false;
  };
  const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  while (test::readSome(master, &out, end)) {
    // One answer per prompt, so that the terminal never holds input ahead of the game.
    if (sent < input.size() && atPrompt()) {
      const std::size_t nl = input.find('\n', sent);
      if (input.compare(sent, nl - sent, "~") != 0)
        ::write(master, input.data() + sent, nl + 1 - sent);
      sent = nl + 1;
      answered = out.size();
    }
  }
  ::close(master);
  int raw = 0;
  ::waitpid(pid, &raw, 0);
  return out;
}

TEST(Terminal, TheMoveListBreaksBetweenMoves) {
  const std::string out = onTerminal(40, {kGame, "--depth", "2"}, "-4\n");
  ASSERT_NE(out.find("porad."), std::string::npos) << out;
  const std::size_t begin = out.find("\n1)") + 1;
  const std::size_t end = out.find("\nporad.", begin);
  std::istringstream list(out.substr(begin, end - begin));
  std::string line, joined;
  int lines = 0;
  while (std::getline(list, line)) {
    EXPECT_LE(line.size(), 40u) << line;
    EXPECT_EQ(line.back(), ' ') << "a line ends after a whole move: " << line;
    joined += line;
    ++lines;
  }
  EXPECT_EQ(lines, 5);
  EXPECT_EQ(joined,
            "1)Jb1-a3 2)Jb1-c3 3)Jg1-f3 4)Jg1-h3 5)a2-a4 6)a2-a3 7)b2-b4 8)b2-b3 9)c2-c4 "
            "10)c2-c3 11)d2-d4 12)d2-d3 13)e2-e4 14)e2-e3 15)f2-f4 16)f2-f3 17)g2-g4 "
            "18)g2-g3 19)h2-h4 20)h2-h3 ");
}

// ---------------------------------------------------------------------------------------
// The default console's report of the strong search

// Its depth line gives the depth the strong search reached, not the game's depth 5.
TEST(StrongConsole, TheDepthLineIsTheDepthReached) {
  Scratch dir;
  const Outcome r = run(dir, "--strong --threads 1 --time 1", "0\n-4\n");
  ASSERT_EQ(r.status, 0) << r.err;
  const std::size_t at = r.out.rfind("hlbka: ");
  ASSERT_NE(at, std::string::npos) << r.out;
  EXPECT_GE(std::atoi(r.out.c_str() + at + 7), 7) << r.out.substr(at);
  EXPECT_NE(r.out.find("hlbka: 5 "), std::string::npos) << "before the engine's move";
}

// ---------------------------------------------------------------------------------------
// The default console in English

TEST(English, TheDefaultConsoleSpeaksEnglish) {
  Scratch dir;
  const Outcome r = run(dir, "--lang en --depth 2", "Nf3\n0\nO-O\nxyz\n-3\n-4\n");
  ASSERT_EQ(r.status, 0) << r.err;
  for (const char* want :
       {"\n\n\nBR BN BB BQ BK BB BN BR \n\nBP BP BP BP BP BP BP BP \n\n-- == -- == ",
        "WR WN WB WQ WK WB WN WR \n\nstarting position, WHITE to move, no check\ndepth: 2 "
        "hash_index: ",
        "\nscore: ?\n1)Nb1-a3 2)Nb1-c3 3)Ng1-f3 ",
        "20)h2-h3 \nmove no.(0=engine move,-2=board,-3=notation,-4=exit): ",
        "WR WN WB WQ WK WB == WR \n\nlast move: 1.Ng1-f3\n",
        "move no.(0=engine move,-1=take back,-2=board,-3=notation,-4=exit): thinking...\n",
        "\nlast move: 1...", "\nscore: ",
        "the move O-O is not possible here: castling is only in standard chess (--standard)\n",
        "1.Ng1-f3      "})
    EXPECT_NE(r.out.find(want), std::string::npos) << want << "\n" << r.out;
  for (const char* slovak : {"hlbka", "tah", "hodnotenie", "porad", "CP", "BK BD"})
    EXPECT_EQ(r.out.find(slovak), std::string::npos) << slovak;
}

struct EnglishLine {
  const char* args;
  int status;
  const char* out;  // the start of standard output
  const char* err;  // the whole error output
};

class EnglishCommandLine : public ::testing::TestWithParam<EnglishLine> {};

TEST_P(EnglishCommandLine, SaysItInEnglish) {
  const EnglishLine& c = GetParam();
  Scratch dir;
  const Outcome r = run(dir, c.args, "-4\n");
  EXPECT_EQ(r.status, c.status);
  EXPECT_EQ(r.out.substr(0, std::strlen(c.out)), c.out);
  EXPECT_EQ(r.err, c.err);
}

INSTANTIATE_TEST_SUITE_P(
    Play, EnglishCommandLine,
    ::testing::Values(
        EnglishLine{"--lang en --help", 0,
                    "usage: sach [--fen FEN | --position FILE | --load FILE[:N]] [--depth N]\n",
                    ""},
        EnglishLine{
            "--depth 99 --lang=en", 2, "",
            "sach: the depth must be a whole number from -20 to 20: 99 (see sach --help)\n"},
        EnglishLine{"--lang en --clock 5+3", 2, "",
                    "sach: --clock applies only with --play (see sach --help)\n"},
        EnglishLine{"--lang en --play --clock 5", 2, "",
                    "sach: --clock takes MINUTES+SECONDS, e.g. 5+3 (at most 600+600): 5 (see sach "
                    "--help)\n"},
        EnglishLine{"--lang de", 2, "", "sach: --lang chce sk alebo en: de (pozri sach --help)\n"},
        EnglishLine{"--play --engine both", 2, "",
                    "sach: --play chce --engine white alebo black: both (pozri sach --help)\n"},
        EnglishLine{"--play --clock 0+0", 2, "",
                    "sach: --clock chce MINUTY+SEKUNDY, napr. 5+3 (najviac 600+600): 0+0 (pozri "
                    "sach --help)\n"},
        EnglishLine{"--lang en --load missing.pgn", 1, "",
                    "missing.pgn: the file cannot be read: No such file or directory\n"},
        EnglishLine{"--lang en --fen 8/8/8/8/8/8/8/8", 1, "",
                    "bad FEN: the side to move must be w or b\n"}));

// ---------------------------------------------------------------------------------------
// The player's view at 80x24

const std::vector<std::string> kPlayTails = {
    "(pomoc = prikazy): ", "(help = commands): ", "q koniec -- ", "q to stop -- "};

// The player's view on a terminal of 80x24, one thread and a fixed depth so that the
// engine's moves repeat.
std::string playView(const std::vector<std::string>& extra, const std::string& input,
                     const std::string& dir = "", bool book = false) {
  std::vector<std::string> args = {kGame, "--play", "--threads", "1"};
  if (!book) args.push_back("--no-book");
  args.insert(args.end(), extra.begin(), extra.end());
  return onTerminal(80, args, input, 24, kPlayTails, dir);
}

// What the game showed up to each prompt, the prompt included.
std::vector<std::string> screens(const std::string& out) {
  std::vector<std::string> parts;
  std::size_t from = 0;
  for (;;) {
    std::size_t best = std::string::npos, len = 0;
    for (const std::string& t : kPlayTails) {
      const std::size_t at = out.find(t, from);
      if (at < best) best = at, len = t.size();
    }
    if (best == std::string::npos) break;
    parts.push_back(out.substr(from, best + len - from));
    from = best + len;
  }
  return parts;
}

// Every screen fits 80x24: at most 24 lines, none of them reaching the 80th column.
void expectFits(const std::string& out) {
  const std::vector<std::string> parts = screens(out);
  ASSERT_FALSE(parts.empty()) << out;
  for (const std::string& part : parts) {
    EXPECT_LE(count(part, "\n") + 1, 24) << part;
    std::istringstream lines(part);
    std::string line;
    while (std::getline(lines, line)) EXPECT_LE(line.size(), 79u) << line;
  }
}

// The board's eight rank lines of the screen `part`, without the side panel.
std::vector<std::string> boardRanks(const std::string& part) {
  std::vector<std::string> ranks;
  std::istringstream lines(part);
  std::string line;
  while (std::getline(lines, line))
    if (line.size() >= 29 && line[0] == ' ' && line[1] >= '1' && line[1] <= '8' && line[2] == ' ')
      ranks.push_back(line.substr(0, 29));
  return ranks;
}

TEST(PlayerView, AGameFromTheStartFitsTheScreen) {
  const std::string out = playView({"--depth", "2"}, "e4\nNf3\nquit\n");
  expectFits(out);
  const std::vector<std::string> parts = screens(out);
  ASSERT_EQ(parts.size(), 3u) << out;
  // The start: White below, the coordinates around, the panel beside, 20 moves in SAN.
  EXPECT_NE(parts[0].find("\n    a  b  c  d  e  f  g  h\n"
                          " 8  v  j  s  d  k  s  j  v  8  Biely:  Player\n"
                          " 7  p  p  p  p  p  p  p  p  7  Cierny: sach "),
            std::string::npos)
      << parts[0];
  EXPECT_NE(parts[0].find(" 5  .  .  .  .  .  .  .  .  5  zaciatok partie\n"
                          " 4  .  .  .  .  .  .  .  .  4  na tahu: biely (ty)\n"
                          " 3  .  .  .  .  .  .  .  .  3  hodnotenie: zatial ziadne\n"),
            std::string::npos)
      << parts[0];
  EXPECT_NE(parts[0].find("tahy (20): Ja3 Jc3 Jf3 Jh3 a4 a3 b4 b3 c4 c3 d4 d3 e4 e3 f4 f3 g4 g3 "
                          "h4 h3\ntvoj tah (pomoc = prikazy): "),
            std::string::npos)
      << parts[0];
  // After 1.e4 the engine's reply is announced, marked on the board and scored at depth 2.
  EXPECT_NE(parts[1].find("sach rozmysla... "), std::string::npos) << parts[1];
  EXPECT_NE(parts[1].find("posledny tah: 1..."), std::string::npos) << parts[1];
  EXPECT_NE(parts[1].find("(hlbka 2, "), std::string::npos) << parts[1];
  EXPECT_EQ(count(parts[1], "["), 2) << parts[1];
  EXPECT_NE(parts[2].find("posledny tah: 2..."), std::string::npos) << parts[2];
}

// Kiwipete: 48 legal moves, the whole turn on the screen, castling both ways listed; and
// the turn after a move and the engine's answer.
TEST(PlayerView, FortyEightMovesFitTheScreen) {
  const std::string out =
      playView({"--depth", "1", "--fen",
                "r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq - 0 1"},
               "Bxa6\nquit\n");
  expectFits(out);
  EXPECT_EQ(screens(out).size(), 2u) << out;
  EXPECT_NE(out.find("tahy (48): "), std::string::npos) << out;
  EXPECT_NE(out.find("posledny tah: 1..."), std::string::npos) << out;
  EXPECT_EQ(out.find("... a dalsich"), std::string::npos) << out;
  EXPECT_NE(out.find(" O-O "), std::string::npos) << out;
  EXPECT_NE(out.find(" O-O-O"), std::string::npos) << out;
}

// 218 moves do not fit: the list ends with a pointer to "tahy", which pages them all.
TEST(PlayerView, AListTooLongForTheScreenShowsOnRequest) {
  const std::string out =
      playView({"--depth", "1", "--fen", "R6R/3Q4/1Q4Q1/4Q3/2Q4Q/Q4Q2/pp1Q4/kBNN1KB1 w - - 0 1"},
               "tahy\nquit\n");
  expectFits(out);
  const std::vector<std::string> parts = screens(out);
  ASSERT_EQ(parts.size(), 2u) << out;
  EXPECT_NE(parts[0].find("tahy (218): "), std::string::npos);
  // Seven lines hold 107 of the moves (13 behind the head, then 16, 15, 16, 15, 16, 16).
  EXPECT_NE(parts[0].find("\n... a dalsich 111: prikaz tahy\n"), std::string::npos) << parts[0];
  EXPECT_NE(parts[1].find("Vh5 Kf2 Ke2 Kg2 Ke1\n"), std::string::npos) << parts[1];
}

TEST(PlayerView, TheBoardTurnsForBlack) {
  const std::string out = playView({"--depth", "1", "--engine", "white"}, "e5\notoc\nquit\n");
  expectFits(out);
  const std::vector<std::string> parts = screens(out);
  ASSERT_EQ(parts.size(), 3u) << out;
  // The engine opens; Black sits at the bottom, files from h to a.
  EXPECT_NE(parts[0].find("\n    h  g  f  e  d  c  b  a\n"), std::string::npos) << parts[0];
  std::vector<std::string> ranks = boardRanks(parts[0]);
  ASSERT_EQ(ranks.size(), 8u);
  EXPECT_EQ(ranks[0], " 1  V  J  S  K  D  S  J  V  1");
  EXPECT_EQ(ranks[7], " 8  v  j  s  k  d  s  j  v  8");
  EXPECT_NE(parts[0].find("na tahu: cierny (ty)"), std::string::npos);
  // Flipped, White is below again.
  ranks = boardRanks(parts[2]);
  ASSERT_EQ(ranks.size(), 8u);
  EXPECT_EQ(ranks[7].substr(0, 3), " 1 ");
  EXPECT_NE(parts[2].find("\n    a  b  c  d  e  f  g  h\n"), std::string::npos);
}

// The engine opens from Debian's book by default, where it is installed.
TEST(PlayerView, TheEngineOpensFromTheBook) {
  if (!fs::exists("/usr/share/games/gnuchess/book.bin")) GTEST_SKIP() << "no gnuchess-book";
  const std::string out = playView({"--depth", "1", "--engine", "white"}, "quit\n", "", true);
  EXPECT_NE(out.find("sach rozmysla... "), std::string::npos) << out;
  EXPECT_NE(out.find(" (z knihy otvoreni)\n"), std::string::npos) << out;
}

// 0+1: one second a move. The person lets it run out at the second move.
TEST(PlayerView, AFlagFallEndsTheGame) {
  Scratch dir;
  const std::string out = playView({"--depth", "1", "--clock", "0+1", "--pgn", "flag.pgn"},
                                   "e4\n~\nquit\n", dir.path().string());
  expectFits(out);
  EXPECT_NE(out.find("Biely:  Player                  0:01.0"), std::string::npos) << out;
  EXPECT_NE(out.find("cas vyprsal: biely prehral na cas, 0-1\n"
                     "partia skoncila (pomoc = prikazy): "),
            std::string::npos)
      << out;
  const std::string pgn = slurp(dir / "flag.pgn");
  EXPECT_NE(pgn.find("[Result \"0-1\"]\n"), std::string::npos) << pgn;
  EXPECT_NE(pgn.find("[TimeControl \"0+1\"]\n[Termination \"time forfeit\"]\n"), std::string::npos)
      << pgn;
  EXPECT_NE(pgn.find("1. e4 {[%clk 0:00:0"), std::string::npos) << pgn;
  EXPECT_EQ(pgnExtractErrors(dir, "flag.pgn"), "");
}

struct CommandCase {
  const char* name;
  const char* fen;  // nullptr: the start
  const char* input;
  const char* shown;  // what the game answers, in the order given ("|" between texts)
};

class PlayerCommand : public ::testing::TestWithParam<CommandCase> {};

TEST_P(PlayerCommand, Answers) {
  const CommandCase& c = GetParam();
  std::vector<std::string> args = {"--depth", "2"};
  if (c.fen != nullptr) args.insert(args.end(), {"--fen", c.fen});
  const std::string out = playView(args, c.input);
  expectFits(out);
  std::size_t at = 0;
  const std::string shown = c.shown;
  for (std::size_t b = 0; b <= shown.size();) {
    const std::size_t e = std::min(shown.find('|', b), shown.size());
    const std::string want = shown.substr(b, e - b);
    const std::size_t found = out.find(want, at);
    ASSERT_NE(found, std::string::npos) << "missing \"" << want << "\" in\n" << out.substr(at);
    at = found + want.size();
    b = e + 1;
  }
}

constexpr char kQueenUp[] = "4k3/8/8/8/8/8/8/3QK3 w - - 0 1";
constexpr char kQueenDown[] = "3qk3/8/8/8/8/8/8/4K3 w - - 0 1";

INSTANTIATE_TEST_SUITE_P(
    Play, PlayerCommand,
    ::testing::Values(
        CommandCase{"hint", nullptr, "napoveda\nquit\n",
                    "tvoj tah (pomoc = prikazy): napoveda: |, hlbka 2)\ntvoj tah"},
        CommandCase{"resign", nullptr, "vzdavam\ne4\nnapoveda\nspat\nquit\n",
                    "biely sa vzdal, 0-1\npartia skoncila (pomoc = prikazy): "
                    "|partia skoncila, tah uz nie je mozny\n"
                    "|partia skoncila, tah uz nie je mozny\n"
                    "|partia skoncila, tah uz nie je mozny\n"},
        CommandCase{"draw_accepted", kQueenUp, "remiza\nquit\n",
                    "sach prijima remizu\n|remiza dohodou, 1/2-1/2\npartia skoncila"},
        CommandCase{"draw_refused", kQueenDown, "remiza\nquit\n",
                    "sach odmieta remizu (hodnotenie -|)\ntvoj tah (pomoc = prikazy): "},
        CommandCase{"take_back", nullptr, "e4\nspat\nspat\nquit\n",
                    "posledny tah: 1...|vratene: tvoj posledny tah a odpoved\n|"
                    "zaciatok partie|nie je co vratit\n"},
        CommandCase{"unknown", nullptr,
                    "xyz\n0123456789abcdefghijklmnopqrstuvwxyz\n\x01\xff\n?\nresign now\nquit\n",
                    "tvoj tah (pomoc = prikazy): nerozumiem: xyz (prikazy: pomoc)\n"
                    "tvoj tah (pomoc = prikazy): nerozumiem: 0123456789abcdefghijklmn... "
                    "(prikazy: pomoc)\n"
                    "tvoj tah (pomoc = prikazy): nerozumiem: ?? (prikazy: pomoc)\n"
                    "tvoj tah (pomoc = prikazy): Prikazy (|  koniec (quit)      ukoncit program\n"
                    "|tvoj tah|biely sa vzdal, 0-1"},
        CommandCase{"illegal_and_ambiguous", "4k3/8/8/8/8/8/8/N1N1K3 w - - 0 1",
                    "Nb4\nNb3\nJab3\nquit\n",
                    "tah Nb4 tu nie je mozny\n|tah Nb3 nie je jednoznacny, moze byt: Jab3 Jcb3\n"
                    "|sach rozmysla... "},
        CommandCase{"stalemate_ends_it", "7k/8/6Q1/8/8/8/8/K7 w - - 0 1", "Qf7\nquit\n",
                    "posledny tah: 1.Df7|PAT: remiza, 1/2-1/2\npartia skoncila"},
        CommandCase{"material_ends_it", "7k/8/8/8/8/8/1p6/K7 w - - 0 1", "Kxb2\nquit\n",
                    "posledny tah: 1.Kxb2|remiza (nedostatocny material), 1/2-1/2\n"
                    "partia skoncila"},
        CommandCase{"mate_ends_it", "6k1/5ppp/8/8/8/8/8/R5K1 w - - 0 1", "Ra8\nspat\nquit\n",
                    "posledny tah: 1.Va8#|MAT: biely vyhral, 1-0\npartia skoncila|"
                    "vrateny: tvoj posledny tah\n|tvoj tah"}),
    [](const ::testing::TestParamInfo<CommandCase>& info) { return std::string(info.param.name); });

// A game longer than a page: the notation pages, and "q" stops it.
TEST(PlayerView, TheNotationPages) {
  Scratch dir;
  std::string game;
  for (int i = 0; i < 6; ++i) game += "Nf3 Nf6 Ng1 Ng8 Nc3 Nc6 Nb1 Nb8 ";
  // Drawn by repetition long before its end: the notation still shows.
  std::ofstream(dir / "long.pgn") << "1. e4 e5 " << game << "*\n";
  const std::string out = playView({"--depth", "1", "--load", "long.pgn"},
                                   "game\n\ngame\nq\nquit\n", dir.path().string());
  expectFits(out);
  EXPECT_NE(out.find("   1. e4        e5\n   2. Jf3       Jf6\n"), std::string::npos) << out;
  EXPECT_NE(out.find("  20. Jc3       Jc6\n-- Enter dalej, q koniec -- "), std::string::npos)
      << out;
  EXPECT_NE(out.find("  25. Jb1       Jb8\npartia skoncila"), std::string::npos) << out;
  EXPECT_EQ(count(out, "  21. Jb1"), 1) << out;
}

// A game loaded with its clocks goes on from them, and keeps them in the PGN it writes.
TEST(PlayerView, ALoadedGameKeepsItsClocks) {
  Scratch dir;
  std::ofstream(dir / "clocks.pgn") << "[TimeControl \"300+3\"]\n\n"
                                       "1. e4 {[%clk 0:04:10]} e5 {[%clk 0:03:20.5]} *\n";
  const std::string out =
      playView({"--depth", "1", "--clock", "5+3", "--load", "clocks.pgn", "--pgn", "again.pgn"},
               "quit\n", dir.path().string());
  EXPECT_NE(out.find("Biely:  Player                  4:10\n"), std::string::npos) << out;
  EXPECT_NE(out.find(" (strong)       3:20\n"), std::string::npos) << out;
  EXPECT_NE(slurp(dir / "again.pgn").find("1. e4 {[%clk 0:04:10]} e5 {[%clk 0:03:20.5]} *\n"),
            std::string::npos)
      << slurp(dir / "again.pgn");
  // The default console keeps them too.
  const Outcome r = run(dir, "--depth 1 --load clocks.pgn --pgn plain.pgn", "-4\n");
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_NE(slurp(dir / "plain.pgn").find("1. e4 {[%clk 0:04:10]} e5 {[%clk 0:03:20.5]} *\n"),
            std::string::npos);
}

// --elo: the engine plays at a strength level, a few hundred nodes a move at 1000 (a
// depth or two where the full engine reaches far deeper in its second), and the PGN names
// the level.
TEST(PlayerView, TheEnginePlaysAtItsLevel) {
  Scratch dir;
  const std::string out =
      playView({"--elo", "1000", "--pgn", "level.pgn"}, "e4\nquit\n", dir.path().string());
  EXPECT_NE(out.find("Cierny: sach " SACH_VERSION " (Elo 1000)"), std::string::npos) << out;
  const std::size_t at = out.find("(hlbka ");
  ASSERT_NE(at, std::string::npos) << out;
  EXPECT_LE(std::atoi(out.c_str() + at + 7), 5) << out.substr(at, 20);
  EXPECT_NE(slurp(dir / "level.pgn").find("[Black \"sach " SACH_VERSION " (Elo 1000)\"]\n"),
            std::string::npos);
}

TEST(PlayerView, EnglishTexts) {
  const std::string out =
      playView({"--depth", "1", "--lang", "en"}, "xyz\nhelp\nNf3\nresign\nquit\n");
  expectFits(out);
  for (const char* want :
       {"\n 8  r  n  b  q  k  b  n  r  8  White:  Player\n",
        " 7  p  p  p  p  p  p  p  p  7  Black:  sach ", "start of the game\n",
        "to move: White (you)\n", "score: none yet\n", "K king, Q queen, R rook\n",
        "moves (20): Na3 Nc3 Nf3 Nh3 a4",
        "your move (help = commands): not understood: xyz (commands: help)\n",
        "  quit               ends the program\n", "sach is thinking... ", "last move: 1...",
        "score: ", "White resigns, 0-1\ngame over (help = commands): "})
    EXPECT_NE(out.find(want), std::string::npos) << want << "\n" << out;
  EXPECT_EQ(out.find("tah"), std::string::npos) << out;
}

// The PGN of the player's view: the players, the clock, [%clk] after every move, read back
// by pgn-extract and by --load.
TEST(PlayerView, ThePgnNamesThePlayersAndTheClocks) {
  Scratch dir;
  const std::string out =
      playView({"--depth", "1", "--clock", "5+3", "--name", "Ana \"A\"", "--pgn", "end.pgn"},
               "e4\nd4\nuloz now.pgn\nquit\n", dir.path().string());
  EXPECT_NE(out.find("partia zapisana do now.pgn\n"), std::string::npos) << out;
  const std::string pgn = slurp(dir / "now.pgn");
  for (const char* want :
       {"[White \"Ana \\\"A\\\"\"]\n", "[Black \"sach ", "[Result \"*\"]\n",
        "[TimeControl \"300+3\"]\n", "1. e4 {[%clk 0:05:0", "2. d4 {[%clk 0:05:"})
    EXPECT_NE(pgn.find(want), std::string::npos) << want << "\n" << pgn;
  EXPECT_EQ(count(pgn, "[%clk "), 4) << pgn;
  EXPECT_EQ(slurp(dir / "end.pgn"), pgn);
  EXPECT_EQ(pgnExtractErrors(dir, "now.pgn"), "");
  const Outcome r = run(dir, "--standard --depth 1 --load now.pgn", "-3\n-4\n");
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_NE(r.out.find("1.e2-e4"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("2.d2-d4"), std::string::npos) << r.out;
}

}  // namespace
}  // namespace sach
