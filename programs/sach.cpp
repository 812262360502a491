// The console game: its command line and the game, all in the core library.
#include "game/main.h"

int main(int argc, char** argv) { return sach::gameMain(argc, argv); }
