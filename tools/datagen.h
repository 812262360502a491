// The training record of the learned evaluation: one quiet position of a self-play game
// with the search's score and the game's result, 32 bytes, little-endian. sach-datagen
// writes it, tools/nnue-train.py reads a file of them as one memory-mapped array.
#pragma once

#include <cstdint>

namespace sach {

// Piece nibbles of the record: colour * 6 + kind, kind 0 pawn, 1 knight, 2 bishop, 3 rook,
// 4 queen, 5 king (the network's input order).
constexpr int kNibbleKinds = 6;

struct TrainingRecord {
  std::uint64_t occupied;   // bit s set when square s (0 = a1 .. 63 = h8) holds a piece
  std::uint8_t pieces[16];  // the pieces in rising square order, two per byte, low first
  std::int16_t score;       // the search's score in centipawns, White's view
  std::uint8_t result;      // 0 Black won, 1 drawn, 2 White won
  std::uint8_t sideToMove;  // 0 White, 1 Black
  std::uint32_t game;       // number of the game, from 0 (resuming skips games present)
};
static_assert(sizeof(TrainingRecord) == 32, "the training record is 32 bytes");

}  // namespace sach
