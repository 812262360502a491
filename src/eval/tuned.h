// The tuned evaluation of the strong search: material with the bishop pair, piece squares,
// mobility, pawn structure, king safety, rooks and outposts, tapered between the middle
// game and the end game by the material on the board, with drawish endings scaled down and
// a bare king driven to the edge. Its weights are fitted to the engine's own games by
// tools/tune.cpp.
#pragma once

#include "board/bitboard.h"

namespace sach {

// A weight for the middle game and one for the end game, in centipawns.
struct Score {
  int mg;
  int eg;
};

// Every weight of the evaluation, each a Score: the tuner reads and writes them as one
// array of kTunedWeightCount Scores, in this order.
struct TunedWeights {
  Score material[5];  // pawn, knight, bishop, rook, queen
  Score bishopPair;
  // Piece squares by kind (king, queen, knight, bishop, rook, pawn) and square from the
  // owner's side, files mirrored: index relative rank * 4 + (file a..d, h..e as a..d).
  Score pst[6][32];
  // Mobility by the number of safe squares a piece reaches: empty or an opponent's, and
  // not attacked by an opposing pawn.
  Score knightMobility[9];
  Score bishopMobility[14];
  Score rookMobility[15];
  Score queenMobility[28];
  // Pawn structure; passed and connected pawns by relative rank 2..7.
  Score passed[6];
  Score passedFree[6];     // nothing stands on its way to the last rank
  Score passedOwnKing;     // per square from its own king to the stop square, times rank
  Score passedEnemyKing;   // the same for the opponent's king
  Score doubled;           // a pawn with an own pawn ahead on its file
  Score isolated;          // no own pawn on the neighbouring files
  Score backward;          // cannot be guarded by a pawn and its stop square is attacked
  Score connected[6];      // guarded by a pawn, or beside one
  Score shield[2];         // own pawn one and two ranks ahead of the king, its file and beside
  Score kingOpenFile;      // a file at or beside the king with no pawn at all
  Score kingHalfOpenFile;  // ... with only the opponent's pawns
  Score kingAttack[4];     // per square around the opposing king reached: N, B, R, Q
  Score kingAttackers[8];  // by the number of pieces reaching the squares around that king
  Score rookOpen;
  Score rookHalfOpen;
  Score rookSeventh;    // on the seventh with the opponent's king or pawns on the eighth/seventh
  Score knightOutpost;  // ranks 4..6, guarded by a pawn, no opposing pawn can chase it
  Score bishopOutpost;
  Score tempo;  // for the side to move
};
constexpr int kTunedWeightCount = static_cast<int>(sizeof(TunedWeights) / sizeof(Score));

// The fitted weights (tools/tune.cpp); tunedWeights starts as a copy, and only the tuner
// and the tests change it, never while a search runs.
extern const TunedWeights kTunedWeights;
extern TunedWeights tunedWeights;

// Game phase from the material on the board: knight and bishop 1, rook 2, queen 4, at most
// kMaxPhase (the starting material); 0 is a bare ending.
constexpr int kMaxPhase = 24;
int tunedPhase();

// Ending scale in 64ths applied to the tapered score: 64 normal, less where the side ahead
// cannot or can hardly win.
constexpr int kFullScale = 64;

// The tuned evaluation of the calling thread's game position, in centipawns for the side
// to move. Per-thread state only (its pawn table), so every search thread may call it.
int tunedEvaluation();
// The same from the position's piece sets, kept beside it by the caller (the search).
int tunedEvaluation(const Bitboards& bits);

// What the evaluation is made of for the tuner: per weight, how often it counts for White
// less for Black; the phase, the scale and the part that no weight carries (the bare-king
// drive). The White-view score is scale * taper(sum coeff * weight) / 64 + fixed.
struct TunedTrace {
  int coeff[kTunedWeightCount];
  int phase;
  int scale;
  int fixed;
};
// Evaluates the game position from scratch (no pawn table) with tunedWeights, fills *trace
// and returns the White-view score.
int tunedTrace(TunedTrace* trace);

}  // namespace sach
