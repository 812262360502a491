// Strength levels.

#include "engine/level.h"

#include <algorithm>
#include <cmath>

namespace sach {

Level levelOf(int elo) {
  const double above = std::clamp(elo, kMinElo, kMaxElo) - kMinElo;
  Level l;
  l.nodes = static_cast<std::uint64_t>(std::lround(800 * std::exp2(above / 150)));
  l.lines = elo < 2200 ? 4 : 2;
  l.spreadCp = std::max(1, static_cast<int>(std::lround(80 * std::exp2(-above / 300))));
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
    weight[i] = behind > 4 ? 0 : std::exp(-behind);
    sum += weight[i];
  }
  // A number in [0, sum) from the top 53 bits of `random`.
  double r = static_cast<double>(random >> 11) / 9007199254740992.0 * sum;
  for (int i = 0; i < n; ++i) {
    if (r < weight[i]) return i;
    r -= weight[i];
  }
  return 0;
}

}  // namespace sach
