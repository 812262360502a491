// sach-bookcheck: compares the opening-book probe with the lines that Polyglot's own
// `dump-book` prints of a book, the format's reference reader.
//
//   polyglot dump-book -bin BOOK -color white -out DUMP   (or black)
//   sach-bookcheck BOOK DUMP [POSITIONS]
//
// Every line of the dump is played from the standard start; at each move of the dumped
// colour the dump gives the move's share of its position's weights ("e4{39%}"). The first
// such position and POSITIONS (default 200) more, picked evenly along the dump's lines, are
// probed;
// each must give the same book moves with the same percentages. Prints the agreement and
// the probe's cost; status 1 when a position disagrees.

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "board/fen.h"
#include "board/hashtable.h"
#include "board/makemove.h"
#include "board/movegen.h"
#include "board/notation.h"
#include "board/polyglot.h"
#include "board/position.h"
#include "board/rules.h"
#include "engine/book.h"
#include "game/console.h"
#include "game/options.h"
#include "tool.h"

namespace sach {
namespace {

constexpr char kTool[] = "sach-bookcheck";
constexpr char kUsage[] =
    "usage: sach-bookcheck BOOK DUMP [POSITIONS]\n"
    "\n"
    "Checks the opening-book probe against DUMP, the output of\n"
    "`polyglot dump-book -bin BOOK -color white -out DUMP` (or black): at the first\n"
    "position and at POSITIONS (default 200) more along the dump's lines the book moves\n"
    "and their percentages must agree. Status 1 when one disagrees or a line is unreadable.\n";

MoveRecord list[kMoveListSize];

// A position of the dump: the moves that reach it, its book moves as the dump
// writes them with their percentages.
struct Node {
  std::vector<std::string> path;
  std::map<std::string, int> moves;
};

void startGame() {
  char err[tool::kErrSize];
  setFen(kStandardStartFen, err, sizeof err);
}

// Plays a move written in short algebraic notation; false when it is no legal move.
bool playText(const std::string& text) {
  const int count = generateMoves(list, GenMode::kAll);
  MoveTextResult r;
  readMoveText(text.c_str(), static_cast<int>(text.size()), list, count, &r);
  if (r.kind != MoveTextKind::kMove) return false;
  forwardMove(list[r.fits[0]]);
  return true;
}

std::string coordinates(const MoveRecord& m) {
  char text[kCoordinateSize];
  coordinateText(m, text);
  return text;
}

int run(int argc, char** argv) {
  refusalLanguage = Language::kEnglish;
  rules = Rules::kStandard;
  int status = 0;
  if (argc > 1 && tool::helpOrVersion(kTool, argv[1], kUsage, &status)) return status;
  if (argc < 3 || argc > 4) return tool::usage(kTool, "BOOK and DUMP are needed");
  int wanted = 200;
  if (argc == 4 && !parseInteger(argv[3], 0, 1000000, &wanted))
    return tool::usage(kTool, "POSITIONS must be a whole number", argv[3]);
  BookFile book;
  char err[tool::kErrSize];
  if (!book.open(argv[1], err, sizeof err)) {
    std::fprintf(stderr, "%s: %s\n", kTool, err);
    return tool::kExitRefused;
  }
  std::ifstream dump(argv[2]);
  if (!dump) {
    std::fprintf(stderr, "%s: cannot read %s\n", kTool, argv[2]);
    return tool::kExitRefused;
  }

  // Step 1. The dump's positions, by the moves that reach them, in order of first sight
  std::map<std::vector<std::string>, int> where;
  std::vector<Node> nodes;
  std::string line;
  int lineNumber = 0;
  while (std::getline(dump, line)) {
    ++lineNumber;
    std::istringstream words(line);
    std::string w;
    if (!(words >> w) || w.back() != ':') continue;  // the title line
    startGame();
    std::vector<std::string> path;
    while (words >> w) {
      if (w[0] == '{') break;         // "{trans: ..." or "{cycle: ...": dumped before
      if (w.back() == '.') continue;  // a move number
      const std::size_t brace = w.find('{');
      const std::string move = w.substr(0, brace);
      if (brace != std::string::npos) {
        auto [at, fresh] = where.try_emplace(path, static_cast<int>(nodes.size()));
        if (fresh) nodes.push_back(Node{path, {}});
        nodes[static_cast<std::size_t>(at->second)].moves[move] = std::atoi(w.c_str() + brace + 1);
      }
      if (!playText(move)) {
        std::fprintf(stderr, "%s: line %d: %s is no legal move\n", kTool, lineNumber, move.c_str());
        return tool::kExitRefused;
      }
      path.push_back(move);
    }
  }
  if (nodes.empty()) {
    std::fprintf(stderr, "%s: %s holds no lines\n", kTool, argv[2]);
    return tool::kExitRefused;
  }

  // Step 2. The first and `wanted` positions spread evenly over the rest
  std::vector<std::size_t> picked{0};
  const std::size_t rest = nodes.size() - 1;
  const std::size_t take = static_cast<std::size_t>(wanted) < rest ? wanted : rest;
  for (std::size_t k = 0; k < take; ++k) picked.push_back(1 + k * rest / take);

  // Step 3. Each position's book moves against the dump's
  int agree = 0, movesCompared = 0;
  double probeUs = 0, slowestUs = 0;
  for (std::size_t n : picked) {
    const Node& node = nodes[n];
    startGame();
    for (const std::string& m : node.path) playText(m);
    const int count = generateMoves(list, GenMode::kAll);
    // The dump's moves as coordinates, to compare with the probe's.
    std::map<std::string, int> expected;
    for (const auto& [text, percent] : node.moves) {
      MoveTextResult r;
      readMoveText(text.c_str(), static_cast<int>(text.size()), list, count, &r);
      expected[r.kind == MoveTextKind::kMove ? coordinates(list[r.fits[0]]) : text] = percent;
    }
    const auto t0 = std::chrono::steady_clock::now();
    BookEntry entries[kMaxBookEntries];
    const int found = book.find(polyglotKey(), entries, kMaxBookEntries);
    BookChoice choice;
    chooseBookMove(book, BookVariety::kBest, 0, list, count, &choice);
    const double us =
        std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - t0).count();
    probeUs += us;
    if (us > slowestUs) slowestUs = us;
    std::uint64_t sum = 0;
    for (int i = 0; i < found; ++i)
      if (polyglotMoveIndex(entries[i].move, list, count) >= 0) sum += entries[i].weight;
    std::map<std::string, int> got;
    for (int i = 0; i < found && sum > 0; ++i) {
      const int at = polyglotMoveIndex(entries[i].move, list, count);
      if (at < 0 || entries[i].weight == 0) continue;
      got[coordinates(list[at])] = bookPercent(entries[i].weight, sum);
    }
    movesCompared += static_cast<int>(expected.size());
    if (got == expected) {
      ++agree;
      continue;
    }
    std::printf("differs after");
    for (const std::string& m : node.path) std::printf(" %s", m.c_str());
    std::printf("\n  dump:");
    for (const auto& [m, p] : expected) std::printf(" %s %d%%", m.c_str(), p);
    std::printf("\n  book:");
    for (const auto& [m, p] : got) std::printf(" %s %d%%", m.c_str(), p);
    std::printf("\n");
  }
  std::printf("positions: %zu of the dump's %zu, agree: %d, book moves compared: %d\n",
              picked.size(), nodes.size(), agree, movesCompared);
  std::printf("probe: %.1f us on average, %.1f us at most\n",
              probeUs / static_cast<double>(picked.size()), slowestUs);
  status = tool::finish(kTool);
  return status != 0 ? status : agree == static_cast<int>(picked.size()) ? 0 : 1;
}

}  // namespace
}  // namespace sach

int main(int argc, char** argv) { return sach::run(argc, argv); }
