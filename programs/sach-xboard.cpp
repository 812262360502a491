// The xboard engine: its command line and the session, all in the core library.
#include "protocol/commandline.h"

int main(int argc, char** argv) { return sach::xboardMain(argc, argv); }
