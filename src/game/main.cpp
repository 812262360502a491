// The game's command line and the main loop: each cycle lists the legal moves, shows the
// board (or the notation after -3), the status report and the move list, and lets the
// prompt carry out one answer, until the answer -4.
#include "game/main.h"

#include <sys/stat.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <iterator>
#include <new>
#include <string>

#include "board/fen.h"
#include "board/hashtable.h"
#include "board/makemove.h"
#include "board/movegen.h"
#include "board/position.h"
#include "board/rules.h"
#include "board/setup.h"
#include "engine/book.h"
#include "engine/level.h"
#include "game/console.h"
#include "game/options.h"
#include "game/pgn.h"
#include "game/pgnread.h"
#include "game/play.h"
#include "game/signals.h"
#include "game/texts.h"
#include "search/search.h"
#include "search/strong.h"
#include "search/threads.h"

namespace sach {

namespace {

constexpr int kExitUsage = 2;
constexpr int kErrSize = 512;
constexpr char kDefaultFile[] = "position.txt";

void (*turnHook)() = nullptr;
std::string loadName;  // the file of "--load FILE:N"

int usageError(const char* what, const char* arg) {
  std::fprintf(stderr, tr(Text::kUsageError), what, arg != nullptr ? ": " : "",
               arg != nullptr ? arg : "");
  return kExitUsage;
}

// startUp() is the first step of a game: the position and its keys. Returns 0, or 1 after reporting
// why the position was refused.
int startUp(const GameOptions& options) {
  char err[kErrSize];
  // The game must not be lost at its end: the file is looked at before it begins.
  if (options.pgnFile != nullptr && !pgnWritable(options.pgnFile, err, sizeof err)) {
    std::fprintf(stderr, tr(Text::kCannotWritePgn), options.pgnFile, err);
    return 1;
  }
  if (options.loadFile != nullptr) {
    if (!loadPgnFile(options.loadFile, options.loadGame,
                     options.hasDepth ? options.depth : kDefaultDepth, err, sizeof err)) {
      std::fprintf(stderr, "%s\n", err);
      return 1;
    }
    return 0;
  }
  if (options.fen != nullptr) {
    if (!readFen(options.fen, err, sizeof err)) {
      std::fprintf(stderr, "%s\n", err);
      return 1;
    }
  } else {
    const char* path = options.positionFile != nullptr ? options.positionFile : kDefaultFile;
    const LoadResult r = loadPositionFile(path, err, sizeof err);
    if (r == LoadResult::kMissing && options.positionFile != nullptr) {
      missingFileMessage(path, err, sizeof err);
      std::fprintf(stderr, "%s\n", err);
      return 1;
    }
    if (r == LoadResult::kRefused) {
      std::fprintf(stderr, "%s\n", err);
      return 1;
    }
    // A depth the search cannot run is refused before anything is shown: its lines
    // would not fit the history and the stack. The number as read may have been cut to
    // fit an int, so it is not repeated.
    if (!options.hasDepth && depth > kMaxDepth) {
      std::fprintf(stderr, tr(Text::kDepthTooLarge), path, kMaxDepth);
      return 1;
    }
    if (!options.hasDepth && depth < kMinDepth) {
      std::fprintf(stderr, tr(Text::kDepthTooSmall), path, kMinDepth);
      return 1;
    }
  }
  if (options.hasDepth) depth = options.depth;
  initKeys();
  return 0;
}

// Reports a failed standard output; a reader that closed the pipe ends it quietly.
int outputFailed(int error) {
  if (error == EPIPE) {
    // Ended as an unhandled write to the closed pipe would have ended it.
    std::signal(SIGPIPE, SIG_DFL);
    std::raise(SIGPIPE);
    return 1;
  }
  std::fprintf(stderr, tr(Text::kOutputFailed), std::strerror(error));
  return 1;
}

}  // namespace

void setTurnHook(void (*hook)()) { turnHook = hook; }

int runGame(const GameOptions& options) {
  // Step 1. Start-up under the rule set asked for; a refused position has already been
  // reported
  conOutError = 0;
  newConsoleGame();
  rules = options.standard ? Rules::kStandard : Rules::kOwn;
  pgnExtras = PgnExtras{};
  if (startUp(options) != 0) return 1;
  strongConsole = options.strong;
  consoleElo = options.elo;
  static BookFile book;
  book.close();
  consoleBook = nullptr;
  if (options.bookFile != nullptr) {
    char err[kErrSize];
    if (!book.open(options.bookFile, err, sizeof err)) {
      std::fprintf(stderr, "sach: %s\n", err);
      return 1;
    }
    consoleBook = &book;
  } else if (options.play && !options.noBook) {
    // The player's view opens from Debian's book where it is installed, quietly without.
    char err[kErrSize];
    if (book.open(kDefaultBookFile, err, sizeof err)) consoleBook = &book;
  }

  // Step 2. The main loop, or the player's view
  if (options.play) {
    PlayOptions play;
    play.engineSide = engineSides == kEngineWhite ? 0 : 1;
    play.clockMs = options.clockMs;
    play.incrementMs = options.incrementMs;
    play.hasDepth = options.hasDepth;
    play.depth = options.depth;
    play.moveSeconds = moveSeconds;
    play.name = options.name;
    play.pgnFile = options.pgnFile;
    playGame(play);
  }
  while (!options.play) {
    generujGTahy();
    if (akcia == kAnswerNotation)
      vypisNotaciu(gpos.pgt, globtahy);
    else
      zobrazBoard(gpos.ga);
    vypisTahy();
    if (turnHook) turnHook();
    akcia = vyberAkciu();
    if (akcia == kAnswerExit) break;
  }

  // Step 3. The game kept, and whether everything printed arrived
  int status = 0;
  if (options.pgnFile != nullptr) {
    char err[kErrSize];
    if (!writePgn(options.pgnFile, err, sizeof err)) {
      std::fprintf(stderr, tr(Text::kPgnWriteFailed), options.pgnFile, err);
      status = 1;
    }
  }
  int error = 0;
  const bool arrived = outputOk(conOut, &error);
  if (conOutError != 0) error = conOutError;
  if (!arrived || conOutError != 0) status = outputFailed(error);
  return status;
}

namespace {

// Reads seconds as digits with an optional fraction ("2", "0.5", also "0,5"): more than
// 0, at most a day.
bool parseSeconds(const char* s, double* out) {
  double v = 0, scale = 1;
  bool digits = false, point = false;
  for (; *s != '\0'; ++s) {
    if (*s >= '0' && *s <= '9') {
      digits = true;
      if (point) {
        scale /= 10;
        v += (*s - '0') * scale;
      } else {
        v = v * 10 + (*s - '0');
        if (v > kLongestMoveSeconds) return false;
      }
    } else if ((*s == '.' || *s == ',') && !point) {
      point = true;
    } else {
      return false;
    }
  }
  if (!digits || v <= 0 || v > kLongestMoveSeconds) return false;
  *out = v;
  return true;
}

// The sides of --engine, English or Slovak.
bool parseSides(const char* s, int* out) {
  const struct {
    const char* name;
    int sides;
  } kNames[] = {{"white", kEngineWhite},  {"biely", kEngineWhite}, {"black", kEngineBlack},
                {"cierny", kEngineBlack}, {"both", kEngineBoth},   {"oba", kEngineBoth}};
  for (const auto& n : kNames) {
    if (std::strcmp(s, n.name) != 0) continue;
    *out = n.sides;
    return true;
  }
  return false;
}

// "FILE:N" names game N of FILE, unless a file has the whole name.
bool parseLoad(const char* value, GameOptions* options) {
  options->loadFile = value;
  options->loadGame = 1;
  const char* colon = std::strrchr(value, ':');
  struct stat st {};
  if (colon == nullptr || ::stat(value, &st) == 0) return *value != '\0';
  int n = 0;
  if (!parseInteger(colon + 1, 1, 1000000, &n)) return false;
  loadName.assign(value, static_cast<std::size_t>(colon - value));
  options->loadFile = loadName.c_str();
  options->loadGame = n;
  return !loadName.empty();
}

}  // namespace

// The program: reads the command line (--help, --version, --standard, --fen, --position,
// --load, --depth, --pgn, --engine, --time, --threads) and runs the game. An unknown option or a
// bad value gets one line on standard error with the hint to --help, and status 2. A
// signal that ended the game ends the program as it would have, once the game is kept.
int gameMain(int argc, char** argv) {
  // The language first, so that everything after it speaks it, the refusals included.
  for (int i = 1; i < argc; ++i) {
    static constexpr OptionSpec kLang[] = {{"--lang", true}};
    const char* value = nullptr;
    int at = i;
    if (readOption(argc, argv, &at, kLang, 1, &value) != 0) continue;
    if (std::strcmp(value, "en") == 0)
      consoleLanguage = Language::kEnglish;
    else if (std::strcmp(value, "sk") != 0)
      return usageError(tr(Text::kLangValue), value);
    i = at;
  }
  refusalLanguage = consoleLanguage;
  GameOptions options;
  int threads = defaultSearchThreads();
  int sides = 0;
  double seconds = 0;
  for (int i = 1; i < argc; ++i) {
    const char* arg = argv[i];
    if (std::strcmp(arg, "--help") == 0 || std::strcmp(arg, "-h") == 0) {
      std::fputs(tr(Text::kUsage), stdout);
      int error = 0;
      return outputOk(stdout, &error) ? 0 : outputFailed(error);
    }
    if (std::strcmp(arg, "--strong") == 0) {
      options.strong = true;
      continue;
    }
    if (std::strcmp(arg, "--version") == 0) {
      std::printf("sach %s\n", SACH_VERSION);
      int error = 0;
      return outputOk(stdout, &error) ? 0 : outputFailed(error);
    }
    if (std::strcmp(arg, "--standard") == 0) {
      options.standard = true;
      continue;
    }
    if (std::strcmp(arg, "--no-book") == 0) {
      options.noBook = true;
      continue;
    }
    if (std::strcmp(arg, "--play") == 0) {
      options.play = options.standard = options.strong = true;
      continue;
    }
    // Every other option takes a value, as "--name VALUE" or "--name=VALUE".
    static constexpr OptionSpec kOptions[] = {
        {"--fen", true},     {"--position", true}, {"--depth", true}, {"--pgn", true},
        {"--threads", true}, {"--engine", true},   {"--time", true},  {"--load", true},
        {"--book", true},    {"--clock", true},    {"--lang", true},  {"--name", true},
        {"--elo", true}};
    const char* value = nullptr;
    const int which = readOption(argc, argv, &i, kOptions, std::size(kOptions), &value);
    if (which == kMissingValue) return usageError(tr(Text::kMissingValue), arg);
    if (which < 0)
      return usageError(tr(arg[0] == '-' ? Text::kUnknownOption : Text::kExtraArgument), arg);
    switch (which) {
      case 0:
      case 1:
      case 7:
        if (options.fen != nullptr || options.positionFile != nullptr ||
            options.loadFile != nullptr)
          return usageError(tr(Text::kOneStart), nullptr);
        if (which == 7) {
          if (!parseLoad(value, &options)) return usageError(tr(Text::kLoadValue), value);
        } else {
          (which == 0 ? options.fen : options.positionFile) = value;
        }
        break;
      case 5:
        if (sides != 0) return usageError(tr(Text::kGivenTwice), "--engine");
        if (!parseSides(value, &sides)) return usageError(tr(Text::kEngineValue), value);
        break;
      case 6:
        if (seconds != 0) return usageError(tr(Text::kGivenTwice), "--time");
        if (!parseSeconds(value, &seconds)) return usageError(tr(Text::kTimeValue), value);
        break;
      case 2:
        if (options.hasDepth) return usageError(tr(Text::kGivenTwice), "--depth");
        if (!parseInteger(value, kMinDepth, kMaxDepth, &options.depth)) {
          char what[64];
          std::snprintf(what, sizeof what, tr(Text::kDepthValue), kMinDepth, kMaxDepth);
          return usageError(what, value);
        }
        options.hasDepth = true;
        break;
      case 8:
        if (options.bookFile != nullptr) return usageError(tr(Text::kGivenTwice), "--book");
        if (*value == '\0') return usageError(tr(Text::kEmptyFileName), "--book");
        options.bookFile = value;
        break;
      case 3:
        if (options.pgnFile != nullptr) return usageError(tr(Text::kGivenTwice), "--pgn");
        if (*value == '\0') return usageError(tr(Text::kEmptyFileName), "--pgn");
        options.pgnFile = value;
        break;
      case 9: {
        if (options.clockMs >= 0) return usageError(tr(Text::kGivenTwice), "--clock");
        std::int64_t ms = 0, inc = 0;
        if (!parseClock(value, &ms, &inc)) return usageError(tr(Text::kClockValue), value);
        options.clockMs = ms;
        options.incrementMs = inc;
        break;
      }
      case 10:
        break;  // read before the other options
      case 11:
        if (options.name != nullptr) return usageError(tr(Text::kGivenTwice), "--name");
        if (*value == '\0') return usageError(tr(Text::kEmptyName), "--name");
        options.name = value;
        break;
      case 12: {
        if (options.elo != 0) return usageError(tr(Text::kGivenTwice), "--elo");
        if (!parseInteger(value, kMinElo, kMaxElo, &options.elo)) {
          char what[96];
          std::snprintf(what, sizeof what, tr(Text::kEloValue), kMinElo, kMaxElo);
          return usageError(what, value);
        }
        options.strong = true;
        break;
      }
      case 4:
        if (!parseInteger(value, 1, kMaxThreads, &threads)) {
          char what[64];
          std::snprintf(what, sizeof what, tr(Text::kThreadsValue), kMaxThreads);
          return usageError(what, value);
        }
        break;
    }
  }
  if (!options.play && (options.clockMs >= 0 || options.name != nullptr))
    return usageError(tr(options.clockMs >= 0 ? Text::kClockWithoutPlay : Text::kNameWithoutPlay),
                      nullptr);
  if (options.play && sides == kEngineBoth) return usageError(tr(Text::kPlayBoth), "both");
  // Before the search threads start, so that they inherit the blocked signals.
  catchEndSignals();
  int started = setSearchThreads(threads);
  // The strong search's threads and table exist only for a game that uses it, so that the
  // program's own engine still starts (on fewer threads) under a tight memory limit.
  if (options.strong) {
    try {
      setStrongThreads(threads);
    } catch (const std::bad_alloc&) {
      std::fprintf(stderr, "%s", tr(Text::kNoMemory));
      return 1;
    }
    if (strongThreads() < started) started = strongThreads();
  }
  if (started < threads) std::fprintf(stderr, tr(Text::kFewThreads), started, threads);
  engineSides = sides;
  moveSeconds = seconds;
  const int status = runGame(options);
  raiseEndSignal();
  return status;
}

}  // namespace sach
