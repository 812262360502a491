// The win/draw/loss model of UCI_ShowWDL.

#include "engine/wdl.h"

#include <algorithm>
#include <cmath>

#include "board/position.h"
#include "eval/nnue.h"

namespace sach {

// Fitted by tools/wdl-fit.py on 120 games of the strong search against itself at 4 s +
// 0.05 s, 15940 positions, with the nnue evaluation and net 1 (see the README).
const WdlModel kWdlModel = {{7.5524, -8.8260, 3.0192}, {4.6121, -3.9565, 1.1651}};

int materialCount() {
  static constexpr int kValue[kPawn + 1] = {0, 0, 9, 3, 3, 5, 1};  // by piece kind
  int sum = 0;
  for (int row = kFirstRow; row <= kLastRow; ++row)
    for (int col = kFirstCol; col <= kLastCol; ++col)
      sum += kValue[std::abs(gpos.ga[squareCode(row, col)])];
  return sum;
}

Wdl wdlOf(int score, int mate, int material, const WdlModel& model) {
  if (mate > 0) return {1000, 0, 0};
  if (mate < 0) return {0, 0, 1000};
  const double m = std::clamp(material, 10, 78) / static_cast<double>(kStartMaterial);
  const auto quadratic = [m](const double(&c)[3]) { return (c[0] * m + c[1]) * m + c[2]; };
  const double a = std::max(0.0, quadratic(model.a) * kEvalScale);
  const double b = std::max(1.0, quadratic(model.b) * kEvalScale);
  const double x = std::clamp(score, -4000, 4000);
  const int win = static_cast<int>(std::lround(1000 / (1 + std::exp((a - x) / b))));
  const int loss = static_cast<int>(std::lround(1000 / (1 + std::exp((a + x) / b))));
  const int draw = std::max(0, 1000 - win - loss);
  return {win, draw, 1000 - win - draw};
}

}  // namespace sach
