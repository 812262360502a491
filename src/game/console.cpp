// The console: board display, notation listing, status report with the numbered move
// list, and the prompt that reads one answer and carries it out.
#include "game/console.h"

#include <sys/ioctl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <csignal>
#include <cstring>
#include <random>
#include <string>

#include "board/draws.h"
#include "board/hashtable.h"
#include "board/movegen.h"
#include "board/notation.h"
#include "board/position.h"
#include "board/rules.h"
#include "engine/book.h"
#include "engine/level.h"
#include "eval/eval.h"
#include "game/signals.h"
#include "game/texts.h"
#include "search/deepen.h"
#include "search/mate.h"
#include "search/search.h"
#include "search/strong.h"

namespace sach {

bool strongConsole = false;
int consoleElo = 0;
const BookFile* consoleBook = nullptr;

// ---------------------------------------------------------------------------------------
// Constants

namespace {

// Board cells by byCode(piece code) come from the text table (colour letter and piece
// letter, "   " for the empty entry in the middle); empty squares print the colour
// pattern instead.
constexpr const char* kDarkCell = "== ";  // row + column even: the colour of a1
constexpr const char* kLightCell = "-- ";

constexpr int kNotationColumn = 12;  // White's text and its blanks fill this many columns

constexpr long long kIntMagnitudeLimit = -static_cast<long long>(INT_MIN);

}  // namespace

// ---------------------------------------------------------------------------------------
// Variables

std::FILE* conIn = stdin;
std::FILE* conOut = stdout;
int conOutError = 0;
int gcheck;
int akcia = -2;
int engineSides = 0;
double moveSeconds = 0;

namespace {
// The game position is drawn by a rule of standard chess (set by the status report): the
// game is over, and only take-back, board, notation and exit are accepted.
bool drawnGame = false;
}  // namespace

// ---------------------------------------------------------------------------------------
// Functions

namespace {

bool isDigit(char c) { return c >= '0' && c <= '9'; }

// Appends src to the zero-terminated text in out (size bytes), cutting what does not fit.
void appendText(char* out, std::size_t size, const char* src) {
  std::size_t len = std::strlen(out);
  while (*src != '\0' && len + 1 < size) out[len++] = *src++;
  out[len] = '\0';
}

// Move text and line text in the console's language: the piece letters K D J S V, the
// only capitals they hold besides castling's O, as the table gives them.
void inLanguage(char* text) {
  if (consoleLanguage == Language::kSlovak) return;
  static constexpr char kOwn[] = "KDJSV";
  const char* letters = tr(Text::kConLetters);
  for (char* c = text; *c != '\0'; ++c)
    if (const char* at = std::strchr(kOwn, *c); at != nullptr) *c = letters[at - kOwn];
}

// Prints the evaluation of the last engine search, sign first, as pawns with two decimals.
void printEvaluation(int value) {
  const char* prefix = tr(value > 0   ? Text::kConEvalPlus
                          : value < 0 ? Text::kConEvalMinus
                                      : Text::kConEvalZero);
  // The magnitude in long long: -INT_MIN does not fit an int.
  const long long m = value < 0 ? -static_cast<long long>(value) : value;
  std::fprintf(conOut, "%s%lld.%lld%lld", prefix, m / 100, (m % 100) / 10, m % 10);
}

// The prompt in its pieces; the engine is offered only while it has a move to make and
// the history has room for it, the take-back while there is a position to go back to.
void printPrompt(bool room, int back) {
  std::fputs(tr(Text::kConPrompt), conOut);
  if (gcm > 0 && room && !drawnGame) std::fputs(tr(Text::kConPromptEngine), conOut);
  if (gpos.pgt >= back) std::fputs(tr(Text::kConPromptBack), conOut);
  std::fputs(tr(Text::kConPromptRest), conOut);
}

// The strong search's line ("e2e4 e7e8q e1g1") as the console writes lines
// (" e2-e4 e7-eD O-O"), each move read against the legal moves of its position; the moves
// are made and taken back, so the position is unchanged afterwards.
void consoleLine(const std::string& pv, char* out, std::size_t size) {
  static constexpr char kLetter[kLastPromotion + 1] = {0, 0, 'D', 'J', 'S', 'V'};
  static MoveRecord list[kMoveListSize];
  out[0] = '\0';
  std::size_t at = 0;
  int played = 0;
  for (std::size_t i = 0; i < pv.size() && gpos.pgt + 1 < kHistorySize;) {
    const std::size_t end = std::min(pv.find(' ', i), pv.size());
    const std::string word = pv.substr(i, end - i);
    i = end + 1;
    const int count = generateMoves(list, GenMode::kAll);
    const MoveRecord* m = nullptr;
    for (int k = 0; k < count && m == nullptr; ++k) {
      char text[kCoordinateSize];
      coordinateText(list[k], text);
      if (word == text) m = &list[k];
    }
    if (m == nullptr) break;
    char move[8];
    if (isCastling(m->special)) {
      std::snprintf(move, sizeof move, " %s", m->toCol == kKingSideCol ? "O-O" : "O-O-O");
    } else {
      std::snprintf(move, sizeof move, " %c%c-%c%c", word[0], word[1], word[2],
                    isPromotion(m->special) ? kLetter[m->special] : word[3]);
    }
    const std::size_t n = std::strlen(move);
    if (at + n + 1 > size) break;
    std::memcpy(out + at, move, n + 1);
    at += n;
    forwardMove(*m);
    ++played;
  }
  while (played-- > 0) backwardMove();
}

// The depth the strong search's last move completed, which its report shows.
int strongDepthReached = 0;

// strongMove() is the engine move of the strong search at the game's depth (or for
// moveSeconds): the score
// from White's view and the line go where chooseMove leaves them. Mate scores read as
// the program's own (beyond kMateBound). Returns the move number in gmove, 0 when stopped.
int strongMove() {
  SearchLimits limits;
  if (moveSeconds > 0)
    limits.moveTimeMs = static_cast<std::int64_t>(moveSeconds * 1000);
  else
    limits.depth = depth < 1 ? 1 : depth;
  limits.overheadMs = 0;
  limits.stop = &searchStop;
  std::string line;
  SearchCallbacks callbacks;
  callbacks.report = [&line](const SearchReport& r) {
    if (r.multiPv == 1 && r.bound == Bound::kExact) line = r.pv;
  };
  // A strength level (--elo) limits the nodes and picks among its best lines.
  static std::mt19937_64 random{std::random_device{}()};
  if (consoleElo > 0) limits.depth = 0;
  const SearchResult result = consoleElo > 0
                                  ? levelSearch(limits, consoleElo, callbacks, random(), &line)
                                  : strongSearch(limits, callbacks);
  if (searchStop.load()) return 0;
  const std::string best = result.bestMove;
  int number = 0;
  for (int i = 0; i < gcm && number == 0; ++i) {
    char text[kCoordinateSize];
    coordinateText(gmove[i], text);
    if (best == text) number = i + 1;
  }
  if (number == 0) return 0;
  hodn = sideSign(gpos.gonmove) * ownScale(result.score);
  strongDepthReached = result.depth;
  consoleLine(line, variant, kVariantSize);
  engine = 1;
  return number;
}

// Ctrl-C while the engine thinks stops the search; the search unwinds by itself.
void onInterrupt(int) {
  searchInterrupt.store(true);
  searchStop.store(true);
}

// The progress shown behind "rozmyslam..." on a terminal; every update first erases the
// last one with backspaces, so that the line reads as before once the engine is done.
int progressWidth = 0;

void eraseProgress() {
  for (int i = 0; i < progressWidth; ++i) std::fputc('\b', conOut);
  for (int i = 0; i < progressWidth; ++i) std::fputc(' ', conOut);
  for (int i = 0; i < progressWidth; ++i) std::fputc('\b', conOut);
  progressWidth = 0;
}

void showProgress(int done, int total) {
  eraseProgress();
  if (total > 0) {
    const int n = std::fprintf(conOut, " %d/%d", done, total);
    progressWidth = n > 0 ? n : 0;
  }
  std::fflush(conOut);
}

// An interrupted move of the engine's own side gives the person this one prompt.
bool autoPaused = false;

// Half-moves a take-back goes back: to the last position where the person is to move
// (while the engine plays one side), else one.
int takeBackPlies() {
  if (engineSides != kEngineWhite && engineSides != kEngineBlack) return 1;
  int k = 1;
  while ((engineSides >> ((gpos.gonmove + k) % 2) & 1) != 0) ++k;
  return k;
}

// Columns of the terminal behind conOut; 0 when it is none.
int terminalWidth() {
  const int fd = ::fileno(conOut);
  winsize w{};
  if (fd < 0 || !::isatty(fd) || ::ioctl(fd, TIOCGWINSZ, &w) != 0) return 0;
  return w.ws_col;
}

}  // namespace

void playMove(int k) {
  // The text is built from the board before the move, the check mark after it.
  char* text = globtahy[gpos.pgt].notation();
  text[0] = '\0';
  formatMove(gmove[k - 1], text, kNotationSize);
  inLanguage(text);
  forwardMove(gmove[k - 1]);
  if (gameInCheck()) appendText(globtahy[gpos.pgt - 1].notation(), kNotationSize, "+");
}

// bookMove() is the engine move from the opening book: its number in gmove, announced
// with its share of the position's weights, or 0 when the book has none. It has no
// evaluation and no line, so the status report shows none.
int bookMove() {
  if (consoleBook == nullptr || gcm == 0) return 0;
  static std::mt19937_64 random{std::random_device{}()};
  BookChoice choice;
  if (!chooseBookMove(*consoleBook, BookVariety::kWeighted, random(), gmove, gcm, &choice))
    return 0;
  char text[kNotationSize];
  formatMove(gmove[choice.index], text, sizeof text);
  inLanguage(text);
  std::fprintf(conOut, tr(Text::kConBook), text, choice.percent);
  engine = 0;
  variant[0] = '\0';
  return choice.index + 1;
}

// engineMove() is the prompt's answer 0; the announcement is flushed so that it shows
// while the engine thinks. The time per move, when set, bounds the program's own search
// through its deepening; a search with time management of its own takes moveSeconds
// here instead.
int engineMove() {
  std::fputs(tr(Text::kConThinking), conOut);
  std::fflush(conOut);
  int number = bookMove();
  bool untimed = false;
  if (number == 0)
    number = strongConsole                  ? strongMove()
             : moveSeconds > 0 && depth > 1 ? timedMove(depth, moveSeconds, &untimed)
                                            : chooseMove(depth);
  // Said once: the moves after it would say the same.
  static bool told = false;
  if (untimed && !told) {
    told = true;
    std::fputs(tr(Text::kNoTimer), stderr);
  }
  if (rootProgressHook != nullptr) rootProgressHook(0, 0);
  std::fputs("\n", conOut);
  return number;
}

namespace {

// thinkInterruptibly() is the answer 0: the engine move with Ctrl-C stopping the search
// (unless the program was started with SIGINT ignored, which it then keeps ignoring).
// Returns the engine's move number, or 0 when it was stopped: nothing has changed then,
// also when Ctrl-C came after the search had ended and set the value and the line.
int thinkInterruptibly() {
  const int hodnBefore = hodn;
  char variantBefore[kVariantSize];
  std::memcpy(variantBefore, variant, sizeof variant);
  struct sigaction stop {
  }, old{};
  stop.sa_handler = onInterrupt;
  sigemptyset(&stop.sa_mask);
  stop.sa_flags = SA_RESTART;
  searchInterrupt.store(false);
  searchStop.store(false);
  const bool catching = ::sigaction(SIGINT, nullptr, &old) == 0 && old.sa_handler != SIG_IGN &&
                        ::sigaction(SIGINT, &stop, nullptr) == 0;
  progressWidth = 0;
  if (::isatty(::fileno(conOut))) rootProgressHook = showProgress;
  // SIGTERM and SIGHUP stop the search too, and end the game after it.
  allowEndSignals(true);
  // One noted by another thread before the flags were cleared still stops this search.
  if (endSignal() != 0) onInterrupt(0);
  const int number = engineMove();
  allowEndSignals(false);
  rootProgressHook = nullptr;
  if (catching) ::sigaction(SIGINT, &old, nullptr);
  if (!searchStop.load() && !searchInterrupt.load()) return number;
  searchInterrupt.store(false);
  searchStop.store(false);
  hodn = hodnBefore;
  std::memcpy(variant, variantBefore, sizeof variant);
  if (endSignal() == 0) std::fputs(tr(Text::kConInterrupted), conOut);
  return 0;
}

// An answer the prompt accepts at all (the history limit is tested separately).
bool acceptable(int value, int back) {
  if (value > gcm || value < kAnswerExit) return false;
  if (drawnGame && value >= kAnswerEngine) return false;
  if (value == kAnswerEngine && gcm == 0) return false;
  if (value == kAnswerTakeBack && gpos.pgt < back) return false;
  return true;
}

// O-O or O-O-O (also with zeros, "+" or "#"): castling, which the program's own rules lack.
bool looksLikeCastling(const char* text) {
  std::string t = text;
  while (!t.empty() && (t.back() == '+' || t.back() == '#')) t.pop_back();
  return t == "O-O" || t == "O-O-O" || t == "0-0" || t == "0-0-0";
}

// A token that is no number may name a move: its number, or kRefusedAnswer. A text that
// looks like a move but names none, or several, gets one line that says so.
int moveFromText(const AnswerToken& token) {
  static MoveTextResult fit;
  // A drawn game has no move to offer.
  readMoveText(token.text, token.length, gmove, drawnGame ? 0 : gcm, &fit);
  if (fit.kind == MoveTextKind::kMove) return fit.fits[0] + 1;
  if (fit.kind == MoveTextKind::kIllegal && !standardRules() && looksLikeCastling(token.text))
    std::fprintf(conOut, tr(Text::kConCastlingHint), token.text);
  else if (fit.kind == MoveTextKind::kIllegal)
    std::fprintf(conOut, tr(Text::kConIllegal), token.text);
  if (fit.kind == MoveTextKind::kAmbiguous) {
    std::fprintf(conOut, tr(Text::kConAmbiguous), token.text);
    char text[kNotationSize];
    for (int i = 0; i < fit.count; ++i) {
      formatMove(gmove[fit.fits[i]], text, sizeof text);
      inLanguage(text);
      std::fprintf(conOut, " %d)%s", fit.fits[i] + 1, text);
    }
    std::fprintf(conOut, "\n");
  }
  return kRefusedAnswer;
}

// The next byte of the answer, EOF also when a signal ends the game first.
int nextByte(std::FILE* in) { return waitForInput(in) ? std::getc(in) : EOF; }

}  // namespace

bool readToken(std::FILE* in, AnswerToken* token) {
  token->length = 0;
  token->tooLong = false;
  token->inputEnded = false;
  token->text[0] = '\0';

  int c = nextByte(in);
  while (c != EOF && isSpace(c)) c = nextByte(in);
  if (c == EOF || endSignal() != 0) {
    token->inputEnded = true;
    return false;
  }
  // The whole token is consumed even when it does not fit, so that its tail is not read
  // as the next answer.
  while (c != EOF && !isSpace(c)) {
    if (token->length < kTokenSize - 1)
      token->text[token->length++] = static_cast<char>(c);
    else
      token->tooLong = true;
    c = nextByte(in);
  }
  token->text[token->length] = '\0';
  token->inputEnded = c == EOF;
  return endSignal() == 0;
}

int convertAnswer(const char* token, int length) {
  if (length <= 0) return kRefusedAnswer;
  for (int i = 1; i < length; ++i)
    if (!isDigit(token[i])) return kRefusedAnswer;
  const bool negative = token[0] == '-';
  if (!negative && !isDigit(token[0])) return kRefusedAnswer;

  // Accumulate in long long and give up as soon as the magnitude leaves int's range, so
  // that no number of digits can overflow.
  long long magnitude = 0;
  for (int i = negative ? 1 : 0; i < length; ++i) {
    magnitude = magnitude * 10 + (token[i] - '0');
    if (magnitude > kIntMagnitudeLimit) return kRefusedAnswer;
  }
  const long long value = negative ? -magnitude : magnitude;
  if (value > INT_MAX) return kRefusedAnswer;
  return static_cast<int>(value);
}

bool outputOk(std::FILE* out, int* error) {
  const bool flushed = std::fflush(out) == 0;
  const int e = errno;
  if (flushed && !std::ferror(out)) return true;
  *error = flushed || e == 0 ? EIO : e;
  if (*error == EPIPE) {
    // The reader went away: end as the default SIGPIPE would have, quietly.
    std::signal(SIGPIPE, SIG_DFL);
    std::raise(SIGPIPE);
  }
  return false;
}

const char* drawText(DrawReason why) {
  switch (why) {
    case DrawReason::kRepetition:
      return tr(Text::kRepetition);
    case DrawReason::kFiftyMoves:
      return tr(Text::kFiftyMoves);
    case DrawReason::kMaterial:
      return tr(Text::kMaterial);
    case DrawReason::kNone:
      break;
  }
  return "";
}

bool roomForMove() { return gpos.pgt + 1 + searchHistoryNeed(depth) <= kHistorySize; }

// zobrazBoard() prints the board rank 8 first, file a on the left, three characters a
// square; empty squares show their colour so that the grid stays readable.
void zobrazBoard(const int* board) {
  std::fprintf(conOut, "\n\n\n");
  for (int row = kLastRow; row >= kFirstRow; --row) {
    for (int col = kFirstCol; col <= kLastCol; ++col) {
      const int code = board[squareCode(row, col)];
      if (code == kEmpty)
        std::fprintf(conOut, "%s", (row + col) % 2 == 0 ? kDarkCell : kLightCell);
      else
        std::fprintf(conOut, "%.3s", tr(Text::kConCells) + 3 * byCode(code));
    }
    std::fprintf(conOut, "\n\n");
  }
}

// vypisNotaciu() prints the game two half-moves a line. A game that began with Black to
// move opens with Black's half-move alone, and the numbering runs on from there.
void vypisNotaciu(int n, const MoveRecord* history) {
  if (n <= 0) {
    std::fputs(tr(Text::kConEmptyNotation), conOut);
    return;
  }
  const int blackBegan = (n + gpos.gonmove) % 2;
  if (blackBegan) std::fprintf(conOut, "1.  ...       %s\n", history[0].notation());

  for (int i = 0; i < (n - blackBegan) / 2; ++i) {
    const char* white = history[2 * i + blackBegan].notation();
    std::fprintf(conOut, "%d.%s", blackBegan + i + 1, white);
    for (int pad = static_cast<int>(std::strlen(white)); pad < kNotationColumn; ++pad)
      std::fprintf(conOut, " ");
    std::fprintf(conOut, "%s\n", history[2 * i + blackBegan + 1].notation());
  }
  if ((n - blackBegan) % 2 != 0)
    std::fprintf(conOut, "%d.%s\n", (blackBegan + n + 1) / 2, history[n - 1].notation());
}

// vypisTahy() prints what the user needs before answering: the last move, depth and key,
// mate or stalemate, the result of the last engine search, and the numbered legal moves.
// The static evaluation runs after the old result has been printed, because the next
// engine search starts from it.
void vypisTahy() {
  // Step 1. Check test of the side to move
  gcheck = gameInCheck();

  // Step 2. Status line, left out right after the notation listing
  if (akcia != kAnswerNotation) {
    if (gpos.pgt > 0) {
      const char* last = globtahy[gpos.pgt - 1].notation();
      if (gpos.gonmove != 0)
        std::fprintf(conOut, tr(Text::kConLastWhite), gpos.pgt / 2 + 1, last);
      else
        std::fprintf(conOut, tr(Text::kConLastBlack), (gpos.pgt + 1) / 2, last);
    } else {
      std::fputs(tr(gpos.gonmove != 0 ? Text::kConStartBlack : Text::kConStartWhite), conOut);
      std::fputs(tr(gcheck ? Text::kConCheck : Text::kConNoCheck), conOut);
    }
  }

  // Step 3. Depth and position key; after a move of the strong search the depth it reached
  std::fprintf(conOut, tr(Text::kConDepth), strongConsole && engine ? strongDepthReached : depth);
  std::fprintf(conOut, " hash_index: %d hash_mark: %d\n", static_cast<int>(gpos.hindex),
               static_cast<int>(gpos.hmark));

  // Step 4. Mate or stalemate, or under standard chess a draw by rule
  drawnGame = false;
  if (gcm == 0) {
    if (gcheck)
      std::fprintf(conOut, tr(Text::kConMate), gpos.gonmove, (gpos.gonmove + 1) % 2);
    else
      std::fputs(tr(Text::kConStalemate), conOut);
  } else if (const DrawReason why = gameDrawn(); why != DrawReason::kNone) {
    drawnGame = true;
    std::fprintf(conOut, tr(Text::kConDraw), drawText(why));
  }

  // Step 5. Result of the last engine search and its expected line, shown once
  if (engine)
    printEvaluation(hodn);
  else
    std::fputs(tr(Text::kConEvalUnknown), conOut);
  inLanguage(variant);
  std::fprintf(conOut, "%s\n", variant);
  variant[0] = '\0';

  // Step 6. Static evaluation for the next engine search
  hodn = evalPos();

  // Step 7. The numbered move list on one line (a drawn game has none to offer); a
  // terminal narrower than the list gets it broken between moves
  const int width = terminalWidth();
  int column = 0;
  char text[kNotationSize];
  for (int i = 0; i < (drawnGame ? 0 : gcm); ++i) {
    formatMove(gmove[i], text, sizeof text);
    inLanguage(text);
    char entry[kNotationSize + 16];
    const int n = std::snprintf(entry, sizeof entry, "%d)%s ", i + 1, text);
    if (width > 0 && column > 0 && column + n > width) {
      std::fputc('\n', conOut);
      column = 0;
    }
    std::fputs(entry, conOut);
    column += n;
  }
  std::fprintf(conOut, "\n");
}

// vyberAkciu() records the game position, asks until it has an answer it can carry out,
// and carries it out. Refused answers are met by the prompt again, silently, except a
// move refused because the history is full and a text that looks like a move but names
// none, which say so. On the engine's own side the answer is 0 without a prompt.
int vyberAkciu() {
  // Step 1. Record the game position; a take-back withdraws it from this same entry. The
  // last answer made a move when it was a move number (the engine's answer is its move's).
  const int index = entryIndex();
  enterGamePosition(akcia >= 0);
  const bool room = roomForMove();
  // A game the engine played to its end goes on as an ordinary one.
  if (engineSides == kEngineBoth && (gcm == 0 || drawnGame || !room)) engineSides = 0;
  const int back = takeBackPlies();

  // Nobody can see what did not arrive: the game ends as at the end of input.
  auto outputLost = [] {
    if (std::fflush(conOut) == 0 && !std::ferror(conOut)) return false;
    if (conOutError == 0) conOutError = errno != 0 ? errno : EIO;
    return true;
  };

  // Step 2. The engine's own side, or prompt, read, convert, re-ask
  int answer = kRefusedAnswer;
  const bool automatic =
      (engineSides >> gpos.gonmove & 1) != 0 && gcm > 0 && !drawnGame && room && !autoPaused;
  autoPaused = false;
  if (automatic) {
    // A signal that ends the game may have come after the last engine move had ended.
    if (endSignal() != 0 || outputLost()) return kAnswerExit;
    answer = kAnswerEngine;
  }
  while (!automatic) {
    printPrompt(room, back);
    if (outputLost()) return kAnswerExit;
    AnswerToken token;
    if (!readToken(conIn, &token)) return kAnswerExit;  // input ended: as -4
    answer = token.tooLong ? kRefusedAnswer : convertAnswer(token.text, token.length);
    if (answer == kRefusedAnswer && !token.tooLong) answer = moveFromText(token);
    if (acceptable(answer, back)) {
      if (answer < kAnswerEngine || room) break;
      std::fprintf(conOut, tr(Text::kConHistoryFull), gpos.pgt);
    }
    // No more input to ask for: end as -4 would, without another prompt.
    if (token.inputEnded) return kAnswerExit;
  }

  // Step 3. Carry it out
  if (answer != kAnswerEngine) engine = 0;
  if (answer == kAnswerEngine) {
    answer = thinkInterruptibly();
    // A stopped engine played nothing: the turn ends as a board display, which neither
    // counts the position again nor shows an evaluation.
    if (answer == 0) {
      engine = 0;
      if (endSignal() != 0) return kAnswerExit;
      // Ctrl-C ends a game the engine plays alone; on one side it gives the person the turn.
      if (automatic && engineSides == kEngineBoth) engineSides = 0;
      if (automatic) autoPaused = true;
      return kAnswerBoard;
    }
  }
  if (answer >= 1) {
    playMove(answer);
  } else if (answer == kAnswerTakeBack) {
    withdrawGamePosition(index);
    backwardMove();
    for (int i = 1; i < back; ++i) {
      withdrawGamePosition(entryIndex());
      backwardMove();
    }
  }
  return answer;
}

void newConsoleGame() {
  gcheck = 0;
  akcia = -2;
  clearEngineResult();
}

}  // namespace sach
