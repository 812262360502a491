// Strength levels (UCI_LimitStrength, UCI_Elo): the strong search weakened by a node
// limit, which also keeps its time short, and by a pick among its best root lines that
// lets a weaker level play a worse move now and then, the worse the less likely.
#pragma once

#include <cstdint>
#include <string>

#include "search/limits.h"

namespace sach {

constexpr int kMinElo = 1000;
constexpr int kMaxElo = 2000;
constexpr int kDefaultElo = 1500;

struct Level {
  std::uint64_t nodes;  // per move, at most; 0: as many as the clock allows
  int lines;            // root lines searched to choose from (MultiPV)
  int spreadCp;         // how far below the best line a pick reaches (see pickLevelLine)
};
// The level of a rating from kMinElo to kMaxElo: 32000 nodes at 1700, twice as many every
// 130 points, four lines and a spread of 18 cp at 1700 that doubles every 400 points down;
// kMaxElo is the full strength, one line and the clock's nodes (at 10 s + 0.1 s the full
// strength is about Stockfish's 2000, so the range ends there). Calibrated by matches
// against Stockfish at the same UCI_Elo (README, "Strength levels"). (4500 nodes with a
// spread of 35 cp at 1400 scored 30 % there in 100 games; 800 nodes at 1000 doubled every
// 150 points with a spread of 80 cp halved every 300 scored 67 % at 1400 in 15.)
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
