// The learned evaluation (nnue): a network over the 768 piece-on-square inputs from each
// side's point of view, a first layer of kHidden per side with clipped ReLU, the halves
// joined side to move first, one output in centipawns. Its first layer is kept as an
// accumulator per ply and updated by each move, so that a node costs a few vector
// additions and the output layer. The net is built into the program (tools/nnue-train.py
// makes it); loadNetFile loads another.
#pragma once

#include <cstddef>
#include <cstdint>

namespace sach {

// The evaluation scale: a score of s centipawns means a win probability of
// 1 / (1 + exp(-s / kEvalScale)). The trainer's sigmoid reads it from here.
constexpr int kEvalScale = 160;

constexpr int kNnueInputs = 768;  // colour (own, other) x kind (pawn .. king) x square
constexpr int kHidden = 256;      // first layer, per side
constexpr int kNnueQa = 255;      // first-layer weights and accumulators in 1/kNnueQa
constexpr int kNnueQb = 512;      // output weights in 1/kNnueQb

// The net file: a header of kNetHeaderSize bytes ("SACHNNUE", then as 32-bit little-endian
// words the inputs, the hidden size, kNnueQa, kNnueQb and kEvalScale), then the first
// layer's weights [input][hidden] and biases [hidden] and the output weights [2 * hidden],
// all 16-bit, and the output bias, 32-bit; nothing after it.
constexpr std::size_t kNetHeaderSize = 28;
constexpr std::size_t kNetFileSize =
    kNetHeaderSize + 2 * (std::size_t{kNnueInputs} * kHidden + kHidden + 2 * kHidden) + 4;

// Loads the net from `data` (size bytes); false with one line in err when it is not a net
// of this shape, and the net in use stays. Outside a search.
bool loadNet(const unsigned char* data, std::size_t size, char* err, std::size_t errSize);
// The same from a file: missing, unreadable, a directory, too short or too long are
// refused alike.
bool loadNetFile(const char* path, char* err, std::size_t errSize);
// Back to the net built into the program.
void loadEmbeddedNet();
// What the net in use was loaded from: "built in" or the file's path.
const char* netName();

// The learned evaluation of the calling thread's game position from scratch, in
// centipawns for the side to move.
int nnueEvaluation();

// ---------------------------------------------------------------------------------------
// The accumulators of a search worker

constexpr int kNnueStackSize = 128;  // plies above the root a search may reach

// What one move changes: at most two pieces leave a square and two arrive (castling).
struct NnueDelta {
  std::int16_t removed[2][2];  // [count][perspective] input indices
  std::int16_t added[2][2];
  std::uint8_t removedCount;
  std::uint8_t addedCount;
};

struct alignas(64) NnueAccumulator {
  std::int16_t values[2][kHidden];  // [perspective: White, Black]
  NnueDelta delta;                  // the move that led here from the ply below
  bool computed;
};

// A worker's stack of accumulators, by ply from its search's root.
struct NnueStack {
  NnueAccumulator ply[kNnueStackSize];
  int rootPly;  // pgt at the root
};

// The calling thread searches with `stack` from the game position as it stands: its root
// accumulator is computed from the board.
void nnueRoot(NnueStack* stack);
// A move was just made on the game position (forwardMove): its changes are noted, and the
// accumulator is brought up to date only when the position is evaluated.
void nnueMoved();
// The learned evaluation of the game position within a search begun by nnueRoot, every
// move since then noted by nnueMoved: incremental, in centipawns for the side to move.
int nnueSearchEvaluation();

// The vector path (AVX2) is used when the processor has it; the tests switch it off to
// compare the two. Returns whether it is on.
bool nnueUseVector(bool on);

}  // namespace sach
