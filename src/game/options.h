// The command lines of the game and the tools: their options and their numbers.
#pragma once

namespace sach {

// One option of a command line: "--name" alone, or one that takes a value, written as
// "--name VALUE" or "--name=VALUE".
struct OptionSpec {
  const char* name;
  bool takesValue;
};
constexpr int kUnknownOption = -1;
constexpr int kMissingValue = -2;

// Reads argv[*i] as one of the `count` options of `known`: returns its index (and for
// one that takes a value sets *value, moving *i past a separate value), kUnknownOption
// for anything else, or kMissingValue when the value should follow but nothing does.
int readOption(int argc, char** argv, int* i, const OptionSpec* known, int count,
               const char** value);

// Reads a decimal integer lo..hi written as an optional "-" and digits, nothing else: the
// rule for every number on the command lines of the game and the tools.
bool parseInteger(const char* s, int lo, int hi, int* out);

}  // namespace sach
