// The state the exact search and its threads share.

#include "search/searchstate.h"

#include <chrono>
#include <cstring>

namespace sach {

thread_local constinit std::uint64_t searchNodes = 0;
std::atomic<bool> searchStop{false};
std::atomic<bool> searchInterrupt{false};
std::uint64_t searchNodeLimit = UINT64_MAX;
std::atomic<std::uint64_t> limitNodes{0};
std::atomic<std::int64_t> searchDeadlineNs{0};

std::int64_t steadyNowNs() {
  return std::chrono::duration_cast<std::chrono::nanoseconds>(
             std::chrono::steady_clock::now().time_since_epoch())
      .count();
}
ChildScoreHook childScoreHook = nullptr;
RootProgressHook rootProgressHook = nullptr;
const char kSearchHashText[] = " hash";

void copyLine(char* dst, int room, const char* src) {
  if (room <= 0) return;
  int n = static_cast<int>(std::strlen(src));
  if (n >= room) {
    // Cut before the blank that opens the first move that does not fit.
    n = room - 1;
    while (n > 0 && src[n] != ' ') --n;
  }
  std::memcpy(dst, src, static_cast<std::size_t>(n));
  dst[n] = '\0';
}

}  // namespace sach
