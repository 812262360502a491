// The game position of each thread and the game's depth.

#include "board/position.h"

namespace sach {

thread_local constinit Position gpos{};
int depth = kDefaultDepth;

}  // namespace sach
