// Alpha-beta search with pre-searches and capture search, and the engine move.
#pragma once

#include "makemove.h"

namespace sach {

constexpr int kMateScore = 150000;   // a mated side scores -kMateScore - 2000 * plies
constexpr int kMateBound = 149999;   // |score| above it is a mate score
constexpr int kInfinity = 400000;    // root window
constexpr int kMaxDepth = 20;        // deepest search start-up accepts

// Most history records a search at `searchDepth` pushes above the game's half-moves.
int searchHistoryNeed(int searchDepth);

int alphaBeta(int plies, int* bestSlot, int score, char* line, int alpha, int beta,
              int captures, int mateDepth, int standPat);

// Chooses a move for the side to move (gcm > 0): orders gmove, prints "rozmyslam...",
// searches, stores hodn and variant, sets engine; returns the 1-based move number.
int engineMove();

}  // namespace sach
