// What the two engine protocols (UCI and xboard) share: reading a command line of any
// length, its words, and bad input repeated harmlessly.
#pragma once

#include <cstddef>
#include <cstdio>
#include <mutex>
#include <string>
#include <vector>

namespace sach {

constexpr std::size_t kMaxLineLength = 1 << 16;  // far above the longest game a GUI sends
constexpr std::size_t kMaxEcho = 40;             // bytes of bad input repeated in a reply

// Reads one line of any length from `in`; only its first kMaxLineLength bytes are kept,
// and *tooLong says whether more came. False at the end of input before a line starts.
bool readProtocolLine(std::FILE* in, std::string* line, bool* tooLong);

// The blank-separated words of a line.
std::vector<std::string> splitWords(const std::string& line);

// Bad input repeated in a reply: printable ASCII only and cut short, so that a reply
// stays one harmless line whatever bytes came in.
std::string echo(const std::string& s);

// Lines to the GUI, each written whole, from the input thread and the search thread alike;
// after a write fails nothing more is written. A front-end may guard its own state that
// goes with what it writes by the same mutex.
class LineOutput {
 public:
  explicit LineOutput(std::FILE* out) : out_(out) {}
  void say(const std::string& line) {
    std::lock_guard<std::mutex> lock(mutex_);
    sayLocked(line);
  }
  void sayLocked(const std::string& line);  // with mutex() held
  std::mutex& mutex() { return mutex_; }
  bool failed() {
    std::lock_guard<std::mutex> lock(mutex_);
    return failed_;
  }

 private:
  std::FILE* out_;
  std::mutex mutex_;
  bool failed_ = false;
};

}  // namespace sach
