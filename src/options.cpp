// The numbers on the command lines of the game and the tools.
#include "options.h"

namespace sach {

bool parseInteger(const char* s, int lo, int hi, int* out) {
  const bool negative = *s == '-';
  if (negative) ++s;
  // Rejects both an empty text and a lone "-".
  if (*s == '\0') return false;
  long long v = 0;
  for (; *s != '\0'; ++s) {
    if (*s < '0' || *s > '9') return false;
    v = v * 10 + (*s - '0');
    // Checked at each digit, so v never passes 10000009 and cannot overflow, however long the
    // text.
    if (v > 1000000) return false;
  }
  if (negative) v = -v;
  if (v < lo || v > hi) return false;
  *out = static_cast<int>(v);
  return true;
}

}  // namespace sach
