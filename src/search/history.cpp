// The killers and histories of a worker.

#include "search/history.h"

#include <cstring>

namespace sach {

void History::clear() {
  std::memset(butterfly, 0, sizeof butterfly);
  std::memset(counter, 0, sizeof counter);
  std::memset(continuation, 0, sizeof continuation);
  std::memset(capture, 0, sizeof capture);
  clearKillers();
}

void History::clearKillers() {
  for (auto& k : killers) k[0] = k[1] = 0;
}

}  // namespace sach
