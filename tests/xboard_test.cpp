// sach-xboard: the time controls it reads, and the program driven through pipes as
// xboard drives it: the feature handshake (also from sach-uci), a game in force mode and
// go, castling and promotion in usermove, setboard, the clocks of level, st and time,
// ping during a search, ?, pondering, analysis, the end of a game, draw offers and
// refused input.
#include "protocol/xboard.h"

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <sstream>
#include <string>
#include <vector>

#include "testutil.h"

namespace sach {
namespace {

using Ms = std::chrono::milliseconds;
using Clock = std::chrono::steady_clock;

// ---------------------------------------------------------------------------------------
// Time controls

TEST(XboardLevel, ReadsMovesBaseAndIncrement) {
  struct Case {
    const char* mps;
    const char* base;
    const char* inc;
    bool ok;
    int moves;
    std::int64_t baseMs;
    std::int64_t incMs;
  };
  const Case cases[] = {
      {"40", "5", "0", true, 40, 300000, 0},
      {"0", "0:10", "0.1", true, 0, 10000, 100},
      {"0", "2:30", "1.25", true, 0, 150000, 1250},
      {"0", "0:05", ".5", true, 0, 5000, 500},
      {"60", "120", "3", true, 60, 7200000, 3000},
      {"0", "1", "0.0005", true, 0, 60000, 0},  // below a millisecond
      {"0", "1:60", "0", false, 0, 0, 0},
      {"0", ":10", "0", false, 0, 0, 0},
      {"0", "5", "-1", false, 0, 0, 0},
      {"0", "5", ".", false, 0, 0, 0},
      {"0", "5", "1.x", false, 0, 0, 0},
      {"-1", "5", "0", false, 0, 0, 0},
      {"x", "5", "0", false, 0, 0, 0},
      {"0", "99999999999", "0", false, 0, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.mps) + " " + c.base + " " + c.inc);
    XboardLevel level;
    ASSERT_EQ(readLevel(c.mps, c.base, c.inc, &level), c.ok);
    if (!c.ok) continue;
    EXPECT_EQ(level.movesPerSession, c.moves);
    EXPECT_EQ(level.baseMs, c.baseMs);
    EXPECT_EQ(level.incrementMs, c.incMs);
  }
}

TEST(XboardLevel, MovesToTheNextControl) {
  struct Case {
    int perSession;
    int made;
    int toGo;
  };
  const Case cases[] = {{40, 0, 40}, {40, 1, 39}, {40, 39, 1}, {40, 40, 40},
                        {40, 79, 1}, {1, 7, 1},   {0, 0, 0},   {0, 55, 0}};
  for (const Case& c : cases)
    EXPECT_EQ(movesToControl(c.perSession, c.made), c.toGo) << c.perSession << " " << c.made;
}

// ---------------------------------------------------------------------------------------
// The program through pipes

// An engine on two pipes, read line by line with a deadline; lines starting with "#"
// (comments for the GUI's log) are kept apart.
class XboardProcess {
 public:
  explicit XboardProcess(const char* binary = SACH_XBOARD_BINARY) {
    pid_ = test::spawnOnPipes({binary}, &to_, &from_);
  }
  ~XboardProcess() {
    if (to_ >= 0) close(to_);
    if (from_ >= 0) close(from_);
    if (pid_ > 0 && !waited_) {
      kill(pid_, SIGKILL);
      waitpid(pid_, nullptr, 0);
    }
  }

  void send(const std::string& line) {
    const std::string s = line + "\n";
    ASSERT_EQ(write(to_, s.data(), s.size()), static_cast<ssize_t>(s.size()));
  }
  void sendBytes(const std::string& bytes) {
    ASSERT_EQ(write(to_, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
  }

  bool readLine(std::string* line, Ms limit = Ms(30000)) {
    const auto deadline = Clock::now() + limit;
    for (;;) {
      const auto nl = buffer_.find('\n');
      if (nl != std::string::npos) {
        *line = buffer_.substr(0, nl);
        buffer_.erase(0, nl + 1);
        if (line->rfind("#", 0) == 0) {
          comments.push_back(*line);
          continue;
        }
        return true;
      }
      if (!test::readSome(from_, &buffer_, deadline)) return false;
    }
  }

  // Lines up to and including the first that starts with `prefix`.
  std::vector<std::string> readUntil(const std::string& prefix, Ms limit = Ms(60000)) {
    std::vector<std::string> lines;
    std::string line;
    const auto deadline = Clock::now() + limit;
    while (readLine(&line, std::chrono::duration_cast<Ms>(deadline - Clock::now()))) {
      lines.push_back(line);
      if (line.rfind(prefix, 0) == 0) return lines;
    }
    std::string seen;
    for (const std::string& l : lines) seen += "\n  " + l;
    ADD_FAILURE() << "no line starting with \"" << prefix << "\" after:" << seen;
    return lines;
  }

  // Everything the engine says in answer to the commands sent so far: the lines before
  // the pong of a fresh ping.
  std::vector<std::string> sync() {
    const std::string n = std::to_string(++pings_);
    send("ping " + n);
    std::vector<std::string> lines = readUntil("pong " + n);
    if (!lines.empty() && lines.back() == "pong " + n) lines.pop_back();
    return lines;
  }

  int exitStatus() {
    int status = 0;
    waitpid(pid_, &status, 0);
    waited_ = true;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }

  std::vector<std::string> comments;

 private:
  pid_t pid_ = -1;
  int to_ = -1;
  int from_ = -1;
  bool waited_ = false;
  int pings_ = 0;
  std::string buffer_;
};

// The start of a session as xboard opens it, features read.
void open(XboardProcess& p) {
  p.send("xboard");
  p.send("protover 2");
  p.readUntil("feature done=1");
}

std::vector<std::string> words(const std::string& line) {
  std::istringstream in(line);
  std::vector<std::string> out;
  std::string w;
  while (in >> w) out.push_back(w);
  return out;
}

// A thinking line "depth score time nodes pv...".
struct Thought {
  int depth = 0;
  long score = 0;
  long centiseconds = 0;
  long nodes = 0;
  std::vector<std::string> pv;
};
bool readThought(const std::string& line, Thought* t) {
  const std::vector<std::string> w = words(line);
  if (w.size() < 5) return false;
  try {
    t->depth = std::stoi(w[0]);
    t->score = std::stol(w[1]);
    t->centiseconds = std::stol(w[2]);
    t->nodes = std::stol(w[3]);
  } catch (...) {
    return false;
  }
  t->pv.assign(w.begin() + 4, w.end());
  return true;
}

// A command and the one line it is answered with ("" for none).
struct Step {
  const char* command;
  const char* answer;
};
void expectAnswers(XboardProcess& p, const std::vector<Step>& steps) {
  for (const Step& s : steps) {
    SCOPED_TRACE(s.command);
    p.send(s.command);
    const std::vector<std::string> lines = p.sync();
    if (s.answer[0] == 0) {
      EXPECT_TRUE(lines.empty()) << lines[0];
    } else {
      ASSERT_EQ(lines.size(), 1u);
      EXPECT_EQ(lines[0], s.answer);
    }
  }
}

TEST(XboardProgram, FeatureHandshakeFromBothPrograms) {
  for (const char* binary : {SACH_XBOARD_BINARY, SACH_UCI_BINARY}) {
    SCOPED_TRACE(binary);
    XboardProcess p(binary);
    p.send("xboard");
    p.send("protover 2");
    const std::vector<std::string> lines = p.readUntil("feature done=1");
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_EQ(lines[0], "feature done=0");
    const std::string& f = lines[1];
    for (const char* feature :
         {"ping=1", "setboard=1", "usermove=1", "sigint=0", "sigterm=0", "analyze=1", "colors=0",
          "draw=1", "time=1", "playother=1", "memory=1", "myname=\"sach ",
          "option=\"Threads -spin 1 1 64\"", "option=\"Search -combo *strong /// exact\"",
          "option=\"Evaluation -combo *nnue /// tuned /// classic\"",
          "option=\"EvalFile -string builtin\""})
      EXPECT_NE(f.find(std::string(" ") + feature), std::string::npos) << feature << " in " << f;
    p.send("accepted usermove");
    p.send("rejected highlight");
    EXPECT_TRUE(p.sync().empty());
    p.send("quit");
    EXPECT_EQ(p.exitStatus(), 0);
  }
}

TEST(XboardProgram, ForceModeGameThenGo) {
  XboardProcess p;
  open(p);
  p.send("option Search=exact");
  p.send("new");
  p.send("force");
  for (const char* m : {"e2e4", "e7e5", "g1f3"}) p.send(std::string("usermove ") + m);
  EXPECT_TRUE(p.sync().empty());  // force mode: no thought, no move
  p.send("sd 4");
  p.send("post");
  p.send("go");
  const std::vector<std::string> lines = p.readUntil("move ");
  // One line per depth, 1 to 4, then the move: the console's engine move at depth 4, as
  // sach-uci's go depth 4 answers it.
  ASSERT_EQ(lines.size(), 5u);
  for (int d = 1; d <= 4; ++d) {
    Thought t;
    ASSERT_TRUE(readThought(lines[static_cast<std::size_t>(d - 1)], &t)) << lines[d - 1];
    EXPECT_EQ(t.depth, d);
    ASSERT_FALSE(t.pv.empty());
    if (d == 4) {
      EXPECT_EQ("move " + t.pv[0], lines[4]);
    }
  }
  EXPECT_EQ(lines[4], "move b8c6");
  // The engine plays Black now: White's reply is answered by another move.
  p.send("usermove f1c4");
  EXPECT_EQ(p.readUntil("move ").back(), "move f8c5");
  p.send("quit");
  EXPECT_EQ(p.exitStatus(), 0);
}

// The strong search is the default: its lines at sd 5 from the start (on one thread, after
// new, the same on every run), a mate in xboard's units, and its move under a clock.
TEST(XboardProgram, StrongSearchByDefault) {
  XboardProcess p;
  open(p);
  p.send("new");
  p.send("post");
  p.send("sd 5");
  p.send("go");
  struct Line {
    int depth;
    long score;
    long nodes;
    const char* pv;
  };
  const Line expected[] = {{1, 17, 24, "e2e4"},
                           {2, 29, 73, "d2d4 b8c6"},
                           {3, 26, 186, "d2d4 b8c6 b1c3"},
                           {4, 27, 301, "d2d4 a7a6 b1c3 b8c6"},
                           {5, 27, 663, "e2e4 b8c6 g1f3 g8f6 b1c3"}};
  std::vector<std::string> lines = p.readUntil("move ");
  ASSERT_EQ(lines.size(), 6u);
  for (std::size_t i = 0; i < 5; ++i) {
    Thought t;
    ASSERT_TRUE(readThought(lines[i], &t)) << lines[i];
    EXPECT_EQ(t.depth, expected[i].depth);
    EXPECT_EQ(t.score, expected[i].score);
    EXPECT_EQ(t.nodes, expected[i].nodes);
    EXPECT_EQ(words(expected[i].pv), t.pv);
  }
  EXPECT_EQ(lines[5], "move e2e4");

  p.send("force");
  p.send("setboard 6k1/5ppp/8/8/8/8/8/R5K1 w - - 0 1");
  p.send("go");
  lines = p.readUntil("move ");
  Thought t;
  ASSERT_TRUE(readThought(lines[lines.size() - 2], &t));
  EXPECT_EQ(t.score, 100001);  // mate in one
  EXPECT_EQ(lines.back(), "move a1a8");
  EXPECT_EQ(p.sync(), std::vector<std::string>{"1-0 {White mates}"});

  // Under a clock, no depth limit: lines of rising depth and a legal move.
  p.send("new");
  p.send("level 0 0:10 0.1");
  p.send("time 1000");
  p.send("otim 1000");
  p.send("usermove e2e4");
  lines = p.readUntil("move ");
  int depth = 0;
  for (std::size_t i = 0; i + 1 < lines.size(); ++i) {
    ASSERT_TRUE(readThought(lines[i], &t)) << lines[i];
    EXPECT_EQ(t.depth, ++depth);
  }
  EXPECT_GE(depth, 1);
  const std::string move = lines.back().substr(5);
  p.send("force");
  p.send("undo");
  p.send("undo");
  p.send("usermove e2e4");
  p.send("usermove " + move);
  EXPECT_TRUE(p.sync().empty()) << move;
  p.send("quit");
  EXPECT_EQ(p.exitStatus(), 0);
}

TEST(XboardProgram, UsermoveCastlingAndPromotion) {
  XboardProcess p;
  open(p);
  p.send("force");
  const std::vector<Step> steps = {
      {"setboard r3k2r/pppppppp/8/8/8/8/PPPPPPPP/R3K2R w KQkq - 0 1", ""},
      {"usermove e1g1", ""},
      {"usermove e8c8", ""},
      {"usermove h1h2", "Illegal move: h1h2"},  // the rook has left h1 ...
      {"usermove f1e1", ""},                    // ... for f1
      {"usermove d8d2", "Illegal move: d8d2"},  // Black's rook went to d8: d7 is in its way
      {"usermove c8b8", ""},                    // the king stands on c8
      {"undo", ""},
      {"undo", ""},
      {"undo", ""},
      {"usermove e8g8", ""},  // after castling taken back
      // Promotion: to a knight the king may step to e7; under a queen on d8 it may not.
      {"setboard 3nk3/4P3/8/8/8/8/8/4K3 w - - 0 1", ""},
      {"usermove e7d8", "Illegal move: e7d8"},
      {"usermove e7e8q", "Illegal move: e7e8q"},
      {"usermove e7d8n", ""},
      {"usermove e8e7", ""},
      {"remove", ""},
      {"usermove e7d8q", ""},
      {"usermove e8e7", "Illegal move: e8e7"},
      {"usermove e8d8", ""},
      // Moves without the usermove word, as a GUI without usermove=1 sends them.
      {"setboard 4k3/8/8/8/8/8/8/4K3 w - - 0 1", ""},
      {"e1e2", ""},
      {"e1e2", "Illegal move: e1e2"},
  };
  expectAnswers(p, steps);
  p.send("quit");
  EXPECT_EQ(p.exitStatus(), 0);
}

// A game longer than the history holds: every move is taken, the side to move stays
// right, moves are taken back, and the engine still answers in it.
TEST(XboardProgram, GamesOfAnyLength) {
  XboardProcess p;
  open(p);
  p.send("new");
  p.send("force");
  const char* const shuffle[] = {"g1f3", "g8f6", "f3g1", "f6g8"};
  for (int i = 0; i < 1400; ++i) p.send(std::string("usermove ") + shuffle[i % 4]);
  EXPECT_TRUE(p.sync().empty());
  const std::vector<Step> steps = {
      {"usermove g8f6", "Illegal move: g8f6"},  // White is to move
      {"usermove e2e4", ""},
      {"undo", ""},
      {"undo", ""},
      {"usermove f6g8", ""},
      {"usermove e2e4", ""},  // a pawn move: no draw by the fifty-move rule
  };
  expectAnswers(p, steps);
  p.send("sd 3");
  p.send("go");  // Black to move
  const std::string move = p.readUntil("move ").back();
  EXPECT_TRUE(move[6] == '7' || move[6] == '8') << move;
  p.send("quit");
  EXPECT_EQ(p.exitStatus(), 0);
}

TEST(XboardProgram, SetboardRefusesAPositionAndKeepsTheGame) {
  XboardProcess p;
  open(p);
  p.send("force");
  p.send("usermove e2e4");
  for (const char* fen : {"8/8/8/8/8/8/8/8 w - - 0 1",                    // no kings
                          "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR",  // no side to move
                          "4k3/4R3/8/8/8/8/8/4K3 w - - 0 1",              // Black in check
                          "garbage", ""}) {
    SCOPED_TRACE(fen);
    p.send(std::string("setboard ") + fen);
    const std::vector<std::string> lines = p.sync();
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0], "tellusererror Illegal position");
    // Black is still to move after 1.e4.
    p.send("usermove d2d4");
    EXPECT_EQ(p.sync(), std::vector<std::string>{"Illegal move: d2d4"});
    p.send("usermove e7e5");
    EXPECT_TRUE(p.sync().empty());
    p.send("undo");
  }
  p.send("quit");
  EXPECT_EQ(p.exitStatus(), 0);
}

// The time the engine gives itself is what sach-uci's budget of the same search gives
// for the same clock, as its comment line after the move says.
TEST(XboardProgram, ClocksOfLevelStAndTime) {
  struct Case {
    std::vector<std::string> commands;
    const char* budget;
    const char* search = "exact";
  };
  const Case cases[] = {
      // 300 s for 40 moves: 299970 ms over 30 moves, four times that for the hard limit.
      {{"level 40 5 0", "time 30000", "otim 30000"}, "ms of budget 9999 ms, limit 39996 ms"},
      // 10 s + 0.1 s: 9970 / 30 + 75, and four times that.
      {{"level 0 0:10 0.1", "time 1000", "otim 1000"}, "ms of budget 407 ms, limit 1628 ms"},
      // The clock before any time command is the level's base, also in a new game.
      {{"level 0 0:10 0.1"}, "ms of budget 407 ms, limit 1628 ms"},
      {{"level 0 0:10 0.1", "time 100", "new", "sd 3"}, "ms of budget 407 ms, limit 1628 ms"},
      // One move left in the session: half of the clock at most.
      {{"level 1 0:10 0", "time 100"}, "ms of budget 485 ms, limit 485 ms"},
      // st: the whole time less the margin for the pipes.
      {{"level 0 0:10 0.1", "st 2"}, "ms of budget 1970 ms, limit 1970 ms"},
      {{"st 2", "level 0 0:10 0.1"}, "ms of budget 407 ms, limit 1628 ms"},
      // The strong search's own budget: the clock less 10 ms of overhead, and st less that.
      {{"level 0 0:10 0.1", "time 1000", "otim 1000"},
       "ms of budget 422 ms, limit 2110 ms",
       "strong"},
      {{"level 40 5 0", "time 30000", "otim 30000"},
       "ms of budget 9999 ms, limit 49995 ms",
       "strong"},
      {{"level 0 0:10 0.1", "st 2"}, "ms of budget 1990 ms, limit 1990 ms", "strong"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.search) + " " + c.commands[0]);
    XboardProcess p;
    open(p);
    p.send(std::string("option Search=") + c.search);
    p.send("new");
    p.send("sd 3");  // the budget is what counts, not the time taken
    for (const std::string& cmd : c.commands) p.send(cmd);
    p.send("go");
    p.readUntil("move ");
    p.sync();  // the comment line comes before the move
    ASSERT_FALSE(p.comments.empty());
    EXPECT_NE(p.comments.back().find(c.budget), std::string::npos) << p.comments.back();
    p.send("quit");
  }
}

TEST(XboardProgram, PingDuringASearchIsAnsweredAfterTheMove) {
  XboardProcess p;
  open(p);
  p.send("new");
  p.send("st 1000");
  p.send("go");
  p.send("ping 7");
  p.send("time 5000");  // noted while the search goes on
  p.send("?");
  const std::vector<std::string> lines = p.readUntil("pong 7");
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(lines[0].rfind("move ", 0), 0u) << lines[0];
  EXPECT_TRUE(p.sync().empty());  // and pong at once when nothing is thought
  p.send("quit");
  EXPECT_EQ(p.exitStatus(), 0);
}

// "?" ends a search of a thousand seconds: the move comes, also when a command that
// ends searches follows at once, and it is played in the game.
TEST(XboardProgram, MoveNow) {
  for (const char* search : {"strong", "exact"}) {
    SCOPED_TRACE(search);
    XboardProcess p;
    open(p);
    p.send(std::string("option Search=") + search);
    p.send("new");
    p.send("force");
    p.send("usermove e2e4");
    p.send("st 1000");
    p.send("post");
    p.send("go");
    // Wait until the search has completed some depths, then ask for the move.
    Thought t;
    std::string line;
    while (p.readLine(&line) && (!readThought(line, &t) || t.depth < 3)) {
    }
    ASSERT_EQ(t.depth, 3);
    p.send("?");
    p.send("force");  // comes too late to take back what ? asked for
    std::vector<std::string> lines = p.readUntil("move ");
    const std::string move = lines.back().substr(5);
    p.send("usermove " + move);  // Black has moved: this is now White's turn
    EXPECT_EQ(p.sync(), std::vector<std::string>{"Illegal move: " + move});
    p.send("undo");
    p.send("usermove " + move);
    EXPECT_TRUE(p.sync().empty());
    p.send("?");  // nothing to end
    EXPECT_TRUE(p.sync().empty());
    p.send("quit");
    EXPECT_EQ(p.exitStatus(), 0);
  }
}

// Thinking lines up to the move, and the line of the last one.
std::vector<std::string> readMove(XboardProcess& p, Thought* last) {
  std::vector<std::string> lines = p.readUntil("move ");
  for (const std::string& l : lines) readThought(l, last);
  return lines;
}

// hard: after its move the engine thinks on the reply it expects; when that reply comes,
// the depths already done count, and the move follows without a new search.
TEST(XboardProgram, PondersOnTheExpectedReply) {
  for (const char* search : {"strong", "exact"}) {
    SCOPED_TRACE(search);
    XboardProcess p;
    open(p);
    p.send(std::string("option Search=") + search);
    p.send("new");
    p.send("hard");
    p.send("post");
    p.send("sd 3");
    p.send("go");
    Thought t;
    readMove(p, &t);
    ASSERT_EQ(t.depth, 3);
    ASSERT_GE(t.pv.size(), 2u);
    const std::string expected = t.pv[1];
    // The ponder search: depths 1 to 3 for White after the expected reply.
    std::string line;
    for (int d = 1; d <= 3; ++d) {
      ASSERT_TRUE(p.readLine(&line));
      ASSERT_TRUE(readThought(line, &t)) << line;
      EXPECT_EQ(t.depth, d);
    }
    EXPECT_TRUE(p.sync().empty());  // ping while pondering: pong at once
    const std::string pondered = t.pv[0];
    ASSERT_GE(t.pv.size(), 2u);
    const std::string next = t.pv[1];
    p.send("usermove " + expected);
    EXPECT_EQ(p.readUntil("move "), std::vector<std::string>{"move " + pondered});
    // Another reply than the one expected: a search of its own, depth 1 to 3.
    for (int d = 1; d <= 3; ++d) ASSERT_TRUE(p.readLine(&line));
    const std::string other = next == "a7a6" ? "h7h6" : "a7a6";
    p.send("usermove " + other);
    const std::vector<std::string> lines = readMove(p, &t);
    ASSERT_EQ(lines.size(), 4u);
    EXPECT_EQ(lines[3], "move " + t.pv[0]);
    for (int d = 1; d <= 3; ++d) ASSERT_TRUE(p.readLine(&line));
    // easy: no thinking on the opponent's time after the next move.
    p.send("easy");
    p.send("force");
    p.send("undo");  // easy took the pondered reply back: this takes back White's move
    p.send("go");
    readMove(p, &t);
    EXPECT_TRUE(p.sync().empty());
    p.send("quit");
    EXPECT_EQ(p.exitStatus(), 0);
  }
}

// Pondering under a clock: the reply expected, sent at once, is a ponder hit whatever
// the ponder search has done by then, and the engine's move follows within its clock.
TEST(XboardProgram, PondersUnderAClock) {
  XboardProcess p;
  open(p);
  p.send("new");
  p.send("hard");
  p.send("post");
  p.send("level 0 0:10 0.1");
  p.send("sd 6");  // the move's line is that of a completed depth, its reply known
  p.send("time 1000");
  p.send("otim 1000");
  p.send("go");
  Thought t;
  readMove(p, &t);
  ASSERT_GE(t.pv.size(), 2u);
  p.send("time 990");
  p.send("otim 990");
  p.send("usermove " + t.pv[1]);
  const std::vector<std::string> lines = readMove(p, &t);
  EXPECT_EQ(lines.back().rfind("move ", 0), 0u);
  p.sync();
  ASSERT_EQ(p.comments.size(), 2u);
  EXPECT_NE(p.comments[1].find("ms of budget "), std::string::npos) << p.comments[1];
  p.send("quit");
  EXPECT_EQ(p.exitStatus(), 0);
}

TEST(XboardProgram, AnalyzeFollowsTheGame) {
  for (const char* search : {"strong", "exact"}) {
    SCOPED_TRACE(search);
    XboardProcess p;
    open(p);
    p.send(std::string("option Search=") + search);
    p.send("new");
    p.send("analyze");
    // Thinking lines for White, depth by depth, without post.
    Thought t;
    std::string line;
    int expected = 1;
    while (expected <= 3 && p.readLine(&line)) {
      ASSERT_TRUE(readThought(line, &t)) << line;
      EXPECT_EQ(t.depth, expected++);
      ASSERT_FALSE(t.pv.empty());
      EXPECT_TRUE(t.pv[0][1] == '1' || t.pv[0][1] == '2') << line;  // a White move
    }
    p.send(".");
    std::vector<std::string> lines = p.readUntil("stat01: ");
    const std::vector<std::string> stat = words(lines.back());
    ASSERT_EQ(stat.size(), 6u);
    EXPECT_EQ(stat[5], "20");  // the root moves at the start
    // A move: the analysis starts again for Black.
    p.send("usermove e2e4");
    do {
      ASSERT_TRUE(p.readLine(&line));
    } while (!readThought(line, &t) || t.depth != 1 || t.pv.empty() ||
             (t.pv[0][1] != '7' && t.pv[0][1] != '8'));
    p.send("undo");
    do {
      ASSERT_TRUE(p.readLine(&line));
    } while (!readThought(line, &t) || t.depth != 1 || t.pv.empty() ||
             (t.pv[0][1] != '1' && t.pv[0][1] != '2'));
    p.send("exit");
    p.sync();
    EXPECT_TRUE(p.sync().empty());  // no more lines once analysis is over
    p.send("quit");
    EXPECT_EQ(p.exitStatus(), 0);
  }
}

TEST(XboardProgram, EndOfGameAndDrawOffers) {
  struct Case {
    const char* fen;
    std::vector<std::string> user;  // the opponent's moves before the engine's turn
    const char* lines;              // what follows go (or the last move), one per line
  };
  const char* kStartFen = "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1";
  const Case cases[] = {
      {"6k1/5ppp/8/8/8/8/8/R5K1 w - - 0 1", {}, "move a1a8\n1-0 {White mates}\n"},
      {"r5k1/5ppp/8/8/8/8/5PPP/6K1 b - - 0 1", {}, "move a8a1\n0-1 {Black mates}\n"},
      {"7k/5Q2/6K1/8/8/8/8/8 b - - 0 1", {}, "1/2-1/2 {Stalemate}\n"},
      // The draws of standard chess, by the engine's move ...
      {"4k3/8/8/8/8/8/8/R3K3 w - - 99 80", {}, "1/2-1/2 {Draw by fifty-move rule}\n"},
      {"4k3/8/8/8/8/8/4q3/4K3 w - - 0 1", {}, "move e1e2\n1/2-1/2 {Insufficient material}\n"},
      // ... and by the opponent's, which the engine then does not answer.
      {"6k1/5ppp/8/8/8/8/8/R5K1 w - - 0 1", {"a1a8"}, "1-0 {White mates}\n"},
      {"4k3/8/8/8/8/8/8/R3K3 b - - 99 80", {"e8d8"}, "1/2-1/2 {Draw by fifty-move rule}\n"},
      // A clock beyond what the game keeps is read as the largest it keeps, not refused.
      {"4k3/8/8/8/8/8/8/R3K3 b - - 200 80", {"e8d8"}, "1/2-1/2 {Draw by fifty-move rule}\n"},
      {kStartFen,
       {"g1f3", "g8f6", "f3g1", "f6g8", "g1f3", "g8f6", "f3g1", "f6g8"},
       "1/2-1/2 {Draw by repetition}\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.fen);
    XboardProcess p;
    open(p);
    p.send("force");
    p.send(std::string("setboard ") + c.fen);
    p.send("sd 3");
    if (!c.user.empty()) {
      for (std::size_t i = 0; i + 1 < c.user.size(); ++i) p.send("usermove " + c.user[i]);
      p.send("playother");
      p.send("usermove " + c.user.back());
    } else {
      p.send("go");
    }
    std::string all;
    for (const std::string& l : p.sync()) all += l + "\n";
    if (std::string(c.lines).rfind("1/2-1/2 {Draw by fifty", 0) == 0 && c.user.empty()) {
      // Any move of the king or rook ends the game: the move, then the claim.
      EXPECT_EQ(all.rfind("move ", 0), 0u) << all;
      EXPECT_EQ(all.substr(all.find('\n') + 1), c.lines);
    } else {
      EXPECT_EQ(all, c.lines);
    }
  }

  // A draw offer is taken when the engine's last score says it stands worse.
  struct Offer {
    const char* fen;
    bool accepted;
  };
  const Offer offers[] = {{"4k3/8/8/8/8/8/8/3QK3 b - - 0 1", true},
                          {"4k3/8/8/8/8/8/8/3QK3 w - - 0 1", false}};
  for (const Offer& o : offers) {
    SCOPED_TRACE(o.fen);
    XboardProcess p;
    open(p);
    p.send("draw");  // before any search: no view, no answer
    p.send("force");
    p.send(std::string("setboard ") + o.fen);
    p.send("sd 3");
    p.send("go");
    p.readUntil("move ");
    p.send("draw");
    const std::vector<std::string> lines = p.sync();
    EXPECT_EQ(lines,
              o.accepted ? std::vector<std::string>{"offer draw"} : std::vector<std::string>{});
  }
}

TEST(XboardProgram, RefusedInput) {
  XboardProcess p;
  open(p);
  const std::vector<Step> steps = {
      {"foo", "Error (unknown command): foo"},
      {"uci", "Error (unknown command): uci"},
      {"level 40 5", "Error (bad argument): level 40 5"},
      {"level 40 5:99 0", "Error (bad argument): level 40 5:99 0"},
      {"st 0", "Error (bad argument): st 0"},
      {"sd x", "Error (bad argument): sd x"},
      {"time", "Error (bad argument): time"},
      {"otim 1e9", "Error (bad argument): otim 1e9"},
      {"undo", "Error (command not legal now): undo"},
      {"usermove", "Error (bad argument): usermove"},
      {"usermove e2e5", "Illegal move: e2e5"},
      {"usermove \x01\xfe", "Illegal move: ??"},
      {"variant crazyhouse", "Error (unsupported variant): crazyhouse"},
      {"option Hash=16", "Error (unknown option): Hash"},
      {"option Threads=0", "Error (bad argument): option Threads=0"},
      {"option Search=fast", "Error (bad argument): option Search=fast"},
      {"option Evaluation=best", "Error (bad argument): option Evaluation=best"},
      {"memory", "Error (bad argument): memory"},
      {"memory -5", "Error (bad argument): memory -5"},
      {"memory 8", ""},
      {"option Evaluation=classic", ""},
      {"option Search=exact", ""},
      {"option Search=strong", ""},
      {"variant normal", ""},
      {"option Threads=2", ""},
      {"cores 1", ""},
      {"time -20", ""},  // an overstepped clock reads as none left
      {"exit", ""},      // not analysing
      {"result 1-0 {White mates}", ""},
  };
  expectAnswers(p, steps);
  // Any bytes: NUL, a line far too long, a missing newline at the end.
  p.sendBytes(std::string("\0\0\xff\r\n", 5));
  p.sendBytes(std::string(100000, 'x') + "\n");
  const std::vector<std::string> lines = p.sync();
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(lines[0], "Error (unknown command): ???");
  EXPECT_EQ(lines[1].rfind("Error (line too long): xxxx", 0), 0u);
  p.sendBytes("new\nsd 2\ngo");
  p.send("");
  EXPECT_EQ(p.readUntil("move ").size(), 1u);
  p.send("quit");
  EXPECT_EQ(p.exitStatus(), 0);
}

}  // namespace
}  // namespace sach
