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
  if (c == EOF) return false;
  while (c != EOF && c != '\n') {
    if (line->size() < kMaxLineLength)
      line->push_back(static_cast<char>(c));
    else
      *tooLong = true;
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
    if (i > b) words.push_back(line.substr(b, i - b));
  }
  return words;
}

std::string echo(const std::string& s) {
  std::string out;
  for (char c : s) {
    if (out.size() >= kMaxEcho) {
      out += "...";
      break;
    }
    out += c >= 0x20 && c < 0x7F ? c : '?';
  }
  return out;
}

std::string printable(const std::string& s) {
  std::string out = s;
  for (char& c : out)
    if (c < 0x20 || c >= 0x7F) c = '?';
  return out;
}

void playProtocolMove(const UciMove& m, int* reversibleFrom) {
  constexpr int kRoom = kHistorySize - 2 - kMaxPly;  // records a game keeps at most
  if (gpos.pgt >= kRoom) {
    int keep = gpos.pgt - *reversibleFrom;
    if (keep > kRoom / 2) keep = kRoom / 2;
    *reversibleFrom = std::max(0, *reversibleFrom - (gpos.pgt - keep));
    forgetOldHistory(keep);
  }
  // A capture, a pawn move or a castling leaves no way back to any earlier position.
  if (m.move.special != 0 || gpos.ga[squareCode(m.move.toRow, m.move.toCol)] != kEmpty ||
      std::abs(gpos.ga[squareCode(m.move.fromRow, m.move.fromCol)]) == kPawn)
    *reversibleFrom = gpos.pgt + 1;
  playUciMove(m);
  enterGamePosition(true);
}

}  // namespace sach
