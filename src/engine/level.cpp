// Strength levels.

#include "engine/level.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <vector>

#include "search/strong.h"

namespace sach {

// Turns an Elo rating into a weaker way of playing the strong search. levelOf maps the rating to a
// node limit, a number of root lines and a score spread; 1508, for example, gives 5800 nodes, four
// lines and 32 cp. levelSearch narrows the limits with these, wraps the caller's report callback
// to collect the root lines, and lets pickLevelLine choose among them by the caller's random
// number. The chosen line then replaces the move, reply and score of the search result.
Level levelOf(int elo) {
  elo = std::clamp(elo, kMinElo, kMaxElo);
  if (elo == kMaxElo) return {0, 1, 1};
  const double from1400 = elo - 1400;
  Level l;
  l.nodes = static_cast<std::uint64_t>(std::lround(2900 * std::exp2(from1400 / 108)));
  l.lines = 4;
  l.spreadCp = std::max(1, static_cast<int>(std::lround(39 * std::exp2(-from1400 / 363))));
  return l;
}

int pickLevelLine(const int* scores, int count, int spreadCp, std::uint64_t random) {
  if (count <= 1) return 0;
  constexpr int kMaxLines = 64;
  double weight[kMaxLines];
  double sum = 0;
  const int n = std::min(count, kMaxLines);
  for (int i = 0; i < n; ++i) {
    const double behind = static_cast<double>(scores[0] - scores[i]) / spreadCp;
    // With a spread of 39, scores of 50 and 11 weigh 1 and 0.37, so the best line is played about
    // 73% of the time.
    weight[i] = behind > 4 ? 0 : std::exp(-behind);
    sum += weight[i];
  }
  // A number in [0, sum) from the top 53 bits of `random`.
  double r = static_cast<double>(random >> 11) / 9007199254740992.0 * sum;
  for (int i = 0; i < n; ++i) {
    if (r < weight[i]) return i;
    r -= weight[i];
  }
  // Rounding in the subtractions can leave r just past the last weight; the best line is then
  // taken.
  return 0;
}

SearchResult levelSearch(SearchLimits limits, int elo, const SearchCallbacks& callbacks,
                         std::uint64_t random, std::string* pv) {
  const Level level = levelOf(elo);
  // Zero means no limit on either side, so a plain minimum would be wrong.
  if (level.nodes > 0)
    limits.nodes = limits.nodes > 0 ? std::min(limits.nodes, level.nodes) : level.nodes;
  limits.multiPv = std::max(limits.multiPv, level.lines);
  // The root lines of the last depth completed.
  std::vector<std::string> lines;
  std::vector<int> scores;
  SearchCallbacks own = callbacks;
  own.report = [&](const SearchReport& r) {
    // An exact first line begins a new depth, so the lines of the one before are dropped.
    if (r.multiPv == 1 && r.bound == Bound::kExact) {
      lines.clear();
      scores.clear();
    }
    // Taking only the next number in turn keeps index i on line i + 1 and skips bound reports and
    // repeats.
    if (r.bound == Bound::kExact && r.multiPv == static_cast<int>(lines.size()) + 1) {
      lines.push_back(r.pv);
      scores.push_back(r.score);  // a mate's too: beyond every evaluation
    }
    if (callbacks.report) callbacks.report(r);
  };
  SearchResult result = strongSearch(limits, own);
  if (pv != nullptr) *pv = lines.empty() ? std::string() : lines[0];
  if (lines.size() < 2) return result;
  const int pick =
      pickLevelLine(scores.data(), static_cast<int>(scores.size()), level.spreadCp, random);
  if (pick == 0) return result;
  const std::string& line = lines[static_cast<std::size_t>(pick)];
  const std::size_t blank = line.find(' ');
  const std::string move = line.substr(0, blank);
  // In "e2e4 e7e5 g1f3" blank is 4 and the next blank 9, giving 4 characters, "e7e5"; without a
  // third move the huge length is cut at the end of the string.
  const std::string reply = blank == std::string::npos
                                ? ""
                                : line.substr(blank + 1, line.find(' ', blank + 1) - blank - 1);
  std::snprintf(result.bestMove, sizeof result.bestMove, "%s", move.c_str());
  std::snprintf(result.ponderMove, sizeof result.ponderMove, "%s", reply.c_str());
  result.score = scores[static_cast<std::size_t>(pick)];
  if (pv != nullptr) *pv = line;
  return result;
}

}  // namespace sach
