// What the self-play tools share (the tuner's games and the learned evaluation's data):
// the openings file, starting a game from an opening, playing a coordinate move, and
// ending a game once the strong search's scores have decided it.
#pragma once

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "board/fen.h"
#include "board/hashtable.h"
#include "board/notation.h"
#include "board/position.h"
#include "protocol/uci.h"
#include "search/search.h"
#include "search/strong.h"

namespace sach::selfplay {

constexpr int kMaxGamePlies = 400;
constexpr int kWinScore = 1000;  // both sides see this much: the game is decided
constexpr int kWinPlies = 6;     // ... for this many plies in a row
constexpr int kDrawScore = 10;   // close to 0 for kDrawPlies plies after kDrawFrom
constexpr int kDrawPlies = 16;
constexpr int kDrawFrom = 120;

struct Opening {
  std::string fen;
  std::vector<std::string> moves;
};

// The openings file: one a line, the moves after its first tab; *ok false when it cannot
// be opened.
inline std::vector<Opening> readOpenings(const char* path, bool* ok) {
  std::vector<Opening> out;
  std::ifstream in(path);
  *ok = static_cast<bool>(in);
  std::string line;
  while (std::getline(in, line)) {
    if (line.empty() || line[0] == '#') continue;
    const std::size_t tab = line.find('\t');
    Opening o{kStandardStartFen, {}};
    if (tab != std::string::npos) {
      const std::size_t tab2 = line.find('\t', tab + 1);
      std::istringstream words(line.substr(tab + 1, tab2 - tab - 1));
      std::string w;
      while (words >> w) o.moves.push_back(w);
    }
    out.push_back(o);
  }
  return out;
}

// Plays a coordinate move on the game position; false when it is no legal move.
inline bool playText(const std::string& text) {
  const UciMove m = parseUciMove(text.c_str());
  if (m.kind == UciMoveKind::kIllegal) return false;
  playUciMove(m);
  enterGamePosition(true);
  return true;
}

// Sets up the opening's position and moves and a new game for the strong search; false
// when the opening cannot be played.
inline bool startGame(const Opening& opening) {
  char err[256];
  if (!setFen(opening.fen.c_str(), err, sizeof err)) return false;
  depth = kMaxDepth;
  enterGamePosition(false);
  for (const std::string& m : opening.moves)
    if (!playText(m)) return false;
  strongNewGame();
  return true;
}

enum class Verdict { kGoesOn, kWhiteWins, kBlackWins, kDrawn };

// Ends a game the search's scores have decided: a win both sides see for kWinPlies plies,
// or a score near 0 for kDrawPlies plies late in the game.
class Adjudicator {
 public:
  // After the search of `ply`, its score `white` from White's side.
  Verdict after(int ply, int white) {
    if (std::abs(white) >= kWinScore) {
      const int s = white > 0 ? 1 : -1;
      winStreak_ = s == winSign_ ? winStreak_ + 1 : 1;
      winSign_ = s;
    } else {
      winStreak_ = 0;
    }
    drawStreak_ = ply >= kDrawFrom && std::abs(white) <= kDrawScore ? drawStreak_ + 1 : 0;
    if (winStreak_ >= kWinPlies) return winSign_ > 0 ? Verdict::kWhiteWins : Verdict::kBlackWins;
    if (drawStreak_ >= kDrawPlies) return Verdict::kDrawn;
    return Verdict::kGoesOn;
  }

 private:
  int winStreak_ = 0, winSign_ = 0, drawStreak_ = 0;
};

}  // namespace sach::selfplay
