// The engine below the protocols: it owns the game a GUI plays, the options, the search
// thread with its timer, stop and ponder hit, and the result, for both searches (the
// strong one and the exact one, the console's engine move deepened). UCI and xboard only
// read commands into calls of it and print what it reports in their own syntax.
//
// The game is the calling thread's game position: every call but moveNow, ponderHit and
// progress comes from the one thread that drives the engine. A search runs on a copy of
// the game on a thread of its own; the listener's calls come from that thread.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <random>
#include <string>
#include <vector>

#include "board/position.h"
#include "engine/book.h"
#include "engine/options.h"
#include "engine/wdl.h"
#include "search/search.h"
#include "search/spawn.h"
#include "search/timeman.h"
#include "search/tt.h"

namespace sach {

// Longer than any game (about 11 days); larger times are read as this, so that adding
// one to the clock's nanoseconds cannot overflow.
constexpr std::int64_t kLongestMs = 1'000'000'000;
constexpr int kMaxMateMoves = 40;  // the longest mate the strong search's "mate N" looks for

// The searches to choose from by the Search option: the strong search (strong.h), or the
// exact one, iterative deepening over the console's engine move.
enum class ThinkSearch { kStrong, kExact };

// The limits of a search as the GUI gives them; each search makes its own budget of them.
// Without any limit a search goes to the Depth option.
struct ThinkLimits {
  int depth = 0;                         // deepest depth searched; 0: no limit
  std::uint64_t nodes = 0;               // 0: no limit
  std::int64_t timeMs = -1;              // the clock of the side to move; -1: none
  std::int64_t incrementMs = 0;          // its increment per move
  int movesToGo = 0;                     // moves to the next time control; 0: the rest of the game
  std::int64_t moveTimeMs = -1;          // fixed time for the move; -1: none
  int mate = 0;                          // look for a mate in this many moves; 0: none
  bool infinite = false;                 // analysis: after the deepest depth, wait to be stopped
  bool ponder = false;                   // the time limits and the clock start only at ponderHit
  std::vector<std::string> searchMoves;  // the strong search's root moves; empty: all

  bool clock() const { return !infinite && timeMs >= 0; }
};

// One line of progress: the exact search's after each completed depth; the strong
// search's after each depth for each of the MultiPV lines, and when a depth's window
// fails (bound). Score from the side to move's view in centipawns; mate the moves to a
// mate (positive when the side to move mates, 0 for none); the line in coordinates.
struct ThinkLine {
  ThinkSearch search;
  int depth;
  int score;
  int mate;
  std::int64_t timeMs;
  std::uint64_t nodes;
  std::string pv;
  // The strong search's only:
  int selDepth = 0;
  int multiPv = 1;
  Bound bound = Bound::kExact;
  std::uint64_t nps = 0;
  int hashfull = 0;
  // Both searches': the score's chances by the model of wdl.h, in the position searched.
  Wdl wdl{0, 1000, 0};
};

// The outcome: move empty when the position has no legal move; depth 0 when no depth
// was completed (then move is the first legal move and score means nothing); reply the
// second move of the line, empty when the line has none. The budget is the one in force
// at the end (kNoTimeLimit for none); timeMs the time from the start of the clock (the
// strong search's: by its own clock).
struct ThinkResult {
  std::string move;
  std::string reply;
  int score = 0;
  int depth = 0;
  std::int64_t timeMs = 0;
  std::uint64_t nodes = 0;
  TimeLimits budget{kNoTimeLimit, kNoTimeLimit};
  // A move from the opening book (OwnBook): its weight's share of the position's, in per
  // cent; -1 for a searched move.
  int bookPercent = -1;
};

// How far the running search is, for a status line: the depth being searched and its
// root moves done and in all.
struct ThinkProgress {
  int depth = 0;
  int done = 0;
  int total = 0;
  std::int64_t timeMs = 0;
  std::uint64_t nodes = 0;  // of the depths completed
};

struct ThinkListener {
  std::function<void(const ThinkLine&)> line;
  // The strong search's root move being searched, after its first second.
  std::function<void(int depth, const std::string& move, int number)> currentMove;
  // Once, as the last thing the search thread does; its game is then the position searched.
  std::function<void(const ThinkResult&)> done;
};

// How the game stands for the side to move.
enum class GameEnd {
  kNone,
  kWhiteMates,
  kBlackMates,
  kStalemate,
  kRepetition,
  kFiftyMoves,
  kMaterial
};
// Of the calling thread's game position.
GameEnd gameEnd();

// What a front-end may narrow (fuzzing lowers both).
struct EngineConfig {
  int depthCap = kMaxDepth;            // no search goes deeper
  std::size_t hashCapMb = kMaxHashMb;  // the largest Hash offered
  // Where the engine says what it does instead when a thread cannot be had: one line,
  // from the thread that asked for it.
  std::function<void(const std::string&)> note;
};

class Engine {
 public:
  using Clock = std::chrono::steady_clock;

  explicit Engine(const EngineConfig& config = {});
  ~Engine();
  Engine(const Engine&) = delete;
  Engine& operator=(const Engine&) = delete;

  // ---- Options (outside a search: a front-end ends it first)
  OptionTable& options() { return options_; }
  const OptionTable& options() const { return options_; }
  ThinkSearch search() const { return strong_ ? ThinkSearch::kStrong : ThinkSearch::kExact; }
  std::int64_t moveOverheadMs() const { return moveOverheadMs_; }
  // Both searches' threads, in one place; returns the note when fewer could start.
  std::string setThreads(int n);
  // The strong search's table in MB; false, with the old table kept, when the memory
  // cannot be had; *note then says so.
  bool setHash(std::size_t mb, std::string* note);
  std::size_t hashCapMb() const { return config_.hashCapMb; }

  // ---- The game: a FEN and the legal coordinate moves played from it
  // Starts from a FEN, checked as a position file is, a castling right whose king or
  // rook is not at home dropped; a refused one leaves the game as it was, *err why.
  bool setPosition(const std::string& fen, std::string* err);
  // The standard start and a new game for the strong search's table and statistics.
  void newGame();
  // Plays a legal move and records the position it reaches; false, nothing changed, else.
  bool playMove(const std::string& move);
  // Takes the last n moves back (n at most moves().size()).
  void takeBack(std::size_t n);
  const std::string& fen() const { return fen_; }
  const std::vector<std::string>& moves() const { return moves_; }
  int fenSide() const { return fenSide_; }  // the side to move of the FEN

  // A move played for the time being, as on a ponder search's guess: it is no move of
  // moves() until kept; withdrawn, it leaves no trace in the record of the positions.
  bool playGuess(const std::string& move);
  void keepGuess();
  void withdrawGuess();
  const std::string& guess() const { return guess_; }

  // ---- Thinking
  // Starts a search of the game within `limits`, timed from `start`; ends any earlier
  // search first. Without a thread to search on, the search runs here before go returns
  // (one that would wait for a stop, infinite, to the Depth option), and a ponder search
  // is not started at all: false then, nothing said or reported, the front-end decides.
  bool go(const ThinkLimits& limits, Clock::time_point start, ThinkListener listener);
  // Asks the search to end at once with the best move it has; returns without waiting.
  // From any thread.
  void moveNow();
  // A ponder search goes on as a search of the engine's move, timed from `start`: the
  // exact search within the clock of `limits`, the strong one within the clock it was
  // started with. Nothing for a search that does not ponder. From any thread.
  void ponderHit(const ThinkLimits& limits, Clock::time_point start);
  // Ends the search and waits until its listener's done has returned.
  void stop();
  // Whether a search was started and has not been waited for.
  bool searching() const { return thread_.joinable(); }
  ThinkProgress progress() const;
  // The budget a search of `limits` gets from the clock.
  TimeLimits budget(ThinkSearch search, const ThinkLimits& limits) const;

 private:
  void declareOptions();
  std::string openBook();
  bool chooseFromBook(const ThinkLimits& limits);
  bool setUp(const std::string& fen, std::string* err);
  void replay(const std::vector<std::string>& moves);

  void think(ThinkLimits limits, Clock::time_point start, ThinkListener listener);
  void thinkExact(const ThinkLimits& limits, Clock::time_point start, const ThinkListener& listener,
                  ThinkResult* result);
  void thinkStrong(const ThinkLimits& limits, const ThinkListener& listener, ThinkResult* result);
  void startTimer(Thread* timer, bool ponder);
  void say(const std::string& note) const {
    if (config_.note) config_.note(note);
  }

  EngineConfig config_;
  OptionTable options_;
  bool strong_ = true;
  int depthOption_ = kDefaultDepth;
  int multiPv_ = 1;
  std::int64_t moveOverheadMs_ = kDefaultMoveOverheadMs;
  bool nodeTime_ = kDefaultNodeTime;
  BookFile book_;
  std::mt19937_64 bookRandom_{std::random_device{}()};
  // The book's move for the search being started, empty for none; go() sets it before
  // the search thread starts.
  std::string bookMove_;
  int bookPercent_ = -1;
  int rootMaterial_ = kStartMaterial;  // of the position searched, for the lines' chances

  std::string fen_;
  int fenSide_ = 0;
  std::vector<std::string> moves_;
  std::string guess_;
  int reversibleFrom_ = 0;  // history records up to the last move that cannot be undone

  std::unique_ptr<SavedGame> game_ = std::make_unique<SavedGame>();
  Thread thread_;
  mutable std::mutex mutex_;
  std::condition_variable signal_;  // a stop, a ponder hit, or the end of the search
  bool stopped_ = false;
  bool done_ = false;
  // The limits in force: set at the start, or at the hit of a ponder search.
  bool pondering_ = false;  // started to ponder, hit or not
  bool hit_ = true;
  TimeLimits budget_{kNoTimeLimit, kNoTimeLimit};
  Clock::time_point clockStart_;
  ThinkSearch running_ = ThinkSearch::kStrong;  // the search of the thread started last
  std::atomic<bool> ponderHitFlag_{false};      // for a hit before the strong search looks
  bool selfTimed_ = false;  // the exact search has no timer thread: it looks at the clock

  std::atomic<int> depthNow_{0};
  std::atomic<std::int64_t> startNs_{0};
  std::atomic<std::uint64_t> nodesDone_{0};
};

}  // namespace sach
