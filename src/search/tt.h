// The strong search's transposition table: what earlier searches learnt about a position
// (its best move, a bound on its score, the depth that bound holds for), shared by every
// search thread. It is apart from the game's table of positions (hashtable.h).
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>

#include "eval/score.h"

namespace sach {

// What a stored score says about the true score.
enum class Bound : std::uint8_t { kNone = 0, kUpper = 1, kLower = 2, kExact = 3 };

// A move as the table keeps it: from and to square index (0 = a1 .. 63 = h8) and the
// special field's promotion (2..5) or 0; 0 is no move.
using PackedMove = std::uint16_t;

struct TableHit {
  PackedMove move;
  int score;  // corrected to the probing ply when it is a mate score
  int eval;   // the static evaluation stored with it
  int depth;
  Bound bound;
};

constexpr std::size_t kDefaultHashMb = 16;
constexpr std::size_t kMaxHashMb = 65536;

// Sets the table's size to `mb` megabytes (1 .. kMaxHashMb), empty. Call it outside a
// search. When the memory cannot be had, the old table stays and the answer is false.
bool setTableSize(std::size_t mb);
std::size_t tableSizeMb();

// Empties the table (Clear Hash, ucinewgame); outside a search.
void clearTable();

// Threads that clear the table (1 at first): a new or emptied table is cleared in slices
// on threads started for it, on the calling thread alone when none can be had.
void setTableThreads(int threads);
// Told, while a table of kTableProgressMb or more is cleared, each quarter done (25, 50,
// 75, 100 percent); from the calling thread. None at first.
constexpr std::size_t kTableProgressMb = 1024;
using TableProgress = std::function<void(std::size_t mb, int percent)>;
void setTableProgress(TableProgress progress);

// A new search begins: older entries are replaced first from now on.
void ageTable();

// Looks `key` up; true with *hit filled when the table holds it. `ply` is the distance
// from the root, for the mate-score correction.
bool probeTable(std::uint64_t key, int ply, TableHit* hit);

// Starts loading the bucket of `key`, so that a probe soon after finds it in the cache.
void prefetchTable(std::uint64_t key);

// Stores what a node of `depth` at `ply` found. A bucket keeps the entry of the same
// position if there is one, else replaces its least useful entry: the oldest, then the
// shallowest.
void storeTable(std::uint64_t key, int ply, int score, int eval, int depth, Bound bound,
                PackedMove move);

// Entries of this search among the first thousand, per mille (UCI hashfull).
int tableHashfull();

// The 64-bit key of the game position for the table: pieces, side to move, en passant.
std::uint64_t strongKey();

// The key strongKey gives after move (fromSq, toSq), an ordinary move of the game position
// (special 0), into *key, so that its bucket can be loaded before the move is made; false
// when the move changes more than its pieces' words: the castling rights, an en-passant
// square before or after it.
bool strongKeyAfter(int fromSq, int toSq, std::uint64_t* key);

// Mate-score correction: a score as the table keeps it (mate distance from the node) and
// back (from the root).
int scoreToTable(int score, int ply);
int scoreFromTable(int score, int ply);

}  // namespace sach
