// Win, draw and loss chances from a score: the model behind UCI_ShowWDL, fitted to the
// strong search's own games by tools/wdl-fit.py. A score of x centipawns for the side to
// move on a board with material m wins with 1 / (1 + exp((a(m) - x) / b(m))) and loses
// with 1 / (1 + exp((a(m) + x) / b(m))); the rest is the draw. a and b are quadratics in
// m / 78 (78: the material of the start position), so that the same score is worth more
// when little material is left to draw with.
#pragma once

namespace sach {

// The material the model reads: pawn 1, knight and bishop 3, rook 5, queen 9, both sides.
constexpr int kStartMaterial = 78;
int materialCount();  // of the calling thread's game position

// Per mille, summing to 1000.
struct Wdl {
  int win;
  int draw;
  int loss;
  bool operator==(const Wdl&) const = default;
};

// The model's coefficients, highest power first, in units of the evaluation scale
// (kEvalScale, nnue.h: the centipawns of a score are read in that unit, so a net trained
// to another scale keeps the model to first order); fitted by tools/wdl-fit.py.
struct WdlModel {
  double a[3];
  double b[3];
};
extern const WdlModel kWdlModel;

// The chances of a score for the side to move in centipawns, or of a mate in `mate`
// moves (positive: the side to move mates; 0: no mate), with `material` on the board
// (read between 10 and 78).
Wdl wdlOf(int score, int mate, int material, const WdlModel& model = kWdlModel);

}  // namespace sach
