// The strong search's transposition table and the key it is read by.
//
// Buckets of four entries, one cache line each. An entry is two 64-bit words, the data
// and the key XOR the data, written and read without locks: a torn entry (two threads
// writing at once) fails its key test and reads as a miss.

#include "search/tt.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstring>
#include <memory>
#include <new>
#include <thread>
#include <vector>

#if defined(__linux__)
#include <sys/mman.h>
#endif

#include "board/hashtable.h"
#include "board/position.h"
#include "board/rules.h"
#include "search/spawn.h"

namespace sach {

// ---------------------------------------------------------------------------------------
// Constants

namespace {

constexpr int kBucketEntries = 4;
constexpr std::size_t kMb = 1024 * 1024;
constexpr int kGenerations = 64;  // the generation counter's 6 bits

// Keys for what the piece words leave out: the side to move and the en-passant file.
constexpr std::uint64_t kKeyMix = 0x9E3779B97F4A7C15ULL;
constexpr std::uint64_t kBlackToMove = 0xD1B54A32D192ED03ULL;
constexpr std::uint64_t kEnPassantFile[kRowLen] = {0,
                                                   0,
                                                   0x8CB92BA72F3D8DD7ULL,
                                                   0xAEF17502108EF2D9ULL,
                                                   0x3E2C89D24F8B6F3BULL,
                                                   0x61C8864680B583EBULL,
                                                   0xB7E151628AED2A6BULL,
                                                   0x243F6A8885A308D3ULL,
                                                   0x13198A2E03707344ULL,
                                                   0xA4093822299F31D0ULL,
                                                   0,
                                                   0};

// ---------------------------------------------------------------------------------------
// Variables

struct Entry {
  std::atomic<std::uint64_t> check;  // key ^ data
  std::atomic<std::uint64_t> data;
};

struct alignas(64) Bucket {
  Entry entries[kBucketEntries];
};
static_assert(sizeof(Bucket) == 64, "a bucket is one cache line");

// Buckets are zero when empty; the memory is set by clearSlices, not by a constructor,
// so that a large table is touched once and in parallel. It is aligned to a large page and
// asks for large pages: a probe lands anywhere in the table, and with small pages most
// probes also miss the processor's cache of address translations.
constexpr std::size_t kLargePage = 2 * 1024 * 1024;
struct FreeBuckets {
  void operator()(Bucket* p) const { ::operator delete[](p, std::align_val_t{kLargePage}); }
};

// The table and its size; written only outside a search.
std::unique_ptr<Bucket[], FreeBuckets> table;
std::size_t bucketCount = 0;
std::size_t sizeMb = 0;
int generation = 0;
int clearThreads = 1;
TableProgress progressHook;

constexpr std::size_t kChunkBuckets = 16 * kMb / sizeof(Bucket);  // a slice of the work

// Zeroes buckets [0, count) of `at` in chunks taken in turn by `clearThreads` threads;
// the calling thread tells the progress.
void clearSlices(Bucket* at, std::size_t count, std::size_t mb) {
  const std::size_t chunks = (count + kChunkBuckets - 1) / kChunkBuckets;
  std::atomic<std::size_t> next{0}, done{0};
  auto work = [&] {
    for (std::size_t c = next++; c < chunks; c = next++) {
      const std::size_t begin = c * kChunkBuckets;
      const std::size_t n = std::min(kChunkBuckets, count - begin);
      std::memset(static_cast<void*>(at + begin), 0, n * sizeof(Bucket));
      ++done;
    }
  };
  std::vector<Thread> helpers(static_cast<std::size_t>(std::max(clearThreads - 1, 0)));
  for (Thread& t : helpers)
    if (!t.start(work, kSmallStack)) break;
  const bool tell = progressHook && mb >= kTableProgressMb;
  int told = 0;
  for (std::size_t c = next++; c < chunks || (tell && told < 4); c = next++) {
    if (c < chunks) {
      const std::size_t begin = c * kChunkBuckets;
      std::memset(static_cast<void*>(at + begin), 0,
                  std::min(kChunkBuckets, count - begin) * sizeof(Bucket));
      ++done;
    } else {
      std::this_thread::sleep_for(std::chrono::milliseconds(20));  // the helpers' last chunks
    }
    while (tell && told < 4 && done.load() * 4 >= chunks * static_cast<std::size_t>(told + 1))
      progressHook(mb, 25 * ++told);
  }
  for (Thread& t : helpers) t.join();
}

// ---------------------------------------------------------------------------------------
// Functions

// data: move (16 bits) | score (16) | eval (16) | depth (8) | generation (6) | bound (2).
std::uint64_t pack(PackedMove move, int score, int eval, int depth, Bound bound) {
  return static_cast<std::uint64_t>(move) |
         static_cast<std::uint64_t>(static_cast<std::uint16_t>(score)) << 16 |
         static_cast<std::uint64_t>(static_cast<std::uint16_t>(eval)) << 32 |
         static_cast<std::uint64_t>(static_cast<std::uint8_t>(depth)) << 48 |
         static_cast<std::uint64_t>(generation << 2 | static_cast<int>(bound)) << 56;
}

PackedMove moveOf(std::uint64_t d) { return static_cast<PackedMove>(d & 0xFFFF); }
int scoreOf(std::uint64_t d) { return static_cast<std::int16_t>(d >> 16 & 0xFFFF); }
int evalOf(std::uint64_t d) { return static_cast<std::int16_t>(d >> 32 & 0xFFFF); }
int depthOf(std::uint64_t d) { return static_cast<std::int8_t>(d >> 48 & 0xFF); }
int generationOf(std::uint64_t d) { return static_cast<int>(d >> 58); }
Bound boundOf(std::uint64_t d) { return static_cast<Bound>(d >> 56 & 3); }

Bucket& bucketOf(std::uint64_t key) {
  __extension__ using Wide = unsigned __int128;
  return table[static_cast<std::size_t>((static_cast<Wide>(key) * bucketCount) >> 64)];
}

}  // namespace

namespace {

std::uint64_t mixedKey(std::int32_t index, std::int32_t mark) {
  return (static_cast<std::uint64_t>(static_cast<std::uint32_t>(index)) << 32 |
          static_cast<std::uint32_t>(mark)) *
         kKeyMix;
}

}  // namespace

std::uint64_t strongKey() {
  std::uint64_t k = mixedKey(gpos.hindex, gpos.hmark);
  if (gpos.gonmove != 0) k ^= kBlackToMove;
  if (gpos.genp != 0) k ^= kEnPassantFile[gpos.genp % kRowLen];
  return k;
}

// With the rights and the en-passant square the same before and after the move, the rule
// words forwardMove takes out and puts back are the same, and only the pieces' words
// change.
bool strongKeyAfter(int fromSq, int toSq, std::uint64_t* key) {
  if (gpos.genp != 0 ||
      (gpos.gcastling & castlingKeep[fromSq] & castlingKeep[toSq]) != gpos.gcastling)
    return false;
  const int p = gpos.ga[fromSq], captured = gpos.ga[toSq];
  if ((p == kPawn || p == -kPawn) && (toSq - fromSq == 2 * kRowLen || fromSq - toSq == 2 * kRowLen))
    return false;
  const int from = squareIndex(fromSq / kRowLen, fromSq % kRowLen);
  const int to = squareIndex(toSq / kRowLen, toSq % kRowLen);
  const std::int32_t* a = rnd[byCode(p)][from];
  const std::int32_t* b = rnd[byCode(p)][to];
  std::int32_t index = gpos.hindex ^ a[0] ^ b[0], mark = gpos.hmark ^ a[1] ^ b[1];
  if (captured != kEmpty) {
    const std::int32_t* c = rnd[byCode(captured)][to];
    index ^= c[0];
    mark ^= c[1];
  }
  *key = mixedKey(index, mark) ^ (gpos.gonmove == 0 ? kBlackToMove : 0);
  return true;
}

int scoreToTable(int score, int ply) {
  if (score > kStrongMateBound) return score + ply;
  if (score < -kStrongMateBound) return score - ply;
  return score;
}

int scoreFromTable(int score, int ply) {
  if (score > kStrongMateBound) return score - ply;
  if (score < -kStrongMateBound) return score + ply;
  return score;
}

bool setTableSize(std::size_t mb) {
  if (mb < 1 || mb > kMaxHashMb) return false;
  const std::size_t count = mb * kMb / sizeof(Bucket);
  std::unique_ptr<Bucket[], FreeBuckets> fresh(static_cast<Bucket*>(
      ::operator new[](count * sizeof(Bucket), std::align_val_t{kLargePage}, std::nothrow)));
  if (!fresh) return false;
#if defined(__linux__) && defined(MADV_HUGEPAGE)
  madvise(fresh.get(), count * sizeof(Bucket), MADV_HUGEPAGE);  // a request; refused is fine
#endif
  table.reset();  // the old one goes before the new one is touched
  table = std::move(fresh);
  bucketCount = count;
  sizeMb = mb;
  clearTable();
  return true;
}

std::size_t tableSizeMb() { return sizeMb; }

void clearTable() {
  if (bucketCount != 0) clearSlices(table.get(), bucketCount, sizeMb);
  generation = 0;
}

void setTableThreads(int threads) { clearThreads = std::max(threads, 1); }

void setTableProgress(TableProgress progress) { progressHook = std::move(progress); }

void ageTable() { generation = (generation + 1) % kGenerations; }

void prefetchTable(std::uint64_t key) {
  if (bucketCount != 0) __builtin_prefetch(&bucketOf(key));
}

bool probeTable(std::uint64_t key, int ply, TableHit* hit) {
  if (bucketCount == 0) return false;
  for (const Entry& e : bucketOf(key).entries) {
    const std::uint64_t d = e.data.load(std::memory_order_relaxed);
    if ((e.check.load(std::memory_order_relaxed) ^ d) != key || boundOf(d) == Bound::kNone)
      continue;
    hit->move = moveOf(d);
    hit->score = scoreFromTable(scoreOf(d), ply);
    hit->eval = evalOf(d);
    hit->depth = depthOf(d);
    hit->bound = boundOf(d);
    return true;
  }
  return false;
}

void storeTable(std::uint64_t key, int ply, int score, int eval, int depth, Bound bound,
                PackedMove move) {
  if (bucketCount == 0) return;
  Bucket& b = bucketOf(key);
  Entry* victim = nullptr;
  int worst = 0;
  for (Entry& e : b.entries) {
    const std::uint64_t d = e.data.load(std::memory_order_relaxed);
    if ((e.check.load(std::memory_order_relaxed) ^ d) == key) {
      // The same position: keep its move when this node found none, and a deeper exact
      // result over a shallower bound of the same search.
      if (move == 0) move = moveOf(d);
      if (bound != Bound::kExact && generationOf(d) == generation && depthOf(d) > depth + 2) return;
      victim = &e;
      break;
    }
    // Worth of an entry: its depth, less for each search it has not been used in.
    const int age = (generation - generationOf(d) + kGenerations) % kGenerations;
    const int worth = boundOf(d) == Bound::kNone ? -1000 : depthOf(d) - 8 * age;
    if (victim == nullptr || worth < worst) {
      victim = &e;
      worst = worth;
    }
  }
  if (depth < -1) depth = -1;
  if (depth > 127) depth = 127;
  const std::uint64_t d = pack(move, scoreToTable(score, ply), eval, depth, bound);
  victim->data.store(d, std::memory_order_relaxed);
  victim->check.store(key ^ d, std::memory_order_relaxed);
}

int tableHashfull() {
  if (bucketCount == 0) return 0;
  const std::size_t buckets = bucketCount < 250 ? bucketCount : 250;
  int used = 0;
  for (std::size_t i = 0; i < buckets; ++i)
    for (const Entry& e : table[i].entries) {
      const std::uint64_t d = e.data.load(std::memory_order_relaxed);
      if (boundOf(d) != Bound::kNone && generationOf(d) == generation) ++used;
    }
  return static_cast<int>(used * 1000 / (buckets * kBucketEntries));
}

}  // namespace sach
