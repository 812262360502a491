#include "main.h"

#ifndef SACH_NO_ENTRY
int main() { return sach::runGame(); }
#endif
