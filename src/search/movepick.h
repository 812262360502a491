// Move ordering of the strong search as a staged picker: the table's move first, tested on
// the board before anything is generated; then the captures by victim, attacker and
// capture history, each put to the exchange test only when it is picked, those that lose
// material set aside; killers, the counter move and the quiet moves by the butterfly and
// continuation histories; the losing captures and under-promotions last. The records stay
// where the generator put them: only an index array is sorted, one pick at a time, with
// each index's ordering value kept beside it so that a pick scans one packed array.
#pragma once

#include <cstdint>

#include "board/bitboard.h"
#include "board/makemove.h"
#include "search/history.h"
#include "search/see.h"
#include "search/tt.h"

namespace sach {

// Ordering values, one range per stage, as the search reads them for its reductions.
constexpr int kTableMoveOrder = 1 << 30;
constexpr int kGoodCaptureOrder = 1 << 28;
constexpr int kKillerOrder = 1 << 27;  // +2, +1: the killers, +0: the counter move
constexpr int kBadCaptureOrder = -(1 << 28);

// An ordering value of a capture that loses material (or of an under-promotion).
inline bool losing(int order) { return order < kBadCaptureOrder / 2; }

enum class PickStage { kTableMove, kGenerate, kGoodCaptures, kQuiets, kBadCaptures, kDone };

// What a node's picker reads and where it writes: the node's move list and its
// scratch (ordering values by list index, the index array), the record the table's move
// is built in, and the histories.
struct PickerInput {
  MoveRecord* list;
  int* order;
  int* index;   // 2 * kMoveListSize
  int* values;  // 2 * kMoveListSize: the ordering value of each index, beside it
  MoveRecord* tableRecord;
  const Bitboards* bits;  // the position's piece sets
  const History* history;
  PackedMove tableMove;
  PackedMove killers[2];
  PackedMove counter;
  PieceTo previous[2];  // the moves one and two plies back
  // The capture search's order: no exchange test (the search tests what it keeps), and
  // without check only captures and promotions are generated.
  bool captureSearch;
  bool inCheck;
};

class MovePicker {
 public:
  explicit MovePicker(const PickerInput& in) : in_(in) {}

  // The next move of the calling thread's game position, with its ordering value in
  // *order; nullptr when every legal move has been handed out, each exactly once.
  const MoveRecord* next(int* order);

  PickStage stage() const { return stage_; }

  // The quiet moves not yet handed out, dropped: the caller would prune every one of them.
  // Returns how many there were (0 outside the quiet stage).
  int skipQuiets();
  // Whether a quiet move not yet handed out gives check (false outside the quiet stage).
  bool quietCheckAhead(const CheckSquares& checks) const;

 private:
  bool tableMoveIsLegal();
  void generate();
  int pickBest(int from, int end);
  int scoreCapture(const MoveRecord& m) const;
  int scoreQuiet(const MoveRecord& m, PackedMove p) const;

  PickerInput in_;
  PickStage stage_ = PickStage::kTableMove;
  bool tableYielded_ = false;
  int captureEnd_ = 0;  // index[0 .. captureEnd_): captures and queen promotions
  int lateCursor_ = 0;  // index[.. lateEnd_): the under-promotions after them
  int lateEnd_ = 0;
  int quietEnd_ = 0;  // index[kMoveListSize .. quietEnd_): quiet moves
  int cursor_ = 0;    // the next index to pick from in the current stage
  int badEnd_ = 0;    // index[0 .. badEnd_): captures set aside as losing
  // The histories the quiet moves are scored by, looked up once per node: the side's
  // butterfly table, the continuation tables of the moves one and two plies back (null
  // where there was none).
  const int (*butterfly_)[64] = nullptr;
  const std::int16_t (*continuation_[2])[64] = {nullptr, nullptr};
};

}  // namespace sach
