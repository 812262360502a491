// Everything the program prints and reads: board, notation listing, status report,
// move list and prompt.
#pragma once

#include <cstddef>
#include <cstdio>

#include "board/draws.h"
#include "board/makemove.h"
#include "board/notation.h"
#include "board/rules.h"

namespace sach {

extern std::FILE* conIn;   // standard input unless a test redirects it
extern std::FILE* conOut;  // standard output unless a test redirects it
extern int conOutError;    // errno of the first write to conOut that failed, else 0

// The prompt's registers: the side to move is in check (set by the status report), the
// last answer of the prompt. newConsoleGame() puts them and the engine's result back as at
// start-up, for a new game in the same process.
extern int gcheck;
extern int akcia;
void newConsoleGame();

// The sides the engine plays by itself (bit 0 White, bit 1 Black), and the time it may
// think per move in seconds (0: it searches to the game's depth, however long that takes).
constexpr int kEngineWhite = 1;
constexpr int kEngineBlack = 2;
constexpr int kEngineBoth = kEngineWhite | kEngineBlack;
extern int engineSides;
extern double moveSeconds;
constexpr double kLongestMoveSeconds = 86400;  // a day

// Answers of the prompt besides the move numbers 1 .. gcm.
constexpr int kAnswerEngine = 0;
constexpr int kAnswerTakeBack = -1;
constexpr int kAnswerBoard = -2;
constexpr int kAnswerNotation = -3;
constexpr int kAnswerExit = -4;
constexpr int kRefusedAnswer = -255;  // a token that is no number, or none that fits an int

constexpr int kTokenSize = 32;  // answer buffer: 31 bytes of token and the terminator

// One white-space delimited token of standard input. A token longer than the buffer is
// read to its end and kept only as far as it fits; tooLong tells the prompt to refuse it.
struct AnswerToken {
  char text[kTokenSize];
  int length;       // bytes kept in text (a NUL byte counts like any other)
  bool tooLong;     // the token did not fit the buffer
  bool inputEnded;  // end of input was met while reading (the token ran up to it)
};

void zobrazBoard(const int* board);
void vypisNotaciu(int n, const MoveRecord* history);
void vypisTahy();
int vyberAkciu();

// Reads the next token from `in`; false when the input ends before a token starts.
bool readToken(std::FILE* in, AnswerToken* token);

// The answer a token of `length` bytes stands for: every byte after the first a decimal
// digit, the first a digit or "-" (a lone "-" reads 0). kRefusedAnswer otherwise, and
// also for a value outside the range of int.
int convertAnswer(const char* token, int length);

// Flushes `out` and tells whether everything written to it arrived; otherwise *error is
// the reason. A closed pipe (EPIPE) ends the program quietly by SIGPIPE, as an unhandled
// write to it would have.
bool outputOk(std::FILE* out, int* error);

// The prompt's answer 0 (gcm > 0): prints "rozmyslam...", runs chooseMove at the game's
// depth (or, with moveSeconds, the deepest depth up to it that ends in time), ends the
// line; returns the move number, 0 when the search was stopped.
int engineMove();

// Plays move k - 1 of gmove as the next half-move of the game, as the prompt plays a move
// number, and records its notation text.
void playMove(int k);

// The console's engine is the strong search (--strong): it searches to the game's depth
// (at least 1), or for moveSeconds when that is set, and leaves its score and line where
// the status report shows them.
extern bool strongConsole;
// The strength level of the strong engine (--elo, level.h), 0 for its full strength.
extern int consoleElo;

// The opening book the engine move plays from while it has a move (a pick weighted by the
// book's weights), null for none.
class BookFile;
extern const BookFile* consoleBook;

// The reason of a draw by rule as the status report names it (Slovak).
const char* drawText(DrawReason why);

// The history holds one more half-move and the deepest search the game may run after it.
bool roomForMove();

}  // namespace sach
