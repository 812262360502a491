// The command lines of the protocol programs, and sach-uci's session, which speaks
// xboard's protocol instead when its first command is "xboard".
#pragma once

#include <cstdio>

#include "protocol/uci.h"

namespace sach {

// A session of sach-uci on `in` and `out`: UCI (runUci), or xboard's (runXboard, with
// the same depth and table caps and idle hook) when the first line is "xboard".
int runUciOrXboard(std::FILE* in, std::FILE* out, UciSession* session = nullptr);

// sach-uci's command line: --help, --version, bench, or none for a session on the
// standard streams; returns the exit status.
int uciMain(int argc, char** argv);

// sach-xboard's command line: --help, --version, or none for a session.
int xboardMain(int argc, char** argv);

}  // namespace sach
