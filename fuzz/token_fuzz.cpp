// Arbitrary bytes as standard input at the prompt: every token is read inside its
// buffer, and its answer is the number the user typed or the refusal, never another.

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "game/console.h"

using namespace sach;

namespace {

void die(const char* what, const AnswerToken& t, int value) {
  std::fprintf(stderr, "%s: token of %d bytes, answer %d\n", what, t.length, value);
  std::abort();
}

// The answer the token must give, worked out in wide arithmetic.
int expectedAnswer(const AnswerToken& t) {
  if (t.tooLong || t.length == 0) return kRefusedAnswer;
  const char* s = t.text;
  if (!(s[0] == '-' || (s[0] >= '0' && s[0] <= '9'))) return kRefusedAnswer;
  long long value = 0;
  for (int i = s[0] == '-' ? 1 : 0; i < t.length; ++i) {
    if (s[i] < '0' || s[i] > '9') return kRefusedAnswer;
    value = value * 10 + (s[i] - '0');
    if (value > 1LL << 40) return kRefusedAnswer;  // far outside int either way
  }
  if (s[0] == '-') value = -value;
  if (value < INT32_MIN || value > INT32_MAX) return kRefusedAnswer;
  return static_cast<int>(value);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  std::FILE* in = fmemopen(const_cast<uint8_t*>(data), size, "rb");
  if (!in) return 0;
  AnswerToken t;
  int tokens = 0;
  while (readToken(in, &t)) {
    if (t.length < 0 || t.length >= kTokenSize) die("token length outside the buffer", t, 0);
    if (++tokens > static_cast<int>(size)) die("more tokens than bytes", t, 0);
    const int value = t.tooLong ? kRefusedAnswer : convertAnswer(t.text, t.length);
    if (value != expectedAnswer(t)) die("wrong answer", t, value);
  }
  std::fclose(in);
  return 0;
}
