// One thread of the strong search and everything it owns: its move lists and the path
// from the root (keys, draw state, checks, static evaluations, the principal variation),
// its histories, its root moves and its counters. Nothing of a search lives outside a
// worker but the shared table and the pool's control of the running search.
#pragma once

#include <atomic>
#include <cstdint>

#include "board/bitboard.h"
#include "board/makemove.h"
#include "board/position.h"
#include "eval/nnue.h"
#include "search/evaluation.h"
#include "search/history.h"
#include "search/spawn.h"
#include "search/tt.h"

namespace sach {

struct RootMove {
  MoveRecord move;
  int score;
  int previousScore;
  int selDepth;
  int pvLength;
  std::uint64_t nodes;  // searched under this move since the search began
  PackedMove pv[kStrongMaxPly];
};

struct Worker {
  int id = 0;  // 0: the main thread, which reports and decides when to stop
  Thread thread;
  Evaluation evaluate = nullptr;  // the selected evaluation, taken at the search's start
  // The root a helper searches: the caller's game position, copied as one value; the main
  // worker searches the caller's own. The history below the root is not needed: the
  // search takes back only the moves it made, and the game's repetitions are in the
  // shared record of positions.
  Position position;

  // The path, by ply.
  MoveRecord lists[kStrongMaxPly + 1][kMoveListSize];
  int order[kStrongMaxPly + 1][kMoveListSize];       // ordering values, by list index
  int index[kStrongMaxPly + 1][2 * kMoveListSize];   // the picker's order of the list
  int values[kStrongMaxPly + 1][2 * kMoveListSize];  // the ordering value of each index
  MoveRecord tableMoves[kStrongMaxPly + 1];          // the table's move, built by the picker
  PieceTo moved[kStrongMaxPly + 2];                  // the move made at each ply
  std::uint64_t keys[kStrongMaxPly + 2];
  int reversible[kStrongMaxPly + 2];  // plies since the last capture, pawn move or null move
  bool bare[kStrongMaxPly + 2];       // too little material left to mate
  bool checked[kStrongMaxPly + 2];    // the side to move is in check
  int evals[kStrongMaxPly + 2];
  Bitboards bits[kStrongMaxPly + 2];  // the pieces by side and kind
  PackedMove pv[kStrongMaxPly + 1][kStrongMaxPly + 1];
  int pvLength[kStrongMaxPly + 1];

  History history;

  RootMove rootMoves[kMoveListSize];
  int rootCount = 0;
  int pvIndex = 0;
  int maxPly = kStrongMaxPly;
  int selDepth = 0;
  int completedDepth = 0;
  std::atomic<std::uint64_t> nodes{0};
  std::uint64_t sinceCheck = 0;
  std::uint64_t probes = 0;  // table probes and hits of the search, for the hit rate
  std::uint64_t hits = 0;

  NnueStack nnue;  // the learned evaluation's accumulators by ply (nnueRoot, nnueMoved)
};

}  // namespace sach
