// The strong search's evaluations by name; the choice is a setting, read at the start of
// each search.

#include "search/evaluation.h"

#include <algorithm>

#include "board/position.h"
#include "eval/eval.h"
#include "eval/nnue.h"
#include "eval/tuned.h"
#include "search/tt.h"

namespace sach {

namespace {

int classicOf(const Bitboards&) { return classicEvaluation(); }

const NamedEvaluation kEvaluations[] = {
    {"nnue", learnedEvaluation},
    {"tuned", tunedEvaluation},
    {"classic", classicOf},
};
constexpr int kEvaluationCount = sizeof kEvaluations / sizeof kEvaluations[0];

// The index of the selected one in kEvaluations; written only between searches.
int selectedIndex = 0;

}  // namespace

int classicEvaluation() {
  // The phase of the position itself: a side plays its end-game tables once the opponent
  // has no queen. The flags are per thread, so each search thread keeps its own.
  gpos.ending[0] = gpos.ending[1] = 1;
  for (int side = 0; side < 2; ++side) {
    const int end = slotsBegin(side, kQueen) + slotCount(side, kQueen);
    for (int s = slotsBegin(side, kQueen); s < end; ++s)
      if (holds(gpos.gpiece[s])) gpos.ending[1 - side] = 0;
  }
  const int v = sideSign(gpos.gonmove) * evaluate();
  return std::clamp(v, -kStrongMateBound + 1, kStrongMateBound - 1);
}

int learnedEvaluation(const Bitboards&) { return nnueSearchEvaluation(); }

const NamedEvaluation* strongEvaluations(int* count) {
  *count = kEvaluationCount;
  return kEvaluations;
}

bool selectEvaluation(const std::string& name) {
  for (int i = 0; i < kEvaluationCount; ++i) {
    if (name == kEvaluations[i].name) {
      // The table's static evaluations are the old function's.
      if (i != selectedIndex) clearTable();
      selectedIndex = i;
      return true;
    }
  }
  return false;
}

bool loadEvalFile(const std::string& path, char* err, std::size_t errSize) {
  if (path == kBuiltinNet) {
    loadEmbeddedNet();
  } else if (!loadNetFile(path.c_str(), err, errSize)) {
    return false;
  }
  clearTable();
  return true;
}

const char* selectedEvaluation() { return kEvaluations[selectedIndex].name; }

Evaluation selectedEvaluationFunction() { return kEvaluations[selectedIndex].evaluate; }

}  // namespace sach
