// sach-uci: the engine behind the UCI protocol.
//
// The input thread reads the commands and answers isready, stop and quit at once, also
// while a search runs. A go hands the game position to a search thread, which alone
// touches it until it has sent bestmove; every command that changes the position first
// stops that search and joins its thread. A timer thread ends a search at its hard time
// limit through searchStop.
//
// Each depth of the iterative deepening is exactly the console's engine move at that
// depth (move list, static evaluation, chooseMove) from the same position and the same
// record of the game's positions, so "go depth N" answers what the console's engine
// plays at depth N. A depth cut short is thrown away.

#include "protocol/uci.h"

#include <signal.h>

#include <algorithm>
#include <charconv>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <mutex>
#include <new>
#include <system_error>
#include <thread>
#include <vector>

#include "board/fen.h"
#include "board/hashtable.h"
#include "board/language.h"
#include "board/movegen.h"
#include "board/position.h"
#include "board/rules.h"
#include "eval/eval.h"
#include "game/console.h"
#include "game/main.h"
#include "game/options.h"
#include "protocol/protocol.h"
#include "protocol/xboard.h"
#include "search/deepen.h"
#include "search/search.h"
#include "search/strong.h"
#include "search/threads.h"
#include "search/timeman.h"
#include "search/tt.h"

#ifndef SACH_VERSION
#define SACH_VERSION "1.0"
#endif

namespace sach {

// ---------------------------------------------------------------------------------------
// Constants

namespace {

using Clock = std::chrono::steady_clock;

constexpr char kUsage[] = "usage: sach-uci [--help | --version | bench [DEPTH [EVALUATION]]]\n";

constexpr std::int64_t kNoLimit = INT64_MAX;
// Longer than any game (about 11 days); larger times are read as this, so that adding one
// to the clock's nanoseconds cannot overflow.
constexpr std::int64_t kLongestMs = 1'000'000'000;

constexpr int kMaxIterationsMate = 40;  // the longest mate "go mate" looks for

// ---------------------------------------------------------------------------------------
// Functions

std::string joinWords(const std::vector<std::string>& words, std::size_t from, std::size_t to) {
  std::string s;
  for (std::size_t i = from; i < to; ++i) {
    if (i > from) s += ' ';
    s += words[i];
  }
  return s;
}

bool equalsNoCase(const std::string& a, const char* b) {
  const std::size_t n = std::strlen(b);
  if (a.size() != n) return false;
  for (std::size_t i = 0; i < n; ++i) {
    const char x = a[i] >= 'A' && a[i] <= 'Z' ? static_cast<char>(a[i] + 32) : a[i];
    const char y = b[i] >= 'A' && b[i] <= 'Z' ? static_cast<char>(b[i] + 32) : b[i];
    if (x != y) return false;
  }
  return true;
}

// A whole decimal number, optionally signed; false for anything else or an overflow.
bool readNumber(const std::string& s, std::int64_t* out) {
  const char* b = s.data();
  const char* e = b + s.size();
  if (b != e && *b == '+') ++b;
  const auto r = std::from_chars(b, e, *out);
  return r.ec == std::errc() && r.ptr == e && b != e;
}

}  // namespace

namespace {

struct GoLimits {
  int depth = 0;  // 0: none
  std::uint64_t nodes = 0;
  std::int64_t moveTime = -1;
  std::int64_t time[2] = {-1, -1};  // White's and Black's clocks
  std::int64_t increment[2] = {0, 0};
  int movesToGo = 0;
  int mate = 0;
  bool infinite = false;
  bool ponder = false;
  std::vector<std::string> searchMoves;
};

// ---------------------------------------------------------------------------------------
// The session

class Engine {
 public:
  Engine(std::FILE* in, std::FILE* out, UciSession* session)
      : in_(in), out_(out), session_(session) {
    if (session != nullptr) hashCapMb_ = session->hashCapMb;
  }

  int run();

 private:
  // Output, one whole line at a time from either thread.
  void say(const std::string& line);
  void sayInfo(const std::string& text) { say("info string " + text); }

  bool handle(const std::string& line);

  void handleUci();
  void handleSetOption(const std::vector<std::string>& w);
  void handlePosition(const std::vector<std::string>& w);
  void handleGo(const std::vector<std::string>& w);
  void handlePerft(const std::vector<std::string>& w);

  bool setUp(const std::string& fen, std::string* err);
  bool playMove(const std::string& text);
  void newGame();

  void stopSearch();
  void think(GoLimits limits, Clock::time_point start);
  void thinkStrong(const GoLimits& limits);
  void sayReport(const SearchReport& r);

  std::FILE* in_;
  std::FILE* out_;
  UciSession* session_;
  std::mutex outMutex_;
  bool writeFailed_ = false;

  int depthOption_ = kDefaultDepth;
  bool strong_ = true;  // the Search option: the strong search, or the exact one
  // A ponderhit of the running go, kept so that one that comes before the search has
  // started pondering still counts.
  std::atomic<bool> ponderHit_{false};
  int multiPv_ = 1;
  bool ponderOption_ = false;
  std::int64_t moveOverheadMs_ = kDefaultMoveOverheadMs;
  std::size_t hashCapMb_ = kMaxHashMb;

  // The position as the GUI last gave it: the FEN and the moves played from it, so that
  // the next position command only plays what is new.
  std::string fen_;
  std::vector<std::string> moves_;
  int reversibleFrom_ = 0;  // history records up to the last move that cannot be undone

  // The game handed to the search thread: game positions are per thread.
  std::unique_ptr<SavedGame> searchGame_ = std::make_unique<SavedGame>();
  std::thread searchThread_;
  std::mutex stopMutex_;
  std::condition_variable stopSignal_;  // a stop, or the end of the search for its timer
  bool searchDone_ = false;
};

void Engine::say(const std::string& line) {
  std::lock_guard<std::mutex> lock(outMutex_);
  if (writeFailed_) return;
  if (std::fputs(line.c_str(), out_) < 0 || std::fputc('\n', out_) == EOF || std::fflush(out_) != 0)
    writeFailed_ = true;
}

// setUp() starts the game from a FEN. It is the one place that knows how a FEN is
// loaded: through the checks of a position file, under standard chess, a castling right
// whose king or rook is not at home dropped (a GUI's position is played as far as it
// can be; no castling is ever offered for a piece that is not there). The position is
// then recorded as the console's first prompt records it.
bool Engine::setUp(const std::string& fen, std::string* err) {
  char why[256] = "";
  if (!setFen(fen.c_str(), why, sizeof why, FenRights::kDrop)) {
    *err = why;
    return false;
  }
  // Entry depth kMaxDepth: every probe of a game position hits in a search of any depth
  // up to kMaxDepth, just as in a console game searched at that depth.
  depth = kMaxDepth;
  enterGamePosition(false);  // start-up has already counted the position
  reversibleFrom_ = 0;
  return true;
}

// playMove() plays a move of the GUI's game and records the position it reaches, as the
// console's next prompt does. False, with nothing changed, for a move that is not legal.
bool Engine::playMove(const std::string& text) {
  const UciMove m = parseUciMove(text.c_str());
  if (m.kind == UciMoveKind::kIllegal) {
    sayInfo("illegal move " + echo(text) + ": it and the moves after it ignored");
    return false;
  }
  playProtocolMove(m, &reversibleFrom_);
  return true;
}

void Engine::newGame() {
  std::string err;
  setUp(kStandardStartFen, &err);
  fen_ = kStandardStartFen;
  moves_.clear();
}

void Engine::handleUci() {
  say("id name sach " SACH_VERSION);
  say("id author sach");
  say("option name Depth type spin default " + std::to_string(kDefaultDepth) + " min 1 max " +
      std::to_string(kMaxDepth));
  say("option name Threads type spin default 1 min 1 max " + std::to_string(kMaxThreads));
  say("option name Search type combo default strong var strong var exact");
  say("option name Hash type spin default " + std::to_string(kDefaultHashMb) + " min 1 max " +
      std::to_string(hashCapMb_));
  say("option name Clear Hash type button");
  say("option name MultiPV type spin default 1 min 1 max " + std::to_string(kMaxMultiPv));
  say("option name Ponder type check default false");
  say("option name Move Overhead type spin default " + std::to_string(kDefaultMoveOverheadMs) +
      " min 0 max " + std::to_string(kMaxMoveOverheadMs));
  int count = 0;
  const NamedEvaluation* evaluations = strongEvaluations(&count);
  std::string vars;
  for (int i = 0; i < count; ++i) vars += std::string(" var ") + evaluations[i].name;
  say(std::string("option name Evaluation type combo default ") + evaluations[0].name + vars);
  say(std::string("option name EvalFile type string default ") + kBuiltinNet);
  say("uciok");
}

void Engine::handleSetOption(const std::vector<std::string>& w) {
  // setoption name <id> [value <x>]; the name may have blanks.
  if (w.size() < 3 || w[1] != "name") {
    sayInfo("setoption needs: setoption name <id> [value <x>]");
    return;
  }
  const auto v = std::find(w.begin() + 2, w.end(), std::string("value"));
  const std::string name = joinWords(w, 2, static_cast<std::size_t>(v - w.begin()));
  const bool hasValue = v != w.end() && v + 2 == w.end();
  const std::string value = hasValue ? *(v + 1) : std::string();

  // The buttons and the choices.
  if (equalsNoCase(name, "Clear Hash")) {
    clearTable();  // no search runs: setoption stopped it
    return;
  }
  if (equalsNoCase(name, "Search")) {
    if (hasValue && (equalsNoCase(value, "strong") || equalsNoCase(value, "exact")))
      strong_ = equalsNoCase(value, "strong");
    else
      sayInfo("Search takes strong or exact");
    return;
  }
  if (equalsNoCase(name, "Ponder")) {
    if (hasValue && (equalsNoCase(value, "true") || equalsNoCase(value, "false")))
      ponderOption_ = equalsNoCase(value, "true");
    else
      sayInfo("Ponder takes true or false");
    return;
  }
  if (equalsNoCase(name, "Evaluation")) {
    if (!hasValue || !selectEvaluation(value)) {
      int count = 0;
      const NamedEvaluation* evaluations = strongEvaluations(&count);
      std::string names;
      for (int i = 0; i < count; ++i) names += std::string(i > 0 ? ", " : "") + evaluations[i].name;
      sayInfo("Evaluation takes one of: " + names);
    }
    return;
  }

  if (equalsNoCase(name, "EvalFile")) {
    // A path may hold blanks: everything after "value".
    const std::string path =
        v == w.end() ? std::string()
                     : joinWords(w, static_cast<std::size_t>(v - w.begin()) + 1, w.size());
    char err[512];
    if (path.empty())
      sayInfo(std::string("EvalFile takes the path of a net, or ") + kBuiltinNet);
    else if (!loadEvalFile(path, err, sizeof err))
      sayInfo("EvalFile: " + printable(err) + "; the net in use stays");
    return;
  }

  // The numbers.
  struct Spin {
    const char* name;
    std::int64_t least, most;
  };
  const Spin spins[] = {
      {"Depth", 1, kMaxDepth},
      {"Threads", 1, kMaxThreads},
      {"Hash", 1, static_cast<std::int64_t>(hashCapMb_)},
      {"MultiPV", 1, kMaxMultiPv},
      {"Move Overhead", 0, kMaxMoveOverheadMs},
  };
  const Spin* spin = nullptr;
  for (const Spin& sp : spins)
    if (equalsNoCase(name, sp.name)) spin = &sp;
  if (spin == nullptr) {
    sayInfo("no option " + echo(name));
    return;
  }
  std::int64_t n = 0;
  if (!hasValue || !readNumber(value, &n) || n < spin->least || n > spin->most) {
    sayInfo(std::string(spin->name) + " takes a number from " + std::to_string(spin->least) +
            " to " + std::to_string(spin->most));
    return;
  }
  const std::string option = spin->name;
  if (option == "Threads") {
    // No search runs: setoption stopped it.
    const int started = setSearchThreads(static_cast<int>(n));
    if (started < n)
      sayInfo("out of memory or system resources: " + std::to_string(started) + " of " +
              std::to_string(n) + " threads");
    setStrongThreads(static_cast<int>(n));
  } else if (option == "Depth") {
    depthOption_ = static_cast<int>(n);
  } else if (option == "Hash") {
    const std::size_t old = tableSizeMb();
    if (!setTableSize(static_cast<std::size_t>(n)))
      sayInfo("Hash: " + std::to_string(n) + " MB cannot be had; the table keeps its " +
              std::to_string(old == 0 ? kDefaultHashMb : old) + " MB");
  } else if (option == "MultiPV") {
    multiPv_ = static_cast<int>(n);
  } else {
    moveOverheadMs_ = n;
  }
}

// handlePosition() sets up "startpos" or "fen <FEN>" and plays the moves after "moves".
// When the position extends the last one, only the new moves are played, which is also
// what the console's record of the game would hold after them. A refused FEN leaves the
// last position; an illegal move ends the list there.
void Engine::handlePosition(const std::vector<std::string>& w) {
  std::string fen;
  std::size_t i = 2;
  if (w.size() >= 2 && w[1] == "startpos") {
    fen = kStandardStartFen;
  } else if (w.size() >= 2 && w[1] == "fen") {
    std::vector<std::string> fields;
    for (; i < w.size() && w[i] != "moves"; ++i) fields.push_back(w[i]);
    fen = joinWords(fields, 0, fields.size());
  } else {
    sayInfo("position needs startpos or fen");
    return;
  }
  if (i < w.size() && w[i] != "moves") {
    sayInfo("position: " + echo(w[i]) + " where moves belong; position ignored");
    return;
  }
  std::vector<std::string> moves;
  if (i < w.size()) moves.assign(w.begin() + static_cast<std::ptrdiff_t>(i) + 1, w.end());

  const bool extends = fen == fen_ && moves.size() >= moves_.size() &&
                       std::equal(moves_.begin(), moves_.end(), moves.begin());
  if (!extends) {
    std::string err;
    if (!setUp(fen, &err)) {
      sayInfo("FEN refused: " + echo(fen) + " (" + err + "); the last position stays");
      // Set-up has left the start position: play the last position again.
      std::string again;
      setUp(fen_, &again);
      for (const std::string& m : moves_) playMove(m);
      return;
    }
    fen_ = fen;
    moves_.clear();
  }
  for (std::size_t k = moves_.size(); k < moves.size(); ++k) {
    if (!playMove(moves[k])) break;
    moves_.push_back(moves[k]);
  }
}

// handlePerft() answers "go perft N" on the input thread, as Stockfish does: the count
// below each root move ("e2e4: 20"), a blank line, "Nodes searched: N" and a blank line.
void Engine::handlePerft(const std::vector<std::string>& w) {
  std::int64_t n = 0;
  if (w.size() != 3 || !readNumber(w[2], &n) || n < 1 || n > kMaxPerftDepth) {
    sayInfo("go perft takes a depth from 1 to " + std::to_string(kMaxPerftDepth));
    return;
  }
  // The root moves outlive the walk below them, which reuses no list of this one.
  std::vector<MoveRecord> root(kMoveListSize);
  root.resize(static_cast<std::size_t>(generateMoves(root.data(), GenMode::kAll)));
  std::uint64_t nodes = 0;
  for (const MoveRecord& m : root) {
    forwardMove(m);
    const std::uint64_t below = perft(static_cast<int>(n) - 1);
    backwardMove();
    nodes += below;
    say(uciMoveText(m) + ": " + std::to_string(below));
  }
  say("");
  say("Nodes searched: " + std::to_string(nodes));
  say("");
}

void Engine::handleGo(const std::vector<std::string>& w) {
  if (w.size() >= 2 && w[1] == "perft") {
    handlePerft(w);
    return;
  }
  const Clock::time_point start = Clock::now();
  GoLimits limits;
  for (std::size_t i = 1; i < w.size(); ++i) {
    const std::string& key = w[i];
    if (key == "infinite") {
      limits.infinite = true;
      continue;
    }
    if (key == "ponder") {
      // The exact search does not ponder: it searches it as an ordinary go.
      limits.ponder = strong_;
      continue;
    }
    if (key == "searchmoves") {
      if (!strong_) sayInfo("searchmoves not supported; searching all moves");
      while (i + 1 < w.size() && parseUciMove(w[i + 1].c_str()).kind != UciMoveKind::kIllegal)
        limits.searchMoves.push_back(w[++i]);
      continue;
    }
    static const char* const kValued[] = {"depth", "nodes", "movetime",  "wtime", "btime",
                                          "winc",  "binc",  "movestogo", "mate"};
    if (std::find_if(std::begin(kValued), std::end(kValued),
                     [&](const char* k) { return key == k; }) == std::end(kValued)) {
      sayInfo("go: unknown word " + echo(key) + " ignored");
      continue;
    }
    std::int64_t n = 0;
    if (i + 1 >= w.size() || !readNumber(w[i + 1], &n)) {
      sayInfo("go: " + key + " needs a number");
      continue;
    }
    ++i;
    const std::int64_t positive = std::max<std::int64_t>(n, 0);
    const int small = static_cast<int>(std::min<std::int64_t>(positive, 1000000));
    const std::int64_t ms = std::min(positive, kLongestMs);
    if (key == "depth") limits.depth = std::max(1, small);
    // A mate in N ends with a quiet move on ply 2N - 1, which only a full-width node
    // tries, and the mated side's node below it: 2N plies see it.
    if (key == "mate" && !strong_) limits.depth = std::max(1, std::min(small, kMaxDepth / 2) * 2);
    if (key == "mate" && strong_) limits.mate = std::max(1, std::min(small, kMaxIterationsMate));
    if (key == "nodes") limits.nodes = static_cast<std::uint64_t>(std::max<std::int64_t>(n, 1));
    if (key == "movetime") limits.moveTime = ms;
    if (key == "wtime") limits.time[0] = ms;
    if (key == "btime") limits.time[1] = ms;
    if (key == "winc") limits.increment[0] = ms;
    if (key == "binc") limits.increment[1] = ms;
    if (key == "movestogo") limits.movesToGo = small;
  }
  searchStop.store(false);
  ponderHit_.store(false);
  searchDone_ = false;
  if (session_ != nullptr) ++session_->goCount;
  saveGame(searchGame_.get());
  searchThread_ = std::thread(&Engine::think, this, limits, start);
}

// stopSearch() ends a running search and waits for its bestmove.
void Engine::stopSearch() {
  if (!searchThread_.joinable()) return;
  {
    std::lock_guard<std::mutex> lock(stopMutex_);
    searchStop.store(true);
  }
  stopSignal_.notify_all();
  searchThread_.join();
}

// think() runs on the search thread: iterative deepening over the console's engine
// move, depth 1, 2, ..., an info line after each completed depth, then bestmove.
void Engine::think(GoLimits limits, Clock::time_point start) {
  if (strong_) {
    thinkStrong(limits);
    return;
  }
  // Step 1. The game from the input thread. The root moves; without one the game is over
  // and bestmove is "0000". The first legal move stands in should even depth 1 be stopped.
  loadGame(*searchGame_);
  generujGTahy();
  std::string best = gcm > 0 ? uciMoveText(gmove[0]) : "0000";

  // Step 2. Deepest depth: the go's, else every depth for a search with another limit,
  // else the Depth option; never deeper than the history holds.
  const bool clock = !limits.infinite && limits.time[gpos.gonmove] >= 0;
  const bool limited = clock || limits.moveTime >= 0 || limits.nodes > 0 || limits.infinite;
  int maxDepth = limits.depth > 0 ? std::min(limits.depth, kMaxDepth)
                 : limited        ? kMaxDepth
                                  : depthOption_;
  if (session_ != nullptr) maxDepth = std::min(maxDepth, session_->depthCap);
  while (maxDepth >= 1 && gpos.pgt + searchHistoryNeed(maxDepth) > kHistorySize) --maxDepth;
  if (gcm == 0) maxDepth = 0;

  // Step 3. Time: the soft budget decides whether a new depth starts, the hard limit
  // stops the running one through the timer.
  std::int64_t softMs = kNoLimit, hardMs = kNoLimit;
  if (!limits.infinite && limits.moveTime >= 0)
    softMs = hardMs = exactFixedLimits(limits.moveTime, moveOverheadMs_).hardMs;
  if (clock) {
    const TimeLimits b = exactClockLimits(limits.time[gpos.gonmove], limits.increment[gpos.gonmove],
                                          limits.movesToGo, moveOverheadMs_);
    softMs = std::min(softMs, b.softMs);
    hardMs = std::min(hardMs, b.hardMs);
  }
  std::thread timer;
  if (hardMs != kNoLimit && maxDepth > 0) {
    timer = std::thread([this, deadline = start + std::chrono::milliseconds(hardMs)] {
      std::unique_lock<std::mutex> lock(stopMutex_);
      if (!stopSignal_.wait_until(lock, deadline, [this] { return searchDone_; }))
        searchStop.store(true);
    });
  }
  searchNodes = 0;
  limitNodes = 0;
  searchNodeLimit = !limits.infinite && limits.nodes > 0 ? limits.nodes : UINT64_MAX;

  // Step 4. Iterative deepening
  double lastDepthUs = 0;
  int completed = 0;
  Clock::time_point depthStart = Clock::now();
  deepenMove(maxDepth, [&](int d, int number) {
    const int value = sideSign(gpos.gonmove) * hodn;
    best = uciMoveText(gmove[number - 1]);
    std::string pv = linePv(variant);
    if (pv.empty()) pv = best;  // a capture-search root whose best move is quiet
    completed = d;

    const Clock::time_point now = Clock::now();
    const std::int64_t ms =
        std::chrono::duration_cast<std::chrono::milliseconds>(now - start).count();
    const double depthUs = std::chrono::duration<double, std::micro>(now - depthStart).count();
    const int mate = mateMoves(value, d);
    const std::string score =
        mate != 0 ? "mate " + std::to_string(mate) : "cp " + std::to_string(value);
    const unsigned long long nodes = searchNodes;
    say("info depth " + std::to_string(d) + " score " + score + " nodes " + std::to_string(nodes) +
        " nps " +
        std::to_string(nodes * 1000 /
                       static_cast<unsigned long long>(std::max<std::int64_t>(ms, 1))) +
        " time " + std::to_string(ms) + " pv " + pv);

    // Step 5. Under a clock a single legal move needs no thought, and a depth starts only
    // when it is predicted to end within the budget, from the growth of the last two.
    if (clock) {
      if (gcm == 1) return false;
      if (!exactNextDepthFits(TimeLimits{softMs, hardMs}, ms, depthUs, lastDepthUs)) return false;
    }
    lastDepthUs = std::max(depthUs, 1.0);
    depthStart = Clock::now();
    return true;
  });
  searchNodeLimit = UINT64_MAX;

  // Step 6. End the timer; an infinite search answers only when stopped.
  {
    std::unique_lock<std::mutex> lock(stopMutex_);
    searchDone_ = true;
    if (limits.infinite) stopSignal_.wait(lock, [] { return searchStop.load(); });
  }
  stopSignal_.notify_all();
  if (timer.joinable()) timer.join();

  // What the clock allowed and what the move took, for whoever tunes or checks it.
  if (clock) {
    const std::int64_t used =
        std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count();
    sayInfo("time " + std::to_string(used) + " ms of budget " + std::to_string(softMs) +
            " ms, limit " + std::to_string(hardMs) + " ms, depth " + std::to_string(completed));
  }
  say("bestmove " + best);
  if (session_ != nullptr) ++session_->bestmoveCount;
}

// sayReport() writes one line of the strong search's progress.
void Engine::sayReport(const SearchReport& r) {
  std::string line =
      "info depth " + std::to_string(r.depth) + " seldepth " + std::to_string(r.selDepth) +
      " multipv " + std::to_string(r.multiPv) + " score " +
      (r.mate != 0 ? "mate " + std::to_string(r.mate) : "cp " + std::to_string(r.score));
  if (r.bound == Bound::kLower) line += " lowerbound";
  if (r.bound == Bound::kUpper) line += " upperbound";
  line += " nodes " + std::to_string(r.nodes) + " nps " + std::to_string(r.nps) + " hashfull " +
          std::to_string(r.hashfull) + " time " + std::to_string(r.timeMs) + " pv " + r.pv;
  say(line);
}

// thinkStrong() runs the strong search on the search thread: the go's limits as they
// are, else the Depth option, its reports as info lines, then bestmove with the reply it
// expects.
void Engine::thinkStrong(const GoLimits& g) {
  loadGame(*searchGame_);
  SearchLimits l;
  const bool clock = !g.infinite && g.time[gpos.gonmove] >= 0;
  const bool limited = clock || g.moveTime >= 0 || g.nodes > 0 || g.infinite || g.mate > 0;
  l.depth = g.depth > 0 ? g.depth : limited ? 0 : depthOption_;
  if (session_ != nullptr)
    l.depth = l.depth > 0 ? std::min(l.depth, session_->depthCap) : session_->depthCap;
  l.nodes = g.infinite ? 0 : g.nodes;
  l.moveTimeMs = g.infinite ? -1 : g.moveTime;
  l.timeMs = clock ? g.time[gpos.gonmove] : -1;
  l.incrementMs = g.increment[gpos.gonmove];
  l.movesToGo = g.movesToGo;
  l.overheadMs = moveOverheadMs_;
  l.infinite = g.infinite;
  l.ponder = g.ponder;
  l.multiPv = multiPv_;
  l.mate = g.mate;
  l.searchMoves = g.searchMoves;
  l.stop = &searchStop;
  l.ponderHit = &ponderHit_;
  SearchCallbacks callbacks;
  callbacks.report = [this](const SearchReport& r) { sayReport(r); };
  callbacks.currentMove = [this](int depth, const char* move, int number) {
    say("info depth " + std::to_string(depth) + " currmove " + move + " currmovenumber " +
        std::to_string(number));
  };
  const SearchResult result = strongSearch(l, callbacks);
  if (clock) {
    const TimeLimits t = clockLimits(l.timeMs, l.incrementMs, l.movesToGo, l.overheadMs);
    sayInfo("time " + std::to_string(result.timeMs) + " ms of budget " + std::to_string(t.softMs) +
            " ms, limit " + std::to_string(t.hardMs) + " ms, depth " +
            std::to_string(result.depth));
  }
  std::string answer = std::string("bestmove ") + result.bestMove;
  if (result.ponderMove[0] != '\0') answer += std::string(" ponder ") + result.ponderMove;
  say(answer);
  if (session_ != nullptr) ++session_->bestmoveCount;
}

// handle() carries out one command line; false for quit.
bool Engine::handle(const std::string& line) {
  const std::vector<std::string> w = splitWords(line);
  if (w.empty()) return true;
  const std::string& cmd = w[0];
  if (cmd == "uci") {
    handleUci();
  } else if (cmd == "isready") {
    say("readyok");
  } else if (cmd == "ucinewgame") {
    stopSearch();
    newGame();
    strongNewGame();
  } else if (cmd == "setoption") {
    stopSearch();
    handleSetOption(w);
  } else if (cmd == "position") {
    stopSearch();
    handlePosition(w);
  } else if (cmd == "go") {
    stopSearch();
    handleGo(w);
  } else if (cmd == "stop") {
    stopSearch();
  } else if (cmd == "quit") {
    return false;
  } else if (cmd == "ponderhit") {
    // The opponent played the expected move: the strong search's clock starts now. The
    // exact search does not ponder.
    if (strong_ && searchThread_.joinable()) {
      ponderHit_.store(true);
      strongPonderHit();
    }
  } else if (cmd == "debug" || cmd == "register") {
    // Nothing to do: no debug output, no registration.
  } else {
    sayInfo("unknown command " + echo(cmd));
  }
  return true;
}

int Engine::run() {
  newGame();
  std::string line;
  bool tooLong = false;
  bool first = true;
  while (readProtocolLine(in_, &line, &tooLong)) {
    // xboard opens with "xboard": the rest of the session speaks its protocol.
    if (first && !tooLong && splitWords(line) == std::vector<std::string>{"xboard"}) {
      XboardSession xboard;
      if (session_ != nullptr) xboard.depthCap = session_->depthCap;
      if (session_ != nullptr) xboard.idleHook = session_->idleHook;
      if (session_ != nullptr) xboard.hashCapMb = session_->hashCapMb;
      return runXboard(in_, out_, &xboard);
    }
    first = false;
    if (tooLong) {
      sayInfo("line longer than " + std::to_string(kMaxLineLength) + " bytes ignored");
      continue;
    }
    if (!handle(line)) break;
    {
      std::lock_guard<std::mutex> lock(outMutex_);
      if (writeFailed_) break;
    }
    if (session_ != nullptr && session_->idleHook != nullptr && !searchThread_.joinable())
      session_->idleHook();
  }
  // quit, or the end of input: a running search answers before the session ends.
  stopSearch();
  std::lock_guard<std::mutex> lock(outMutex_);
  return writeFailed_ ? 1 : 0;
}

}  // namespace

int runUci(std::FILE* in, std::FILE* out, UciSession* session) {
  // The protocol speaks English, the refusals of a FEN included.
  const Language before = refusalLanguage;
  refusalLanguage = Language::kEnglish;
  // Standard chess stays set afterwards, with the game the session played.
  rules = Rules::kStandard;
  Engine engine(in, out, session);
  const int status = engine.run();
  refusalLanguage = before;
  return status;
}

// sach-uci's command line: --help, --version, or none for a session on the standard
// streams; status 2 for anything else.
int uciMain(int argc, char** argv) {
  if (argc > 1) {
    const std::string arg = argv[1];
    if (argc == 2 && (arg == "--help" || arg == "-h")) {
      std::fputs(kUsage, stdout);
      std::fputs(
          "\nThe sach chess engine for UCI chess GUIs and match tools: reads UCI commands on\n"
          "standard input and answers on standard output, and plays standard chess\n"
          "(castling, the fifty-move rule, threefold repetition, insufficient material).\n"
          "Options: Search (strong, the default, or exact), Depth (1-20, default 5, the\n"
          "depth of a go without limits), Threads, Hash (MB), Clear Hash, MultiPV, Ponder,\n"
          "Move Overhead (ms), Evaluation, EvalFile (a net for the nnue evaluation, or\n"
          "builtin). go perft N counts the move paths from the position, as Stockfish\n"
          "prints them.\n"
          "  --help         this text\n"
          "  --version      the version\n"
          "  bench [DEPTH [EVALUATION]]  the strong search on a fixed suite at DEPTH\n"
          "                 (default 10) on one thread, with the default evaluation or\n"
          "                 EVALUATION: its node count and speed\n",
          stdout);
      return std::fflush(stdout) == 0 && !std::ferror(stdout) ? 0 : 1;
    }
    if (arg == "bench" && argc <= 4) {
      // The strong search on its suite at one depth on one thread: a node count that
      // is the same on every run and machine, and the speed.
      int depth = 0;
      if (argc == 3 && !parseInteger(argv[2], 1, 30, &depth)) {
        std::fprintf(stderr, "sach-uci: bench depth must be 1 to 30 (try --help)\n");
        return 2;
      }
      if (argc == 4 && !selectEvaluation(argv[3])) {
        std::fprintf(stderr, "sach-uci: no evaluation '%s' (try --help)\n", echo(argv[3]).c_str());
        return 2;
      }
      std::int64_t ms = 0;
      int hits = 0;
      const std::uint64_t nodes = strongBench(depth, &ms, &hits);
      std::printf(
          "Total time (ms): %lld\nTable hits: %d.%d%%\nNodes searched: %llu\nNodes/second: %llu\n",
          static_cast<long long>(ms), hits / 10, hits % 10, static_cast<unsigned long long>(nodes),
          static_cast<unsigned long long>(
              nodes * 1000 / static_cast<std::uint64_t>(std::max<std::int64_t>(ms, 1))));
      return std::fflush(stdout) == 0 && !std::ferror(stdout) ? 0 : 1;
    }
    if (argc == 2 && arg == "--version") {
      std::fputs("sach-uci " SACH_VERSION "\n", stdout);
      return std::fflush(stdout) == 0 && !std::ferror(stdout) ? 0 : 1;
    }
    std::fprintf(stderr, "sach-uci: unknown option '%s' (try --help)\n", echo(arg).c_str());
    return 2;
  }
  // A GUI that goes away shows as a failed write, not as a signal.
  signal(SIGPIPE, SIG_IGN);
  // Memory or a thread the session cannot do without ends it with a clear reason.
  try {
    const int status = runUci(stdin, stdout);
    if (status != 0) std::fputs("sach-uci: writing to standard output failed\n", stderr);
    return status;
  } catch (const std::bad_alloc&) {
    std::fputs("sach-uci: out of memory\n", stderr);
  } catch (const std::system_error& e) {
    std::fprintf(stderr, "sach-uci: %s\n", e.what());
  }
  return 1;
}

}  // namespace sach
