// What the two engine protocols (UCI and xboard) share: reading a command line of any
// length, its words, bad input repeated harmlessly, and a GUI's game of any length
// played into the history.
#pragma once

#include <cstddef>
#include <cstdio>
#include <string>
#include <vector>

#include "board/notation.h"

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
// The same, not cut short: a path in an error line.
std::string printable(const std::string& s);

// Plays a move that parseUciMove read in the game position and records the position it
// reaches. A game of any length stays within the history: once the next move and the
// deepest search would not fit, the records before the last move that cannot be undone
// go (no position before it can come again), and in a game longer still the older half
// of what is left; the hash table keeps every position the game reached, so the search
// sees the same game either way. *reversibleFrom is the history record after that last
// irreversible move, 0 when the game was set up.
void playProtocolMove(const UciMove& m, int* reversibleFrom);

}  // namespace sach
