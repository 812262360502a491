// sach-uci: the UCI protocol over the engine (engine/engine.h).
//
// The input thread reads the commands and answers isready, stop and quit at once, also
// while a search runs. A go hands the game to the engine's search thread, which sends the
// info lines and bestmove; every command that changes the game or an option first stops
// that search and waits for its bestmove.

#include "protocol/uci.h"

#include <algorithm>
#include <chrono>
#include <cstring>
#include <vector>

#include "board/fen.h"
#include "board/language.h"
#include "board/movegen.h"
#include "board/notation.h"
#include "board/position.h"
#include "board/rules.h"
#include "engine/engine.h"
#include "protocol/protocol.h"

#ifndef SACH_VERSION
#define SACH_VERSION "1.0"
#endif

namespace sach {

namespace {

using Clock = std::chrono::steady_clock;

std::string joinWords(const std::vector<std::string>& words, std::size_t from, std::size_t to) {
  std::string s;
  for (std::size_t i = from; i < to; ++i) {
    if (i > from) s += ' ';
    s += words[i];
  }
  return s;
}

// An option as the uci command lists it.
std::string uciOption(const Option& o) {
  std::string line = "option name " + o.name + " type ";
  switch (o.type) {
    case OptionType::kSpin:
      return line + "spin default " + o.defaultValue + " min " + std::to_string(o.min) + " max " +
             std::to_string(o.max);
    case OptionType::kCheck:
      return line + "check default " + o.defaultValue;
    case OptionType::kCombo:
      line += "combo default " + o.defaultValue;
      for (const std::string& v : o.vars) line += " var " + v;
      return line;
    case OptionType::kButton:
      return line + "button";
    case OptionType::kString:
      return line + "string default " + (o.defaultValue.empty() ? "<empty>" : o.defaultValue);
  }
  return line;
}

// ---------------------------------------------------------------------------------------
// The session

class UciLoop {
 public:
  UciLoop(std::FILE* in, std::FILE* out, UciSession* session)
      : in_(in), output_(out), session_(session), engine_(configOf(session, this)) {}

  int run(const std::string* first, bool firstTooLong);

 private:
  static EngineConfig configOf(const UciSession* session, UciLoop* loop) {
    EngineConfig c;
    c.note = [loop](const std::string& text) { loop->sayInfo(text); };
    if (session != nullptr) {
      c.depthCap = session->depthCap;
      c.hashCapMb = session->hashCapMb;
    }
    return c;
  }

  void say(const std::string& line) { output_.say(line); }
  void sayInfo(const std::string& text) { say("info string " + text); }
  bool command(const std::string& line, bool tooLong);

  bool handle(const std::string& line);
  void handleUci();
  void handleSetOption(const std::vector<std::string>& w);
  void handlePosition(const std::vector<std::string>& w);
  void handleGo(const std::vector<std::string>& w);
  void handlePerft(const std::vector<std::string>& w);
  bool readGo(const std::vector<std::string>& w, ThinkLimits* limits);

  // On the search thread.
  void sayLine(const ThinkLine& l);
  void sayDone(const ThinkResult& r, bool clock);

  std::FILE* in_;
  LineOutput output_;
  UciSession* session_;

  Engine engine_;
  ThinkLimits limits_;  // of the last go, for its ponderhit
};

void UciLoop::handleUci() {
  say("id name sach " SACH_VERSION);
  say("id author sach");
  for (const Option& o : engine_.options().all()) say(uciOption(o));
  say("uciok");
}

// "setoption name <id> [value <x>]": the name and the value may have blanks.
void UciLoop::handleSetOption(const std::vector<std::string>& w) {
  if (w.size() < 3 || w[1] != "name") {
    sayInfo("setoption needs: setoption name <id> [value <x>]");
    return;
  }
  const auto v = std::find(w.begin() + 2, w.end(), std::string("value"));
  const std::size_t at = static_cast<std::size_t>(v - w.begin());
  const std::string name = joinWords(w, 2, at);
  const std::string value = v == w.end() ? std::string() : joinWords(w, at + 1, w.size());
  std::string text;
  if (engine_.options().set(name, value, &text) == OptionTable::SetResult::kUnknown)
    text = "no option " + echo(name);
  if (!text.empty()) sayInfo(text);
}

// handlePosition() sets up "startpos" or "fen <FEN>" and plays the moves after "moves".
// When the position extends the last one, only the new moves are played, which is also
// what the console's record of the game would hold after them. A refused FEN leaves the
// last position; an illegal move ends the list there.
void UciLoop::handlePosition(const std::vector<std::string>& w) {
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

  const std::vector<std::string>& played = engine_.moves();
  const bool extends = fen == engine_.fen() && moves.size() >= played.size() &&
                       std::equal(played.begin(), played.end(), moves.begin());
  std::string err;
  if (!extends && !engine_.setPosition(fen, &err)) {
    sayInfo("FEN refused: " + echo(fen) + " (" + err + "); the last position stays");
    return;
  }
  for (std::size_t k = engine_.moves().size(); k < moves.size(); ++k) {
    if (!engine_.playMove(moves[k])) {
      sayInfo("illegal move " + echo(moves[k]) + ": it and the moves after it ignored");
      break;
    }
  }
}

// handlePerft() answers "go perft N" on the input thread, as Stockfish does: the count
// below each root move ("e2e4: 20"), a blank line, "Nodes searched: N" and a blank line.
void UciLoop::handlePerft(const std::vector<std::string>& w) {
  std::int64_t n = 0;
  if (w.size() != 3 || !readWholeNumber(w[2], &n) || n < 1 || n > kMaxPerftDepth) {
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

// readGo() reads the words of a go; false for go perft, which it has answered.
bool UciLoop::readGo(const std::vector<std::string>& w, ThinkLimits* limits) {
  if (w.size() >= 2 && w[1] == "perft") {
    handlePerft(w);
    return false;
  }
  const bool strong = engine_.search() == ThinkSearch::kStrong;
  const int side = gpos.gonmove;
  for (std::size_t i = 1; i < w.size(); ++i) {
    const std::string& key = w[i];
    if (key == "infinite") {
      limits->infinite = true;
      continue;
    }
    if (key == "ponder") {
      // The exact search does not ponder: it searches it as an ordinary go.
      limits->ponder = strong;
      continue;
    }
    if (key == "searchmoves") {
      if (!strong) sayInfo("searchmoves not supported; searching all moves");
      while (i + 1 < w.size() && parseUciMove(w[i + 1].c_str()).kind != UciMoveKind::kIllegal)
        limits->searchMoves.push_back(w[++i]);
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
    if (i + 1 >= w.size() || !readWholeNumber(w[i + 1], &n)) {
      sayInfo("go: " + key + " needs a number");
      continue;
    }
    ++i;
    const std::int64_t positive = std::max<std::int64_t>(n, 0);
    const int small = static_cast<int>(std::min<std::int64_t>(positive, 1000000));
    const std::int64_t ms = std::min(positive, kLongestMs);
    if (key == "depth") limits->depth = std::max(1, small);
    if (key == "mate") limits->mate = std::max(1, small);
    if (key == "nodes") limits->nodes = static_cast<std::uint64_t>(std::max<std::int64_t>(n, 1));
    if (key == "movetime") limits->moveTimeMs = ms;
    if ((key == "wtime" && side == 0) || (key == "btime" && side == 1)) limits->timeMs = ms;
    if ((key == "winc" && side == 0) || (key == "binc" && side == 1)) limits->incrementMs = ms;
    if (key == "movestogo") limits->movesToGo = small;
  }
  return true;
}

void UciLoop::handleGo(const std::vector<std::string>& w) {
  const Clock::time_point start = Clock::now();
  ThinkLimits limits;
  if (!readGo(w, &limits)) return;
  limits_ = limits;
  if (session_ != nullptr) ++session_->goCount;
  ThinkListener listener;
  listener.line = [this](const ThinkLine& l) { sayLine(l); };
  listener.currentMove = [this](int depth, const std::string& move, int number) {
    say("info depth " + std::to_string(depth) + " currmove " + move + " currmovenumber " +
        std::to_string(number));
  };
  listener.done = [this, clock = limits.clock()](const ThinkResult& r) { sayDone(r, clock); };
  if (engine_.go(limits, start, listener)) return;
  // No thread to ponder on: the move is searched now, within the clock it was given.
  limits.ponder = false;
  engine_.go(limits, start, std::move(listener));
}

// sayLine() writes a depth's line: the exact search's in the short form, the strong
// search's with its selective depth, MultiPV line, bound and table use.
void UciLoop::sayLine(const ThinkLine& l) {
  std::string score =
      l.mate != 0 ? "mate " + std::to_string(l.mate) : "cp " + std::to_string(l.score);
  if (engine_.options().isTrue("UCI_ShowWDL"))
    score += " wdl " + std::to_string(l.wdl.win) + " " + std::to_string(l.wdl.draw) + " " +
             std::to_string(l.wdl.loss);
  if (l.search == ThinkSearch::kExact) {
    const std::uint64_t nps =
        l.nodes * 1000 / static_cast<std::uint64_t>(std::max<std::int64_t>(l.timeMs, 1));
    say("info depth " + std::to_string(l.depth) + " score " + score + " nodes " +
        std::to_string(l.nodes) + " nps " + std::to_string(nps) + " time " +
        std::to_string(l.timeMs) + " pv " + l.pv);
    return;
  }
  std::string line = "info depth " + std::to_string(l.depth) + " seldepth " +
                     std::to_string(l.selDepth) + " multipv " + std::to_string(l.multiPv) +
                     " score " + score;
  if (l.bound == Bound::kLower) line += " lowerbound";
  if (l.bound == Bound::kUpper) line += " upperbound";
  line += " nodes " + std::to_string(l.nodes) + " nps " + std::to_string(l.nps) + " hashfull " +
          std::to_string(l.hashfull) + " time " + std::to_string(l.timeMs) + " pv " + l.pv;
  say(line);
}

// sayDone() writes what the clock allowed and what the move took, for whoever tunes or
// checks it, then bestmove, with the reply the strong search expects.
void UciLoop::sayDone(const ThinkResult& r, bool clock) {
  if (r.bookPercent >= 0)
    sayInfo("book move " + r.move + " (weight " + std::to_string(r.bookPercent) + " %)");
  if (clock && r.bookPercent < 0)
    sayInfo("time " + std::to_string(r.timeMs) + " ms of budget " +
            std::to_string(r.budget.softMs) + " ms, limit " + std::to_string(r.budget.hardMs) +
            " ms, depth " + std::to_string(r.depth));
  std::string answer = "bestmove " + (r.move.empty() ? std::string("0000") : r.move);
  if (engine_.search() == ThinkSearch::kStrong && !r.reply.empty()) answer += " ponder " + r.reply;
  say(answer);
  if (session_ != nullptr) ++session_->bestmoveCount;
}

// handle() carries out one command line; false for quit.
bool UciLoop::handle(const std::string& line) {
  const std::vector<std::string> w = splitWords(line);
  if (w.empty()) return true;
  const std::string& cmd = w[0];
  if (cmd == "uci") {
    handleUci();
  } else if (cmd == "isready") {
    say("readyok");
  } else if (cmd == "ucinewgame") {
    engine_.stop();
    engine_.newGame();
  } else if (cmd == "setoption") {
    engine_.stop();
    handleSetOption(w);
  } else if (cmd == "position") {
    engine_.stop();
    handlePosition(w);
  } else if (cmd == "go") {
    engine_.stop();
    handleGo(w);
  } else if (cmd == "stop") {
    engine_.stop();
  } else if (cmd == "quit") {
    return false;
  } else if (cmd == "ponderhit") {
    // The opponent played the expected move: the clock starts now.
    engine_.ponderHit(limits_, Clock::now());
  } else if (cmd == "debug" || cmd == "register") {
    // Nothing to do: no debug output, no registration.
  } else {
    sayInfo("unknown command " + echo(cmd));
  }
  return true;
}

// command() carries out one line as read; false when the session ends.
bool UciLoop::command(const std::string& line, bool tooLong) {
  if (tooLong) {
    sayInfo("line longer than " + std::to_string(kMaxLineLength) + " bytes ignored");
  } else if (!handle(line)) {
    return false;
  }
  if (output_.failed()) return false;
  if (session_ != nullptr && session_->idleHook != nullptr && !engine_.searching())
    session_->idleHook();
  return true;
}

int UciLoop::run(const std::string* first, bool firstTooLong) {
  bool going = first == nullptr || command(*first, firstTooLong);
  std::string line;
  bool tooLong = false;
  while (going && readProtocolLine(in_, &line, &tooLong)) going = command(line, tooLong);
  // quit, or the end of input: a running search answers before the session ends.
  engine_.stop();
  return output_.failed() ? 1 : 0;
}

}  // namespace

int runUci(std::FILE* in, std::FILE* out, UciSession* session, const std::string* first,
           bool firstTooLong) {
  // The protocol speaks English, the refusals of a FEN included.
  const Language before = refusalLanguage;
  refusalLanguage = Language::kEnglish;
  // Standard chess stays set afterwards, with the game the session played.
  rules = Rules::kStandard;
  chess960 = false;
  int status = 0;
  {
    UciLoop loop(in, out, session);
    status = loop.run(first, firstTooLong);
  }
  refusalLanguage = before;
  return status;
}

}  // namespace sach
