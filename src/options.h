// The numbers on the command lines of the game and the tools.
#pragma once

namespace sach {

// Reads a decimal integer lo..hi written as an optional "-" and digits, nothing else: the
// rule for every number on the command lines of the game and the tools.
bool parseInteger(const char* s, int lo, int hi, int* out);

}  // namespace sach
