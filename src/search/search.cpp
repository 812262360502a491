// The engine: a fixed-depth negamax alpha-beta search on the game position itself, with
// shallower pre-searches that end a node early when they find a forced mate, a capture
// search at the leaves, and an incrementally kept score; and the engine move at the root.
#include "search/search.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "board/draws.h"
#include "board/hashtable.h"
#include "board/movegen.h"
#include "board/position.h"
#include "board/rules.h"
#include "board/setup.h"
#include "eval/eval.h"
#include "search/threads.h"

namespace sach {

// ---------------------------------------------------------------------------------------
// Constants

namespace {

constexpr int kNoSlot = -1;

constexpr char kMateText[] = "++";
constexpr char kStalemateText[] = "=";
constexpr char kKingSideText[] = "O-O";
constexpr char kQueenSideText[] = "O-O-O";

// ---------------------------------------------------------------------------------------
// Variables

static_assert(kMaxDepth + kMaxCaptureLine <= kMaxPly, "the deepest line must fit the lists");

// The spare record for ordering gmove at the root.
MoveRecord gmoveSpare;

// Nodes a thread counts before it adds them to limitNodes: the shared count stays off the
// hot path, and a limit overshoots by at most this much per thread.
constexpr unsigned kNodeBatch = 256;
thread_local constinit unsigned unbatchedNodes = 0;  // this thread's nodes not yet added

}  // namespace

int engine;
int hodn;
char variant[kVariantSize];

// ---------------------------------------------------------------------------------------
// Functions

namespace {

#ifdef SACH_CHECK
constexpr bool kChecking = true;
#else
constexpr bool kChecking = false;
#endif

// The checking build (SACH_CHECK) proves the fast paths at every step of the search
// against the slow truths: the position's invariants after every move made and taken
// back, every node's list against the slow generator, and every full-width child's score
// against the evaluation from scratch. A failure ends the program.
[[noreturn]] void checkFailed(const char* what, const char* why) {
  std::fprintf(stderr, "sach: kontrola zlyhala: %s: %s\n", what, why);
  std::abort();
}

[[maybe_unused]] void checkPosition(const char* where) {
  char why[128] = "";
  if (!positionIsOk(why, sizeof why)) checkFailed(where, why);
}

[[maybe_unused]] void checkList(const MoveRecord* list, int count, GenMode mode) {
  if (!matchesSlowGenerator(list, count, mode)) checkFailed("generator", "list differs");
}

// What a full-width node hands its child is the child's own static evaluation, with the
// phases of the root; a node with 2 plies hands down its own mobility terms instead.
[[maybe_unused]] void checkChildScore(int plies, int childScore, int parentMobility) {
  const int s = sideSign(gpos.gonmove);
  const int expected =
      plies > 2 ? s * evaluate() : s * (evaluate() - mobilityTerms() + parentMobility);
  if (childScore != expected) checkFailed("incremental score", "differs from the evaluation");
}

int pieceOn(int row, int col) { return gpos.ga[squareCode(row, col)]; }
int value(int code) { return piecevalue[byCode(code)]; }

// Writes the best move's text followed by as much of its own line text as fits: the line
// of a node reads move by move from the node downward.
void composeLine(char* line, const MoveRecord& m) {
  // Castling reads as the notation writes it.
  if (isCastling(m.special)) {
    const char* text = m.toCol == kKingSideCol ? kKingSideText : kQueenSideText;
    const int n = static_cast<int>(std::strlen(text));
    line[0] = ' ';
    std::memcpy(line + 1, text, static_cast<std::size_t>(n));
    copyLine(line + 1 + n, kLineSize - 1 - n, m.lineText());
    return;
  }
  // Every rank number is one digit, so a move text is always 6 characters.
  constexpr int kMoveText = 6;
  line[0] = ' ';
  line[1] = fileLetter(m.fromCol);
  line[2] = rankDigit(m.fromRow);
  line[3] = '-';
  line[4] = fileLetter(m.toCol);
  line[5] = isPromotion(m.special) ? kLinePromotion[m.special] : rankDigit(m.toRow);
  copyLine(line + kMoveText, kLineSize - kMoveText, m.lineText());
}

int alphaBeta_(int level, int plies, int* bestSlot, int score, char* line, int alpha, int beta,
               int captures, int mateDepth, int standPat);

}  // namespace

// searchMove() plays move m of a full-width node, searches the child with the window
// (best, beta) unless the game has reached the child before, and takes the move back.
// The score handed to the child is the node's score plus the change the move makes, so
// no position is ever evaluated from scratch.
int searchMove(int level, const MoveRecord& m, int plies, int score, int best, int beta,
               int captures, int mateDepth, int mobility0, int pawns0, char* line, bool* hit) {
  const int s = sideSign(gpos.gonmove);
  const int parentMobility = kChecking ? mobilityTerms() : 0;
  int change = moveChange(m);
  forwardMove(m);
  if constexpr (kChecking) checkPosition("forwardMove");

  // A position of the game is a draw and is not searched.
  int v;
  *hit = probeHash(plies, &v);
  if (!*hit) {
    if (plies > 2) change += s * mobilityTerms() - mobility0;
    change += s * pawnTerms() - pawns0;
    const int childScore = -(score + change);
    if (childScoreHook != nullptr) childScoreHook(plies, childScore);
    if constexpr (kChecking) checkChildScore(plies, childScore, parentMobility);
    int childSlot;
    v = -alphaBeta_(level + 1, plies - 1, &childSlot, childScore, line, -beta, -best, captures,
                    mateDepth, 0);
  }
  backwardMove();
  if constexpr (kChecking) checkPosition("backwardMove");
  return v;
}

namespace {

// searchFullWidth() is a node with more than one ply to go: every legal move is searched,
// captures first. Once the first move is searched, a node near the root hands the others
// to the search threads, which give the same result as this loop.
int searchFullWidth(int level, MoveRecord* list, int count, int plies, int* bestSlot, int score,
                    char* line, int alpha, int beta, int captures, int mateDepth) {
  // Step 1. Ordering
  orderMoves(list, count, &list[kMoveListSize]);

  // Step 2. Pre-searches at the even depths below, without capture search; only a mate
  // they find is used, and it carries the score the full search would give it.
  if (alpha <= kMateBound) {
    for (int k = 1; k < (plies + 1) / 2; ++k) {
      const int v = alphaBeta_(level + 1, 2 * k, bestSlot, score, line, alpha, beta, 0,
                               plies + mateDepth - 2 * k, 0);
      if (v > kMateBound) return v;
    }
  }

  // Step 3. Baselines of the terms that every move recomputes, from the mover's
  // view; mobility only where the child is itself a full-width node.
  const int s = sideSign(gpos.gonmove);
  const int mobility0 = plies > 2 ? s * mobilityTerms() : 0;
  const int pawns0 = s * pawnTerms();

  // Step 4. The move loop
  int best = alpha;
  int slot = kNoSlot;
  const std::uint64_t firstStart = searchNodes;
  for (int i = 0; i < count && best < beta && best <= kMateBound; ++i) {
    if (i == 1 && splitWorthwhile(level, plies, searchNodes - firstStart)) {
      const SplitNode node{searchMove, level,     plies,     score, beta,
                           captures,   mateDepth, mobility0, pawns0};
      best = searchMovesParallel(node, list, count, best, &slot);
      break;
    }
    MoveRecord& m = list[i];
    bool hit;
    const int v = searchMove(level, m, plies, score, best, beta, captures, mateDepth, mobility0,
                             pawns0, line, &hit);
    if (level == 0 && rootProgressHook != nullptr) rootProgressHook(i + 1, count);

    // Only a move that becomes best keeps its line: no other line text is ever read.
    if (v > best) {
      best = v;
      slot = i;
      copyLine(m.lineText(), kLineSize, hit ? kSearchHashText : line);
    }
  }
  *bestSlot = slot;

  // Step 5. Line text
  if (slot == kNoSlot)
    line[0] = '\0';
  else
    composeLine(line, list[slot]);

  // Step 6. The best value
  return best;
}

// searchCaptures() is a node at the end of the full-width search: it tries only captures
// and promotions, in the generator's order, and keeps the material part of the score. A
// quiet move stands for the option not to capture and is worth the node's score.
int searchCaptures(int level, MoveRecord* list, int count, int* bestSlot, int score, char* line,
                   int alpha, int beta, int captures, int mateDepth) {
  // Step 1. Nothing to search: the pre-searches ask for no capture search
  *bestSlot = kNoSlot;
  if (captures == 0) {
    line[0] = '\0';
    return score;
  }

  // Step 2. The move loop
  int best = alpha;
  int slot = kNoSlot;
  bool bestQuiet = false;
  for (int i = 0; i < count && best < beta && best <= kMateBound; ++i) {
    MoveRecord& m = list[i];
    const bool tried = captureSearchTries(m);
    int v = score;
    if (tried) {
      v += captureGain(m);
      forwardMove(m);
      if constexpr (kChecking) checkPosition("forwardMove");
      int childSlot;
      v = -alphaBeta_(level + 1, 1, &childSlot, -v, line, -beta, -best, captures, mateDepth, 1);
      backwardMove();
      if constexpr (kChecking) checkPosition("backwardMove");
    }
    if (v > best) {
      best = v;
      slot = i;
      bestQuiet = !tried;
      if (tried) copyLine(m.lineText(), kLineSize, line);
    }
  }
  *bestSlot = slot;

  // Step 3. Line text: a quiet best move ends the line
  if (slot == kNoSlot || bestQuiet)
    line[0] = '\0';
  else
    composeLine(line, list[slot]);

  // Step 4. The best value
  return best;
}

// alphaBeta_() is alphaBeta at recursion level `level`, which selects the node's move
// list. Every node first tries to stand pat (only below a capture), then generates its
// moves and scores mate and stalemate, and goes on as a full-width or a capture node.
int alphaBeta_(int level, int plies, int* bestSlot, int score, char* line, int alpha, int beta,
               int captures, int mateDepth, int standPat) {
  ++searchNodes;

  // A stopped search unwinds: its result is discarded, so any value will do. A search
  // thread also unwinds when the work it was given is no longer wanted.
  if (searchNodeLimit != UINT64_MAX) {
    if (searchNodes > searchNodeLimit) searchStop.store(true, std::memory_order_relaxed);
    if (++unbatchedNodes == kNodeBatch) {
      unbatchedNodes = 0;
      if (limitNodes.fetch_add(kNodeBatch, std::memory_order_relaxed) + kNodeBatch >
          searchNodeLimit)
        searchStop.store(true, std::memory_order_relaxed);
      const std::int64_t deadline = searchDeadlineNs.load(std::memory_order_relaxed);
      if (deadline != 0 && steadyNowNs() >= deadline)
        searchStop.store(true, std::memory_order_relaxed);
    }
  }
  if (searchStop.load(std::memory_order_relaxed) || taskStopped()) {
    *bestSlot = kNoSlot;
    line[0] = '\0';
    return score;
  }

  // Step 1. Stand pat below a capture
  if (standPat != 0 && score >= beta) {
    *bestSlot = kNoSlot;
    line[0] = '\0';
    return score;
  }

  // A line deeper than the list stack allows is scored where it stands. kMaxPly covers
  // every accepted position and depth, so this never fires in play; it only keeps a
  // position outside those limits from writing past the lists.
  if (level >= kMaxPly) {
    *bestSlot = kNoSlot;
    line[0] = '\0';
    return score;
  }

  // Step 2. Legal moves of the node
  // A capture-search node below the root needs only what it can try (the root's slot
  // names a move of the whole list); one without capture search only whether it can move.
  MoveRecord* list = threadLists[level];
  GenMode mode = GenMode::kAll;
  if (plies <= 1 && level > 0) mode = captures != 0 ? GenMode::kCaptures : GenMode::kAny;
  const int count = generateMoves(list, mode);
  if constexpr (kChecking) checkList(list, count, mode);

  // Step 3. Mate, weighing more the nearer it is to the root, or stalemate
  if (count == 0) {
    if (gameInCheck()) {
      std::memcpy(line, kMateText, sizeof kMateText);
      return -kMateScore - kMateStep * (plies + mateDepth);
    }
    std::memcpy(line, kStalemateText, sizeof kStalemateText);
    return 0;
  }

  // Step 4. Under standard chess the draws by rule, below the root
  if (level > 0 && standardRules() && searchDrawn()) {
    std::memcpy(line, kStalemateText, sizeof kStalemateText);
    return 0;
  }

  // Step 5. A capture node or a full-width node
  if (plies <= 1)
    return searchCaptures(level, list, count, bestSlot, score, line, alpha, beta, captures,
                          mateDepth);
  return searchFullWidth(level, list, count, plies, bestSlot, score, line, alpha, beta, captures,
                         mateDepth);
}

}  // namespace

// orderMoves() puts the captures first, the most valuable victim first and for the same
// victim the cheapest attacker first, by selection: the moves behind the captures stay in
// whatever order the swaps leave them. En passant and quiet promotions count as quiet.
void orderMoves(MoveRecord* list, int count, MoveRecord* spare) {
  for (int j = 0; j < count; ++j) {
    int b = j;
    int victim = pieceOn(list[j].toRow, list[j].toCol);
    for (int i = j + 1; i < count; ++i) {
      const int v = pieceOn(list[i].toRow, list[i].toCol);
      if (value(v) > value(victim)) {
        b = i;
        victim = v;
      } else if (v == victim && v != kEmpty &&
                 value(pieceOn(list[i].fromRow, list[i].fromCol)) <
                     value(pieceOn(list[b].fromRow, list[b].fromCol))) {
        // Among quiet moves the choice does not matter: the ordering stops at once.
        b = i;
      }
    }
    if (victim == kEmpty) return;
    if (b != j) {
      *spare = list[j];
      list[j] = list[b];
      list[b] = *spare;
    }
  }
}

int moveChange(const MoveRecord& m) {
  const int side = gpos.gonmove;
  const int(*own)[64] = pospiece[gpos.ending[side]];
  const int(*opp)[64] = pospiece[gpos.ending[1 - side]];
  const int from = squareIndex(m.fromRow, m.fromCol);
  const int to = squareIndex(m.toRow, m.toCol);
  const int mover = pieceOn(m.fromRow, m.fromCol);
  const int captured = pieceOn(m.toRow, m.toCol);

  if (isEnPassant(m.special)) {
    // The pawn taken stands beside the mover, on (from row, to column).
    const int pawn = pieceOn(m.fromRow, m.toCol);
    return value(pawn) + opp[byCode(pawn)][squareIndex(m.fromRow, m.toCol)] +
           own[byCode(mover)][to] - own[byCode(mover)][from];
  }
  if (isCastling(m.special)) {
    const int rookFrom = castlingRookFrom(side, m.toCol);
    const int rook = pieceOn(m.fromRow, rookFrom);
    return own[byCode(mover)][to] - own[byCode(mover)][from] +
           own[byCode(rook)][squareIndex(m.fromRow, castlingRookTo(m.toCol))] -
           own[byCode(rook)][squareIndex(m.fromRow, rookFrom)];
  }
  if (isPromotion(m.special)) {
    const int promoted = sideSign(side) * m.special;
    return value(promoted) + value(captured) - value(mover) + own[byCode(promoted)][to] +
           opp[byCode(captured)][to] - own[byCode(mover)][from];
  }
  return value(captured) + opp[byCode(captured)][to] + own[byCode(mover)][to] -
         own[byCode(mover)][from];
}

int captureGain(const MoveRecord& m) {
  const int captured = pieceOn(m.toRow, m.toCol);
  if (isEnPassant(m.special)) return value(kPawn);
  if (isPromotion(m.special)) return value(m.special) + value(captured) - value(kPawn);
  return value(captured);
}

int searchHistoryNeed(int searchDepth) {
  // The level guard stops every line at kMaxPly moves, whatever the depth.
  if (searchDepth >= kMaxPly) return kMaxPly;
  const int fullWidth = searchDepth > 1 ? searchDepth - 1 : 0;
  const int need = fullWidth + kMaxCaptureLine;
  return need < kMaxPly ? need : kMaxPly;
}

int alphaBeta(int plies, int* bestSlot, int score, char* line, int alpha, int beta, int captures,
              int mateDepth, int standPat) {
  beginParallelSearch();
  const int v =
      alphaBeta_(0, plies, bestSlot, score, line, alpha, beta, captures, mateDepth, standPat);
  endParallelSearch();
  return v;
}

void clearEngineResult() {
  engine = 0;
  hodn = 0;
  variant[0] = '\0';
}

// chooseMove() searches the game position as the root of the engine move. The root's
// own list is regenerated by the search in generator order and ordered as gmove is
// ordered here, so the slot it returns names the same move in gmove. A root of depth 1
// or less is a capture node, which does not order: gmove then keeps the generator order.
int chooseMove(int searchDepth) {
  // Step 1. Order the root moves
  if (searchDepth > 1) orderMoves(gmove, gcm, &gmoveSpare);

  // Step 2. The root search from the static evaluation, seen from the side to move
  const int s = sideSign(gpos.gonmove);
  char line[kLineSize] = "";
  int slot = kNoSlot;
  const int v = alphaBeta(searchDepth, &slot, s * hodn, line, -kInfinity, kInfinity, 1, 0, 0);
  if (searchNodes > searchNodeLimit) searchStop.store(true);
  if (searchStop.load()) return 0;

  // Step 3. Result back to White's view, the expected line, the move number
  hodn = s * v;
  copyLine(variant, kVariantSize, line);
  engine = 1;
  // The root window lies below every move's value, so the first move sets the slot.
  if (slot == kNoSlot) slot = 0;
  return slot + 1;
}

int mateMoves(int value, int searchDepth) {
  if (value >= -kMateBound && value <= kMateBound) return 0;
  const int magnitude = value < 0 ? -value : value;
  // Plies from the root to the mated side; a mate seen in the capture search counts as
  // if at the last full-width ply, so this is the nearest distance the score allows.
  int plies = searchDepth - (magnitude - kMateScore) / kMateStep;
  if (value > 0) {
    if (plies < 1) plies = 1;
    if (plies % 2 == 0) ++plies;  // the side to move mates on its own plies
    return (plies + 1) / 2;
  }
  if (plies < 2) plies = 2;
  if (plies % 2 != 0) ++plies;
  return -plies / 2;
}

}  // namespace sach
