// Strength levels (UCI_LimitStrength, UCI_Elo): the strong search weakened by a node
// limit, which also keeps its time short, and by a pick among its best root lines that
// lets a weaker level play a worse move now and then, the worse the less likely.
#pragma once

#include <cstdint>
#include <string>

#include "search/limits.h"

namespace sach {

constexpr int kMinElo = 1000;
constexpr int kMaxElo = 2500;
constexpr int kDefaultElo = 1500;

struct Level {
  std::uint64_t nodes;  // per move, at most
  int lines;            // root lines searched to choose from (MultiPV)
  int spreadCp;         // how far below the best line a pick reaches (see pickLevelLine)
};
// The level of a rating from kMinElo to kMaxElo: 800 nodes at 1000, twice as many every
// 150 points; four lines below 2000, from there on the search's own move (a second line
// costs more than the pick is worth up there, where the clock limits the nodes anyway);
// a spread of 80 cp at 1000, half of it every 300 points. (A first measure with 200 nodes
// at 1000, doubled every 140 points, and a spread of 120 cp scored 20 % at 1500 against
// Stockfish's 1500; two lines at 2200 scored 30 %.)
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
