// sach-datagen: training data for the learned evaluation, from self-play of the strong
// search at a fixed node count per move.
//
//   sach-datagen [options] OUT
//     --games N      games numbered 0 .. N-1 (default 1000)
//     --nodes N      nodes per move (default 5000)
//     --evaluation E the strong search's evaluation (default tuned)
//     --eval-file F  the net for --evaluation nnue (default: the one built in)
//     --seed N       seed of the openings and random moves (default 1)
//     --openings F   openings, one per line: FEN<TAB>moves from the start (the shared match
//                    openings); default: the start position only
//     --random N     random moves after the opening (default 4)
//     --workers N    processes playing at once (default 1)
//     --hash MB      table of each process (default 16)
//
// Each game's quiet positions (not in check, the search's move neither a capture nor a
// promotion, no mate score) go to OUT as 32-byte records (datagen.h), a game in one
// append, so that several processes share the file and a run that stops leaves whole
// games. A game depends only on the seed and its number; a run on an existing OUT skips the
// games it already holds, so the same command resumes an interrupted run.

#include "datagen.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "board/fen.h"
#include "board/hashtable.h"
#include "board/language.h"
#include "board/makemove.h"
#include "board/movegen.h"
#include "board/position.h"
#include "board/rules.h"
#include "game/console.h"
#include "protocol/uci.h"
#include "search/strong.h"
#include "search/tt.h"
#include "selfplay.h"
#include "tool.h"

namespace sach {
namespace {

constexpr char kTool[] = "sach-datagen";
constexpr char kUsage[] =
    "usage: sach-datagen [--games N] [--nodes N] [--evaluation E] [--eval-file F] [--seed N]\n"
    "                    [--openings FILE] [--random N] [--workers N] [--hash MB] OUT\n"
    "Self-play of the strong search at a fixed node count per move; appends each game's\n"
    "quiet positions with the search's score and the result to OUT as 32-byte records.\n"
    "A run on an existing OUT skips the games it already holds.\n";

constexpr int kSkipPlies = 2;  // after the random moves: positions still off balance
using selfplay::kMaxGamePlies;
using selfplay::Opening;
using selfplay::readOpenings;

// The game position as a record (score, result and game filled in by the caller).
TrainingRecord recordOf() {
  // Nibble kind by the program's piece kind (king .. pawn).
  static constexpr int kNibble[kPawn + 1] = {0, 5, 4, 1, 2, 3, 0};
  TrainingRecord r{};
  int n = 0;
  for (int row = kFirstRow; row <= kLastRow; ++row)
    for (int col = kFirstCol; col <= kLastCol; ++col) {
      const int code = gpos.ga[squareCode(row, col)];
      if (code == kEmpty) continue;
      const int nibble = (code < 0 ? kNibbleKinds : 0) + kNibble[code < 0 ? -code : code];
      r.occupied |= std::uint64_t{1} << squareIndex(row, col);
      r.pieces[n / 2] |= static_cast<std::uint8_t>(nibble << (4 * (n % 2)));
      ++n;
    }
  r.sideToMove = static_cast<std::uint8_t>(gpos.gonmove);
  return r;
}

bool capturesOrPromotes(const UciMove& m) {
  return gpos.ga[squareCode(m.move.toRow, m.move.toCol)] != kEmpty || isSpecialGain(m.move.special);
}

// Plays game `number` and returns its records.
std::vector<TrainingRecord> playGame(std::uint32_t number, std::uint64_t seed,
                                     const std::vector<Opening>& openings, int randomMoves,
                                     std::uint64_t nodes) {
  std::seed_seq seq{static_cast<std::uint32_t>(seed), static_cast<std::uint32_t>(seed >> 32),
                    number};
  std::mt19937_64 rng(seq);
  std::vector<TrainingRecord> records;
  const Opening& opening = openings[rng() % openings.size()];
  if (!selfplay::startGame(opening)) return records;

  selfplay::Adjudicator adjudicator;
  int result = 1;
  static MoveRecord list[kMoveListSize];
  for (int ply = 0;; ++ply) {
    // Step 1. The end of the game by the rules
    const int count = generateMoves(list, GenMode::kAll);
    const bool check = gameInCheck();
    if (count == 0) {
      result = !check ? 1 : gpos.gonmove == 0 ? 0 : 2;
      break;
    }
    if (gameDrawn() != DrawReason::kNone || ply >= kMaxGamePlies) break;

    // Step 2. The move: random early on, else the search's
    std::string text;
    if (ply < randomMoves) {
      char t[kCoordinateSize];
      coordinateText(list[rng() % count], t);
      text = t;
    } else {
      SearchLimits limits;
      limits.nodes = nodes;
      const SearchResult r = strongSearch(limits, SearchCallbacks{});
      text = r.bestMove;
      const UciMove m = parseUciMove(text.c_str());
      if (m.kind == UciMoveKind::kIllegal) break;
      // Step 3. The position, when it is quiet
      const int white = sideSign(gpos.gonmove) * r.score;
      if (ply >= randomMoves + kSkipPlies && !check && !capturesOrPromotes(m) &&
          std::abs(r.score) < kStrongMateBound) {
        TrainingRecord rec = recordOf();
        rec.score = static_cast<std::int16_t>(white);
        rec.game = number;
        records.push_back(rec);
      }
      // Step 4. Adjudication once the search is sure
      const selfplay::Verdict v = adjudicator.after(ply, white);
      if (v != selfplay::Verdict::kGoesOn) {
        if (v != selfplay::Verdict::kDrawn) result = v == selfplay::Verdict::kWhiteWins ? 2 : 0;
        break;
      }
    }
    if (!selfplay::playText(text)) break;
    if (gpos.pgt + 2 * kStrongMaxPly + 4 > kHistorySize) break;
  }
  for (TrainingRecord& rec : records) rec.result = static_cast<std::uint8_t>(result);
  return records;
}

bool readCount(const char* text, long long low, long long high, long long* value) {
  char* end = nullptr;
  errno = 0;
  const long long v = std::strtoll(text, &end, 10);
  if (errno != 0 || end == text || *end != '\0' || v < low || v > high) return false;
  *value = v;
  return true;
}

// The games already in the file at fd (cut back to whole records first); false on a read
// error.
bool gamesPresent(int fd, std::vector<char>* done) {
  struct stat st;
  if (fstat(fd, &st) != 0) return false;
  const off_t whole = st.st_size / static_cast<off_t>(sizeof(TrainingRecord)) *
                      static_cast<off_t>(sizeof(TrainingRecord));
  if (whole != st.st_size && ftruncate(fd, whole) != 0) return false;
  std::vector<TrainingRecord> buffer(65536);
  off_t at = 0;
  while (at < whole) {
    const ssize_t got = pread(fd, buffer.data(), buffer.size() * sizeof(TrainingRecord), at);
    if (got <= 0) return false;
    const std::size_t n = static_cast<std::size_t>(got) / sizeof(TrainingRecord);
    for (std::size_t i = 0; i < n; ++i)
      if (buffer[i].game < done->size()) (*done)[buffer[i].game] = 1;
    at += static_cast<off_t>(n * sizeof(TrainingRecord));
  }
  return true;
}

bool writeAll(int fd, const void* data, std::size_t size) {
  const char* p = static_cast<const char*>(data);
  while (size > 0) {
    const ssize_t w = write(fd, p, size);
    if (w < 0 && errno == EINTR) continue;
    if (w <= 0) return false;
    p += w;
    size -= static_cast<std::size_t>(w);
  }
  return true;
}

// What a worker tells the parent after each game: positions recorded and the result.
struct GameDone {
  std::uint32_t positions;
  std::uint32_t result;
};

// A worker: plays the games not done whose number is `worker` modulo `workers`.
int work(int worker, int workers, const std::vector<char>& done, int fd, int report,
         std::uint64_t seed, const std::vector<Opening>& openings, int randomMoves,
         std::uint64_t nodes) {
  for (std::size_t g = static_cast<std::size_t>(worker); g < done.size();
       g += static_cast<std::size_t>(workers)) {
    if (done[g]) continue;
    const std::vector<TrainingRecord> records =
        playGame(static_cast<std::uint32_t>(g), seed, openings, randomMoves, nodes);
    // One append per game: O_APPEND keeps the processes' games whole.
    if (!records.empty() && !writeAll(fd, records.data(), records.size() * sizeof records[0])) {
      std::fprintf(stderr, "%s: cannot write: %s\n", kTool, std::strerror(errno));
      return tool::kExitRefused;
    }
    const GameDone d{static_cast<std::uint32_t>(records.size()),
                     records.empty() ? 1u : records[0].result};
    if (!writeAll(report, &d, sizeof d)) return tool::kExitRefused;
  }
  return 0;
}

int run(int argc, char** argv) {
  int status = 0;
  if (argc >= 2 && tool::helpOrVersion(kTool, argv[1], kUsage, &status)) return status;
  long long games = 1000, nodes = 5000, seed = 1, randomMoves = 4, workers = 1, hashMb = 16;
  const char* openingsPath = nullptr;
  const char* outPath = nullptr;
  const char* evalFile = nullptr;
  std::string evaluation = "tuned";
  const char* word = nullptr;
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    auto value = [&](long long low, long long high, long long* v) {
      if (i + 1 >= argc) return tool::usage(kTool, "missing value after", argv[i]) == 0;
      if (!readCount(argv[i + 1], low, high, v))
        return tool::usage(kTool, "bad number", argv[i + 1]) == 0;
      ++i;
      return true;
    };
    auto text = [&](const char** v) {
      if (i + 1 >= argc) return tool::usage(kTool, "missing value after", argv[i]) == 0;
      *v = argv[++i];
      return true;
    };
    bool ok = true;
    if (a == "--games") {
      ok = value(1, 0xFFFFFFFFLL, &games);
    } else if (a == "--nodes") {
      ok = value(1, 1LL << 40, &nodes);
    } else if (a == "--seed") {
      ok = value(0, 0x7FFFFFFFFFFFFFFFLL, &seed);
    } else if (a == "--random") {
      ok = value(0, 40, &randomMoves);
    } else if (a == "--workers") {
      ok = value(1, 256, &workers);
    } else if (a == "--hash") {
      ok = value(1, static_cast<long long>(kMaxHashMb), &hashMb);
    } else if (a == "--openings") {
      ok = text(&openingsPath);
    } else if (a == "--eval-file") {
      ok = text(&evalFile);
    } else if (a == "--evaluation") {
      ok = text(&word);
      if (ok) evaluation = word;
    } else if (a.size() > 1 && a[0] == '-') {
      return tool::usage(kTool, "unknown option", argv[i]);
    } else if (outPath == nullptr) {
      outPath = argv[i];
    } else {
      return tool::usage(kTool, "more than one output file", argv[i]);
    }
    if (!ok) return tool::kExitUsage;
  }
  if (outPath == nullptr) return tool::usage(kTool, "an output file is needed");
  initScratchBoard();
  rules = Rules::kStandard;  // the engine's games are standard chess
  refusalLanguage = Language::kEnglish;
  if (!selectEvaluation(evaluation))
    return tool::usage(kTool, "unknown evaluation", evaluation.c_str());
  if (evalFile != nullptr) return tool::usage(kTool, "no net to load yet", evalFile);
  std::vector<Opening> openings{{kStandardStartFen, {}}};
  if (openingsPath != nullptr) {
    bool ok = false;
    openings = readOpenings(openingsPath, &ok);
    if (!ok || openings.empty()) {
      std::fprintf(stderr, "%s: cannot read openings from %s\n", kTool, openingsPath);
      return tool::kExitRefused;
    }
  }
  const int fd = open(outPath, O_RDWR | O_CREAT | O_APPEND, 0644);
  std::vector<char> done(static_cast<std::size_t>(games), 0);
  if (fd < 0 || !gamesPresent(fd, &done)) {
    std::fprintf(stderr, "%s: cannot use %s: %s\n", kTool, outPath, std::strerror(errno));
    return tool::kExitRefused;
  }
  long long left = 0;
  for (char d : done) left += d == 0;
  std::fprintf(stderr, "%s: %lld games of %lld to play, %lld nodes a move, %lld workers\n", kTool,
               left, games, nodes, workers);

  int pipes[2];
  if (pipe(pipes) != 0) return tool::kExitRefused;
  std::vector<pid_t> children;
  for (int w = 0; w < workers; ++w) {
    const pid_t pid = fork();
    if (pid < 0) {
      std::fprintf(stderr, "%s: cannot start a worker: %s\n", kTool, std::strerror(errno));
      break;
    }
    if (pid == 0) {
      close(pipes[0]);
      // Forked before any search thread exists: each worker sets up its own.
      setTableSize(static_cast<std::size_t>(hashMb));
      setStrongThreads(1);
      std::_Exit(work(w, static_cast<int>(workers), done, fd, pipes[1],
                      static_cast<std::uint64_t>(seed), openings, static_cast<int>(randomMoves),
                      static_cast<std::uint64_t>(nodes)));
    }
    children.push_back(pid);
  }
  close(pipes[1]);

  // Progress: one line every few seconds and at the end.
  const auto start = std::chrono::steady_clock::now();
  auto last = start;
  long long played = 0, positions = 0;
  long long tally[3] = {0, 0, 0};
  GameDone d;
  auto line = [&] {
    const double s =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    std::fprintf(
        stderr, "%s: games %lld/%lld  positions %lld  %.0f positions/s  W %lld D %lld L %lld\n",
        kTool, played, left, positions, s > 0 ? positions / s : 0.0, tally[2], tally[1], tally[0]);
  };
  while (read(pipes[0], &d, sizeof d) == static_cast<ssize_t>(sizeof d)) {
    ++played;
    positions += d.positions;
    ++tally[d.result < 3 ? d.result : 1];
    const auto now = std::chrono::steady_clock::now();
    if (now - last >= std::chrono::seconds(10)) {
      last = now;
      line();
    }
  }
  line();
  for (pid_t pid : children) {
    int st = 0;
    waitpid(pid, &st, 0);
    if (!WIFEXITED(st) || WEXITSTATUS(st) != 0) status = tool::kExitRefused;
  }
  if (children.size() != static_cast<std::size_t>(workers)) status = tool::kExitRefused;
  close(fd);
  return status;
}

}  // namespace
}  // namespace sach

int main(int argc, char** argv) { return sach::run(argc, argv); }
