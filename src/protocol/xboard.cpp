// sach-xboard: xboard's protocol, CECP version 2, over the engine (engine/engine.h).
//
// The input thread carries out the commands in order. The engine's own move, its
// pondering and analysis are thought out on the engine's search thread; while it thinks, the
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

#include <algorithm>
#include <charconv>
#include <chrono>
#include <cmath>
#include <cstring>
#include <deque>
#include <memory>
#include <mutex>
#include <vector>

#include "board/draws.h"
#include "board/fen.h"
#include "board/language.h"
#include "board/movegen.h"
#include "board/notation.h"
#include "board/position.h"
#include "board/rules.h"
#include "engine/engine.h"
#include "protocol/protocol.h"
#include "search/spawn.h"
#include "search/threads.h"

#ifndef SACH_VERSION
#define SACH_VERSION "1.0"
#endif

namespace sach {

// ---------------------------------------------------------------------------------------
// Constants

namespace {

using Clock = std::chrono::steady_clock;

constexpr int kMaxSessionMoves = 100000;
constexpr int kDrawAcceptCp = 50;    // a draw offer is accepted when this much behind
constexpr int kXboardMate = 100000;  // xboard's mate scores: 100000 + moves to mate

constexpr int kNoSide = -1;

// ---------------------------------------------------------------------------------------
// Functions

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
  if (chess960 && (w == "O-O" || w == "O-O-O")) return true;
  return (w.size() == 4 || w.size() == 5) && w[0] >= 'a' && w[0] <= 'h' && w[1] >= '1' &&
         w[1] <= '8' && w[2] >= 'a' && w[2] <= 'h' && w[3] >= '1' && w[3] <= '8';
}

// In variant fischerandom xboard writes a castling as O-O or O-O-O, which the game keeps
// as coordinates, the king taking its own rook; other moves are coordinates already.
std::string fromXboardMove(const std::string& text) {
  if (!chess960 || (text != "O-O" && text != "O-O-O")) return text;
  thread_local MoveRecord list[kMoveListSize];
  const int n = generateMoves(list, GenMode::kAll);
  for (int i = 0; i < n; ++i)
    if (isCastling(list[i].special) && (list[i].toCol == kKingSideCol) == (text == "O-O"))
      return uciMoveText(list[i]);
  return text;
}

// The engine's move as xboard reads it, in the game position before the move.
std::string toXboardMove(const UciMove& m, const std::string& text) {
  if (!chess960 || m.kind != UciMoveKind::kMove || !isCastling(m.move.special)) return text;
  return m.move.toCol == kKingSideCol ? "O-O" : "O-O-O";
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

// An option as the feature line offers it: its value now, a combo's marked with "*".
std::string xboardOption(const Option& o) {
  std::string f = "option=\"" + o.name;
  switch (o.type) {
    case OptionType::kSpin:
      f += " -spin " + o.value + " " + std::to_string(o.min) + " " + std::to_string(o.max);
      break;
    case OptionType::kCheck:
      f += std::string(" -check ") + (o.value == "true" ? "1" : "0");
      break;
    case OptionType::kCombo:
      f += " -combo";
      for (std::size_t i = 0; i < o.vars.size(); ++i)
        f += (i > 0 ? " /// " : " ") + std::string(o.vars[i] == o.value ? "*" : "") + o.vars[i];
      break;
    case OptionType::kButton:
      f += " -button";
      break;
    case OptionType::kString:
      f += " -string " + o.value;
      break;
  }
  return f + "\"";
}

// Whether xboard sets the option as an option (not by a command of its own).
bool offered(const Option* o) { return o != nullptr && o->xboard && o->xboardCommand.empty(); }

// "1-0 {White mates}" and the like when the game position has ended, else empty.
std::string gameEndText() {
  switch (gameEnd()) {
    case GameEnd::kWhiteMates:
      return "1-0 {White mates}";
    case GameEnd::kBlackMates:
      return "0-1 {Black mates}";
    case GameEnd::kStalemate:
      return "1/2-1/2 {Stalemate}";
    case GameEnd::kRepetition:
      return "1/2-1/2 {Draw by repetition}";
    case GameEnd::kFiftyMoves:
      return "1/2-1/2 {Draw by fifty-move rule}";
    case GameEnd::kMaterial:
      return "1/2-1/2 {Insufficient material}";
    case GameEnd::kNone:
      break;
  }
  return "";
}

class XboardLoop {
 public:
  XboardLoop(std::FILE* in, std::FILE* out, XboardSession* session)
      : in_(in), output_(out), session_(session), engine_(configOf(session, this)) {}

  int run();

 private:
  enum class Mode { kIdle, kMove, kPonder, kAnalyze };
  using Words = std::vector<std::string>;
  using Handler = void (XboardLoop::*)(const Words& w, const std::string& line);
  struct Command {
    const char* names;  // blank-separated
    Handler handler;
  };
  static const Command kCommands[];

  static EngineConfig configOf(const XboardSession* session, XboardLoop* loop) {
    EngineConfig c;
    c.note = [loop](const std::string& text) { loop->say("# " + text); };
    if (session != nullptr) {
      c.depthCap = session->depthCap;
      c.hashCapMb = session->hashCapMb;
    }
    return c;
  }

  void say(const std::string& line) { output_.say(line); }
  void sayLocked(const std::string& line) { output_.sayLocked(line); }
  bool handle(const std::string& line);
  void error(const char* kind, const std::string& what) {
    say(std::string("Error (") + kind + "): " + echo(what));
  }
  bool readNumberArgument(const Words& w, const std::string& line, std::int64_t* n);

  int sideToMove() const { return gpos.gonmove; }
  int movesMadeBy(int side) const;

  // Thinking
  void settle();
  void afterPosition();
  ThinkLimits moveLimits(std::int64_t clockMs) const;
  ThinkLimits beginMove();
  ThinkListener listener();
  void startMove(Clock::time_point start);
  void startPonder(const std::string& reply);
  void ponderHit();
  void onMoveSent();
  void startAnalysis();
  void onLine(const ThinkLine& line);
  void onMoveDone(const ThinkResult& result);

  // Commands answered while a search runs
  void moveNowCommand(const Words& w, const std::string& line);
  void pingCommand(const Words& w, const std::string& line);
  void timeCommand(const Words& w, const std::string& line);
  void postCommand(const Words& w, const std::string& line);
  void hardCommand(const Words& w, const std::string& line);
  void statCommand(const Words& w, const std::string& line);
  void ignoreCommand(const Words&, const std::string&) {}
  void protoverCommand(const Words& w, const std::string& line);
  void drawCommand(const Words& w, const std::string& line);
  // Commands that end the search first
  void newCommand(const Words& w, const std::string& line);
  void variantCommand(const Words& w, const std::string& line);
  void forceCommand(const Words& w, const std::string& line);
  void goCommand(const Words& w, const std::string& line);
  void playotherCommand(const Words& w, const std::string& line);
  void usermoveCommand(const Words& w, const std::string& line);
  void setboardCommand(const Words& w, const std::string& line);
  void undoCommand(const Words& w, const std::string& line);
  void levelCommand(const Words& w, const std::string& line);
  void stCommand(const Words& w, const std::string& line);
  void sdCommand(const Words& w, const std::string& line);
  void coresCommand(const Words& w, const std::string& line);
  void memoryCommand(const Words& w, const std::string& line);
  void optionCommand(const Words& w, const std::string& line);
  void analyzeCommand(const Words& w, const std::string& line);
  void exitCommand(const Words& w, const std::string& line);
  void resultCommand(const Words& w, const std::string& line);
  void playUsermove(const std::string& move);

  std::FILE* in_;
  // Its mutex also guards the hand-over of the engine's move and the pongs that wait for it.
  LineOutput output_;
  XboardSession* session_;

  Mode mode_ = Mode::kIdle;         // what the engine thinks on
  bool discard_ = false;            // the running search's move is not wanted
  bool moveWanted_ = false;         // ... even so, since ? asked for it
  std::string sentMove_;            // sent by the search thread, not yet played here
  std::string sentReply_;           // the reply it expects, to ponder on
  std::int64_t lastMoveMs_ = 0;     // what the engine's last move took
  std::vector<std::string> pongs_;  // pings that arrived while thinking on a move
  bool post_ = false;
  bool haveScore_ = false;
  int lastScore_ = 0;  // the engine's last score from its own view

  int engineSide_ = 1;
  bool analyzing_ = false;
  bool ponder_ = false;  // hard: think on the opponent's time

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

  Engine engine_;
};

// Every command, and what carries it out. The first block is answered while a search
// runs; every command of the second ends the search first (settle).
const XboardLoop::Command XboardLoop::kCommands[] = {
    {"?", &XboardLoop::moveNowCommand},
    {"ping", &XboardLoop::pingCommand},
    {"time otim", &XboardLoop::timeCommand},
    {"post nopost", &XboardLoop::postCommand},
    {"hard easy", &XboardLoop::hardCommand},
    {".", &XboardLoop::statCommand},
    // Nothing to do: no book, no hints, no colours (colors=0).
    {"xboard accepted rejected computer random name rating ics hint bk white black egtpath",
     &XboardLoop::ignoreCommand},
    {"protover", &XboardLoop::protoverCommand},
    {"draw", &XboardLoop::drawCommand},

    {"new", &XboardLoop::newCommand},
    {"variant", &XboardLoop::variantCommand},
    {"force", &XboardLoop::forceCommand},
    {"go", &XboardLoop::goCommand},
    {"playother", &XboardLoop::playotherCommand},
    {"usermove", &XboardLoop::usermoveCommand},
    {"setboard", &XboardLoop::setboardCommand},
    {"undo remove", &XboardLoop::undoCommand},
    {"level", &XboardLoop::levelCommand},
    {"st", &XboardLoop::stCommand},
    {"sd", &XboardLoop::sdCommand},
    {"cores", &XboardLoop::coresCommand},
    {"memory", &XboardLoop::memoryCommand},
    {"option", &XboardLoop::optionCommand},
    {"analyze", &XboardLoop::analyzeCommand},
    {"exit", &XboardLoop::exitCommand},
    {"result", &XboardLoop::resultCommand},
};

int XboardLoop::movesMadeBy(int side) const {
  int n = 0;
  for (std::size_t i = 0; i < engine_.moves().size(); ++i)
    if ((engine_.fenSide() + static_cast<int>(i)) % 2 == side) ++n;
  return n;
}

// settle() ends whatever the engine thinks on, without a move unless it was sent or asked
// for by ?, and plays that move on the game.
void XboardLoop::settle() {
  {
    std::lock_guard<std::mutex> lock(output_.mutex());
    discard_ = !moveWanted_;
  }
  engine_.stop();
  engine_.withdrawGuess();
  // A sent move is played here and now: the news of it is old.
  {
    std::lock_guard<std::mutex> lock(input_->mutex);
    input_->moveSent = false;
  }
  std::string sent;
  {
    std::lock_guard<std::mutex> lock(output_.mutex());
    mode_ = Mode::kIdle;
    discard_ = false;
    moveWanted_ = false;
    sent.swap(sentMove_);
    sentReply_.clear();
    // The pings that waited for a move that will not come.
    for (const std::string& n : pongs_) sayLocked("pong " + n);
    pongs_.clear();
  }
  if (!sent.empty()) engine_.playMove(sent);
}

// afterPosition() is what follows a change of the game: analysis starts again on the new
// position, or the engine moves when it is its turn.
void XboardLoop::afterPosition() {
  if (analyzing_) {
    startAnalysis();
    return;
  }
  if (engineSide_ != kNoSide && engineSide_ == sideToMove()) startMove(Clock::now());
}

// moveLimits() is the time the engine gives its move now: st, else its clock (`clockMs`,
// or the level's base before the first time command) with the level's increment and
// moves to the next control, else no time limit; the depth of sd.
ThinkLimits XboardLoop::moveLimits(std::int64_t clockMs) const {
  ThinkLimits limits;
  if (fixedMs_ >= 0) {
    limits.moveTimeMs = fixedMs_;
  } else if (clockMs >= 0 || haveLevel_) {
    limits.timeMs = clockMs >= 0 ? clockMs : level_.baseMs;
    limits.incrementMs = level_.incrementMs;
    limits.movesToGo = movesToControl(level_.movesPerSession, movesMadeBy(sideToMove()));
  }
  limits.depth = maxDepth_;
  return limits;
}

// beginMove() says that the engine now thinks on its move, within the limits it returns.
ThinkLimits XboardLoop::beginMove() {
  {
    std::lock_guard<std::mutex> lock(output_.mutex());
    mode_ = Mode::kMove;
  }
  if (session_ != nullptr) ++session_->searches;
  return moveLimits(clockMs_);
}

ThinkListener XboardLoop::listener() {
  ThinkListener l;
  l.line = [this](const ThinkLine& line) { onLine(line); };
  l.done = [this](const ThinkResult& r) { onMoveDone(r); };
  return l;
}

void XboardLoop::startMove(Clock::time_point start) {
  const std::string end = gameEndText();
  if (!end.empty()) {
    say(end);
    engineSide_ = kNoSide;
    return;
  }
  engine_.go(beginMove(), start, listener());
}

// startPonder() plays the reply the engine expects on the game, for the time being, and
// thinks on the engine's next move meanwhile; the clock starts when the opponent plays
// that reply (a ponder hit), any other command takes the reply back first.
void XboardLoop::startPonder(const std::string& reply) {
  if (!ponder_ || analyzing_ || engineSide_ == kNoSide || engineSide_ == sideToMove() ||
      reply.empty() || !engine_.playGuess(reply))
    return;
  if (gameEnd() != GameEnd::kNone) {
    engine_.withdrawGuess();
    return;
  }
  // The strong search takes its clock now: the engine's clock after its move, as xboard
  // will give it when the reply comes.
  std::int64_t clockMs = -1;
  if (clockMs_ >= 0) {
    std::lock_guard<std::mutex> lock(output_.mutex());
    clockMs = std::max<std::int64_t>(0, clockMs_ - lastMoveMs_) + level_.incrementMs;
    const int made = movesMadeBy(engineSide_);
    if (level_.movesPerSession > 0 && made > 0 && made % level_.movesPerSession == 0)
      clockMs += level_.baseMs;
  }
  ThinkLimits limits = moveLimits(clockMs);
  limits.ponder = true;
  {
    std::lock_guard<std::mutex> lock(output_.mutex());
    mode_ = Mode::kPonder;
  }
  if (engine_.go(limits, Clock::now(), listener())) return;
  say("# no thread to ponder on: not pondering");
  engine_.withdrawGuess();
  std::lock_guard<std::mutex> lock(output_.mutex());
  mode_ = Mode::kIdle;
}

// ponderHit() turns the ponder search into the search of the engine's move, with the time
// the clock gives now.
void XboardLoop::ponderHit() {
  const Clock::time_point start = Clock::now();
  engine_.keepGuess();
  engine_.ponderHit(beginMove(), start);
}

void XboardLoop::startAnalysis() {
  {
    std::lock_guard<std::mutex> lock(output_.mutex());
    mode_ = Mode::kAnalyze;
  }
  ThinkLimits limits;
  limits.infinite = true;
  limits.depth = maxDepth_;
  ThinkListener l;
  l.line = [this](const ThinkLine& line) { onLine(line); };
  engine_.go(limits, Clock::now(), std::move(l));
}

// onLine() runs on the search thread: "depth score time nodes pv" of the best line of
// each completed depth, the score in centipawns (mates as 100000 + moves), the time in
// centiseconds.
void XboardLoop::onLine(const ThinkLine& l) {
  if (l.multiPv != 1 || l.bound != Bound::kExact) return;
  std::lock_guard<std::mutex> lock(output_.mutex());
  if (discard_ || !(post_ || mode_ == Mode::kAnalyze)) return;
  const int score = l.mate > 0   ? kXboardMate + l.mate
                    : l.mate < 0 ? -kXboardMate + l.mate
                                 : l.score;
  sayLocked(std::to_string(l.depth) + " " + std::to_string(score) + " " +
            std::to_string(l.timeMs / 10) + " " + std::to_string(l.nodes) + " " + l.pv);
}

// onMoveDone() runs on the search thread, whose game is the position searched: under a
// clock a comment with the time taken, then the move, the result when it ends the game,
// and the pongs that waited for it.
void XboardLoop::onMoveDone(const ThinkResult& r) {
  std::string end;
  std::string written = r.move;
  if (!r.move.empty()) {
    const UciMove m = parseUciMove(r.move.c_str());
    written = toXboardMove(m, r.move);
    playUciMove(m);
    end = gameEndText();
  }
  std::lock_guard<std::mutex> lock(output_.mutex());
  if (discard_ || mode_ != Mode::kMove) {
    if (session_ != nullptr && mode_ == Mode::kMove) ++session_->discarded;
    return;
  }
  lastMoveMs_ = r.timeMs;
  if (r.budget.hardMs != kNoTimeLimit)
    sayLocked("# time " + std::to_string(lastMoveMs_) + " ms of budget " +
              std::to_string(r.budget.softMs) + " ms, limit " + std::to_string(r.budget.hardMs) +
              " ms, depth " + std::to_string(r.depth));
  if (r.move.empty()) {
    sayLocked(gameEndText());
  } else {
    if (r.bookPercent >= 0)
      sayLocked("# book move " + r.move + " (weight " + std::to_string(r.bookPercent) + " %)");
    sayLocked("move " + written);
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

void XboardLoop::onMoveSent() {
  std::string reply;
  {
    std::lock_guard<std::mutex> lock(output_.mutex());
    reply = sentReply_;
  }
  settle();
  startPonder(reply);
}

// ---------------------------------------------------------------------------------------
// Commands answered while a search runs

void XboardLoop::moveNowCommand(const Words&, const std::string&) {
  std::lock_guard<std::mutex> lock(output_.mutex());
  if (mode_ == Mode::kMove) {
    moveWanted_ = true;
    engine_.moveNow();
  }
}

// ping N: while thinking on the engine's move, pong follows the move; otherwise at once.
void XboardLoop::pingCommand(const Words& w, const std::string&) {
  std::lock_guard<std::mutex> lock(output_.mutex());
  const std::string number = w.size() > 1 ? echo(w[1]) : "";
  if (mode_ == Mode::kMove)
    pongs_.push_back(number);
  else
    sayLocked("pong " + number);
}

void XboardLoop::timeCommand(const Words& w, const std::string& line) {
  std::int64_t n = 0;
  if (w.size() != 2 || !readCount(w[1], kLongestMs / 10, &n)) {
    // A clock below zero (a GUI that lets the engine overstep) reads as none left.
    if (w.size() == 2 && w[1].size() > 1 && w[1][0] == '-' &&
        readCount(w[1].substr(1), kLongestMs / 10, &n)) {
      n = 0;
    } else {
      error("bad argument", line);
      return;
    }
  }
  (w[0] == "time" ? clockMs_ : otherMs_) = n * 10;
}

void XboardLoop::postCommand(const Words& w, const std::string&) {
  std::lock_guard<std::mutex> lock(output_.mutex());
  post_ = w[0] == "post";
}

void XboardLoop::hardCommand(const Words& w, const std::string&) {
  ponder_ = w[0] == "hard";
  if (!ponder_ && !engine_.guess().empty()) settle();
}

// ".": how far the analysis is.
void XboardLoop::statCommand(const Words&, const std::string&) {
  if (!analyzing_) return;
  const ThinkProgress p = engine_.progress();
  say("stat01: " + std::to_string(p.timeMs / 10) + " " + std::to_string(p.nodes) + " " +
      std::to_string(p.depth) + " " + std::to_string(std::max(0, p.total - p.done)) + " " +
      std::to_string(p.total));
}

void XboardLoop::protoverCommand(const Words&, const std::string&) {
  std::string options;
  for (const Option& o : engine_.options().all()) {
    if (!offered(&o)) continue;
    options += ' ';
    options += xboardOption(o);
  }
  say("feature done=0");
  // Only features that xboard 4.9 knows: it aborts on one it rejects (setscore=0 did).
  say("feature ping=1 setboard=1 playother=1 san=0 usermove=1 time=1 draw=1 sigint=0 "
      "sigterm=0 reuse=1 analyze=1 myname=\"sach " SACH_VERSION
      "\" variants=\"normal,fischerandom\" colors=0 ics=0 name=0 pause=0 nps=0 debug=1 memory=1 "
      "smp=1" +
      options);
  say("feature done=1");
}

void XboardLoop::drawCommand(const Words&, const std::string&) {
  std::lock_guard<std::mutex> lock(output_.mutex());
  if (haveScore_ && lastScore_ <= -kDrawAcceptCp) sayLocked("offer draw");
}

// ---------------------------------------------------------------------------------------
// Commands that end the search first

void XboardLoop::newCommand(const Words&, const std::string&) {
  settle();
  chess960 = false;
  engine_.newGame();
  engineSide_ = analyzing_ ? kNoSide : 1;
  maxDepth_ = 0;
  clockMs_ = otherMs_ = -1;  // the level's base until the new game's clocks come
  {
    std::lock_guard<std::mutex> lock(output_.mutex());
    haveScore_ = false;
  }
  if (analyzing_) startAnalysis();
}

// It comes after new, before the first move or setboard.
void XboardLoop::variantCommand(const Words& w, const std::string& line) {
  if (w.size() == 2 && (w[1] == "normal" || w[1] == "fischerandom"))
    chess960 = w[1] == "fischerandom";
  else
    error("unsupported variant", restOf(line));
}

void XboardLoop::forceCommand(const Words&, const std::string&) {
  settle();
  engineSide_ = kNoSide;
}

void XboardLoop::goCommand(const Words&, const std::string&) {
  const Clock::time_point start = Clock::now();
  settle();
  analyzing_ = false;
  engineSide_ = sideToMove();
  startMove(start);
}

void XboardLoop::playotherCommand(const Words&, const std::string&) {
  settle();
  engineSide_ = 1 - sideToMove();
}

void XboardLoop::usermoveCommand(const Words& w, const std::string& line) {
  if (w.size() != 2) {
    error("bad argument", line);
    return;
  }
  playUsermove(w[1]);
}

void XboardLoop::playUsermove(const std::string& text) {
  const std::string move = fromXboardMove(text);
  if (!engine_.guess().empty() && move == engine_.guess()) {
    ponderHit();
    return;
  }
  settle();
  if (!engine_.playMove(move)) {
    say("Illegal move: " + echo(move));
    return;
  }
  afterPosition();
}

void XboardLoop::setboardCommand(const Words&, const std::string& line) {
  settle();
  std::string err;
  if (!engine_.setPosition(restOf(line), &err)) {
    // In Chess960 the reason too: a castling field is easily at odds with the rooks.
    say(chess960 ? "tellusererror Illegal position: " + err : "tellusererror Illegal position");
    return;
  }
  {
    std::lock_guard<std::mutex> lock(output_.mutex());
    haveScore_ = false;
  }
  if (analyzing_) startAnalysis();
}

void XboardLoop::undoCommand(const Words& w, const std::string&) {
  settle();
  const std::size_t back = w[0] == "undo" ? 1 : 2;
  if (engine_.moves().size() < back)
    error("command not legal now", w[0]);
  else
    engine_.takeBack(back);
  if (analyzing_) startAnalysis();
}

void XboardLoop::levelCommand(const Words& w, const std::string& line) {
  XboardLevel level;
  if (w.size() != 4 || !readLevel(w[1], w[2], w[3], &level)) {
    error("bad argument", line);
    return;
  }
  level_ = level;
  haveLevel_ = true;
  fixedMs_ = -1;
}

void XboardLoop::stCommand(const Words& w, const std::string& line) {
  std::int64_t ms = 0;
  if (w.size() != 2 || !readSeconds(w[1], &ms) || ms <= 0) {
    error("bad argument", line);
    return;
  }
  fixedMs_ = ms;
}

// readNumberArgument() reads the one argument of sd and cores: a number from 1.
bool XboardLoop::readNumberArgument(const Words& w, const std::string& line, std::int64_t* n) {
  if (w.size() != 2 || !readCount(w[1], 1000000, n) || *n < 1) {
    error("bad argument", line);
    return false;
  }
  return true;
}

void XboardLoop::sdCommand(const Words& w, const std::string& line) {
  std::int64_t n = 0;
  if (readNumberArgument(w, line, &n))
    maxDepth_ = static_cast<int>(std::min<std::int64_t>(n, 1000));  // each search caps it
}

void XboardLoop::coresCommand(const Words& w, const std::string& line) {
  std::int64_t n = 0;
  if (!readNumberArgument(w, line, &n)) return;
  settle();
  std::string note;
  engine_.options().set("Threads", std::to_string(std::min<std::int64_t>(n, kMaxThreads)), &note);
  if (!note.empty()) say("# " + note);
}

// "memory N": the strong search's table takes N MB (at most what the session allows); an
// allocation that fails keeps the old table and says so.
void XboardLoop::memoryCommand(const Words& w, const std::string& line) {
  std::int64_t n = 0;
  if (w.size() != 2 || !readCount(w[1], 1'000'000'000, &n)) {
    error("bad argument", line);
    return;
  }
  const std::size_t mb =
      std::clamp<std::size_t>(static_cast<std::size_t>(n), 1, engine_.hashCapMb());
  if (mb == tableSizeMb()) return;
  settle();
  std::string note;
  if (!engine_.setHash(mb, &note)) say("# memory: " + note);
}

// "option NAME=VALUE" (a button without "=VALUE") for the options of the feature line.
void XboardLoop::optionCommand(const Words&, const std::string& line) {
  const std::string rest = restOf(line);
  const std::size_t eq = rest.find('=');
  const std::string name = rest.substr(0, eq);
  std::string value = eq == std::string::npos ? "" : rest.substr(eq + 1);
  const Option* o = engine_.options().find(name);
  if (!offered(o)) {
    error("unknown option", name);
    return;
  }
  if (o->type == OptionType::kCheck && (value == "0" || value == "1"))
    value = value == "1" ? "true" : "false";
  std::string note;
  if (engine_.options().test(name, value, &note) != OptionTable::SetResult::kSet) {
    error("bad argument", "option " + rest);
    return;
  }
  settle();
  engine_.options().set(name, value, &note);
  if (!note.empty()) say("# " + note);
}

void XboardLoop::analyzeCommand(const Words&, const std::string&) {
  settle();
  analyzing_ = true;
  engineSide_ = kNoSide;
  startAnalysis();
}

void XboardLoop::exitCommand(const Words&, const std::string&) {
  if (!analyzing_) return;
  settle();
  analyzing_ = false;
}

void XboardLoop::resultCommand(const Words&, const std::string&) {
  settle();
  engineSide_ = kNoSide;
}

// handle() carries out one command line; false for quit.
bool XboardLoop::handle(const std::string& line) {
  const Words w = splitWords(line);
  if (w.empty()) return true;
  if (w[0] == "quit") return false;
  for (const Command& c : kCommands) {
    for (const std::string& name : splitWords(c.names)) {
      if (w[0] == name) {
        (this->*c.handler)(w, line);
        return true;
      }
    }
  }
  if (looksLikeMove(w[0]) && w.size() == 1)
    playUsermove(w[0]);  // a GUI that did not take usermove=1
  else
    error("unknown command", w[0]);
  return true;
}

// run() reads the commands on a thread of its own, so that the engine can play its move
// and ponder while no command comes. Without that thread it reads them itself when
// nothing else is waiting: a move the engine sent is then played when the next command
// comes, before it.
int XboardLoop::run() {
  // One line into the queue; false once there is no more to read.
  auto readOne = [input = input_, in = in_] {
    std::string line;
    bool tooLong = false;
    const bool got = readProtocolLine(in, &line, &tooLong);
    const std::vector<std::string> w = got ? splitWords(line) : std::vector<std::string>{};
    const bool quit = !w.empty() && w[0] == "quit";
    {
      std::lock_guard<std::mutex> lock(input->mutex);
      if (got) input->lines.emplace_back(line, tooLong);
      input->ended = !got || quit;
    }
    input->signal.notify_all();
    return got && !quit;
  };
  Thread reader;
  const bool threaded = reader.start(
      [readOne] {
        while (readOne()) {
        }
      },
      kSmallStack);
  if (!threaded) say("# no thread to read commands on: they are read between the engine's moves");
  for (;;) {
    std::pair<std::string, bool> next;
    bool moveSent = false;
    if (!threaded) {
      bool waiting = false;
      {
        std::lock_guard<std::mutex> lock(input_->mutex);
        waiting = input_->moveSent || !input_->lines.empty() || input_->ended;
      }
      if (!waiting) readOne();
    }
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
    if (output_.failed()) break;
    if (session_ != nullptr && session_->idleHook != nullptr && !engine_.searching())
      session_->idleHook();
  }
  // quit, or the end of input: a running search ends without a move.
  {
    std::lock_guard<std::mutex> lock(output_.mutex());
    discard_ = true;
  }
  engine_.stop();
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
    reader.detach();  // nothing when it never started
  return output_.failed() ? 1 : 0;
}

}  // namespace

int runXboard(std::FILE* in, std::FILE* out, XboardSession* session) {
  rules = Rules::kStandard;
  chess960 = false;
  // The protocol speaks English, the refusals of a FEN included.
  const Language before = refusalLanguage;
  refusalLanguage = Language::kEnglish;
  XboardLoop loop(in, out, session);
  const int status = loop.run();
  refusalLanguage = before;
  return status;
}

}  // namespace sach
