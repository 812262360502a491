// The killers and the butterfly history of a worker.

#include "search/history.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "search/packedmove.h"

namespace sach {

void History::clear() {
  std::memset(butterfly, 0, sizeof butterfly);
  clearKillers();
}

void History::clearKillers() {
  for (auto& k : killers) k[0] = k[1] = 0;
}

void History::rememberQuiet(int side, int ply, int depth, PackedMove best, const PackedMove* tried,
                            int count) {
  if (killers[ply][0] != best) {
    killers[ply][1] = killers[ply][0];
    killers[ply][0] = best;
  }
  // A bonus that grows with the depth; the update keeps a value within kHistoryMax.
  const int bonus = std::min(depth * depth * 16, 1600);
  auto push = [&](PackedMove m, int b) {
    int& h = butterfly[side][packedFrom(m)][packedTo(m)];
    h += b - h * std::abs(b) / kHistoryMax;
  };
  push(best, bonus);
  for (int i = 0; i < count; ++i)
    if (tried[i] != best) push(tried[i], -bonus);
}

}  // namespace sach
