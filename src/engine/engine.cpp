// The engine below the protocols. The search thread searches a copy of the game that go()
// took from the calling thread, so the front-end keeps its own game and may read its
// commands meanwhile; a timer thread ends an exact search at its hard limit through
// searchStop, the strong search keeps its own time.
//
// The exact search: each depth of the iterative deepening (deepenMove) is exactly the
// console's engine move at that depth (move list, static evaluation, chooseMove) from the
// same position and the same record of the game's positions, so a search to depth N
// answers what the console's engine plays at depth N; a depth cut short is thrown away.

#include "engine/engine.h"

#include <unistd.h>

#include <algorithm>

#include "board/draws.h"
#include "board/fen.h"
#include "board/hashtable.h"
#include "board/movegen.h"
#include "board/notation.h"
#include "board/rules.h"
#include "engine/level.h"
#include "search/deepen.h"
#include "search/evaluation.h"
#include "search/strong.h"
#include "search/threads.h"

namespace sach {

namespace {

using Clock = std::chrono::steady_clock;

// Root moves done and in all of the running depth, from the search's progress hook.
std::atomic<int> rootDone{0};
std::atomic<int> rootTotal{0};

void noteRootProgress(int done, int total) {
  rootDone.store(done, std::memory_order_relaxed);
  rootTotal.store(total, std::memory_order_relaxed);
}

std::int64_t msSince(Clock::time_point start) {
  return std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count();
}

// The second move of a line, empty when it has none.
std::string replyOf(const std::string& pv) {
  const std::size_t blank = pv.find(' ');
  if (blank == std::string::npos) return "";
  const std::size_t end = pv.find(' ', blank + 1);
  return pv.substr(blank + 1, end == std::string::npos ? end : end - blank - 1);
}

}  // namespace

GameEnd gameEnd() {
  thread_local MoveRecord list[kMoveListSize];
  if (generateMoves(list, GenMode::kAny) == 0) {
    if (!gameInCheck()) return GameEnd::kStalemate;
    return gpos.gonmove == 0 ? GameEnd::kBlackMates : GameEnd::kWhiteMates;
  }
  switch (gameDrawn()) {
    case DrawReason::kRepetition:
      return GameEnd::kRepetition;
    case DrawReason::kFiftyMoves:
      return GameEnd::kFiftyMoves;
    case DrawReason::kMaterial:
      return GameEnd::kMaterial;
    case DrawReason::kNone:
      break;
  }
  return GameEnd::kNone;
}

// ---------------------------------------------------------------------------------------
// Options

namespace {

// The steady clock's time `ms` after `start`, as searchDeadlineNs holds it.
std::int64_t deadlineNs(std::chrono::steady_clock::time_point start, std::int64_t ms) {
  return std::chrono::duration_cast<std::chrono::nanoseconds>(
             (start + std::chrono::milliseconds(ms)).time_since_epoch())
      .count();
}

}  // namespace

Engine::Engine(const EngineConfig& config) : config_(config) {
  declareOptions();
  // A large table is cleared with a line each quarter, so that a GUI sees it work.
  setTableProgress([this](std::size_t mb, int percent) {
    say("Hash: " + std::to_string(mb) + " MB, " + std::to_string(percent) + "% cleared");
  });
  std::string err;
  setPosition(kStandardStartFen, &err);
}

Engine::~Engine() {
  stop();
  setTableProgress(nullptr);
}

// declareOptions() is the table of every option: what it is and what setting it does,
// in the order the protocols list them. Each setting runs outside a search.
void Engine::declareOptions() {
  auto number = [](const std::string& v) { return std::stoll(v); };
  auto none = [] { return std::string(); };

  // The depth of a search without limits; xboard gives it by sd.
  Option depth = spinOption("Depth", kDefaultDepth, 1, kMaxDepth, [=, this](const std::string& v) {
    depthOption_ = static_cast<int>(number(v));
    return none();
  });
  depth.xboardCommand = "sd";
  depth.help = "the depth of a go without any limit";
  options_.add(depth);

  Option threads = spinOption("Threads", 1, 1, kMaxThreads, [=, this](const std::string& v) {
    return setThreads(static_cast<int>(number(v)));
  });
  threads.help = "search threads, of both searches";
  options_.add(threads);

  Option search =
      comboOption("Search", "strong", {"strong", "exact"}, [=, this](const std::string& v) {
        strong_ = v == "strong";
        return none();
      });
  search.takes = "strong or exact";
  search.help = "which search answers go";
  options_.add(search);

  Option hash =
      spinOption("Hash", static_cast<std::int64_t>(kDefaultHashMb), 1,
                 static_cast<std::int64_t>(config_.hashCapMb), [=, this](const std::string& v) {
                   std::string note;
                   if (!setHash(static_cast<std::size_t>(number(v)), &note)) return "Hash: " + note;
                   return none();
                 });
  hash.xboardCommand = "memory";
  hash.help = "MB of the strong search's table";
  options_.add(hash);

  Option clear = buttonOption("Clear Hash", [=](const std::string&) {
    clearTable();
    return none();
  });
  clear.help = "empties the table";
  options_.add(clear);

  // xboard's lines show the best line only.
  Option multiPv = spinOption("MultiPV", 1, 1, kMaxMultiPv, [=, this](const std::string& v) {
    multiPv_ = static_cast<int>(number(v));
    return none();
  });
  multiPv.xboard = false;
  multiPv.help = "best lines the strong search reports";
  options_.add(multiPv);

  // For the GUI, which sends go ponder only when it is on; xboard says hard and easy.
  Option ponder = checkOption("Ponder", false);
  ponder.xboardCommand = "hard";
  ponder.help = "whether the GUI may send go ponder";
  options_.add(ponder);

  Option overhead = spinOption("Move Overhead", kDefaultMoveOverheadMs, 0, kMaxMoveOverheadMs,
                               [=, this](const std::string& v) {
                                 moveOverheadMs_ = number(v);
                                 return none();
                               });
  overhead.help = "ms lost outside the engine on every move";
  options_.add(overhead);

  Option nodeTime = checkOption("Node Time", kDefaultNodeTime, [=, this](const std::string& v) {
    nodeTime_ = v == "true";
    return none();
  });
  nodeTime.help = "the clock's budget weighs the best move's share of the nodes";
  options_.add(nodeTime);

  int count = 0;
  const NamedEvaluation* evaluations = strongEvaluations(&count);
  std::vector<std::string> names;
  for (int i = 0; i < count; ++i) names.push_back(evaluations[i].name);
  Option evaluation = comboOption("Evaluation", names[0], names, [=](const std::string& v) {
    selectEvaluation(v);
    return none();
  });
  evaluation.help = "the strong search's evaluation";
  options_.add(evaluation);

  // The net of the learned evaluation: a file, or the one built in.
  Option evalFile = stringOption("EvalFile", kBuiltinNet, [=, this](const std::string& v) {
    stop();
    char err[512];
    if (v.empty()) return std::string("EvalFile takes the path of a net, or ") + kBuiltinNet;
    if (loadEvalFile(v, err, sizeof err)) return none();
    std::string note = std::string("EvalFile: ") + err + "; the net in use stays";
    for (char& c : note)
      if (c < 0x20 || c >= 0x7F) c = '?';  // the path as one printable line
    return note;
  });
  evalFile.help = "the net of the nnue evaluation, or builtin";
  options_.add(evalFile);

  // Chess960: castling with rooks on any file, FENs with their files, castling written as
  // the king taking its rook. xboard says variant fischerandom.
  Option chess960Option = checkOption("UCI_Chess960", false, [=](const std::string& v) {
    chess960 = v == "true";
    return none();
  });
  chess960Option.xboard = false;
  chess960Option.help = "Chess960, castling written e1h1";
  options_.add(chess960Option);

  // The opening book: off by default for match play; the file is opened when the book
  // is switched on or another file is named while it is on.
  // Strength levels: the strong search held to a rating (level.h).
  Option limitStrength = checkOption("UCI_LimitStrength", false);
  limitStrength.help = "play at the strength of UCI_Elo";
  options_.add(limitStrength);
  Option elo = spinOption("UCI_Elo", kDefaultElo, kMinElo, kMaxElo);
  elo.help = "the rating of UCI_LimitStrength";
  options_.add(elo);

  // The chances of each line's score (wdl.h) in its info line.
  Option showWdl = checkOption("UCI_ShowWDL", false);
  showWdl.xboard = false;
  showWdl.help = "info lines with wdl W D L, per mille";
  options_.add(showWdl);

  Option ownBook = checkOption("OwnBook", false, [=, this](const std::string& v) {
    return v == "true" ? openBook() : none();
  });
  ownBook.help = "moves from the opening book";
  options_.add(ownBook);
  Option bookFile = stringOption(
      "BookFile", ::access(kDefaultBookFile, R_OK) == 0 ? kDefaultBookFile : "",
      [=, this](const std::string&) { return options_.isTrue("OwnBook") ? openBook() : none(); });
  bookFile.help = "the book, a Polyglot file";
  options_.add(bookFile);
  Option variety = comboOption("Book Variety", "weighted", {"weighted", "best"});
  variety.help = "a weighted pick or the heaviest move";
  options_.add(variety);
  Option bookDepth = spinOption("Book Depth", kDefaultBookMoves, 1, kMaxBookMoves);
  bookDepth.help = "the last move number the book answers";
  options_.add(bookDepth);
}

// openBook() opens the book of the BookFile option; a book that cannot be used is
// refused with the reason, and the book open before stays.
std::string Engine::openBook() {
  const std::string& path = options_.value("BookFile");
  if (path.empty()) return "OwnBook: no BookFile";
  if (book_.isOpen() && book_.path() == path) return "";
  char err[512];
  if (book_.open(path.c_str(), err, sizeof err)) return "";
  std::string note = err;
  note += book_.isOpen() ? "; the book stays " + book_.path() : "; no book";
  return note;
}

// chooseFromBook() picks the book's move for a search of `limits` in the game position:
// only for a move to be played (no analysis, ponder, mate search or chosen root moves),
// up to the Book Depth option's move number.
bool Engine::chooseFromBook(const ThinkLimits& limits) {
  bookMove_.clear();
  bookPercent_ = -1;
  if (!options_.isTrue("OwnBook") || !book_.isOpen() || limits.infinite || limits.ponder ||
      limits.mate > 0 || !limits.searchMoves.empty() ||
      gpos.gfullmove > options_.number("Book Depth"))
    return false;
  thread_local MoveRecord list[kMoveListSize];
  const int count = generateMoves(list, GenMode::kAll);
  const BookVariety variety =
      options_.value("Book Variety") == "best" ? BookVariety::kBest : BookVariety::kWeighted;
  BookChoice choice;
  if (!chooseBookMove(book_, variety, bookRandom_(), list, count, &choice)) return false;
  bookMove_ = uciMoveText(list[choice.index]);
  bookPercent_ = choice.percent;
  return true;
}

std::string Engine::setThreads(int n) {
  stop();
  const int wanted = std::min(n, kMaxThreads);
  // The strong search first: its first worker must be had for any search to run. Both
  // then run as many threads as the one that got fewer, leaving room for the search
  // thread and its timer.
  setStrongThreads(std::min(n, kStrongMaxThreads));
  int started = std::min(setSearchThreads(wanted), strongThreads());
  for (;;) {
    setStrongThreads(started);
    setSearchThreads(started);
    if (started == 1 || threadsToSpare({kSearchStack, kSmallStack})) break;
    --started;
  }
  setTableThreads(started);
  if (started < wanted)
    return "out of memory or system resources: " + std::to_string(started) + " of " +
           std::to_string(wanted) + " threads";
  // More threads than CPUs are taken as asked (a GUI may want them), with a warning.
  const int cpus = defaultSearchThreads();
  if (started > cpus)
    return std::to_string(started) + " threads on " + std::to_string(cpus) +
           (cpus == 1 ? " usable CPU" : " usable CPUs") +
           ": the threads share them and each searches slower";
  return "";
}

bool Engine::setHash(std::size_t mb, std::string* note) {
  stop();
  const std::size_t old = tableSizeMb();
  if (setTableSize(mb)) return true;
  *note = std::to_string(mb) + " MB cannot be had; the table keeps its " +
          std::to_string(old == 0 ? kDefaultHashMb : old) + " MB";
  return false;
}

// ---------------------------------------------------------------------------------------
// The game

// setUp() is the one place that knows how a FEN is loaded: through the checks of a
// position file, under standard chess, a castling right whose king or rook is not at home
// dropped (a GUI's position is played as far as it can be; no castling is ever offered
// for a piece that is not there). The position is then recorded as the console's first
// prompt records it.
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
  guess_.clear();
  return true;
}

// replay() sets the game up again from its FEN with `moves`, the way to take moves back
// that also takes back what the record of the game's positions counted.
void Engine::replay(const std::vector<std::string>& moves) {
  std::string err;
  setUp(fen_, &err);
  moves_.clear();
  for (const std::string& m : moves) playMove(m);
}

bool Engine::setPosition(const std::string& fen, std::string* err) {
  stop();
  if (!setUp(fen, err)) {
    // Set-up has left the start position: play the last game again.
    const std::vector<std::string> moves = moves_;
    replay(moves);
    return false;
  }
  fen_ = fen;
  fenSide_ = gpos.gonmove;
  moves_.clear();
  return true;
}

void Engine::newGame() {
  std::string err;
  setPosition(kStandardStartFen, &err);
  strongNewGame();
}

// playMove() records the position the move reaches, as the console's next prompt does. A
// game of any length stays within the history: once the next move and the deepest search
// would not fit, the records before the last move that cannot be undone go (no position
// before it can come again), and in a game longer still the older half of what is left;
// the hash table keeps every position the game reached, so the search sees the same game
// either way.
bool Engine::playMove(const std::string& move) {
  const UciMove m = parseUciMove(move.c_str());
  if (m.kind == UciMoveKind::kIllegal) return false;
  constexpr int kRoom = kHistorySize - 2 - kMaxPly;  // records a game keeps at most
  if (gpos.pgt >= kRoom) {
    int keep = gpos.pgt - reversibleFrom_;
    if (keep > kRoom / 2) keep = kRoom / 2;
    reversibleFrom_ = std::max(0, reversibleFrom_ - (gpos.pgt - keep));
    forgetOldHistory(keep);
  }
  // A capture, a pawn move or a castling leaves no way back to any earlier position.
  if (m.move.special != 0 || gpos.ga[squareCode(m.move.toRow, m.move.toCol)] != kEmpty ||
      std::abs(gpos.ga[squareCode(m.move.fromRow, m.move.fromCol)]) == kPawn)
    reversibleFrom_ = gpos.pgt + 1;
  playUciMove(m);
  enterGamePosition(true);
  moves_.push_back(move);
  return true;
}

void Engine::takeBack(std::size_t n) {
  const std::vector<std::string> keep(moves_.begin(),
                                      moves_.end() - static_cast<std::ptrdiff_t>(n));
  replay(keep);
}

bool Engine::playGuess(const std::string& move) {
  if (!guess_.empty() || gpos.pgt + 2 + searchHistoryNeed(kMaxDepth) > kHistorySize) return false;
  const UciMove m = parseUciMove(move.c_str());
  if (m.kind == UciMoveKind::kIllegal) return false;
  playUciMove(m);
  enterGamePosition(true);
  guess_ = move;
  return true;
}

void Engine::keepGuess() {
  moves_.push_back(guess_);
  guess_.clear();
}

void Engine::withdrawGuess() {
  if (guess_.empty()) return;
  withdrawGamePosition(entryIndex());
  backwardMove();
  guess_.clear();
}

// ---------------------------------------------------------------------------------------
// Thinking

TimeLimits Engine::budget(ThinkSearch search, const ThinkLimits& limits) const {
  if (limits.infinite) return TimeLimits{kNoTimeLimit, kNoTimeLimit};
  return moveLimits(search == ThinkSearch::kExact, limits.moveTimeMs, limits.timeMs,
                    limits.incrementMs, limits.movesToGo, moveOverheadMs_);
}

bool Engine::go(const ThinkLimits& given, Clock::time_point start, ThinkListener listener) {
  stop();
  ThinkLimits limits = given;
  // Step 1. A search without limits goes to the Depth option; analysis to every depth.
  if (limits.infinite) {
    limits.nodes = 0;
    limits.moveTimeMs = -1;
    limits.timeMs = -1;
  }
  const bool limited = limits.clock() || limits.moveTimeMs >= 0 || limits.nodes > 0 ||
                       limits.infinite || limits.mate > 0;
  if (limits.depth == 0 && !limited) limits.depth = depthOption_;
  chooseFromBook(limits);

  // Step 2. The state of the new search. The limits in force are set here, not on the
  // search thread, so that a ponder hit that comes before that thread runs holds.
  searchStop.store(false);
  ponderHitFlag_.store(false);
  running_ = search();
  depthNow_.store(0);
  nodesDone_.store(0);
  startNs_.store(start.time_since_epoch().count());
  rootDone.store(0);
  rootTotal.store(0);
  {
    std::lock_guard<std::mutex> lock(mutex_);
    stopped_ = false;
    done_ = false;
    pondering_ = limits.ponder;
    hit_ = !limits.ponder;
    budget_ = budget(running_, limits);
    clockStart_ = start;
  }
  saveGame(game_.get());
  if (thread_.start([this, limits, start, listener] { think(limits, start, listener); }))
    return true;

  // Step 3. No thread to search on: a ponder search is not wanted then, any other runs
  // here and ends by itself.
  if (limits.ponder) {
    std::lock_guard<std::mutex> lock(mutex_);
    pondering_ = false;
    hit_ = true;
    return false;
  }
  if (limits.infinite) {
    limits.infinite = false;
    if (limits.depth == 0) limits.depth = depthOption_;
  }
  say("no thread to search on: the search runs on the input thread" +
      (given.infinite ? " to depth " + std::to_string(limits.depth) : std::string()));
  think(limits, start, std::move(listener));
  return true;
}

void Engine::moveNow() {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    stopped_ = true;
    searchStop.store(true);
  }
  if (running_ == ThinkSearch::kStrong) strongStop();
  signal_.notify_all();
}

void Engine::ponderHit(const ThinkLimits& limits, Clock::time_point start) {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    if (!pondering_ || hit_) return;
    hit_ = true;
    if (running_ == ThinkSearch::kExact) budget_ = budget(ThinkSearch::kExact, limits);
    clockStart_ = start;
    if (selfTimed_ && budget_.hardMs != kNoTimeLimit)
      searchDeadlineNs.store(deadlineNs(clockStart_, budget_.hardMs));
  }
  if (running_ == ThinkSearch::kStrong) {
    ponderHitFlag_.store(true);
    strongPonderHit();
  }
  signal_.notify_all();
}

void Engine::stop() {
  if (!thread_.joinable()) return;
  moveNow();
  thread_.join();
  std::lock_guard<std::mutex> lock(mutex_);
  pondering_ = false;
}

ThinkProgress Engine::progress() const {
  ThinkProgress p;
  p.depth = depthNow_.load();
  p.done = rootDone.load(std::memory_order_relaxed);
  p.total = rootTotal.load(std::memory_order_relaxed);
  p.nodes = nodesDone_.load();
  const Clock::time_point start{Clock::duration(startNs_.load())};
  p.timeMs = msSince(start);
  return p;
}

// think() runs on the search thread: the search, a line after each completed depth, then
// the result.
void Engine::think(ThinkLimits limits, Clock::time_point start, ThinkListener listener) {
  // Step 1. The game from the calling thread. Without a legal move there is nothing to
  // search; the first legal move stands in should even depth 1 be stopped.
  loadGame(*game_);
  generujGTahy();
  rootMaterial_ = materialCount();
  ThinkResult result;
  if (gcm > 0) result.move = uciMoveText(gmove[0]);

  // Step 2. The search, unless the book has the move.
  if (!bookMove_.empty()) {
    result.move = bookMove_;
    result.bookPercent = bookPercent_;
  } else if (running_ == ThinkSearch::kStrong)
    thinkStrong(limits, listener, &result);
  else
    thinkExact(limits, start, listener, &result);

  // Step 3. An infinite search answers only when stopped, a ponder search not before its
  // hit.
  {
    std::unique_lock<std::mutex> lock(mutex_);
    done_ = true;
    signal_.wait(lock, [this, &limits] { return stopped_ || (!limits.infinite && hit_); });
    result.budget = budget_;
    // The strong search keeps its own time.
    if (running_ == ThinkSearch::kExact) result.timeMs = msSince(clockStart_);
  }
  signal_.notify_all();
  if (listener.done) listener.done(result);
}

// thinkStrong() hands the limits to the strong search and its reports to the listener.
void Engine::thinkStrong(const ThinkLimits& limits, const ThinkListener& listener,
                         ThinkResult* result) {
  rootTotal.store(gcm);
  if (gcm == 0) return;
  SearchLimits l;
  l.depth = limits.depth;
  if (config_.depthCap < kMaxDepth)
    l.depth = l.depth > 0 ? std::min(l.depth, config_.depthCap) : config_.depthCap;
  l.nodes = limits.nodes;
  l.moveTimeMs = limits.moveTimeMs;
  l.timeMs = limits.clock() ? limits.timeMs : -1;
  l.incrementMs = limits.incrementMs;
  l.movesToGo = limits.movesToGo;
  l.overheadMs = moveOverheadMs_;
  l.nodeTime = nodeTime_;
  l.infinite = limits.infinite;
  l.ponder = limits.ponder;
  l.multiPv = multiPv_;
  // A strength level limits the nodes and picks among the lines (level.h).
  const bool weakened = options_.isTrue("UCI_LimitStrength") && !limits.infinite;
  l.mate = limits.mate > 0 ? std::min(limits.mate, kMaxMateMoves) : 0;
  l.searchMoves = limits.searchMoves;
  l.stop = &searchStop;
  l.ponderHit = &ponderHitFlag_;
  depthNow_.store(1);
  SearchCallbacks callbacks;
  callbacks.report = [&](const SearchReport& r) {
    if (r.multiPv == 1 && r.bound == Bound::kExact) {
      depthNow_.store(r.depth + 1);
      nodesDone_.store(r.nodes);
      rootDone.store(0);
    }
    ThinkLine line{ThinkSearch::kStrong, r.depth, r.score, r.mate, r.timeMs, r.nodes, r.pv};
    line.selDepth = r.selDepth;
    line.multiPv = r.multiPv;
    line.bound = r.bound;
    line.nps = r.nps;
    line.hashfull = r.hashfull;
    line.wdl = wdlOf(line.score, line.mate, rootMaterial_);
    if (listener.line) listener.line(line);
  };
  callbacks.currentMove = [&](int depth, const char* move, int number) {
    depthNow_.store(depth);
    rootDone.store(number - 1);
    if (listener.currentMove) listener.currentMove(depth, move, number);
  };
  const SearchResult r = weakened ? levelSearch(l, static_cast<int>(options_.number("UCI_Elo")),
                                                callbacks, bookRandom_())
                                  : strongSearch(l, callbacks);
  result->move = r.bestMove;
  result->reply = r.ponderMove;
  result->score = r.score;
  result->depth = r.depth;
  result->nodes = r.nodes;
  result->timeMs = r.timeMs;
}

// startTimer() starts the thread that ends an exact search at its hard limit through
// searchStop. A ponder search has its limits, and its clock starts, only at the hit.
// Without a thread for it the search looks at the clock itself (searchDeadlineNs), from
// the hit on for a ponder search.
void Engine::startTimer(Thread* timer, bool ponder) {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    if (!ponder && budget_.hardMs == kNoTimeLimit) return;
  }
  const bool started = timer->start(
      [this] {
        std::unique_lock<std::mutex> lock(mutex_);
        signal_.wait(lock, [this] { return done_ || stopped_ || hit_; });
        if (done_ || stopped_ || budget_.hardMs == kNoTimeLimit) return;
        const Clock::time_point deadline = clockStart_ + std::chrono::milliseconds(budget_.hardMs);
        if (!signal_.wait_until(lock, deadline, [this] { return done_ || stopped_; }))
          searchStop.store(true);
      },
      kSmallStack);
  if (started) return;
  say("no thread for the timer: the search looks at the clock itself");
  if (searchNodeLimit == UINT64_MAX) searchNodeLimit = kBatchesOnly;
  std::lock_guard<std::mutex> lock(mutex_);
  selfTimed_ = true;
  if (hit_ && budget_.hardMs != kNoTimeLimit)
    searchDeadlineNs.store(deadlineNs(clockStart_, budget_.hardMs));
}

// thinkExact() is iterative deepening over the console's engine move.
void Engine::thinkExact(const ThinkLimits& limits, Clock::time_point start,
                        const ThinkListener& listener, ThinkResult* resultOut) {
  ThinkResult& result = *resultOut;
  // Step 1. Deepest depth: the limit's (a mate in N ends with a quiet move on ply 2N - 1,
  // which only a full-width node tries, and the mated side's node below it: 2N plies see
  // it), else every depth; never deeper than the history holds.
  int maxDepth = limits.depth > 0 ? limits.depth : kMaxDepth;
  if (limits.mate > 0 && limits.depth == 0) maxDepth = std::min(limits.mate, kMaxDepth / 2) * 2;
  maxDepth = std::clamp(std::min(maxDepth, config_.depthCap), 1, kMaxDepth);
  while (maxDepth >= 1 && gpos.pgt + searchHistoryNeed(maxDepth) > kHistorySize) --maxDepth;
  if (gcm == 0) maxDepth = 0;

  // Step 2. The timer and the counters.
  const RootProgressHook savedHook = rootProgressHook;
  rootProgressHook = &noteRootProgress;
  searchNodes = 0;
  limitNodes = 0;
  searchNodeLimit = limits.nodes > 0 ? limits.nodes : UINT64_MAX;
  Thread timer;
  if (maxDepth > 0) startTimer(&timer, limits.ponder);

  // Step 3. Iterative deepening
  depthNow_.store(1);
  double lastDepthUs = 0;
  Clock::time_point depthStart = Clock::now();
  deepenMove(maxDepth, [&](int d, int number) {
    ThinkLine line{ThinkSearch::kExact, d, sideSign(gpos.gonmove) * hodn, 0, 0, 0, ""};
    line.mate = mateMoves(line.score, d);
    result.move = uciMoveText(gmove[number - 1]);
    line.pv = linePv(variant);
    if (line.pv.empty()) line.pv = result.move;  // a capture-search root whose best is quiet
    result.reply = replyOf(line.pv);
    line.timeMs = msSince(start);
    line.nodes = searchNodes;
    nodesDone_.store(line.nodes);
    result.score = line.score;
    result.depth = d;
    line.wdl = wdlOf(line.score, line.mate, rootMaterial_);
    if (listener.line) listener.line(line);

    // Step 4. Under a clock a single legal move needs no thought, and a depth starts only
    // when it is predicted to end within the budget, from the growth of the last two.
    const double depthUs =
        std::chrono::duration<double, std::micro>(Clock::now() - depthStart).count();
    bool clock = false;
    TimeLimits budget{};
    std::int64_t elapsedMs = 0;
    {
      std::lock_guard<std::mutex> lock(mutex_);
      clock = hit_ && budget_.softMs < budget_.hardMs && !limits.infinite;
      budget = budget_;
      elapsedMs = msSince(clockStart_);
    }
    if (clock) {
      if (gcm == 1) return false;
      if (!exactNextDepthFits(budget, elapsedMs, depthUs, lastDepthUs)) return false;
    }
    depthNow_.store(d + 1);
    lastDepthUs = std::max(depthUs, 1.0);
    depthStart = Clock::now();
    return true;
  });
  searchNodeLimit = UINT64_MAX;
  rootProgressHook = savedHook;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    selfTimed_ = false;
    searchDeadlineNs.store(0);
  }

  // Step 5. End the timer.
  {
    std::lock_guard<std::mutex> lock(mutex_);
    done_ = true;
  }
  signal_.notify_all();
  if (timer.joinable()) timer.join();
  result.nodes = searchNodes;
}

}  // namespace sach
