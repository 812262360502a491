// The evaluations the strong search can call, and the choice among them.
#pragma once

#include <cstddef>
#include <string>

#include "board/bitboard.h"

namespace sach {

// A static evaluation of the calling thread's game position, in centipawns for the side to
// move, given the position's piece sets (kept beside it by the search). It may keep state
// of its own per thread, but must not write shared globals (hodn), since every search
// thread calls it.
using Evaluation = int (*)(const Bitboards&);

struct NamedEvaluation {
  const char* name;
  Evaluation evaluate;
};

// The program's own evaluation terms (material, piece squares, mobility, pawn files),
// from scratch, with the phase of the position itself.
int classicEvaluation();

// The learned evaluation as the search calls it (nnueSearchEvaluation: the search keeps
// its accumulators, by nnueRoot and nnueMoved).
int learnedEvaluation(const Bitboards&);

// The evaluations to choose from, the first the default; count in *count.
const NamedEvaluation* strongEvaluations(int* count);
// Selects one by name (outside a search); false, with the choice unchanged, when unknown.
bool selectEvaluation(const std::string& name);
const char* selectedEvaluation();
// The selected one's function, which a search takes at its start.
Evaluation selectedEvaluationFunction();

// Loads the net of the learned evaluation (EvalFile) from `path`, or the one built into
// the program for "builtin", and empties the table, whose scores came from the old net;
// outside a search. A file that is no net of this program is refused with one line in
// err, and the net in use stays.
constexpr char kBuiltinNet[] = "builtin";
bool loadEvalFile(const std::string& path, char* err, std::size_t errSize);

}  // namespace sach
