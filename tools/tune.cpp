// sach-tune: fits the weights of the tuned evaluation to the engine's own games.
//
//   sach-tune play [options] OUT   plays self-play games of the strong search with the
//                                  tuned evaluation at a fixed node count, from balanced
//                                  openings and a few random moves, and writes each
//                                  position, resolved by a capture search to a quiet one,
//                                  with the game's result: "FEN;RESULT" (1, 0.5 or 0 for
//                                  White) to OUT, each game after a line
//                                  "# game N: RESULT"
//     --games N       games to play (default 100)
//     --nodes N       nodes per move (default 8000)
//     --seed N        seed of the random moves and the opening order (default 1)
//     --openings F    openings, one per line: FEN<TAB>moves from the start (the shared
//                     match openings); default: the start position only
//     --random N      random moves after the opening (default 2)
//
//   sach-tune fit [options] FILE...  reads positions written by play, fits the scaling
//                                  constant K of the win probability 1 / (1 + 10^(-K e/400))
//                                  to the current weights, then every weight by gradient
//                                  descent on the mean squared error of that probability
//                                  against the results; prints the error before and after
//                                  and the new weight table
//     --epochs N      passes of gradient descent (default 400)
//     --threads N     threads for the gradient (default 4)
//     --rate R        step size of Adam in centipawns (default 2)
//     --ridge L       weight of the penalty L * (w - w0)^2 per weight, w0 its value now
//                     (default 1e-8)
//     --write SRC     replaces the weight table in SRC (src/eval/tuned.cpp) between its
//                     "// Weights begin" and "// Weights end" lines

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "board/draws.h"
#include "board/fen.h"
#include "board/hashtable.h"
#include "board/language.h"
#include "board/makemove.h"
#include "board/movegen.h"
#include "board/position.h"
#include "board/rules.h"
#include "eval/tuned.h"
#include "game/console.h"
#include "protocol/uci.h"
#include "search/strong.h"
#include "selfplay.h"
#include "tool.h"

namespace sach {
namespace {

constexpr char kTool[] = "sach-tune";
constexpr char kUsage[] =
    "usage: sach-tune play [--games N] [--nodes N] [--seed N] [--openings FILE] [--random N] "
    "OUT\n"
    "       sach-tune fit [--epochs N] [--threads N] [--rate R] [--ridge L] [--write SRC] "
    "FILE...\n"
    "play: self-play games of the strong search with the tuned evaluation; writes every\n"
    "  position, resolved by a capture search, with the game's result (FEN;RESULT).\n"
    "fit: fits K, then the weights, to those positions by logistic regression; prints the\n"
    "  error before and after and the weight table, which --write puts into SRC.\n";

// ---------------------------------------------------------------------------------------
// Play

constexpr int kSkipPlies = 8;  // positions this early are the opening's
using selfplay::kMaxGamePlies;
using selfplay::Opening;
using selfplay::readOpenings;
constexpr int kQuiescencePlies = 32;
constexpr int kMinSeen = 200;  // positions a weight must count in for the fit to move it

bool isCaptureOrPromotion(const MoveRecord& m) {
  return gpos.ga[squareCode(m.toRow, m.toCol)] != kEmpty || isEnPassant(m.special) ||
         isPromotion(m.special);
}

// The capture search that resolves a position: stand pat or any capture or promotion,
// captures of the most valuable victims first; pv receives the line to the quiet leaf.
MoveRecord qLists[kQuiescencePlies][kMoveListSize];
MoveRecord qPv[kQuiescencePlies][kQuiescencePlies];
int qPvLength[kQuiescencePlies];

int quiescence(int alpha, int beta, int ply) {
  qPvLength[ply] = 0;
  // In check every evasion is tried, so that no line ends in check.
  const bool check = gameInCheck();
  const int standPat = check ? -kStrongInfinity : tunedEvaluation();
  if (standPat >= beta || ply + 1 >= kQuiescencePlies) return check ? tunedEvaluation() : standPat;
  if (standPat > alpha) alpha = standPat;
  MoveRecord* list = qLists[ply];
  int count = generateMoves(list, check ? GenMode::kAll : GenMode::kCaptures);
  if (check && count == 0) return -kStrongMate + ply;
  int n = 0;
  for (int i = 0; i < count; ++i)
    if (check || isCaptureOrPromotion(list[i])) list[n++] = list[i];
  auto victim = [](const MoveRecord& m) {
    return std::abs(isEnPassant(m.special) ? kPawn : gpos.ga[squareCode(m.toRow, m.toCol)]);
  };
  // Piece codes rise as the value falls, pawn last; an empty square (a promotion) first.
  std::stable_sort(list, list + n, [&](const MoveRecord& x, const MoveRecord& y) {
    return (victim(x) == 0 ? 0 : victim(x)) < (victim(y) == 0 ? 0 : victim(y));
  });
  int best = standPat;
  for (int i = 0; i < n; ++i) {
    const MoveRecord m = list[i];
    forwardMove(m);
    const int v = -quiescence(-beta, -alpha, ply + 1);
    backwardMove();
    if (v > best) {
      best = v;
      if (v > alpha) {
        alpha = v;
        qPv[ply][0] = m;
        for (int k = 0; k < qPvLength[ply + 1]; ++k) qPv[ply][k + 1] = qPv[ply + 1][k];
        qPvLength[ply] = qPvLength[ply + 1] + 1;
        if (v >= beta) break;
      }
    }
  }
  return best;
}

// The FEN of the quiet position at the end of the capture search's line, or "" when that
// line ends in check.
std::string resolvedFen() {
  quiescence(-kStrongInfinity, kStrongInfinity, 0);
  const int length = qPvLength[0];
  MoveRecord line[kQuiescencePlies];
  for (int k = 0; k < length; ++k) line[k] = qPv[0][k];
  for (int k = 0; k < length; ++k) forwardMove(line[k]);
  char fen[128] = "";
  // A line that ends in check ends in mate (or at the search's last ply): no quiet position.
  if (!gameInCheck()) getFen(fen, sizeof fen);
  for (int k = 0; k < length; ++k) backwardMove();
  return fen;
}

// One game from `opening`; appends its positions to out with the result.
void playGame(long long gameNumber, const Opening& opening, int randomMoves, std::uint64_t nodes,
              std::mt19937_64& rng, std::FILE* out, int* resultOut) {
  if (!selfplay::startGame(opening)) return;

  std::vector<std::string> positions;
  selfplay::Adjudicator adjudicator;
  double result = 0.5;
  static MoveRecord list[kMoveListSize];
  for (int ply = 0;; ++ply) {
    // Step 1. The end of the game by the rules
    const int count = generateMoves(list, GenMode::kAll);
    const bool check = gameInCheck();
    if (count == 0) {
      result = !check ? 0.5 : gpos.gonmove == 0 ? 0.0 : 1.0;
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
      if (ply >= randomMoves + kSkipPlies && !check) {
        const std::string fen = resolvedFen();
        if (!fen.empty()) positions.push_back(fen);
      }
      SearchLimits limits;
      limits.nodes = nodes;
      const SearchResult r = strongSearch(limits, SearchCallbacks{});
      text = r.bestMove;
      // Step 3. Adjudication once the search is sure
      const selfplay::Verdict v = adjudicator.after(ply, sideSign(gpos.gonmove) * r.score);
      if (v != selfplay::Verdict::kGoesOn) {
        if (v != selfplay::Verdict::kDrawn) result = v == selfplay::Verdict::kWhiteWins ? 1.0 : 0.0;
        break;
      }
    }
    if (!selfplay::playText(text)) break;
    if (gpos.pgt + 2 * kStrongMaxPly + 4 > kHistorySize) break;
  }
  std::fprintf(out, "# game %lld: %s\n", gameNumber,
               result == 1.0   ? "1-0"
               : result == 0.0 ? "0-1"
                               : "1/2-1/2");
  for (const std::string& fen : positions)
    std::fprintf(out, "%s;%s\n", fen.c_str(), result == 1.0 ? "1" : result == 0.0 ? "0" : "0.5");
  std::fflush(out);
  *resultOut = result == 1.0 ? 0 : result == 0.0 ? 2 : 1;
}

bool readCount(const char* text, long long low, long long* value) {
  char* end = nullptr;
  errno = 0;
  const long long v = std::strtoll(text, &end, 10);
  if (errno != 0 || end == text || *end != '\0' || v < low) return false;
  *value = v;
  return true;
}

int play(int argc, char** argv) {
  long long games = 100, nodes = 8000, seed = 1, randomMoves = 2;
  const char* openingsPath = nullptr;
  const char* outPath = nullptr;
  for (int i = 0; i < argc; ++i) {
    const std::string a = argv[i];
    auto value = [&](long long low, long long* v) {
      if (i + 1 >= argc) {
        tool::usage(kTool, "missing value after", argv[i]);
        return false;
      }
      if (!readCount(argv[i + 1], low, v)) {
        tool::usage(kTool, "bad number", argv[i + 1]);
        return false;
      }
      ++i;
      return true;
    };
    if (a == "--games") {
      if (!value(1, &games)) return tool::kExitUsage;
    } else if (a == "--nodes") {
      if (!value(1, &nodes)) return tool::kExitUsage;
    } else if (a == "--seed") {
      if (!value(0, &seed)) return tool::kExitUsage;
    } else if (a == "--random") {
      if (!value(0, &randomMoves)) return tool::kExitUsage;
    } else if (a == "--openings") {
      if (i + 1 >= argc) return tool::usage(kTool, "missing value after", argv[i]);
      openingsPath = argv[++i];
    } else if (a.size() > 1 && a[0] == '-') {
      return tool::usage(kTool, "unknown option", argv[i]);
    } else if (outPath == nullptr) {
      outPath = argv[i];
    } else {
      return tool::usage(kTool, "more than one output file", argv[i]);
    }
  }
  if (outPath == nullptr) return tool::usage(kTool, "play needs an output file");
  std::vector<Opening> openings{{kStandardStartFen, {}}};
  if (openingsPath != nullptr) {
    bool ok = false;
    openings = readOpenings(openingsPath, &ok);
    if (!ok || openings.empty()) {
      std::fprintf(stderr, "%s: cannot read openings from %s\n", kTool, openingsPath);
      return tool::kExitRefused;
    }
  }
  std::FILE* out = std::fopen(outPath, "a");
  if (out == nullptr) {
    std::fprintf(stderr, "%s: cannot open %s: %s\n", kTool, outPath, std::strerror(errno));
    return tool::kExitRefused;
  }
  if (!selectEvaluation("tuned")) return tool::kExitRefused;
  setStrongThreads(1);
  rules = Rules::kStandard;  // the engine's games are standard chess
  refusalLanguage = Language::kEnglish;
  std::mt19937_64 rng(static_cast<std::uint64_t>(seed));
  int tally[3] = {0, 0, 0};
  for (long long g = 0; g < games; ++g) {
    const Opening& o = openings[rng() % openings.size()];
    int r = 1;
    playGame(g + 1, o, static_cast<int>(randomMoves), static_cast<std::uint64_t>(nodes), rng, out,
             &r);
    ++tally[r];
  }
  std::fclose(out);
  std::printf("%lld games: %d won by White, %d drawn, %d won by Black\n", games, tally[0], tally[1],
              tally[2]);
  return tool::finish(kTool);
}

// ---------------------------------------------------------------------------------------
// Fit

// A position as the fit sees it: its terms, sparse, and its result.
struct Entry {
  std::uint32_t first;  // into the shared term arrays
  std::uint16_t count;
  std::uint8_t phase;
  std::uint8_t scale;
  float fixed;
  float result;
};

struct Data {
  std::vector<Entry> entries;
  std::vector<std::uint16_t> index;
  std::vector<std::int16_t> coeff;
};

bool loadData(const std::vector<const char*>& files, Data* data) {
  TunedTrace trace;
  for (const char* path : files) {
    std::ifstream in(path);
    if (!in) {
      std::fprintf(stderr, "%s: cannot read %s\n", kTool, path);
      return false;
    }
    std::string line;
    long long number = 0;
    while (std::getline(in, line)) {
      ++number;
      const std::size_t semi = line.rfind(';');
      if (semi == std::string::npos) continue;
      const std::string fen = line.substr(0, semi);
      const double result = std::atof(line.c_str() + semi + 1);
      char err[256];
      if (!setFen(fen.c_str(), err, sizeof err)) {
        std::fprintf(stderr, "%s: %s line %lld: %s\n", kTool, path, number, err);
        continue;
      }
      if (gameInCheck()) continue;  // a line of an older play that ended in check
      tunedTrace(&trace);
      Entry e{static_cast<std::uint32_t>(data->index.size()),
              0,
              static_cast<std::uint8_t>(trace.phase),
              static_cast<std::uint8_t>(trace.scale),
              static_cast<float>(trace.fixed),
              static_cast<float>(result)};
      for (int i = 0; i < kTunedWeightCount; ++i) {
        if (trace.coeff[i] == 0) continue;
        data->index.push_back(static_cast<std::uint16_t>(i));
        data->coeff.push_back(static_cast<std::int16_t>(trace.coeff[i]));
        ++e.count;
      }
      data->entries.push_back(e);
    }
  }
  return true;
}

struct Weights {
  double mg[kTunedWeightCount];
  double eg[kTunedWeightCount];
};

double evalOf(const Data& d, const Entry& e, const Weights& w) {
  double mg = 0, eg = 0;
  for (std::uint32_t k = e.first; k < e.first + e.count; ++k) {
    mg += d.coeff[k] * w.mg[d.index[k]];
    eg += d.coeff[k] * w.eg[d.index[k]];
  }
  return (mg * e.phase + eg * (kMaxPhase - e.phase)) / kMaxPhase * e.scale / kFullScale + e.fixed;
}

double sigmoid(double k, double e) { return 1.0 / (1.0 + std::pow(10.0, -k * e / 400.0)); }

// Mean squared error over all positions, on `threads` threads.
double error(const Data& d, const Weights& w, double k, int threads) {
  std::vector<double> part(threads, 0.0);
  std::vector<std::thread> pool;
  const std::size_t n = d.entries.size();
  for (int t = 0; t < threads; ++t)
    pool.emplace_back([&, t] {
      double sum = 0;
      for (std::size_t i = t; i < n; i += threads) {
        const Entry& e = d.entries[i];
        const double diff = e.result - sigmoid(k, evalOf(d, e, w));
        sum += diff * diff;
      }
      part[t] = sum;
    });
  for (auto& th : pool) th.join();
  double sum = 0;
  for (double p : part) sum += p;
  return sum / static_cast<double>(n);
}

// The K of least error: a golden-section search.
double fitK(const Data& d, const Weights& w, int threads) {
  double lo = 0.1, hi = 4.0;
  const double g = (std::sqrt(5.0) - 1) / 2;
  double a = hi - g * (hi - lo), b = lo + g * (hi - lo);
  double ea = error(d, w, a, threads), eb = error(d, w, b, threads);
  for (int i = 0; i < 30; ++i) {
    if (ea < eb) {
      hi = b;
      b = a;
      eb = ea;
      a = hi - g * (hi - lo);
      ea = error(d, w, a, threads);
    } else {
      lo = a;
      a = b;
      ea = eb;
      b = lo + g * (hi - lo);
      eb = error(d, w, b, threads);
    }
  }
  return (lo + hi) / 2;
}

void gradient(const Data& d, const Weights& w, double k, int threads, Weights* grad) {
  std::vector<Weights> parts(threads);
  std::vector<std::thread> pool;
  const std::size_t n = d.entries.size();
  for (int t = 0; t < threads; ++t)
    pool.emplace_back([&, t] {
      Weights& g = parts[t];
      std::memset(&g, 0, sizeof g);
      for (std::size_t i = t; i < n; i += threads) {
        const Entry& e = d.entries[i];
        const double s = sigmoid(k, evalOf(d, e, w));
        // d error / d eval, then through the taper and the scale to each weight.
        const double base = -2.0 * (e.result - s) * s * (1 - s) * k * std::log(10.0) / 400.0 *
                            e.scale / kFullScale / kMaxPhase;
        const double gm = base * e.phase, ge = base * (kMaxPhase - e.phase);
        for (std::uint32_t j = e.first; j < e.first + e.count; ++j) {
          g.mg[d.index[j]] += gm * d.coeff[j];
          g.eg[d.index[j]] += ge * d.coeff[j];
        }
      }
    });
  for (auto& th : pool) th.join();
  std::memset(grad, 0, sizeof *grad);
  for (const Weights& p : parts)
    for (int i = 0; i < kTunedWeightCount; ++i) {
      grad->mg[i] += p.mg[i] / static_cast<double>(n);
      grad->eg[i] += p.eg[i] / static_cast<double>(n);
    }
}

// The weight table as the source holds it, one line per weight or row of weights.
struct Field {
  const char* name;
  int count;
  int rows;  // > 1: a table of rows of count / rows
};
constexpr Field kFields[] = {
    {"material", 5, 1},       {"bishopPair", 1, 0},      {"pst", 192, 6},
    {"knightMobility", 9, 1}, {"bishopMobility", 14, 1}, {"rookMobility", 15, 1},
    {"queenMobility", 28, 1}, {"passed", 6, 1},          {"passedFree", 6, 1},
    {"passedOwnKing", 1, 0},  {"passedEnemyKing", 1, 0}, {"doubled", 1, 0},
    {"isolated", 1, 0},       {"backward", 1, 0},        {"connected", 6, 1},
    {"shield", 2, 1},         {"kingOpenFile", 1, 0},    {"kingHalfOpenFile", 1, 0},
    {"kingAttack", 4, 1},     {"kingAttackers", 8, 1},   {"rookOpen", 1, 0},
    {"rookHalfOpen", 1, 0},   {"rookSeventh", 1, 0},     {"knightOutpost", 1, 0},
    {"bishopOutpost", 1, 0},  {"tempo", 1, 0},
};
constexpr const char* kPstNames[6] = {"king", "queen", "knight", "bishop", "rook", "pawn"};

std::string scoreText(const Score& s) {
  char text[32];
  std::snprintf(text, sizeof text, "{%d, %d}", s.mg, s.eg);
  return text;
}

std::string tableText(const TunedWeights& t, const std::string& command) {
  const Score* s = reinterpret_cast<const Score*>(&t);
  std::string out = "    // " + command + "\n";
  int at = 0;
  for (const Field& f : kFields) {
    out += std::string("    .") + f.name + " = ";
    if (f.rows == 0) {
      out += scoreText(s[at++]) + ",\n";
      continue;
    }
    const int per = f.count / f.rows;
    out += "{";
    for (int r = 0; r < f.rows; ++r) {
      if (f.rows > 1)
        out += std::string("\n        // ") + kPstNames[r] + ", rank 1 first\n        {";
      for (int i = 0; i < per; ++i) {
        if (i > 0) out += (f.rows > 1 && i % 4 == 0) ? ",\n         " : ", ";
        out += scoreText(s[at++]);
      }
      if (f.rows > 1) out += "},";
    }
    out += f.rows > 1 ? "\n    },\n" : "},\n";
  }
  return out;
}

bool writeTable(const char* path, const std::string& table) {
  std::ifstream in(path);
  if (!in) return false;
  std::stringstream all;
  all << in.rdbuf();
  const std::string text = all.str();
  const std::string begin = "// Weights begin\n", end = "// Weights end\n";
  const std::size_t b = text.find(begin), e = text.find(end);
  if (b == std::string::npos || e == std::string::npos || e < b) return false;
  const std::string next = text.substr(0, b + begin.size()) + table + text.substr(e);
  std::ofstream out(path, std::ios::trunc);
  out << next;
  return static_cast<bool>(out);
}

int fit(int argc, char** argv, const std::string& command) {
  long long epochs = 400, threads = 4;
  double rate = 2.0;
  double ridge = 1e-8;
  const char* writePath = nullptr;
  std::vector<const char*> files;
  for (int i = 0; i < argc; ++i) {
    const std::string a = argv[i];
    if ((a == "--epochs" || a == "--threads" || a == "--rate" || a == "--ridge" ||
         a == "--write") &&
        i + 1 >= argc)
      return tool::usage(kTool, "missing value after", argv[i]);
    if (a == "--epochs") {
      if (!readCount(argv[++i], 0, &epochs)) return tool::usage(kTool, "bad number", argv[i]);
    } else if (a == "--threads") {
      if (!readCount(argv[++i], 1, &threads) || threads > 256)
        return tool::usage(kTool, "bad number", argv[i]);
    } else if (a == "--rate") {
      char* end = nullptr;
      rate = std::strtod(argv[++i], &end);
      if (end == argv[i] || *end != '\0' || !(rate > 0))
        return tool::usage(kTool, "bad rate", argv[i]);
    } else if (a == "--ridge") {
      char* end = nullptr;
      ridge = std::strtod(argv[++i], &end);
      if (end == argv[i] || *end != '\0' || !(ridge >= 0))
        return tool::usage(kTool, "bad ridge", argv[i]);
    } else if (a == "--write") {
      writePath = argv[++i];
    } else if (a.size() > 1 && a[0] == '-') {
      return tool::usage(kTool, "unknown option", argv[i]);
    } else {
      files.push_back(argv[i]);
    }
  }
  if (files.empty()) return tool::usage(kTool, "fit needs position files");
  refusalLanguage = Language::kEnglish;
  Data data;
  if (!loadData(files, &data)) return tool::kExitRefused;
  if (data.entries.empty()) {
    std::fprintf(stderr, "%s: no positions\n", kTool);
    return tool::kExitRefused;
  }
  const int nThreads = static_cast<int>(threads);
  Weights w;
  const Score* start = reinterpret_cast<const Score*>(&tunedWeights);
  for (int i = 0; i < kTunedWeightCount; ++i) {
    w.mg[i] = start[i].mg;
    w.eg[i] = start[i].eg;
  }
  const Weights w0 = w;
  const double k = fitK(data, w, nThreads);
  const double before = error(data, w, k, nThreads);
  std::printf("%zu positions, %zu terms; K %.4f; error before %.6f\n", data.entries.size(),
              data.index.size(), k, before);
  std::fflush(stdout);

  // Weights that too few positions hold keep their value: the fit would only follow noise.
  std::vector<int> seen(kTunedWeightCount, 0);
  for (std::uint16_t i : data.index) ++seen[i];
  std::vector<bool> frozen(kTunedWeightCount);
  int frozenCount = 0;
  for (int i = 0; i < kTunedWeightCount; ++i) {
    frozen[i] = seen[i] < kMinSeen;
    frozenCount += frozen[i] ? 1 : 0;
  }
  std::printf("%d of %d weights held by fewer than %d positions stay as they are\n", frozenCount,
              kTunedWeightCount, kMinSeen);

  // Adam over every other weight, the whole data each pass.
  Weights m{}, v{}, g;
  const double beta1 = 0.9, beta2 = 0.999;
  for (long long epoch = 1; epoch <= epochs; ++epoch) {
    gradient(data, w, k, nThreads, &g);
    // The ridge pulls every weight toward its starting value: what the data hardly tells
    // apart (the middle- and end-game halves of a rare term) stays near it.
    for (int i = 0; i < kTunedWeightCount; ++i) {
      g.mg[i] += 2 * ridge * (w.mg[i] - w0.mg[i]);
      g.eg[i] += 2 * ridge * (w.eg[i] - w0.eg[i]);
    }
    const double c1 = 1 - std::pow(beta1, static_cast<double>(epoch));
    const double c2 = 1 - std::pow(beta2, static_cast<double>(epoch));
    for (int i = 0; i < kTunedWeightCount; ++i) {
      if (frozen[i]) continue;
      m.mg[i] = beta1 * m.mg[i] + (1 - beta1) * g.mg[i];
      m.eg[i] = beta1 * m.eg[i] + (1 - beta1) * g.eg[i];
      v.mg[i] = beta2 * v.mg[i] + (1 - beta2) * g.mg[i] * g.mg[i];
      v.eg[i] = beta2 * v.eg[i] + (1 - beta2) * g.eg[i] * g.eg[i];
      w.mg[i] -= rate * (m.mg[i] / c1) / (std::sqrt(v.mg[i] / c2) + 1e-12);
      w.eg[i] -= rate * (m.eg[i] / c1) / (std::sqrt(v.eg[i] / c2) + 1e-12);
    }
    if (epoch % 50 == 0 || epoch == epochs) {
      std::printf("epoch %lld: error %.6f\n", epoch, error(data, w, k, nThreads));
      std::fflush(stdout);
    }
  }

  TunedWeights fitted;
  Score* out = reinterpret_cast<Score*>(&fitted);
  for (int i = 0; i < kTunedWeightCount; ++i)
    out[i] = Score{static_cast<int>(std::lround(w.mg[i])), static_cast<int>(std::lround(w.eg[i]))};
  for (int i = 0; i < kTunedWeightCount; ++i) {
    w.mg[i] = out[i].mg;
    w.eg[i] = out[i].eg;
  }
  std::printf("error after %.6f (rounded weights, K %.4f)\n", error(data, w, k, nThreads), k);
  const std::string table = tableText(fitted, command);
  if (writePath != nullptr) {
    if (!writeTable(writePath, table)) {
      std::fprintf(stderr, "%s: cannot replace the weight table in %s\n", kTool, writePath);
      return tool::kExitRefused;
    }
    std::printf("weights written to %s\n", writePath);
  } else {
    std::fputs(table.c_str(), stdout);
  }
  return tool::finish(kTool);
}

int run(int argc, char** argv) {
  int status = 0;
  if (argc < 2) return tool::usage(kTool, "play or fit expected");
  if (tool::helpOrVersion(kTool, argv[1], kUsage, &status)) return status;
  initScratchBoard();
  const std::string mode = argv[1];
  if (mode == "play") return play(argc - 2, argv + 2);
  if (mode == "fit") {
    std::string command = "sach-tune";
    for (int i = 1; i < argc; ++i) command += std::string(" ") + argv[i];
    return fit(argc - 2, argv + 2, command);
  }
  return tool::usage(kTool, "play or fit expected", argv[1]);
}

}  // namespace
}  // namespace sach

int main(int argc, char** argv) { return sach::run(argc, argv); }
