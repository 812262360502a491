// sach-perft: counts the move paths of a given length from a position, the standard
// proof of a move generator. Every path is walked with the program's own generator and
// forwardMove/backwardMove, so the count checks making and taking back moves too.
//
//   sach-perft DEPTH [POSITION_FILE] [--divide]
//   sach-perft DEPTH --fen "FEN" [--divide]

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "fen.h"
#include "hashtable.h"
#include "makemove.h"
#include "movegen.h"
#include "position.h"

namespace sach {
namespace {

constexpr int kMaxPerftDepth = 20;
constexpr unsigned kPerftKeySeed = 1;
constexpr int kExitBadInput = 2;
constexpr int kErrSize = 256;

// One move list per ply, so that counting allocates nothing.
MoveRecord plyMoves[kMaxPerftDepth][kMoveListSize];

// Legal moves of the game position into the list of ply `ply`.
int generatePly(int ply) { return generateMoves(plyMoves[ply], GenMode::kAll); }

// Move paths of length d from the game position; the last ply is only counted.
std::uint64_t perft(int d, int ply) {
  if (d == 1) return static_cast<std::uint64_t>(generateMoves(nullptr, GenMode::kCount));
  const int count = generatePly(ply);
  std::uint64_t nodes = 0;
  for (int i = 0; i < count; ++i) {
    forwardMove(plyMoves[ply][i]);
    nodes += perft(d - 1, ply + 1);
    backwardMove();
  }
  return nodes;
}

// Coordinate text of a move (e2e4, e7e8q), the form other engines print in a divide.
void moveText(const MoveRecord& m, char* out) {
  static const char kPromotion[] = "  qnbr";
  out[0] = static_cast<char>('a' + m.fromCol - 2);
  out[1] = static_cast<char>('1' + m.fromRow - 2);
  out[2] = static_cast<char>('a' + m.toCol - 2);
  out[3] = static_cast<char>('1' + m.toRow - 2);
  out[4] = isPromotion(m.special) ? kPromotion[m.special] : '\0';
  out[5] = '\0';
}

int usage(const char* what) {
  std::fprintf(stderr,
               "sach-perft: %s (pouzitie: sach-perft HLBKA [SUBOR_POZICIE | --fen \"FEN\"] "
               "[--divide])\n",
               what);
  return kExitBadInput;
}

// Reads DEPTH: a decimal number 1..kMaxPerftDepth, nothing else.
bool parseDepth(const char* s, int* d) {
  if (*s == '\0') return false;
  int v = 0;
  for (; *s != '\0'; ++s) {
    if (*s < '0' || *s > '9') return false;
    v = v * 10 + (*s - '0');
    if (v > kMaxPerftDepth) return false;
  }
  if (v < 1) return false;
  *d = v;
  return true;
}

int run(int argc, char** argv) {
  // 1. Arguments.
  if (argc < 2) return usage("chyba hlbka");
  int d = 0;
  if (!parseDepth(argv[1], &d)) return usage("hlbka musi byt cele cislo od 1 do 20");
  const char* fen = nullptr;
  const char* file = nullptr;
  bool divide = false;
  for (int i = 2; i < argc; ++i) {
    if (std::strcmp(argv[i], "--divide") == 0) {
      divide = true;
    } else if (std::strcmp(argv[i], "--fen") == 0) {
      if (i + 1 >= argc) return usage("za --fen chyba FEN");
      if (fen != nullptr || file != nullptr) return usage("pozicia je zadana viackrat");
      fen = argv[++i];
    } else if (argv[i][0] == '-' && argv[i][1] == '-') {
      return usage("neznama volba");
    } else {
      if (fen != nullptr || file != nullptr) return usage("pozicia je zadana viackrat");
      file = argv[i];
    }
  }

  // 2. The position.
  char err[kErrSize] = "";
  if (fen != nullptr) {
    if (!setFen(fen, err, sizeof err)) {
      std::fprintf(stderr, "sach-perft: %s\n", err);
      return kExitBadInput;
    }
  } else {
    resetGame();
    if (file != nullptr) {
      const LoadResult r = loadPositionFile(file, err, sizeof err);
      if (r == LoadResult::kMissing) {
        std::fprintf(stderr, "sach-perft: subor %s sa neda otvorit\n", file);
        return kExitBadInput;
      }
      if (r == LoadResult::kRefused) {
        std::fprintf(stderr, "sach-perft: %s\n", err);
        return kExitBadInput;
      }
    } else {
      setupPieces();
    }
    initKeysSeeded(kPerftKeySeed);
  }

  // 3. Count, per root move when dividing.
  const auto start = std::chrono::steady_clock::now();
  std::uint64_t nodes = 0;
  if (divide) {
    const int count = generatePly(0);
    for (int i = 0; i < count; ++i) {
      const MoveRecord& m = plyMoves[0][i];
      std::uint64_t n = 1;
      if (d > 1) {
        forwardMove(m);
        n = perft(d - 1, 1);
        backwardMove();
      }
      char text[6];
      moveText(m, text);
      std::printf("%s: %llu\n", text, static_cast<unsigned long long>(n));
      nodes += n;
    }
  } else {
    nodes = perft(d, 0);
  }
  const double seconds =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();

  // 4. Time, speed and the count.
  const double speed = seconds > 0 ? static_cast<double>(nodes) / seconds : 0.0;
  std::printf("cas: %.3f s, rychlost: %.0f uzlov/s\n", seconds, speed);
  std::printf("nodes: %llu\n", static_cast<unsigned long long>(nodes));
  return 0;
}

}  // namespace
}  // namespace sach

int main(int argc, char** argv) { return sach::run(argc, argv); }
