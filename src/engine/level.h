// Strength levels (UCI_LimitStrength, UCI_Elo): the strong search weakened by a node
// limit, which also keeps its time short, and by a pick among its best root lines that
// lets a weaker level play a worse move now and then, the worse the less likely.
#pragma once

#include <cstdint>
#include <string>

#include "search/limits.h"

namespace sach {

constexpr int kMinElo = 1000;
constexpr int kMaxElo = 2300;
constexpr int kDefaultElo = 1500;

struct Level {
  std::uint64_t nodes;  // per move, at most; 0: as many as the clock allows
  int lines;            // root lines searched to choose from (MultiPV)
  int spreadCp;         // how far below the best line a pick reaches (see pickLevelLine)
};
// The level of a rating from kMinElo to kMaxElo: 2900 nodes at 1400, twice as many every
// 108 points, four lines and a spread of 39 cp at 1400 that halves every 363 points;
// kMaxElo is the full strength, one line and the clock's nodes (at 10 s + 0.1 s about
// Stockfish's 2300, so the range ends there). Calibrated by matches against Stockfish at
// the same UCI_Elo (README, "Strength levels"); whatever changes the engine's strength (a
// new net, a search change) moves every level, and the matches are played anew.
Level levelOf(int elo);

// The line a level plays among `count` root lines with these scores (centipawns, the best
// first): a pick weighted by exp((score - best) / spread), lines more than four spreads
// below the best never; `random` is a number of the caller's generator.
int pickLevelLine(const int* scores, int count, int spreadCp, std::uint64_t random);

// The strong search of the game position at the level of `elo`: `limits` narrowed to the
// level's nodes and lines (every report passed on to `callbacks`), the result's move and
// reply those of the level's pick; *pv, when given, its line.
SearchResult levelSearch(SearchLimits limits, int elo, const SearchCallbacks& callbacks,
                         std::uint64_t random, std::string* pv = nullptr);

}  // namespace sach
