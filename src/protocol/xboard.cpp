// sach-xboard: the engine behind xboard's protocol, CECP version 2.
//
// The input thread carries out the commands in order. The engine's own move, its
// pondering and analysis are thought out by a Thinker on its thread; while it thinks, the
// commands that change nothing the search depends on are answered at once:
//
//   ?                 ends the search: the move found so far is sent, whatever follows
//   ping N            while thinking on the engine's move, pong follows the move;
//                     otherwise at once
//   time otim post nopost hard . accepted rejected computer random name rating
//                     noted, the search goes on
//   easy              ends pondering
//   quit              ends the search (no move) and the session
//
// Every other command first ends the search without a move (when its move was sent
// before, it is played) and then acts on the game. A reader thread hands the lines over,
// so that the input thread plays the engine's move as soon as it is sent and, pondering,
// starts to think on the reply it expects: that reply is played for the time being, and
// any command but the reply itself takes it back.

#include "protocol/xboard.h"

#include <signal.h>

#include <algorithm>
#include <charconv>
#include <chrono>
#include <cmath>
#include <cstring>
#include <deque>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "board/fen.h"
#include "board/hashtable.h"
#include "board/makemove.h"
#include "board/movegen.h"
#include "board/position.h"
#include "board/rules.h"
#include "engine/thinking.h"
#include "protocol/protocol.h"
#include "protocol/uci.h"
#include "search/strong.h"
#include "search/threads.h"
#include "search/tt.h"

#ifndef SACH_VERSION
#define SACH_VERSION "1.0"
#endif

namespace sach {

// ---------------------------------------------------------------------------------------
// Constants

namespace {

using Clock = std::chrono::steady_clock;

constexpr char kUsage[] = "usage: sach-xboard [--help | --version]\n";

constexpr std::int64_t kLongestMs = 1'000'000'000;  // about 11 days, longer than any game
constexpr int kMaxSessionMoves = 100000;
constexpr int kDrawAcceptCp = 50;    // a draw offer is accepted when this much behind
constexpr int kXboardMate = 100000;  // xboard's mate scores: 100000 + moves to mate

constexpr int kWhite = 0;
constexpr int kNoSide = -1;

// ---------------------------------------------------------------------------------------
// Functions

std::int64_t msSince(Clock::time_point start) {
  return std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count();
}

// The rest of the line after its first word, blanks at both ends left out.
std::string restOf(const std::string& line) {
  std::size_t i = 0;
  while (i < line.size() && isSpace(line[i])) ++i;
  while (i < line.size() && !isSpace(line[i])) ++i;
  while (i < line.size() && isSpace(line[i])) ++i;
  std::size_t e = line.size();
  while (e > i && isSpace(line[e - 1])) --e;
  return line.substr(i, e - i);
}

// A whole unsigned decimal number up to `most`.
bool readCount(const std::string& s, std::int64_t most, std::int64_t* out) {
  const char* b = s.data();
  const char* e = b + s.size();
  std::int64_t n = 0;
  const auto r = std::from_chars(b, e, n);
  if (r.ec != std::errc() || r.ptr != e || b == e || n < 0 || n > most) return false;
  *out = n;
  return true;
}

// A decimal number of seconds with an optional fraction ("0.1", "2", ".5"), in ms.
bool readSeconds(const std::string& s, std::int64_t* ms) {
  const std::size_t dot = s.find('.');
  const std::string whole = s.substr(0, dot);
  std::int64_t sec = 0;
  if (!whole.empty() && !readCount(whole, kLongestMs / 1000, &sec)) return false;
  std::int64_t frac = 0;
  if (dot != std::string::npos) {
    const std::string f = s.substr(dot + 1);
    if (f.empty() && whole.empty()) return false;
    int scale = 100;
    for (char c : f) {
      if (c < '0' || c > '9') return false;
      frac += (c - '0') * scale;  // digits past the millisecond are dropped
      scale /= 10;
    }
  } else if (whole.empty()) {
    return false;
  }
  *ms = sec * 1000 + frac;
  return true;
}

bool looksLikeMove(const std::string& w) {
  return (w.size() == 4 || w.size() == 5) && w[0] >= 'a' && w[0] <= 'h' && w[1] >= '1' &&
         w[1] <= '8' && w[2] >= 'a' && w[2] <= 'h' && w[3] >= '1' && w[3] <= '8';
}

}  // namespace

bool readLevel(const std::string& mps, const std::string& base, const std::string& inc,
               XboardLevel* out) {
  std::int64_t moves = 0;
  if (!readCount(mps, kMaxSessionMoves, &moves)) return false;
  std::int64_t baseMs = 0;
  const std::size_t colon = base.find(':');
  std::int64_t minutes = 0;
  if (!readCount(base.substr(0, colon), kLongestMs / 60000, &minutes)) return false;
  baseMs = minutes * 60000;
  if (colon != std::string::npos) {
    std::int64_t seconds = 0;
    if (!readCount(base.substr(colon + 1), 59, &seconds)) return false;
    baseMs += seconds * 1000;
  }
  std::int64_t incMs = 0;
  if (!readSeconds(inc, &incMs)) return false;
  out->movesPerSession = static_cast<int>(moves);
  out->baseMs = baseMs;
  out->incrementMs = incMs;
  return true;
}

int movesToControl(int movesPerSession, int movesMade) {
  if (movesPerSession <= 0) return 0;
  return movesPerSession - movesMade % movesPerSession;
}

namespace {

// ---------------------------------------------------------------------------------------
// The session

class Engine {
 public:
  Engine(std::FILE* in, std::FILE* out, XboardSession* session)
      : in_(in), out_(out), session_(session) {
    if (session_ != nullptr) {
      thinker_.depthCap = session_->depthCap;
      hashCapMb_ = session_->hashCapMb;
    }
  }

  int run();

 private:
  enum class Mode { kIdle, kMove, kPonder, kAnalyze };

  void say(const std::string& line);
  void sayLocked(const std::string& line);
  bool handle(const std::string& line);
  void error(const char* kind, const std::string& what) {
    say(std::string("Error (") + kind + "): " + echo(what));
  }

  // The game: a FEN and the moves from it.
  bool setUp(const std::string& fen);
  bool playMove(const std::string& text);
  void replay(std::size_t moves);
  int sideToMove() const;
  int movesMadeBy(int side) const;
  // "1-0 {White mates}" and the like when the side to move has no legal move, else empty.
  static std::string gameEnd();

  // Thinking
  void settle();
  void afterPosition();
  ThinkLimits moveLimits(std::int64_t clockMs) const;
  ThinkLimits beginMove(Clock::time_point start);
  void startMove(Clock::time_point start);
  void startPonder(const std::string& reply);
  void takeBackPonderMove();
  void ponderHit();
  void onMoveSent();
  void startAnalysis();
  void onLine(const ThinkLine& line);
  void onMoveDone(const ThinkResult& result);

  void handleProtover();
  void handleUsermove(const std::string& move);
  void handleLevel(const std::vector<std::string>& w, const std::string& line);
  void handleOption(const std::string& rest);
  void handleMemory(const std::vector<std::string>& w, const std::string& line);
  void setThreads(int n);

  std::FILE* in_;
  std::FILE* out_;
  XboardSession* session_;

  // Output, one whole line at a time from either thread; also guards the hand-over of
  // the engine's move and the pongs that wait for it.
  std::mutex outMutex_;
  bool writeFailed_ = false;
  Mode mode_ = Mode::kIdle;  // what the thinker does
  bool discard_ = false;     // the running search's move is not wanted
  bool moveWanted_ = false;  // ... even so, since ? asked for it
  std::string sentMove_;     // sent by the thinking thread, not yet played here
  std::string sentReply_;    // the reply it expects, to ponder on
  ThinkLimits moveLimits_;   // of the engine's move being thought
  ThinkSearch moveSearch_ = ThinkSearch::kStrong;  // ... and the search that thinks it
  ThinkLimits ponderLimits_;                       // the clock a ponder search started with
  Clock::time_point moveStart_;
  std::int64_t lastMoveMs_ = 0;     // what the engine's last move took
  std::vector<std::string> pongs_;  // pings that arrived while thinking on a move
  bool post_ = false;

  std::string fen_ = kStandardStartFen;
  int fenSide_ = kWhite;
  std::vector<std::string> moves_;
  int engineSide_ = 1;
  int reversibleFrom_ = 0;  // history records up to the last move that cannot be undone
  bool analyzing_ = false;
  bool ponder_ = false;     // hard: think on the opponent's time
  std::string ponderMove_;  // the reply played for the time being while pondering

  // The commands read by the reader thread, and the news that a move was sent.
  struct Input {
    std::mutex mutex;
    std::condition_variable signal;
    std::deque<std::pair<std::string, bool>> lines;  // a line, and whether it was too long
    bool ended = false;
    bool moveSent = false;
  };
  std::shared_ptr<Input> input_ = std::make_shared<Input>();

  XboardLevel level_;
  bool haveLevel_ = false;
  std::int64_t fixedMs_ = -1;  // st
  int maxDepth_ = 0;           // sd; 0 none
  std::int64_t clockMs_ = -1;  // time, the engine's clock
  std::int64_t otherMs_ = -1;  // otim
  std::size_t hashCapMb_ = kMaxHashMb;
  bool haveScore_ = false;
  int lastScore_ = 0;  // the engine's last score from its own view

  Thinker thinker_;
};

void Engine::say(const std::string& line) {
  std::lock_guard<std::mutex> lock(outMutex_);
  sayLocked(line);
}

void Engine::sayLocked(const std::string& line) {
  if (writeFailed_) return;
  if (std::fputs(line.c_str(), out_) < 0 || std::fputc('\n', out_) == EOF || std::fflush(out_) != 0)
    writeFailed_ = true;
}

// setUp() starts the game from a FEN, checked as sach-uci checks it: a castling right
// whose king or rook is not at home is dropped.
bool Engine::setUp(const std::string& fen) {
  char why[256] = "";
  if (!setFen(fen.c_str(), why, sizeof why, FenRights::kDrop)) return false;
  depth = kMaxDepth;  // every probe of a game position hits, whatever the search depth
  enterGamePosition(false);
  reversibleFrom_ = 0;
  return true;
}

// playMove() plays a move of the game and records the position it reaches; false, with
// nothing changed, for a move that is not legal.
bool Engine::playMove(const std::string& text) {
  const UciMove m = parseUciMove(text.c_str());
  if (m.kind == UciMoveKind::kIllegal) return false;
  playProtocolMove(m, &reversibleFrom_);
  moves_.push_back(text);
  return true;
}

// replay() sets the game up again with only its first `moves` moves, the way to take
// moves back that also takes back what the record of the game's positions counted.
void Engine::replay(std::size_t moves) {
  std::vector<std::string> keep(moves_.begin(),
                                moves_.begin() + static_cast<std::ptrdiff_t>(moves));
  moves_.clear();
  setUp(fen_);
  for (const std::string& m : keep) playMove(m);
}

int Engine::sideToMove() const { return gpos.gonmove; }

int Engine::movesMadeBy(int side) const {
  int n = 0;
  for (std::size_t i = 0; i < moves_.size(); ++i)
    if ((fenSide_ + static_cast<int>(i)) % 2 == side) ++n;
  return n;
}

std::string Engine::gameEnd() {
  thread_local MoveRecord list[kMoveListSize];
  if (generateMoves(list, GenMode::kAny) == 0) {
    if (!gameInCheck()) return "1/2-1/2 {Stalemate}";
    return gpos.gonmove == kWhite ? "0-1 {Black mates}" : "1-0 {White mates}";
  }
  switch (gameDrawn()) {
    case DrawReason::kRepetition:
      return "1/2-1/2 {Draw by repetition}";
    case DrawReason::kFiftyMoves:
      return "1/2-1/2 {Draw by fifty-move rule}";
    case DrawReason::kMaterial:
      return "1/2-1/2 {Insufficient material}";
    case DrawReason::kNone:
      break;
  }
  return "";
}

// settle() ends whatever the thinker does, without a move unless it was sent or asked
// for by ?, and plays that move on the game.
void Engine::settle() {
  {
    std::lock_guard<std::mutex> lock(outMutex_);
    discard_ = !moveWanted_;
  }
  thinker_.stop();
  takeBackPonderMove();
  // A sent move is played here and now: the news of it is old.
  {
    std::lock_guard<std::mutex> lock(input_->mutex);
    input_->moveSent = false;
  }
  std::string sent;
  {
    std::lock_guard<std::mutex> lock(outMutex_);
    mode_ = Mode::kIdle;
    discard_ = false;
    moveWanted_ = false;
    sent.swap(sentMove_);
    sentReply_.clear();
    // The pings that waited for a move that will not come.
    for (const std::string& n : pongs_) sayLocked("pong " + n);
    pongs_.clear();
  }
  if (!sent.empty()) playMove(sent);
}

// afterPosition() is what follows a change of the game: analysis starts again on the new
// position, or the engine moves when it is its turn.
void Engine::afterPosition() {
  if (analyzing_) {
    startAnalysis();
    return;
  }
  if (engineSide_ != kNoSide && engineSide_ == sideToMove()) startMove(Clock::now());
}

// moveLimits() is the time the engine gives its move now: st, else its clock (`clockMs`,
// or the level's base before the first time command) with the level's increment and
// moves to the next control, else no time limit.
ThinkLimits Engine::moveLimits(std::int64_t clockMs) const {
  ThinkLimits limits;
  if (fixedMs_ >= 0) {
    limits.moveTimeMs = fixedMs_;
  } else if (clockMs >= 0 || haveLevel_) {
    limits.timeMs = clockMs >= 0 ? clockMs : level_.baseMs;
    limits.incrementMs = level_.incrementMs;
    limits.movesToGo = movesToControl(level_.movesPerSession, movesMadeBy(sideToMove()));
  }
  const bool timed = limits.moveTimeMs >= 0 || limits.timeMs >= 0;
  limits.depth = maxDepth_ > 0 ? maxDepth_ : timed ? 0 : kDefaultDepth;
  return limits;
}

// beginMove() says that the thinker now thinks on the engine's move, within the limits
// it returns, timed from `start`.
ThinkLimits Engine::beginMove(Clock::time_point start) {
  const ThinkLimits limits = moveLimits(clockMs_);
  {
    std::lock_guard<std::mutex> lock(outMutex_);
    mode_ = Mode::kMove;
    moveLimits_ = limits;
    moveSearch_ = thinker_.search;
    moveStart_ = start;
  }
  if (session_ != nullptr) ++session_->searches;
  return limits;
}

void Engine::startMove(Clock::time_point start) {
  const std::string end = gameEnd();
  if (!end.empty()) {
    say(end);
    engineSide_ = kNoSide;
    return;
  }
  const ThinkLimits limits = beginMove(start);
  thinker_.start(
      limits, start, [this](const ThinkLine& l) { onLine(l); },
      [this](const ThinkResult& r) { onMoveDone(r); });
}

// startPonder() plays the reply the engine expects on the game, for the time being, and
// thinks on the engine's next move meanwhile; the clock starts when the opponent plays
// that reply (a ponder hit), any other command takes the reply back first.
void Engine::startPonder(const std::string& reply) {
  if (!ponder_ || analyzing_ || engineSide_ == kNoSide || engineSide_ == sideToMove() ||
      reply.empty() || gpos.pgt + 2 + searchHistoryNeed(kMaxDepth) > kHistorySize)
    return;
  const UciMove m = parseUciMove(reply.c_str());
  if (m.kind == UciMoveKind::kIllegal) return;
  playUciMove(m);
  enterGamePosition(true);
  ponderMove_ = reply;
  if (!gameEnd().empty()) {
    takeBackPonderMove();
    return;
  }
  // The strong search takes its clock now: the engine's clock after its move, as xboard
  // will give it when the reply comes.
  std::int64_t clockMs = -1;
  if (clockMs_ >= 0) {
    std::lock_guard<std::mutex> lock(outMutex_);
    clockMs = std::max<std::int64_t>(0, clockMs_ - lastMoveMs_) + level_.incrementMs;
    const int made = movesMadeBy(engineSide_);
    if (level_.movesPerSession > 0 && made > 0 && made % level_.movesPerSession == 0)
      clockMs += level_.baseMs;
  }
  ThinkLimits limits = moveLimits(clockMs);
  limits.ponder = true;
  limits.depth = maxDepth_;
  ponderLimits_ = limits;
  {
    std::lock_guard<std::mutex> lock(outMutex_);
    mode_ = Mode::kPonder;
  }
  thinker_.start(
      limits, Clock::now(), [this](const ThinkLine& l) { onLine(l); },
      [this](const ThinkResult& r) { onMoveDone(r); });
}

void Engine::takeBackPonderMove() {
  if (ponderMove_.empty()) return;
  withdrawGamePosition(entryIndex());
  backwardMove();
  ponderMove_.clear();
}

// ponderHit() turns the ponder search into the search of the engine's move, with the time
// the clock gives now.
void Engine::ponderHit() {
  const Clock::time_point start = Clock::now();
  moves_.push_back(ponderMove_);
  ponderMove_.clear();
  const ThinkLimits limits = beginMove(start);
  thinker_.ponderHit(limits, start);
  if (moveSearch_ == ThinkSearch::kStrong) {
    std::lock_guard<std::mutex> lock(outMutex_);
    moveLimits_ = ponderLimits_;
  }
}

void Engine::startAnalysis() {
  {
    std::lock_guard<std::mutex> lock(outMutex_);
    mode_ = Mode::kAnalyze;
  }
  ThinkLimits limits;
  limits.infinite = true;
  if (maxDepth_ > 0) limits.depth = maxDepth_;
  thinker_.start(
      limits, Clock::now(), [this](const ThinkLine& l) { onLine(l); }, [](const ThinkResult&) {});
}

// onLine() runs on the thinking thread: "depth score time nodes pv", the score in
// centipawns (mates as 100000 + moves), the time in centiseconds.
void Engine::onLine(const ThinkLine& l) {
  std::lock_guard<std::mutex> lock(outMutex_);
  if (discard_ || !(post_ || mode_ == Mode::kAnalyze)) return;
  const int score = l.mate > 0   ? kXboardMate + l.mate
                    : l.mate < 0 ? -kXboardMate + l.mate
                                 : l.score;
  sayLocked(std::to_string(l.depth) + " " + std::to_string(score) + " " +
            std::to_string(l.timeMs / 10) + " " + std::to_string(l.nodes) + " " + l.pv);
}

// onMoveDone() runs on the thinking thread, whose game is the position searched: under a
// clock a comment with the time taken, then the move, the result when it ends the game,
// and the pongs that waited for it.
void Engine::onMoveDone(const ThinkResult& r) {
  std::string end;
  if (!r.move.empty()) {
    const UciMove m = parseUciMove(r.move.c_str());
    playUciMove(m);
    end = gameEnd();
  }
  std::lock_guard<std::mutex> lock(outMutex_);
  if (discard_ || mode_ != Mode::kMove) {
    if (session_ != nullptr && mode_ == Mode::kMove) ++session_->discarded;
    return;
  }
  lastMoveMs_ = msSince(moveStart_);
  const ThinkBudget budget = thinkBudget(moveSearch_, moveLimits_);
  if (budget.hardMs != kNoTimeLimit)
    sayLocked("# time " + std::to_string(lastMoveMs_) + " ms of budget " +
              std::to_string(budget.softMs) + " ms, limit " + std::to_string(budget.hardMs) +
              " ms, depth " + std::to_string(r.depth));
  if (r.move.empty()) {
    sayLocked(gameEnd());
  } else {
    sayLocked("move " + r.move);
    sentMove_ = r.move;
    sentReply_ = end.empty() ? r.reply : "";
    if (session_ != nullptr) ++session_->moves;
    if (r.depth > 0) {
      haveScore_ = true;
      lastScore_ = r.score;
    }
  }
  if (!end.empty()) sayLocked(end);
  for (const std::string& n : pongs_) sayLocked("pong " + n);
  pongs_.clear();
  mode_ = Mode::kIdle;
  // The input thread plays the move at once (and may ponder).
  {
    std::lock_guard<std::mutex> inputLock(input_->mutex);
    input_->moveSent = true;
  }
  input_->signal.notify_all();
}

void Engine::handleProtover() {
  int count = 0;
  const NamedEvaluation* evaluations = strongEvaluations(&count);
  std::string names;
  for (int i = 0; i < count; ++i)
    names += std::string(i > 0 ? " /// " : "") +
             (evaluations[i].name == std::string(selectedEvaluation()) ? "*" : "") +
             evaluations[i].name;
  const bool strong = thinker_.search == ThinkSearch::kStrong;
  std::string options = " option=\"Threads -spin " + std::to_string(searchThreads()) + " 1 " +
                        std::to_string(kMaxThreads) + "\" option=\"Search -combo " +
                        (strong ? "*strong /// exact" : "strong /// *exact") +
                        "\" option=\"Evaluation -combo " + names + "\" option=\"EvalFile -file " +
                        kBuiltinNet + "\"";
  say("feature done=0");
  // Only features that xboard 4.9 knows: it aborts on one it rejects (setscore=0 did).
  say("feature ping=1 setboard=1 playother=1 san=0 usermove=1 time=1 draw=1 sigint=0 "
      "sigterm=0 reuse=1 analyze=1 myname=\"sach " SACH_VERSION
      "\" variants=\"normal\" colors=0 ics=0 name=0 pause=0 nps=0 debug=1 memory=1 smp=1" +
      options);
  say("feature done=1");
}

void Engine::handleUsermove(const std::string& move) {
  if (!ponderMove_.empty() && move == ponderMove_) {
    ponderHit();
    return;
  }
  settle();
  if (!playMove(move)) {
    say("Illegal move: " + echo(move));
    return;
  }
  afterPosition();
}

void Engine::handleLevel(const std::vector<std::string>& w, const std::string& line) {
  XboardLevel level;
  if (w.size() != 4 || !readLevel(w[1], w[2], w[3], &level)) {
    error("bad argument", line);
    return;
  }
  level_ = level;
  haveLevel_ = true;
  fixedMs_ = -1;
}

// "option NAME=VALUE" for the options of the feature line.
void Engine::handleOption(const std::string& rest) {
  const std::size_t eq = rest.find('=');
  const std::string name = rest.substr(0, eq);
  const std::string value = eq == std::string::npos ? "" : rest.substr(eq + 1);
  if (name == "Threads") {
    std::int64_t n = 0;
    if (!readCount(value, kMaxThreads, &n) || n < 1) {
      error("bad argument", "option " + rest);
      return;
    }
    setThreads(static_cast<int>(n));
  } else if (name == "Search") {
    if (value != "strong" && value != "exact") {
      error("bad argument", "option " + rest);
      return;
    }
    settle();
    thinker_.search = value == "strong" ? ThinkSearch::kStrong : ThinkSearch::kExact;
  } else if (name == "Evaluation") {
    settle();
    if (!selectEvaluation(value)) error("bad argument", "option " + rest);
  } else if (name == "EvalFile") {
    settle();
    char err[512];
    if (!loadEvalFile(value, err, sizeof err))
      error("bad argument", "option EvalFile: " + printable(err) + "; the net in use stays");
  } else {
    error("unknown option", name);
  }
}

// setThreads() sets the threads of both searches, outside a search.
void Engine::setThreads(int n) {
  settle();
  setSearchThreads(std::min(n, kMaxThreads));
  setStrongThreads(std::min(n, kStrongMaxThreads));
}

// "memory N": the strong search's table takes N MB (at most what the session allows); an
// allocation that fails keeps the old table and says so.
void Engine::handleMemory(const std::vector<std::string>& w, const std::string& line) {
  std::int64_t n = 0;
  if (w.size() != 2 || !readCount(w[1], 1'000'000'000, &n)) {
    error("bad argument", line);
    return;
  }
  const std::size_t mb = std::clamp<std::size_t>(static_cast<std::size_t>(n), 1, hashCapMb_);
  if (mb == tableSizeMb()) return;
  settle();
  const std::size_t old = tableSizeMb();
  if (!setTableSize(mb))
    say("# memory: " + std::to_string(mb) + " MB cannot be had; the table keeps its " +
        std::to_string(old == 0 ? kDefaultHashMb : old) + " MB");
}

// handle() carries out one command line; false for quit.
bool Engine::handle(const std::string& line) {
  const std::vector<std::string> w = splitWords(line);
  if (w.empty()) return true;
  const std::string& cmd = w[0];
  std::int64_t n = 0;

  // Commands answered while a search runs
  if (cmd == "?") {
    std::lock_guard<std::mutex> lock(outMutex_);
    if (mode_ == Mode::kMove) {
      moveWanted_ = true;
      thinker_.moveNow();
    }
  } else if (cmd == "ping") {
    std::lock_guard<std::mutex> lock(outMutex_);
    const std::string number = w.size() > 1 ? echo(w[1]) : "";
    if (mode_ == Mode::kMove)
      pongs_.push_back(number);
    else
      sayLocked("pong " + number);
  } else if (cmd == "time" || cmd == "otim") {
    if (w.size() != 2 || !readCount(w[1], kLongestMs / 10, &n)) {
      // A clock below zero (a GUI that lets the engine overstep) reads as none left.
      if (w.size() == 2 && w[1].size() > 1 && w[1][0] == '-' &&
          readCount(w[1].substr(1), kLongestMs / 10, &n)) {
        n = 0;
      } else {
        error("bad argument", line);
        return true;
      }
    }
    (cmd == "time" ? clockMs_ : otherMs_) = n * 10;
  } else if (cmd == "post" || cmd == "nopost") {
    std::lock_guard<std::mutex> lock(outMutex_);
    post_ = cmd == "post";
  } else if (cmd == "hard" || cmd == "easy") {
    ponder_ = cmd == "hard";
    if (!ponder_ && !ponderMove_.empty()) settle();
  } else if (cmd == ".") {
    if (analyzing_) {
      const ThinkProgress p = thinker_.progress();
      say("stat01: " + std::to_string(p.timeMs / 10) + " " + std::to_string(p.nodes) + " " +
          std::to_string(p.depth) + " " + std::to_string(std::max(0, p.total - p.done)) + " " +
          std::to_string(p.total));
    }
  } else if (cmd == "xboard" || cmd == "accepted" || cmd == "rejected" || cmd == "computer" ||
             cmd == "random" || cmd == "name" || cmd == "rating" || cmd == "ics" || cmd == "hint" ||
             cmd == "bk" || cmd == "white" || cmd == "black" || cmd == "egtpath") {
    // Nothing to do: no book, no hints, no colours (colors=0).
  } else if (cmd == "protover") {
    handleProtover();
  } else if (cmd == "quit") {
    return false;
  } else if (cmd == "draw") {
    std::lock_guard<std::mutex> lock(outMutex_);
    if (haveScore_ && lastScore_ <= -kDrawAcceptCp) sayLocked("offer draw");

    // Commands that end the search first
  } else if (cmd == "new") {
    settle();
    strongNewGame();
    fen_ = kStandardStartFen;
    fenSide_ = kWhite;
    moves_.clear();
    setUp(fen_);
    engineSide_ = analyzing_ ? kNoSide : 1;
    maxDepth_ = 0;
    clockMs_ = otherMs_ = -1;  // the level's base until the new game's clocks come
    {
      std::lock_guard<std::mutex> lock(outMutex_);
      haveScore_ = false;
    }
    if (analyzing_) startAnalysis();
  } else if (cmd == "variant") {
    if (w.size() != 2 || w[1] != "normal") error("unsupported variant", restOf(line));
  } else if (cmd == "force") {
    settle();
    engineSide_ = kNoSide;
  } else if (cmd == "go") {
    const Clock::time_point start = Clock::now();
    settle();
    analyzing_ = false;
    engineSide_ = sideToMove();
    startMove(start);
  } else if (cmd == "playother") {
    settle();
    engineSide_ = 1 - sideToMove();
  } else if (cmd == "usermove") {
    if (w.size() != 2) {
      error("bad argument", line);
      return true;
    }
    handleUsermove(w[1]);
  } else if (looksLikeMove(cmd) && w.size() == 1) {
    handleUsermove(cmd);  // a GUI that did not take usermove=1
  } else if (cmd == "setboard") {
    settle();
    const std::string fen = restOf(line);
    const std::vector<std::string> saved = moves_;
    if (!setUp(fen)) {
      say("tellusererror Illegal position");
      setUp(fen_);
      moves_.clear();
      for (const std::string& m : saved) playMove(m);
      return true;
    }
    fen_ = fen;
    fenSide_ = gpos.gonmove;
    moves_.clear();
    {
      std::lock_guard<std::mutex> lock(outMutex_);
      haveScore_ = false;
    }
    if (analyzing_) startAnalysis();
  } else if (cmd == "undo" || cmd == "remove") {
    settle();
    const std::size_t back = cmd == "undo" ? 1 : 2;
    if (moves_.size() < back) {
      error("command not legal now", cmd);
    } else {
      replay(moves_.size() - back);
    }
    if (analyzing_) startAnalysis();
  } else if (cmd == "level") {
    handleLevel(w, line);
  } else if (cmd == "st") {
    std::int64_t ms = 0;
    if (w.size() != 2 || !readSeconds(w[1], &ms) || ms <= 0) {
      error("bad argument", line);
      return true;
    }
    fixedMs_ = ms;
  } else if (cmd == "sd") {
    if (w.size() != 2 || !readCount(w[1], 1000000, &n) || n < 1) {
      error("bad argument", line);
      return true;
    }
    maxDepth_ = static_cast<int>(std::min<std::int64_t>(n, 1000));  // each search caps it
  } else if (cmd == "cores") {
    if (w.size() != 2 || !readCount(w[1], 1000000, &n) || n < 1) {
      error("bad argument", line);
      return true;
    }
    setThreads(static_cast<int>(std::min<std::int64_t>(n, kMaxThreads)));
  } else if (cmd == "memory") {
    handleMemory(w, line);
  } else if (cmd == "option") {
    handleOption(restOf(line));
  } else if (cmd == "analyze") {
    settle();
    analyzing_ = true;
    engineSide_ = kNoSide;
    startAnalysis();
  } else if (cmd == "exit") {
    if (analyzing_) {
      settle();
      analyzing_ = false;
    }
  } else if (cmd == "result") {
    settle();
    engineSide_ = kNoSide;
  } else {
    error("unknown command", cmd);
  }
  return true;
}

void Engine::onMoveSent() {
  std::string reply;
  {
    std::lock_guard<std::mutex> lock(outMutex_);
    reply = sentReply_;
  }
  settle();
  startPonder(reply);
}

// run() reads the commands on a thread of its own, so that the engine can play its move
// and ponder while no command comes.
int Engine::run() {
  setUp(fen_);
  std::thread reader([input = input_, in = in_] {
    std::string line;
    bool tooLong = false;
    for (;;) {
      const bool got = readProtocolLine(in, &line, &tooLong);
      const std::vector<std::string> w = got ? splitWords(line) : std::vector<std::string>{};
      const bool quit = !w.empty() && w[0] == "quit";
      {
        std::lock_guard<std::mutex> lock(input->mutex);
        if (got) input->lines.emplace_back(line, tooLong);
        input->ended = !got || quit;
      }
      input->signal.notify_all();
      if (!got || quit) return;
    }
  });
  for (;;) {
    std::pair<std::string, bool> next;
    bool moveSent = false;
    {
      std::unique_lock<std::mutex> lock(input_->mutex);
      input_->signal.wait(
          lock, [this] { return input_->moveSent || !input_->lines.empty() || input_->ended; });
      if (input_->moveSent) {
        moveSent = true;
        input_->moveSent = false;
      } else if (!input_->lines.empty()) {
        next = std::move(input_->lines.front());
        input_->lines.pop_front();
      } else {
        break;
      }
    }
    if (moveSent) {
      onMoveSent();
    } else if (next.second) {
      error("line too long", next.first.substr(0, kMaxEcho));
    } else if (!handle(next.first)) {
      break;
    }
    {
      std::lock_guard<std::mutex> lock(outMutex_);
      if (writeFailed_) break;
    }
    if (session_ != nullptr && session_->idleHook != nullptr && !thinker_.started())
      session_->idleHook();
  }
  // quit, or the end of input: a running search ends without a move.
  {
    std::lock_guard<std::mutex> lock(outMutex_);
    discard_ = true;
  }
  thinker_.stop();
  bool ended = false;
  {
    std::lock_guard<std::mutex> lock(input_->mutex);
    ended = input_->ended;
  }
  // After a failed write the reader may wait for input that never comes; it holds only
  // what it shares with this session.
  if (ended)
    reader.join();
  else
    reader.detach();
  std::lock_guard<std::mutex> lock(outMutex_);
  return writeFailed_ ? 1 : 0;
}

}  // namespace

int runXboard(std::FILE* in, std::FILE* out, XboardSession* session) {
  rules = Rules::kStandard;
  Engine engine(in, out, session);
  return engine.run();
}

// sach-xboard's command line: --help, --version, or none for a session on the standard
// streams; status 2 for anything else.
int xboardMain(int argc, char** argv) {
  if (argc > 1) {
    const std::string arg = argv[1];
    if (argc == 2 && (arg == "--help" || arg == "-h")) {
      std::fputs(kUsage, stdout);
      std::fputs(
          "\nThe sach chess engine for xboard and other programs that speak its protocol\n"
          "(CECP version 2): reads commands on standard input and answers on standard\n"
          "output. With xboard: xboard -fcp sach-xboard\n"
          "  --help     this text\n"
          "  --version  the version\n",
          stdout);
      return std::fflush(stdout) == 0 && !std::ferror(stdout) ? 0 : 1;
    }
    if (argc == 2 && arg == "--version") {
      std::fputs("sach-xboard " SACH_VERSION "\n", stdout);
      return std::fflush(stdout) == 0 && !std::ferror(stdout) ? 0 : 1;
    }
    std::fprintf(stderr, "sach-xboard: unknown option '%s' (try --help)\n", echo(arg).c_str());
    return 2;
  }
  // xboard may interrupt its engines; sigint=0 asks it not to, and a stray one is ignored.
  signal(SIGINT, SIG_IGN);
  signal(SIGPIPE, SIG_IGN);
  const int status = runXboard(stdin, stdout);
  if (status != 0) std::fputs("sach-xboard: writing to standard output failed\n", stderr);
  return status;
}

}  // namespace sach
