// The command lines of the game and the tools: their options and their numbers.
#include "game/options.h"

#include <cstring>

namespace sach {

int readOption(int argc, char** argv, int* i, const OptionSpec* known, int count,
               const char** value) {
  const char* arg = argv[*i];
  for (int n = 0; n < count; ++n) {
    const std::size_t len = std::strlen(known[n].name);
    // Only a prefix match so far; the byte after it decides, so "--playful" falls past "--play"
    // and can still match a later entry.
    if (std::strncmp(arg, known[n].name, len) != 0) continue;
    if (arg[len] == '\0' && !known[n].takesValue) return n;
    if (arg[len] == '=' && known[n].takesValue) {
      *value = arg + len + 1;
      return n;
    }
    // The next argument is taken whatever it looks like, so "-5" can be a value.
    if (arg[len] == '\0') {
      if (*i + 1 >= argc) return kMissingValue;
      *value = argv[++*i];
      return n;
    }
  }
  return kUnknownOption;
}

bool parseInteger(const char* s, int lo, int hi, int* out) {
  const bool negative = *s == '-';
  if (negative) ++s;
  // Refuses both "" and a lone "-".
  if (*s == '\0') return false;
  long long v = 0;
  for (; *s != '\0'; ++s) {
    if (*s < '0' || *s > '9') return false;
    v = v * 10 + (*s - '0');
    // Checked after each digit, so v peaks at 10000009 and cannot overflow, however long the
    // input.
    if (v > 1000000) return false;
  }
  if (negative) v = -v;
  if (v < lo || v > hi) return false;
  *out = static_cast<int>(v);
  return true;
}

}  // namespace sach
