// Arbitrary bytes as a net file for the learned evaluation. The first byte picks how they
// are read: even, as the whole file; odd, as the weights of a file with a good header and
// the right size (the bytes repeated to fill it), which reaches the checks of the weights
// and the evaluation. The loader either refuses with one line, the net in use unchanged,
// or takes a net with which the incremental accumulators, the portable and the vector
// path all give the same evaluation. Anything else aborts.

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "board/fen.h"
#include "board/makemove.h"
#include "board/movegen.h"
#include "board/position.h"
#include "board/rules.h"
#include "eval/nnue.h"

using namespace sach;

namespace {

void die(const char* what) {
  std::fprintf(stderr, "%s\n", what);
  std::abort();
}

const char kFen[] = "r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq - 0 1";

void setUp() {
  char err[256];
  if (!setFen(kFen, err, sizeof err)) die(err);
}

// Both paths, from scratch and move by move along a few moves, agree.
void checkEvaluations() {
  setUp();
  static NnueStack stack;
  nnueRoot(&stack);
  MoveRecord list[kMoveListSize];
  for (int ply = 0; ply < 6; ++ply) {
    nnueUseVector(false);
    const int portable = nnueEvaluation();
    nnueUseVector(true);
    if (nnueEvaluation() != portable) die("the vector path differs from the portable one");
    if (nnueSearchEvaluation() != portable) die("the accumulator differs from the board's");
    const int count = generateMoves(list, GenMode::kAll);
    if (count == 0) break;
    forwardMove(list[(ply * 7) % count]);
    nnueMoved();
  }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  initScratchBoard();
  rules = Rules::kStandard;
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  loadEmbeddedNet();
  setUp();
  const int before = nnueEvaluation();
  std::vector<unsigned char> image;
  if (data[0] % 2 == 0) {
    image.assign(data + 1, data + size);
  } else {
    image.assign(kNetFileSize, 0);
    std::memcpy(image.data(), "SACHNNUE", 8);
    const std::uint32_t words[5] = {kNnueInputs, kHidden, kNnueQa, kNnueQb, kEvalScale};
    for (int i = 0; i < 5; ++i)
      for (int k = 0; k < 4; ++k)
        image[8 + 4 * i + k] = static_cast<unsigned char>(words[i] >> (8 * k));
    for (std::size_t i = kNetHeaderSize; i < image.size() && size > 1; ++i)
      image[i] = data[1 + (i - kNetHeaderSize) % (size - 1)];
  }
  char err[256] = "";
  if (!loadNet(image.data(), image.size(), err, sizeof err)) {
    if (err[0] == '\0' || std::strchr(err, '\n') != nullptr) die("a refusal of no single line");
    setUp();
    if (nnueEvaluation() != before) die("a refused net changed the evaluation");
    return 0;
  }
  checkEvaluations();
  return 0;
}
