// Everything the program prints and reads: board, notation listing, status report,
// move list and prompt.
#pragma once

#include <cstdio>

#include "makemove.h"

namespace sach {

extern std::FILE* conIn;   // standard input unless a test redirects it
extern std::FILE* conOut;  // standard output unless a test redirects it

void zobrazBoard(const int* board);
void vypisNotaciu(int n, const MoveRecord* history);
void vypisTahy();
int vyberAkciu();

}  // namespace sach
