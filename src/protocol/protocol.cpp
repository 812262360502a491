// What the two engine protocols share.

#include "protocol/protocol.h"

#include <algorithm>
#include <cstdlib>

#include "board/fen.h"
#include "board/hashtable.h"
#include "board/makemove.h"
#include "board/position.h"
#include "search/search.h"

namespace sach {

bool readProtocolLine(std::FILE* in, std::string* line, bool* tooLong) {
  line->clear();
  *tooLong = false;
  int c = std::fgetc(in);
  // Only an end of input before the first byte returns false; a last line without a newline still
  // counts.
  if (c == EOF) return false;
  while (c != EOF && c != '\n') {
    if (line->size() < kMaxLineLength)
      line->push_back(static_cast<char>(c));
    else
      *tooLong = true;
    // Bytes past the limit are still consumed, so the next call starts at the next line.
    c = std::fgetc(in);
  }
  return true;
}

std::vector<std::string> splitWords(const std::string& line) {
  std::vector<std::string> words;
  std::size_t i = 0;
  while (i < line.size()) {
    while (i < line.size() && isSpace(line[i])) ++i;
    const std::size_t b = i;
    while (i < line.size() && !isSpace(line[i])) ++i;
    // Trailing blanks leave i equal to b, which must not add an empty word.
    if (i > b) words.push_back(line.substr(b, i - b));
  }
  return words;
}

std::string echo(const std::string& s) {
  std::string out;
  for (char c : s) {
    // Tested before appending: 40 bytes pass whole, a 41st becomes "...", so at most 43 come out.
    if (out.size() >= kMaxEcho) {
      out += "...";
      break;
    }
    out += c >= 0x20 && c < 0x7F ? c : '?';
  }
  return out;
}

void LineOutput::sayLocked(const std::string& line) {
  if (failed_) return;
  // Without the flush a line could wait in the stdio buffer while the GUI waits for it.
  if (std::fputs(line.c_str(), out_) < 0 || std::fputc('\n', out_) == EOF || std::fflush(out_) != 0)
    failed_ = true;
}

}  // namespace sach
