// The score scales of the two searches, where every evaluation and search reads them.
#pragma once

namespace sach {

// The program's own search: centipawns for the side to move; a mated side scores
// -kMateScore - kMateStep * plies (plies of search still to go at the mate).
constexpr int kMateScore = 150000;
constexpr int kMateStep = 2000;             // a mate with one more ply to go weighs this much more
constexpr int kMateBound = kMateScore - 1;  // |score| above it is a mate score

// The strong search: centipawns for the side to move; a mate in p plies from the root
// scores kStrongMate - p, its loss -(kStrongMate - p). An evaluation stays strictly
// inside +-kStrongMateBound.
constexpr int kStrongMate = 32000;
constexpr int kStrongMaxPly = 100;                             // deepest ply of any line
constexpr int kStrongMateBound = kStrongMate - kStrongMaxPly;  // beyond it: a mate score
constexpr int kStrongInfinity = kStrongMate + 1;

}  // namespace sach
