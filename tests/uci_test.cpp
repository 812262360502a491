// sach-uci: the plain functions of the front-end (move text, castling, line to pv, mate
// distance, time budget), and the program itself driven through pipes as a GUI drives
// it: handshake, positions with moves and castling, go depth N against the console
// program's engine move at depth N, go movetime, infinite and stop, isready during a
// search, refused input.
#include "protocol/uci.h"

#include <fcntl.h>
#include <sched.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "search/timeman.h"
#include "testutil.h"

namespace sach {
namespace {

using test::kSanitized;
using test::loadFen;
using test::positionOk;

using Ms = std::chrono::milliseconds;
using Clock = std::chrono::steady_clock;

constexpr char kStart[] = "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w - - 0 1";
// The program's own search, exactly the console's engine move at each depth; the tests
// that pin its results choose it.
constexpr char kExact[] = "setoption name Search value exact";

// ---------------------------------------------------------------------------------------
// Plain functions

TEST(UciMoveText, ReadsLegalMovesAndRefusesTheRest) {
  struct Case {
    const char* fen;
    const char* text;
    UciMoveKind kind;
    const char* written;  // uciMoveText of the move read, for kMove
  };
  const Case cases[] = {
      {kStart, "e2e4", UciMoveKind::kMove, "e2e4"},
      {kStart, "g1f3", UciMoveKind::kMove, "g1f3"},
      {kStart, "e7e5", UciMoveKind::kIllegal, ""},  // the wrong side's move
      {kStart, "e2e5", UciMoveKind::kIllegal, ""},
      {kStart, "e2", UciMoveKind::kIllegal, ""},
      {kStart, "e2e4q", UciMoveKind::kIllegal, ""},  // no promotion there
      {kStart, "i2i4", UciMoveKind::kIllegal, ""},
      {kStart, "e1g1", UciMoveKind::kIllegal, ""},  // the bishop and knight stand between
      {"4k3/4P3/8/8/8/8/8/4K2n w - - 0 1", "e7e8", UciMoveKind::kIllegal, ""},  // blocked
      {"3nk3/4P3/8/8/8/8/8/4K3 w - - 0 1", "e7d8n", UciMoveKind::kMove, "e7d8n"},
      {"3nk3/4P3/8/8/8/8/8/4K3 w - - 0 1", "e7d8R", UciMoveKind::kMove, "e7d8r"},
      {"3nk3/4P3/8/8/8/8/8/4K3 w - - 0 1", "e7d8", UciMoveKind::kIllegal, ""},  // which piece?
      {"3nk3/4P3/8/8/8/8/8/4K3 w - - 0 1", "e7d8k", UciMoveKind::kIllegal, ""},
      {"4k3/8/8/3pP3/8/8/8/4K3 w - d6 0 1", "e5d6", UciMoveKind::kMove, "e5d6"},  // en passant
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.fen) + " " + c.text);
    ASSERT_TRUE(loadFen(c.fen));
    const UciMove m = parseUciMove(c.text);
    EXPECT_EQ(m.kind, c.kind);
    if (c.kind == UciMoveKind::kMove) {
      EXPECT_EQ(uciMoveText(m.move), c.written);
    }
  }
}

TEST(UciLinePv, ConvertsTheConsoleLine) {
  struct Case {
    const char* fen;
    const char* line;
    const char* pv;
  };
  const Case cases[] = {
      {kStart, " e2-e4 e7-e5 g1-f3", "e2e4 e7e5 g1f3"},
      {kStart, "", ""},
      {kStart, " g1-f3 g8-f6 f3-g1 hash", "g1f3 g8f6 f3g1"},
      {kStart, " e2-e4 e2-e4", "e2e4"},  // stops at a move that is not legal
      {kStart, " e2-e5 e7-e5", ""},
      {"3nk3/4P3/8/8/8/8/8/4K3 w - - 0 1", " e7-dV", "e7d8r"},
      {"3nk3/4P3/8/8/8/8/1p6/4K3 b - - 0 1", " b2-bD e1-d2", "b2b1q e1d2"},
      {"6k1/5ppp/8/8/8/8/8/R5K1 w - - 0 1", " a1-a8++", "a1a8"},
      {"7k/5Q2/8/8/8/8/8/6K1 w - - 0 1", " f7-g6= h8-g8", "f7g6"},  // nothing after "="
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.fen) + " |" + c.line);
    ASSERT_TRUE(loadFen(c.fen));
    const test::Snapshot before = test::Snapshot::take();
    EXPECT_EQ(linePv(c.line), c.pv);
    EXPECT_TRUE(test::sameSnapshot(before, test::Snapshot::take()));
  }
}

// The search writes castling into its line as the console does; the pv reads it as the
// king's two steps of the side to move.
TEST(UciLinePv, ReadsCastling) {
  test::StandardChess standard;
  ASSERT_TRUE(loadFen("r3k2r/8/8/8/8/8/8/R3K2R w KQkq - 0 1"));
  EXPECT_EQ(linePv(" O-O O-O-O a1-a2"), "e1g1 e8c8 a1a2");
  EXPECT_EQ(linePv(" O-O-O O-O++"), "e1c1 e8g8");
  EXPECT_EQ(linePv(" O-O O-O"), "e1g1");  // Black's O-O would cross f8, which the rook sees
  ASSERT_TRUE(loadFen("r3k2r/8/8/8/8/8/8/R3K2R w kq - 0 1"));
  EXPECT_EQ(linePv(" O-O"), "");
  EXPECT_TRUE(positionOk());
}

TEST(UciMateScore, DistanceInMoves) {
  struct Case {
    int value;
    int depth;
    int moves;
  };
  const Case cases[] = {
      {0, 5, 0},
      {149999, 5, 0},
      {-149999, 5, 0},
      {158000, 5, 1},    // mated side at ply 1 with 4 plies to go
      {154000, 5, 2},    // at ply 3
      {-156000, 5, -1},  // the side to move is mated at ply 2
      {-152000, 5, -2},  // at ply 4
      {166000, 9, 1},
      {152000, 3, 2},  // seen in the capture search: the nearest distance it
                       // allows
      {152000, 1, 1},
      {-150000, 5, -3},  // at the horizon, ply 5 rounded up to White's next ply 6
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.value) + " at depth " + std::to_string(c.depth));
    EXPECT_EQ(mateMoves(c.value, c.depth), c.moves);
  }
}

TEST(UciTimeBudget, ShareOfTheClock) {
  struct Case {
    std::int64_t remaining, increment;
    int movesToGo;
    std::int64_t soft, hard;
  };
  const Case cases[] = {
      {10000, 100, 0, 407, 1628},  // 9970 / 30 + 75, four times that
      {10000, 0, 0, 332, 1328},
      {1000, 100, 0, 107, 428},  // 970 / 30 + 75
      {300, 100, 0, 84, 135},    // half of what is left, 270 / 2
      {31, 100, 0, 1, 1},        // nothing left but the overhead
      {0, 0, 0, 1, 1},
      {-500, 0, 0, 1, 1},            // a GUI's clock below zero
      {60000, 0, 10, 5997, 23988},   // 59970 / 10
      {60000, 0, 1, 29985, 29985},   // the last move before the control: half
      {60000, 0, 100, 1999, 7996},   // never plans beyond 30 moves
      {10000, 5000, 0, 4082, 4985},  // the increment, but never more than half the clock
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.remaining) + " + " + std::to_string(c.increment));
    const TimeLimits b =
        exactClockLimits(c.remaining, c.increment, c.movesToGo, kDefaultMoveOverheadMs);
    EXPECT_EQ(b.softMs, c.soft);
    EXPECT_EQ(b.hardMs, c.hard);
  }
}

// ---------------------------------------------------------------------------------------
// The program through pipes

// sach-uci on two pipes, read line by line with a deadline.
class UciProcess {
 public:
  explicit UciProcess(const std::vector<std::string>& args = {}) {
    std::vector<std::string> argv{SACH_UCI_BINARY};
    argv.insert(argv.end(), args.begin(), args.end());
    pid_ = test::spawnOnPipes(argv, &to_, &from_);
  }

  ~UciProcess() {
    closeInput();
    if (from_ >= 0) close(from_);
    if (pid_ > 0) {
      if (!waited_) {
        kill(pid_, SIGKILL);
        waitpid(pid_, nullptr, 0);
      }
    }
  }

  void send(const std::string& line) {
    const std::string s = line + "\n";
    ASSERT_EQ(write(to_, s.data(), s.size()), static_cast<ssize_t>(s.size()));
  }
  void sendBytes(const std::string& bytes) {
    ASSERT_EQ(write(to_, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
  }
  void closeInput() {
    if (to_ >= 0) close(to_);
    to_ = -1;
  }

  // The next line, or false when none came within `limit`.
  bool readLine(std::string* line, Ms limit = Ms(20000)) {
    const auto deadline = Clock::now() + limit;
    for (;;) {
      const auto nl = buffer_.find('\n');
      if (nl != std::string::npos) {
        *line = buffer_.substr(0, nl);
        buffer_.erase(0, nl + 1);
        return true;
      }
      if (!test::readSome(from_, &buffer_, deadline)) return false;
    }
  }

  // Lines up to and including the first that starts with `prefix`.
  std::vector<std::string> readUntil(const std::string& prefix, Ms limit = Ms(20000)) {
    std::vector<std::string> lines;
    std::string line;
    const auto deadline = Clock::now() + limit;
    while (readLine(&line, std::chrono::duration_cast<Ms>(deadline - Clock::now()))) {
      lines.push_back(line);
      if (line.rfind(prefix, 0) == 0) return lines;
    }
    ADD_FAILURE() << "no line starting with \"" << prefix << "\"";
    return lines;
  }

  int exitStatus() {
    int status = 0;
    waitpid(pid_, &status, 0);
    waited_ = true;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }

 private:
  pid_t pid_ = -1;
  int to_ = -1;
  int from_ = -1;
  bool waited_ = false;
  std::string buffer_;
};

std::string lastWord(const std::string& line) { return line.substr(line.rfind(' ') + 1); }

// The fields of the last info line before bestmove: score, pv, depth.
struct Answer {
  std::string bestmove;
  std::string score;  // "cp 7", "mate 1"
  std::string pv;
  int depth = 0;
  std::vector<std::string> infoStrings;
};

Answer readAnswer(UciProcess& p, Ms limit = Ms(60000)) {
  Answer a;
  for (const std::string& line : p.readUntil("bestmove", limit)) {
    if (line.rfind("bestmove ", 0) == 0) a.bestmove = line.substr(9);
    if (line.rfind("info string ", 0) == 0) a.infoStrings.push_back(line.substr(12));
    if (line.rfind("info depth ", 0) != 0) continue;
    std::istringstream in(line);
    std::string word;
    while (in >> word) {
      if (word == "depth") in >> a.depth;
      if (word == "score") {
        std::string kind, n;
        in >> kind >> n;
        a.score = kind + " " + n;
      }
      if (word == "pv") {
        std::getline(in, a.pv);
        a.pv = test::trim(a.pv);
      }
    }
  }
  return a;
}

bool anyContains(const std::vector<std::string>& lines, const std::string& text) {
  for (const std::string& l : lines)
    if (l.find(text) != std::string::npos) return true;
  return false;
}

TEST(UciProgram, HandshakeOptionsAndQuit) {
  UciProcess p;
  p.send("uci");
  const auto lines = p.readUntil("uciok");
  ASSERT_GE(lines.size(), 4u);
  EXPECT_EQ(lines[0].rfind("id name sach", 0), 0u);
  EXPECT_EQ(lines[1], "id author sach");
  EXPECT_EQ(lines[2], "option name Depth type spin default 5 min 1 max 20");
  EXPECT_EQ(lines[3], "option name Threads type spin default 1 min 1 max 64");
  p.send("isready");
  EXPECT_EQ(p.readUntil("readyok").size(), 1u);
  // Unknown and malformed commands are answered by at most an info string.
  for (const char* bad : {"hello", "setoption name Hash value 16", "setoption name Depth value 0",
                          "setoption name Depth value 21", "setoption name depth",
                          "setoption name Threads value 0", "setoption name Threads value 65",
                          "position", "position fen", "position startpos moves", "stop"}) {
    p.send(bad);
    p.send("isready");
    for (const std::string& l : p.readUntil("readyok"))
      EXPECT_TRUE(l == "readyok" || l.rfind("info string ", 0) == 0) << bad << ": " << l;
  }
  // A go with a limit it cannot read still answers, at the depth of the option.
  p.send("go depth x");
  const Answer unread = readAnswer(p);
  EXPECT_EQ(unread.depth, 5);
  ASSERT_FALSE(unread.infoStrings.empty());
  EXPECT_EQ(unread.infoStrings[0], "go: depth needs a number");
  // The option sets the depth of a go without limits; its name is case-blind.
  p.send("setoption name DEPTH value 3");
  p.send("position startpos");
  p.send("go");
  EXPECT_EQ(readAnswer(p).depth, 3);
  p.send("quit");
  EXPECT_EQ(p.exitStatus(), 0);
}

TEST(UciProgram, CommandLine) {
  {
    UciProcess p({"--version"});
    std::string line;
    ASSERT_TRUE(p.readLine(&line));
    EXPECT_EQ(line.rfind("sach-uci ", 0), 0u);
    EXPECT_EQ(p.exitStatus(), 0);
  }
  {
    // The help and the README name every option the engine offers.
    std::vector<std::string> options;
    UciProcess session;
    session.send("uci");
    for (const std::string& l : session.readUntil("uciok"))
      if (l.rfind("option name ", 0) == 0) options.push_back(l.substr(12, l.find(" type") - 12));
    ASSERT_GE(options.size(), 2u);
    UciProcess p({"--help"});
    std::string line, help;
    ASSERT_TRUE(p.readLine(&line));
    EXPECT_EQ(line, "usage: sach-uci [--help | --version | bench [DEPTH [EVALUATION]]]");
    while (p.readLine(&line)) help += line + "\n";
    EXPECT_EQ(p.exitStatus(), 0);
    std::ifstream readme(SACH_SOURCE_DIR "/README.md");
    const std::string readmeText((std::istreambuf_iterator<char>(readme)),
                                 std::istreambuf_iterator<char>());
    for (const std::string& o : options) {
      EXPECT_NE(help.find(o), std::string::npos) << o << " missing from --help:\n" << help;
      EXPECT_NE(readmeText.find("`" + o + "`"), std::string::npos)
          << o << " missing from the README";
    }
  }
  {
    UciProcess p({"--depth"});
    EXPECT_EQ(p.exitStatus(), 2);
  }
  // An answer that cannot be written is a failure, not a silent success.
  const int status =
      std::system("printf 'uci\\nquit\\n' | '" SACH_UCI_BINARY "' >/dev/full 2>/dev/null");
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 1);
}

// The console program's engine move at a depth, read from its report: the move as
// coordinates, the value for the side to move, and the expected line in coordinates.
struct ConsoleMove {
  std::string move;
  int value = 0;
  std::string line;
};

// "Jg1xf3+" -> "g1f3", "e7xd8=V" -> "e7d8r", "e5xd6[enp]" -> "e5d6".
std::string coordinatesOfNotation(std::string n) {
  if (!n.empty() && std::string("KDJSV").find(n[0]) != std::string::npos) n.erase(0, 1);
  std::string out = n.substr(0, 2) + n.substr(3, 2);
  const auto eq = n.find('=');
  if (eq != std::string::npos) out += "  qnbr"[std::string("  DJSV").find(n[eq + 1])];
  return out;
}

// " e2-e4 e7-eD++" as coordinates; the promotion rank comes from the side that moves.
std::string coordinatesOfLine(const std::string& line, int side) {
  std::istringstream in(line);
  std::string word, out;
  while (in >> word) {
    if (word == "hash") break;
    bool end = false;
    for (const std::string tail : {"++", "="}) {
      if (word.size() > tail.size() &&
          word.compare(word.size() - tail.size(), tail.size(), tail) == 0) {
        word.resize(word.size() - tail.size());
        end = true;
      }
    }
    std::string m = word.substr(0, 2) + word.substr(3, 1);
    const auto promo = std::string("DJSV").find(word[4]);
    if (promo != std::string::npos)
      m += std::string(side == 0 ? "8" : "1") + "qnbr"[promo];
    else
      m += word[4];
    out += (out.empty() ? "" : " ") + m;
    side ^= 1;
    if (end) break;
  }
  return out;
}

// The move text after "posledny tah: 1." or "1...": drop the move number.
std::string stripMoveNumber(const std::string& s) { return s.substr(s.find_last_of('.') + 1); }

ConsoleMove consoleEngineMove(const std::string& fen, int searchDepth) {
  namespace fs = std::filesystem;
  EXPECT_TRUE(loadFen(fen));
  const int side = gpos.gonmove;
  const fs::path dir =
      fs::path(::testing::TempDir()) / ("sach-uci-console-" + std::to_string(getpid()));
  fs::create_directories(dir);
  {
    std::ofstream f(dir / "position.txt");
    for (int row = 9; row >= 2; --row) {
      for (int col = 2; col <= 9; ++col) {
        const int p = gpos.ga[squareCode(row, col)];
        f << static_cast<char>(p >= 0 ? '0' + p : 64 - p);
      }
      f << '\n';
    }
    f << (side == 0 ? "1\n" : "0\n") << searchDepth << '\n';
  }
  const std::string cmd = "cd '" + dir.string() + "' && printf '0\\n-4\\n' | '" SACH_BINARY "'";
  std::FILE* pipe = popen(cmd.c_str(), "r");
  EXPECT_NE(pipe, nullptr);
  ConsoleMove c;
  char buf[4096];
  int evaluations = 0;
  while (std::fgets(buf, sizeof buf, pipe) != nullptr) {
    std::string l(buf);
    if (!l.empty() && l.back() == '\n') l.pop_back();
    if (l.rfind("posledny tah: ", 0) == 0)
      c.move = coordinatesOfNotation(stripMoveNumber(lastWord(l)));
    if (l.rfind("hodnotenie: ", 0) == 0 && ++evaluations == 2) {
      std::istringstream in(l.substr(12));
      double pawns = 0;
      in >> pawns;
      const long long hundredths = std::llround(pawns * 100);
      c.value = static_cast<int>(side == 0 ? hundredths : -hundredths);
      std::string rest;
      std::getline(in, rest);
      c.line = coordinatesOfLine(rest, side);
    }
  }
  pclose(pipe);
  fs::remove_all(dir);
  return c;
}

TEST(UciProgram, GoDepthIsTheConsoleEngineMove) {
  struct Case {
    const char* fen;
    int depth;
  };
  const Case cases[] = {
      {kStart, 1},
      {kStart, 2},
      {kStart, 5},
      {"r1bqkbnr/pppp1ppp/2n5/1B2p3/4P3/5N2/PPPP1PPP/RNBQK2R b - - 3 3", 4},
      {"r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w - - 0 1", 3},
      {"rnb1kbnr/pppp1ppp/8/4p3/4P2q/5N2/PPPP1PPP/RNBQKB1R w - - 2 3", 4},
      {"2r3k1/5pp1/7p/8/1q6/5QPP/5PK1/2R5 b - - 0 1", 5},
      {"r3k2r/Pppp1ppp/1b3nbN/nP6/BBP1P3/q4N2/Pp1P2PP/R2Q1RK1 w - - 0 1", 3},
      {"8/2p5/3p4/KP5r/1R3p1k/8/4P1P1/8 w - - 0 1", 5},
      {"rnbqkbnr/pp1ppppp/8/2p5/4P3/8/PPPP1PPP/RNBQKBNR w - c6 0 2", 3},
      {"8/8/8/8/8/8/6k1/4K2R w - - 0 1", 4},
      {"5rk1/8/7Q/8/8/r7/q5PP/7K w - - 0 1", 5},
      {"7k/8/5K2/8/8/8/8/1R6 w - - 0 1", 3},
  };
  std::vector<ConsoleMove> console;
  for (const Case& c : cases) console.push_back(consoleEngineMove(c.fen, c.depth));
  // The console searches on all cores; the UCI engine on one thread, then on four.
  UciProcess p;
  p.send(kExact);
  for (const char* threads : {"1", "4"}) {
    p.send(std::string("setoption name Threads value ") + threads);
    for (std::size_t i = 0; i < std::size(cases); ++i) {
      const Case& c = cases[i];
      SCOPED_TRACE(std::string(c.fen) + " depth " + std::to_string(c.depth) + ", threads " +
                   threads);
      p.send(std::string("position fen ") + c.fen);
      p.send("go depth " + std::to_string(c.depth));
      const Answer a = readAnswer(p);
      EXPECT_EQ(a.depth, c.depth);
      EXPECT_EQ(a.bestmove, console[i].move);
      EXPECT_EQ(a.score, "cp " + std::to_string(console[i].value));
      // A capture-search root with a quiet best move has no line; the pv is then the move.
      EXPECT_EQ(a.pv, console[i].line.empty() ? console[i].move : console[i].line);
    }
  }
}

TEST(UciProgram, MatesAndTheGamesRecord) {
  struct Case {
    const char* position;
    int depth;
    const char* bestmove;
    const char* score;
    const char* pv;
  };
  const Case cases[] = {
      // Mate in one and in two; the side to move mated in one; mate and stalemate on
      // the board: no move at all.
      {"fen 6k1/5ppp/8/8/8/8/8/R5K1 w - - 0 1", 3, "a1a8", "mate 1", "a1a8"},
      {"fen 7k/8/5K2/8/8/8/8/1R6 w - - 0 1", 5, "f6f7", "mate 2", "f6f7 h8h7 b1h1"},
      {"fen 7k/5K2/8/8/8/8/8/1R6 b - - 0 1", 5, "h8h7", "mate -1", "h8h7 b1h1"},
      {"fen 6k1/5ppp/8/8/8/8/r7/r5K1 w - - 0 1", 3, "0000", "", ""},
      {"fen k7/8/1Q6/8/8/8/8/7K b - - 0 1", 3, "0000", "", ""},
      // A perpetual check: the line back to the root ends in the record ("hash") ...
      {"fen 5rk1/8/7Q/8/8/r7/q5PP/7K w - - 0 1", 5, "h6g6", "cp 0", "h6g6 g8h8 g6h6 h8g8"},
      // ... and once the GUI's game has played it, the first check already reaches a
      // position of the game.
      {"fen 5rk1/8/7Q/8/8/r7/q5PP/7K w - - 0 1 moves h6g6 g8h8 g6h6 h8g8", 5, "h6g6", "cp 0",
       "h6g6"},
  };
  UciProcess p;
  p.send(kExact);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.position);
    p.send(std::string("position ") + c.position);
    p.send("go depth " + std::to_string(c.depth));
    const Answer a = readAnswer(p);
    EXPECT_EQ(a.bestmove, c.bestmove);
    EXPECT_EQ(a.score, c.score);
    EXPECT_EQ(a.pv, c.pv);
  }
}

TEST(UciProgram, PositionsWithMovesAndCastling) {
  UciProcess p;
  p.send(kExact);
  // The opponent castles on both wings; the same position from a FEN searches the same.
  struct Case {
    const char* moves;
    const char* fen;
  };
  const Case cases[] = {
      {"startpos moves e2e4 e7e5 g1f3 b8c6 f1c4 g8f6 e1g1",
       "r1bqkb1r/pppp1ppp/2n2n2/4p3/2B1P3/5N2/PPPP1PPP/RNBQ1RK1 b kq - 5 4"},
      {"startpos moves d2d4 d7d5 b1c3 b8c6 c1f4 c8f5 d1d2 d8d7 e1c1 e8c8",
       "2kr1bnr/pppqpppp/2n5/3p1b2/3P1B2/2N5/PPPQPPPP/2KR1BNR w - - 8 6"},
      {"fen r3k2r/8/8/8/8/8/8/R3K2R b KQkq - 0 1 moves e8g8 e1c1",
       "r4rk1/8/8/8/8/8/8/2KR3R b - - 0 1"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.moves);
    p.send(std::string("position ") + c.moves);
    p.send("go depth 3");
    const Answer viaMoves = readAnswer(p);
    p.send(std::string("position fen ") + c.fen);
    p.send("go depth 3");
    const Answer viaFen = readAnswer(p);
    EXPECT_TRUE(viaMoves.infoStrings.empty()) << viaMoves.infoStrings[0];
    EXPECT_EQ(viaMoves.bestmove, viaFen.bestmove);
    EXPECT_EQ(viaMoves.score, viaFen.score);
    EXPECT_EQ(viaMoves.pv, viaFen.pv);
  }
  // A GUI sends the whole game every time: the next position plays only the new moves.
  p.send("position startpos moves e2e4");
  p.send("position startpos moves e2e4 e7e5");
  p.send("go depth 3");
  const Answer extended = readAnswer(p);
  p.send("ucinewgame");
  p.send("position fen rnbqkbnr/pppp1ppp/8/4p3/4P3/8/PPPP1PPP/RNBQKBNR w KQkq e6 0 2");
  p.send("go depth 3");
  EXPECT_EQ(readAnswer(p).pv, extended.pv);
}

// Knights out and home again: `cycles` times four reversible half-moves.
std::string shuffles(int cycles) {
  std::string s;
  for (int i = 0; i < cycles; ++i) s += " g1f3 g8f6 f3g1 f6g8";
  return s;
}

TEST(UciProgram, GamesOfAnyLength) {
  // However long the game, the engine answers in the GUI's position and as it answers
  // the short game with the same positions: a long game of knight moves, then a pawn
  // move, searches like one round of the knights and the same pawn move. Each long game
  // is also sent growing by one half-move at a time, as a GUI sends it.
  struct Case {
    const char* start;
    int cycles;
    const char* tail;
  };
  const Case cases[] = {
      {"startpos", 238, " e2e4"},       // 953 half-moves: the last one no longer fitted
      {"startpos", 250, " e2e4"},       // 1001: bestmove was a move of the wrong side
      {"startpos", 400, " d2d4 d7d5"},  // 1602
      {"fen rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w - - 99 4000", 300, " e2e4"},
      // Counters beyond what the game keeps: a clock long past the fifty-move rule, a
      // move number beyond any game; the position is still the GUI's.
      {"fen rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 500 20000", 300, " e2e4"},
      {"fen rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 99999999999 1", 2, " e2e4"},
  };
  UciProcess p;
  p.send("setoption name Search value exact");  // the search that these lines describe
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.start) + " and " + std::to_string(c.cycles) + " rounds");
    p.send(std::string("position ") + c.start + " moves" + shuffles(1) + c.tail);
    p.send("go depth 4");
    const Answer shortGame = readAnswer(p);
    ASSERT_EQ(shortGame.depth, 4);
    EXPECT_TRUE(shortGame.infoStrings.empty()) << shortGame.infoStrings[0];
    const std::string moves = shuffles(c.cycles) + c.tail;
    p.send(std::string("position ") + c.start + " moves" + moves);
    p.send("go depth 4");
    const Answer longGame = readAnswer(p);
    EXPECT_TRUE(longGame.infoStrings.empty()) << longGame.infoStrings[0];
    EXPECT_EQ(longGame.depth, 4);
    EXPECT_EQ(longGame.bestmove, shortGame.bestmove);
    EXPECT_EQ(longGame.score, shortGame.score);
    EXPECT_EQ(longGame.pv, shortGame.pv);
    p.send("ucinewgame");
    for (std::size_t at = 0; at < moves.size(); at += 5)
      p.send(std::string("position ") + c.start + " moves" + moves.substr(0, at + 5));
    p.send("go depth 4");
    const Answer grown = readAnswer(p);
    EXPECT_TRUE(grown.infoStrings.empty()) << grown.infoStrings[0];
    EXPECT_EQ(grown.bestmove, shortGame.bestmove);
    EXPECT_EQ(grown.pv, shortGame.pv);
  }
}

// Standard chess: castling only with the right (a refusal names the move and keeps the
// position), FEN rights without their pieces dropped; counts as stockfish gives them.
TEST(UciProgram, CastlingUnderStandardChess) {
  UciProcess p;
  struct Case {
    const char* position;
    const char* refused;  // the move named in the info string, or none
    int moves;            // go perft 1 of the position reached
  };
  const Case cases[] = {
      {"fen r3k2r/8/8/8/8/8/8/R3K2R w - - 0 1 moves e1g1", "e1g1", 24},
      {"fen r3k2r/8/8/8/8/8/8/R3K2R w Qkq - 0 1 moves e1g1", "e1g1", 25},
      {"fen r3k2r/8/8/8/8/8/8/R3K2R w KQkq - 0 1 moves e1g1", nullptr, 23},  // Black's kq
      {"fen r3k2r/8/8/8/8/8/8/R3K2R w KQkq - 0 1 moves e1g1 e8c8", nullptr, 24},
      // The h-rook went out and back: the right is gone.
      {"fen r3k2r/8/8/8/8/8/8/R3K2R w KQkq - 0 1 moves h1h2 e8g8 h2h1 g8g7 e1g1", "e1g1", 23},
      {"fen r3k2r/8/8/8/8/8/5r2/R3K2R w KQkq - 0 1 moves e1g1", "e1g1", 22},  // through f1
      {"fen r3k2r/8/8/8/8/8/4r3/R3K2R w KQkq - 0 1 moves e1c1", "e1c1", 3},   // out of check
      {"fen 4k3/8/8/8/8/8/8/4K3 w KQkq - 0 1", nullptr, 5},  // rights without pieces dropped
      {"startpos moves e2e4 e7e5 g1f3 b8c6 f1c4 g8f6 e1g1", nullptr, 29},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.position);
    p.send(std::string("position ") + c.position);
    p.send("go perft 1");
    const std::vector<std::string> lines = p.readUntil("Nodes searched");
    const bool refused = anyContains(lines, "info string illegal move");
    EXPECT_EQ(refused, c.refused != nullptr);
    if (c.refused != nullptr) {
      EXPECT_TRUE(anyContains(lines, std::string("illegal move ") + c.refused + ":"));
    }
    EXPECT_EQ(lines.back(), "Nodes searched: " + std::to_string(c.moves));
  }
}

// go perft counts the move paths as stockfish prints them: one line per root move, a
// blank line, the total, a blank line.
TEST(UciProgram, GoPerft) {
  UciProcess p;
  p.send("position fen r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq - 0 1");
  p.send("go perft 2");
  const std::vector<std::string> lines = p.readUntil("Nodes searched");
  ASSERT_EQ(lines.size(), 50u);
  EXPECT_EQ(lines[48], "");
  EXPECT_EQ(lines[49], "Nodes searched: 2039");
  EXPECT_TRUE(anyContains(lines, "e1g1: 43"));
  EXPECT_TRUE(anyContains(lines, "e1c1: 43"));
  std::uint64_t sum = 0;
  for (std::size_t i = 0; i < 48; ++i) sum += std::stoull(lastWord(lines[i]));
  EXPECT_EQ(sum, 2039u);
  std::string blank;
  ASSERT_TRUE(p.readLine(&blank));
  EXPECT_EQ(blank, "");
  // Bad depths are refused; the session goes on.
  for (const char* bad : {"go perft", "go perft 0", "go perft 21", "go perft x", "go perft 2 3"}) {
    p.send(bad);
    std::string line;
    ASSERT_TRUE(p.readLine(&line));
    EXPECT_EQ(line, "info string go perft takes a depth from 1 to 20") << bad;
  }
  p.send("position startpos moves e2e4");
  p.send("go perft 3");
  EXPECT_EQ(p.readUntil("Nodes searched").back(), "Nodes searched: 13160");
}

// The search scores the draws of standard chess as draws.
TEST(UciProgram, DrawsByRuleInTheSearch) {
  struct Case {
    const char* position;
    const char* go;
    const char* bestmove;  // or none
    const char* score;     // or none: then above 300 centipawns
    bool exactOnly;        // a figure of the exact search's own evaluation
  };
  const Case cases[] = {
      // Lost unless it checks for ever: the repetition inside the search saves it.
      {"fen 6k1/6p1/8/7Q/8/8/qr6/6K1 w - - 0 1", "go depth 6", "h5e8", "cp 0", false},
      // One quiet move from the fifty-move limit, a rook up: a draw; far from it a win.
      {"fen 4k3/8/8/8/8/8/8/R3K3 w - - 99 80", "go depth 3", nullptr, "cp 0", false},
      {"fen 4k3/8/8/8/8/8/8/R3K3 w - - 0 80", "go depth 3", nullptr, nullptr, false},
      // The mate on the hundredth half-move stands.
      {"fen 7k/8/6K1/8/8/8/8/R7 w - - 99 80", "go depth 3", "a1a8", "mate 1", false},
      // The checks have gone round once in the game: the next one repeats at once.
      {"fen 6k1/6p1/8/7Q/8/8/qr6/6K1 w - - 0 1 moves h5e8 g8h7 e8h5 h7g8", "go depth 3", "h5e8",
       "cp 0", false},
      {"fen 6k1/6p1/8/7Q/8/8/qr6/6K1 w - - 0 1", "go depth 3", nullptr, "cp -593", true},
      // Taking the last pawn would leave a lone knight: the king blocks the pawn instead.
      {"fen 4k3/8/8/8/8/8/3p4/4K1N1 w - - 0 1", "go depth 3", "e1d1", nullptr, false},
  };
  for (const char* search : {"exact", "strong"}) {
    UciProcess p;
    p.send(std::string("setoption name Search value ") + search);
    // The moves above are the choices of the program's own evaluation: the tuned one
    // scores the lone knight's side as unable to win whether or not it takes the pawn.
    p.send("setoption name Evaluation value classic");
    for (const Case& c : cases) {
      if (c.exactOnly && std::string(search) == "strong") continue;
      SCOPED_TRACE(std::string(search) + ": " + c.position);
      p.send(std::string("position ") + c.position);
      p.send(c.go);
      const Answer a = readAnswer(p);
      EXPECT_TRUE(a.infoStrings.empty());
      if (c.bestmove != nullptr) {
        EXPECT_EQ(a.bestmove.substr(0, a.bestmove.find(' ')), c.bestmove);
      }
      if (c.score != nullptr) {
        EXPECT_EQ(a.score, c.score);
      } else if (c.bestmove == nullptr) {
        ASSERT_EQ(a.score.rfind("cp ", 0), 0u) << a.score;
        EXPECT_GT(std::stoi(a.score.substr(3)), 300);
      }
    }
  }
}

TEST(UciProgram, RefusedInputKeepsTheLastPosition) {
  UciProcess p;
  p.send(kExact);
  p.send("position startpos moves e2e4");
  // An impossible FEN and an illegal move are named; the position stays as it was.
  p.send("position fen 8/8/8/8/8/8/8/8 w - - 0 1");
  p.send("go depth 2");
  Answer a = readAnswer(p);
  ASSERT_FALSE(a.infoStrings.empty());
  EXPECT_NE(a.infoStrings[0].find("FEN refused: 8/8/8/8/8/8/8/8 w - - 0 1"), std::string::npos);
  p.send("position fen rnbqkbnr/pppppppp/8/8/4P3/8/PPPP1PPP/RNBQKBNR b - - 0 1");
  p.send("go depth 2");
  const Answer afterE4 = readAnswer(p);
  EXPECT_EQ(a.bestmove, afterE4.bestmove);
  EXPECT_EQ(a.pv, afterE4.pv);

  // The moves up to the illegal one stand: here e2e4, then e2e4 again is refused.
  p.send("position startpos moves e2e4 e2e4 e7e5");
  p.send("go depth 2");
  a = readAnswer(p);
  ASSERT_FALSE(a.infoStrings.empty());
  EXPECT_NE(a.infoStrings[0].find("illegal move e2e4"), std::string::npos);
  EXPECT_EQ(a.bestmove, afterE4.bestmove);

  // A pawn on the last rank, a missing king, text after the counters, the side not to
  // move in check: the position file's refusals, with their reasons in English.
  const struct {
    const char* fen;
    const char* reason;
  } refused[] = {
      {"4k2P/8/8/8/8/8/8/4K3 w - - 0 1",
       "FEN: line 1, column 8: a pawn cannot stand on the first or last rank"},
      {"8/8/8/8/8/8/8/4K3 w - - 0 1", "FEN: Black must have exactly one king, has 0"},
      {"4k3/8/8/8/8/8/8/4K2R b - - 0 1 extra", "bad FEN: text after the move number"},
      {"4k3/8/8/8/8/8/4R3/4K3 w - - 0 1", "FEN: Black is not to move and yet in check"},
  };
  for (const auto& c : refused) {
    p.send(std::string("position fen ") + c.fen);
    p.send("isready");
    const std::vector<std::string> lines = p.readUntil("readyok");
    ASSERT_EQ(lines.size(), 2u) << c.fen;
    EXPECT_EQ(lines[0], std::string("info string FEN refused: ") + c.fen + " (" + c.reason +
                            "); the last position stays");
  }
  p.send("go depth 2");
  EXPECT_EQ(readAnswer(p).bestmove, afterE4.bestmove);
}

// Every wait here is for an event (a line), never a measured time: a loaded machine or a
// sanitizer build only makes the answers come later.
TEST(UciProgram, StopIsReadyAndLimits) {
  UciProcess p;
  p.send("setoption name Search value exact");  // the search that these lines describe
  p.send(kExact);
  p.send("position startpos");
  p.send("go depth 1");
  const std::vector<std::string> legal = [&] {
    std::vector<std::string> moves;
    // The twenty legal moves of the start, for the answers of stopped searches.
    for (const char* m :
         {"a2a3", "a2a4", "b2b3", "b2b4", "c2c3", "c2c4", "d2d3", "d2d4", "e2e3", "e2e4",
          "f2f3", "f2f4", "g2g3", "g2g4", "h2h3", "h2h4", "b1a3", "b1c3", "g1f3", "g1h3"})
      moves.push_back(m);
    return moves;
  }();
  auto isLegal = [&](const std::string& m) {
    return std::find(legal.begin(), legal.end(), m) != legal.end();
  };
  EXPECT_TRUE(isLegal(readAnswer(p).bestmove));

  // go infinite answers isready while it searches, and bestmove only after stop.
  p.send("go infinite");
  EXPECT_FALSE(anyContains(p.readUntil("info depth 3 "), "bestmove"));
  p.send("isready");
  EXPECT_FALSE(anyContains(p.readUntil("readyok"), "bestmove"));
  p.send("stop");
  EXPECT_TRUE(isLegal(readAnswer(p).bestmove));

  // movetime ends the search by itself, with a legal move; nodes: never more than asked.
  p.send("go movetime 300");
  EXPECT_TRUE(isLegal(readAnswer(p).bestmove));
  p.send("go nodes 3000");
  const auto nodeLines = p.readUntil("bestmove");
  for (const std::string& l : nodeLines) {
    const auto at = l.find(" nodes ");
    if (at != std::string::npos) {
      EXPECT_LE(std::stoull(l.substr(at + 7)), 3000u) << l;
    }
  }

  // Under a clock the move comes by itself, with the budget and the limit of the clock.
  p.send("go wtime 2000 btime 2000 winc 0 binc 0");
  const Answer clocked = readAnswer(p);
  EXPECT_TRUE(isLegal(clocked.bestmove));
  ASSERT_FALSE(clocked.infoStrings.empty());
  long used = 0, budget = 0, limit = 0;
  ASSERT_EQ(std::sscanf(clocked.infoStrings.back().c_str(),
                        "time %ld ms of budget %ld ms, limit %ld", &used, &budget, &limit),
            3);
  EXPECT_EQ(budget, 65);  // 1970 / 30
  EXPECT_EQ(limit, 260);  // four budgets, below half the clock

  // A second go stops the first, and each go gets exactly one bestmove.
  p.send("go infinite");
  p.send("go depth 1");
  readAnswer(p);
  EXPECT_EQ(readAnswer(p).depth, 1);
  p.send("isready");
  EXPECT_EQ(p.readUntil("readyok").size(), 1u);
  // quit during a search: the search answers, the program ends.
  p.send("go infinite");
  p.send("quit");
  EXPECT_TRUE(isLegal(readAnswer(p).bestmove));
  EXPECT_EQ(p.exitStatus(), 0);
}

// The words of go the engine does not act on: searchmoves is named and its moves are
// skipped, ponder searches as an ordinary go; mate N searches 2N plies.
TEST(UciProgram, GoSearchmovesPonderAndMate) {
  struct Case {
    const char* position;
    const char* go;
    int depth;
    const char* bestmove;
    const char* score;
    const char* info;  // the one info string, or "" for none
  };
  const Case cases[] = {
      {"fen 7k/8/5K2/8/8/8/8/1R6 w - - 0 1", "go searchmoves b1b2 f6e6 depth 3", 3, "b1b8", "",
       "searchmoves not supported; searching all moves"},
      {"fen 7k/8/5K2/8/8/8/8/1R6 w - - 0 1", "go ponder depth 3", 3, "b1b8", "", ""},
      // A quiet mating move needs a full-width ply, and its mate one more to be seen.
      {"fen 7k/8/5K2/8/8/8/8/1R6 w - - 0 1", "go mate 2", 4, "f6f7", "mate 2", ""},
      {"fen 6k1/5ppp/8/8/8/8/8/R5K1 w - - 0 1", "go mate 1", 2, "a1a8", "mate 1", ""},
  };
  UciProcess p;
  p.send("setoption name Search value exact");  // the search that these lines describe
  for (const Case& c : cases) {
    SCOPED_TRACE(c.go);
    p.send(std::string("position ") + c.position);
    p.send(c.go);
    const Answer a = readAnswer(p);
    EXPECT_EQ(a.depth, c.depth);
    EXPECT_EQ(a.bestmove, c.bestmove);
    if (*c.score != '\0') {
      EXPECT_EQ(a.score, c.score);
    }
    EXPECT_EQ(a.infoStrings,
              *c.info != '\0' ? std::vector<std::string>{c.info} : std::vector<std::string>{});
  }
  p.send("ponderhit");  // no pondering to hit: nothing happens
  p.send("isready");
  EXPECT_EQ(p.readUntil("readyok").size(), 1u);
}

// go nodes counts the nodes of every thread: more threads never complete a deeper depth
// than one thread within the same nodes, and no completed depth reports more.
TEST(UciProgram, GoNodesCountsEveryThread) {
  UciProcess p;
  p.send("setoption name Search value exact");  // the search that these lines describe
  p.send("position startpos moves e2e4 e7e5");
  for (unsigned long long nodes : {3000ull, 120000ull}) {
    int deepest[2] = {0, 0};
    for (int i = 0; i < 2; ++i) {
      SCOPED_TRACE(std::to_string(nodes) + " nodes, threads " + (i == 0 ? "1" : "4"));
      p.send(std::string("setoption name Threads value ") + (i == 0 ? "1" : "4"));
      p.send("go nodes " + std::to_string(nodes));
      for (const std::string& l : p.readUntil("bestmove")) {
        int depth = 0;
        unsigned long long reported = 0;
        if (std::sscanf(l.c_str(), "info depth %d score %*s %*d nodes %llu", &depth, &reported) !=
            2)
          continue;
        EXPECT_LE(reported, nodes) << l;
        deepest[i] = depth;
      }
    }
    EXPECT_GE(deepest[0], 2);
    EXPECT_LE(deepest[1], deepest[0]);
  }
}

bool isNumber(const std::string& w) {
  std::size_t i = w.size() > 1 && w[0] == '-' ? 1 : 0;
  if (i == w.size()) return false;
  for (; i < w.size(); ++i)
    if (w[i] < '0' || w[i] > '9') return false;
  return true;
}

bool isMove(const std::string& w) {
  if (w.size() != 4 && w.size() != 5) return false;
  for (int k : {0, 2})
    if (w[k] < 'a' || w[k] > 'h' || w[k + 1] < '1' || w[k + 1] > '8') return false;
  return w.size() == 4 || std::string("qnbr").find(w[4]) != std::string::npos;
}

// "info depth D seldepth S multipv K score cp X|mate N [lowerbound|upperbound] nodes N
// nps N hashfull H time T pv MOVE..."
bool fullInfoLine(const std::string& line) {
  std::istringstream in(line);
  std::vector<std::string> w;
  for (std::string word; in >> word;) w.push_back(word);
  std::size_t i = 0;
  auto word = [&](const char* expected) { return i < w.size() && w[i++] == expected; };
  auto number = [&] { return i < w.size() && isNumber(w[i++]); };
  if (!word("info") || !word("depth") || !number() || !word("seldepth") || !number() ||
      !word("multipv") || !number() || !word("score"))
    return false;
  if (i >= w.size() || (w[i] != "cp" && w[i] != "mate")) return false;
  ++i;
  if (!number()) return false;
  if (i < w.size() && (w[i] == "lowerbound" || w[i] == "upperbound")) ++i;
  if (!word("nodes") || !number() || !word("nps") || !number() || !word("hashfull") || !number() ||
      !word("time") || !number() || !word("pv") || i == w.size())
    return false;
  for (; i < w.size(); ++i)
    if (!isMove(w[i])) return false;
  return true;
}

// 64 threads on one CPU under a short clock: the move comes within the hard limit and a
// small margin (it overran a 90 ms limit by 40 to 270 ms: the helpers did not look at the
// clock, and each helper that finished woke every sleeping one); more threads than CPUs
// are taken with a warning. The margin is wide for a machine shared with other work; at
// most one move of each kind may overrun it.
TEST(UciProgram, ManyThreadsOnOneCpuKeepTheTime) {
  cpu_set_t saved, one;
  ASSERT_EQ(sched_getaffinity(0, sizeof saved, &saved), 0);
  int cpu = 0;
  while (!CPU_ISSET(cpu, &saved)) ++cpu;
  CPU_ZERO(&one);
  CPU_SET(cpu, &one);
  ASSERT_EQ(sched_setaffinity(0, sizeof one, &one), 0);
  UciProcess p;  // inherits the one CPU
  ASSERT_EQ(sched_setaffinity(0, sizeof saved, &saved), 0);
  constexpr int kMarginMs = 30;
  p.send("setoption name Threads value 64");
  p.send("isready");
  const std::vector<std::string> ready = p.readUntil("readyok");
  EXPECT_EQ(ready.front(),
            "info string 64 threads on 1 usable CPU: the threads share them and each searches "
            "slower");
  struct Case {
    const char* search;
    const char* go;
    int limitMs;  // the move's hard limit; 0: from the engine's own report
  };
  const Case cases[] = {
      {"strong", "go wtime 300 btime 300 winc 10 binc 10", 0},
      {"strong", "go movetime 100", 100},
      {"exact", "go movetime 100", 100},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.search) + ", " + c.go);
    p.send(std::string("setoption name Search value ") + c.search);
    p.send("position startpos");
    p.send("go depth 1");  // the table and the threads set up before the clock counts
    p.readUntil("bestmove");
    int over = 0;
    std::string moves;
    for (int i = 0; i < 10; ++i) {
      p.send("position startpos moves" + moves);
      p.send("isready");
      p.readUntil("readyok");
      const auto begin = Clock::now();
      p.send(c.go);
      int limit = c.limitMs, took = 0, budget = 0;
      std::string bestmove;
      for (const std::string& l : p.readUntil("bestmove")) {
        std::sscanf(l.c_str(), "info string time %d ms of budget %d ms, limit %d ms", &took,
                    &budget, &limit);
        if (l.rfind("bestmove ", 0) == 0) bestmove = l.substr(9, l.find(' ', 9) - 9);
      }
      const auto ms = std::chrono::duration_cast<Ms>(Clock::now() - begin).count();
      ASSERT_GT(limit, 0);
      if (ms > limit + kMarginMs) ++over;
      EXPECT_LE(ms, limit + 10 * kMarginMs) << "move " << i;
      moves += " " + bestmove;
    }
    // A sanitizer build on a CPU that parallel tests share runs late now and then; the
    // bound above still holds there.
    if (!kSanitized) {
      EXPECT_LE(over, 1) << "moves over the limit and " << kMarginMs << " ms";
    }
  }
}

// A large table is cleared in parallel over the search threads with a line each quarter
// (Hash 20000 took 84 s before readyok, without a word); resized, emptied and searched.
TEST(UciProgram, ALargeHashSaysHowFarItIsCleared) {
  UciProcess p;
  p.send("setoption name Threads value 2");
  p.send("setoption name Hash value 1024");
  p.send("isready");
  const std::vector<std::string> progress = {"info string Hash: 1024 MB, 25% cleared",
                                             "info string Hash: 1024 MB, 50% cleared",
                                             "info string Hash: 1024 MB, 75% cleared",
                                             "info string Hash: 1024 MB, 100% cleared", "readyok"};
  std::vector<std::string> lines = p.readUntil("readyok");
  lines.erase(std::remove_if(lines.begin(), lines.end(),
                             [](const std::string& l) { return l.find("threads on") != l.npos; }),
              lines.end());
  EXPECT_EQ(lines, progress);
  p.send("position startpos");
  p.send("go depth 8");
  EXPECT_EQ(readAnswer(p).depth, 8);
  p.send("setoption name Clear Hash");
  p.send("isready");
  EXPECT_EQ(p.readUntil("readyok"), progress);
  p.send("go depth 1");
  EXPECT_TRUE(anyContains(p.readUntil("bestmove"), "hashfull 0 ")) << "emptied";
  p.send("setoption name Hash value 16");  // small: not a word
  p.send("isready");
  EXPECT_EQ(p.readUntil("readyok"), std::vector<std::string>{"readyok"});
}

TEST(UciProgram, StrongOptionsAndTheirRefusals) {
  UciProcess p;
  p.send("uci");
  const auto lines = p.readUntil("uciok");
  const std::vector<std::string> expected = {
      "option name Search type combo default strong var strong var exact",
      "option name Hash type spin default 16 min 1 max 65536",
      "option name Clear Hash type button",
      "option name MultiPV type spin default 1 min 1 max 32",
      "option name Ponder type check default false",
      "option name Move Overhead type spin default 10 min 0 max 5000",
      "option name Node Time type check default false",
      "option name Evaluation type combo default nnue var nnue var tuned var classic",
      "option name EvalFile type string default builtin",
  };
  for (const std::string& e : expected)
    EXPECT_NE(std::find(lines.begin(), lines.end(), e), lines.end()) << e;
  struct Case {
    const char* command;
    const char* reply;  // "" for none
  };
  const Case cases[] = {
      {"setoption name Hash value 8", ""},
      {"setoption name clear hash", ""},
      {"setoption name MultiPV value 32", ""},
      {"setoption name Move Overhead value 0", ""},
      {"setoption name Ponder value true", ""},
      {"setoption name Node Time value true", ""},
      {"setoption name Evaluation value classic", ""},
      {"setoption name Search value Exact", ""},
      {"setoption name Search value strong", ""},
      {"setoption name Hash value 0", "Hash takes a number from 1 to 65536"},
      {"setoption name Hash value 65537", "Hash takes a number from 1 to 65536"},
      {"setoption name MultiPV value 33", "MultiPV takes a number from 1 to 32"},
      {"setoption name Move Overhead value -1", "Move Overhead takes a number from 0 to 5000"},
      {"setoption name Move Overhead", "Move Overhead takes a number from 0 to 5000"},
      {"setoption name Search value fast", "Search takes strong or exact"},
      {"setoption name Ponder value 1", "Ponder takes true or false"},
      {"setoption name Node Time value on", "Node Time takes true or false"},
      {"setoption name Evaluation value tuned2", "Evaluation takes one of: nnue, tuned, classic"},
      {"setoption name EvalFile value /nonexistent/net",
       "EvalFile: cannot read net /nonexistent/net: No such file or directory; the net in use "
       "stays"},
      {"setoption name EvalFile value " SACH_SOURCE_DIR,
       "EvalFile: cannot read net " SACH_SOURCE_DIR ": not a regular file; the net in use stays"},
      {"setoption name EvalFile", "EvalFile takes the path of a net, or builtin"},
      {"setoption name EvalFile value builtin", ""},
  };
  for (const Case& c : cases) {
    p.send(c.command);
    p.send("isready");
    const auto reply = p.readUntil("readyok");
    if (*c.reply == '\0') {
      EXPECT_EQ(reply.size(), 1u) << c.command << ": " << reply[0];
    } else {
      ASSERT_EQ(reply.size(), 2u) << c.command;
      EXPECT_EQ(reply[0], std::string("info string ") + c.reply);
    }
  }
}

TEST(UciProgram, StrongSearchReportsPondersAndLimits) {
  UciProcess p;
  // Every info line of a depth in the full form; MultiPV lines in order, distinct.
  p.send("setoption name MultiPV value 3");
  p.send("position startpos moves e2e4 e7e5");
  p.send("go depth 6");
  std::vector<std::string> sixth;
  for (const std::string& l : p.readUntil("bestmove")) {
    if (l.rfind("bestmove", 0) == 0) {
      std::istringstream in(l);
      std::string word, move, ponder, reply;
      in >> word >> move >> ponder >> reply;
      EXPECT_TRUE(isMove(move) && ponder == "ponder" && isMove(reply)) << l;
      continue;
    }
    EXPECT_TRUE(fullInfoLine(l)) << l;
    if (l.rfind("info depth 6 ", 0) == 0) sixth.push_back(l);
  }
  ASSERT_EQ(sixth.size(), 3u);
  std::set<std::string> firstMoves;
  int lastScore = 1 << 20;
  for (int k = 0; k < 3; ++k) {
    EXPECT_NE(sixth[k].find(" multipv " + std::to_string(k + 1) + " "), std::string::npos);
    const int score = std::stoi(sixth[k].substr(sixth[k].find(" score cp ") + 10));
    EXPECT_LE(score, lastScore);
    lastScore = score;
    firstMoves.insert(sixth[k].substr(sixth[k].find(" pv ") + 4, 4));
  }
  EXPECT_EQ(firstMoves.size(), 3u);
  p.send("setoption name MultiPV value 1");

  // go ponder: no answer before ponderhit, then one within the clock.
  p.send("go ponder wtime 2000 btime 2000");
  p.send("isready");
  std::this_thread::sleep_for(Ms(300));
  EXPECT_FALSE(anyContains(p.readUntil("readyok"), "bestmove"));
  std::this_thread::sleep_for(Ms(300));
  p.send("isready");
  EXPECT_FALSE(anyContains(p.readUntil("readyok"), "bestmove"));
  p.send("ponderhit");
  const Answer hit = readAnswer(p, Ms(3000));
  EXPECT_EQ(hit.bestmove.rfind(" ponder "), 4u) << hit.bestmove;
  // A ponderhit right behind the go, before the search has begun to ponder, still starts
  // the clock: the answer comes within the 300 ms, before a stop could force it.
  p.send("go ponder wtime 300 btime 300");
  p.send("ponderhit");
  EXPECT_EQ(readAnswer(p, Ms(3000)).bestmove.rfind(" ponder "), 4u);
  // ... or a stop: the answer at once.
  p.send("go ponder wtime 100000 btime 100000");
  std::this_thread::sleep_for(Ms(200));
  p.send("stop");
  EXPECT_EQ(readAnswer(p, Ms(1000)).bestmove.size(), 16u);

  // searchmoves, mate, nodes.
  p.send("position startpos");
  p.send("go depth 5 searchmoves h2h3 a2a3");
  const std::string chosen = readAnswer(p).bestmove.substr(0, 4);
  EXPECT_TRUE(chosen == "h2h3" || chosen == "a2a3") << chosen;
  p.send("position fen 7k/8/5K2/8/8/8/8/1R6 w - - 0 1");
  p.send("go mate 2");
  const Answer mate = readAnswer(p);
  EXPECT_EQ(mate.score, "mate 2");
  EXPECT_TRUE(mate.bestmove.substr(0, 4) == "f6f7" || mate.bestmove.substr(0, 4) == "f6g6")
      << mate.bestmove;
  p.send("position startpos");
  p.send("go nodes 20000");
  for (const std::string& l : p.readUntil("bestmove")) {
    const auto at = l.find(" nodes ");
    if (at != std::string::npos) {
      EXPECT_LE(std::stoull(l.substr(at + 7)), 20000u) << l;
    }
  }
  // Under a clock: the time report, within the hard limit.
  p.send("go wtime 3000 btime 3000 winc 30 binc 30");
  const Answer clocked = readAnswer(p, Ms(4000));
  ASSERT_FALSE(clocked.infoStrings.empty());
  long used = 0, budget = 0, limit = 0;
  ASSERT_EQ(std::sscanf(clocked.infoStrings.back().c_str(),
                        "time %ld ms of budget %ld ms, limit %ld", &used, &budget, &limit),
            3);
  EXPECT_EQ(budget, 2980 / 30 + 27);
  EXPECT_EQ(limit, (2980 / 30 + 27) * 5);
  EXPECT_LE(used, limit + 5);
}

TEST(UciProgram, BenchNodeCount) {
  UciProcess p({"bench", "7"});
  std::vector<std::string> lines;
  std::string line;
  while (p.readLine(&line)) lines.push_back(line);
  ASSERT_EQ(lines.size(), 4u);
  EXPECT_EQ(lines[2], "Nodes searched: 51838");
  EXPECT_EQ(lines[3].rfind("Nodes/second: ", 0), 0u);
  EXPECT_EQ(p.exitStatus(), 0);
  UciProcess bad({"bench", "x"});
  EXPECT_EQ(bad.exitStatus(), 2);
  // With an evaluation named: its own count at the depth given.
  struct Case {
    const char* evaluation;
    const char* nodes;
  };
  for (const Case& c :
       {Case{"tuned", "Nodes searched: 46967"}, Case{"nnue", "Nodes searched: 51838"}}) {
    UciProcess named({"bench", "7", c.evaluation});
    std::vector<std::string> out;
    while (named.readLine(&line)) out.push_back(line);
    ASSERT_EQ(out.size(), 4u) << c.evaluation;
    EXPECT_EQ(out[2], c.nodes);
    EXPECT_EQ(named.exitStatus(), 0);
  }
  UciProcess unknown({"bench", "7", "fast"});
  EXPECT_EQ(unknown.exitStatus(), 2);
}

TEST(UciProgram, HostileBytes) {
  UciProcess p;
  p.send(kExact);
  // NUL bytes, a line far beyond any game, control characters, CR line ends, a go before
  // any position: every line is answered harmlessly and every go by one bestmove.
  p.sendBytes(std::string("uci\0zz\n", 7));
  p.sendBytes(std::string(200000, 'x') + "\n");
  p.sendBytes("position startpos moves e2e4 \x01\x7f\xff\r\n");
  p.sendBytes("go depth 2\r\n");
  const Answer a = readAnswer(p);
  EXPECT_EQ(a.depth, 2);
  EXPECT_EQ(a.bestmove.size(), 4u);
  // Times far beyond any game are searched as long ones, stopped like any other.
  for (const char* go : {"go movetime 533333333333333333",
                         "go wtime 9223372036854775807 winc 9223372036854775807"}) {
    p.send(go);
    p.send("isready");
    EXPECT_FALSE(anyContains(p.readUntil("readyok"), "bestmove")) << go;
    p.send("stop");
    EXPECT_EQ(readAnswer(p).bestmove.size(), 4u) << go;
  }
  // stop with no search, two go in a row: still one bestmove each.
  p.send("stop");
  p.send("go depth 1");
  p.send("go depth 1");
  readAnswer(p);
  readAnswer(p);
  p.send("isready");
  EXPECT_EQ(p.readUntil("readyok").size(), 1u);
  p.closeInput();  // the end of input is quit
  EXPECT_EQ(p.exitStatus(), 0);
}

}  // namespace
}  // namespace sach
