// The learned evaluation: the net in use, its loader, the accumulator updates (a portable
// path and an AVX2 one, chosen at start-up) and the output layer.

#include "eval/nnue.h"

#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "board/makemove.h"
#include "board/position.h"

#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
#include <immintrin.h>
#define SACH_NNUE_AVX2 1
#endif

// The net built into the program (nnue_net.cpp includes the file named at configuration).
extern "C" const unsigned char sachEmbeddedNet[];
extern "C" const unsigned char sachEmbeddedNetEnd[];

namespace sach {
namespace {

constexpr char kNetMagic[8] = {'S', 'A', 'C', 'H', 'N', 'N', 'U', 'E'};
constexpr int kMaxEval = 30000;  // below every mate score of the searches
constexpr int kMaxPieces = 32;   // pieces of a position from a game, for the overflow bound

struct alignas(64) Net {
  std::int16_t ftWeights[kNnueInputs * kHidden];
  std::int16_t ftBias[kHidden];
  std::int16_t outWeights[2 * kHidden];
  std::int32_t outBias;
};

// The net in use: written only by the loaders, outside a search; read by every thread.
Net activeNet;
char activeName[256] = "built in";

// The worker stack the calling thread searches with (nnueRoot sets it).
thread_local NnueStack* currentStack = nullptr;

// The input index of a piece (code as on the board) on square index s (0 = a1), from the
// point of view of `perspective` (0 White, 1 Black): own pieces first, kinds pawn .. king,
// squares as that side sees them.
constexpr int kKindOrder[kPawn + 1] = {0, 5, 4, 1, 2, 3, 0};  // by the program's kind
inline int inputIndex(int perspective, int code, int s) {
  const int colour = code < 0 ? 1 : 0;
  const int kind = kKindOrder[code < 0 ? -code : code];
  return (colour == perspective ? 0 : 384) + kind * 64 + (perspective == 0 ? s : s ^ 56);
}

std::uint32_t readWord(const unsigned char* p) {
  return std::uint32_t{p[0]} | std::uint32_t{p[1]} << 8 | std::uint32_t{p[2]} << 16 |
         std::uint32_t{p[3]} << 24;
}

// ---------------------------------------------------------------------------------------
// The two paths: the first layer's updates and the output

// Portable: out = in + the added rows - the removed rows, for one perspective.
void updateScalar(std::int16_t* out, const std::int16_t* in, const std::int16_t* const* add,
                  int addCount, const std::int16_t* const* sub, int subCount) {
  for (int i = 0; i < kHidden; ++i) {
    int v = in[i];
    for (int k = 0; k < addCount; ++k) v += add[k][i];
    for (int k = 0; k < subCount; ++k) v -= sub[k][i];
    out[i] = static_cast<std::int16_t>(v);
  }
}

std::int32_t outputScalar(const std::int16_t* us, const std::int16_t* them) {
  std::int32_t sum = 0;
  for (int i = 0; i < kHidden; ++i) {
    sum += std::clamp<std::int32_t>(us[i], 0, kNnueQa) * activeNet.outWeights[i];
    sum += std::clamp<std::int32_t>(them[i], 0, kNnueQa) * activeNet.outWeights[kHidden + i];
  }
  return sum;
}

#ifdef SACH_NNUE_AVX2
constexpr int kLanes = 16;  // 16-bit values per register
static_assert(kHidden % kLanes == 0);

// The counts a move makes (one piece moved, one taken, both rows of a castling), with the
// loops over the rows unrolled and their addresses held in registers.
template <int Adds, int Subs>
__attribute__((target("avx2"))) void updateFixedAvx2(std::int16_t* out, const std::int16_t* in,
                                                     const std::int16_t* const* add,
                                                     const std::int16_t* const* sub) {
  const std::int16_t* a[Adds];
  const std::int16_t* r[Subs];
  for (int k = 0; k < Adds; ++k) a[k] = add[k];
  for (int k = 0; k < Subs; ++k) r[k] = sub[k];
  for (int i = 0; i < kHidden; i += kLanes) {
    __m256i v = _mm256_load_si256(reinterpret_cast<const __m256i*>(in + i));
    for (int k = 0; k < Adds; ++k)
      v = _mm256_add_epi16(v, _mm256_load_si256(reinterpret_cast<const __m256i*>(a[k] + i)));
    for (int k = 0; k < Subs; ++k)
      v = _mm256_sub_epi16(v, _mm256_load_si256(reinterpret_cast<const __m256i*>(r[k] + i)));
    _mm256_store_si256(reinterpret_cast<__m256i*>(out + i), v);
  }
}

__attribute__((target("avx2"))) void updateAvx2(std::int16_t* out, const std::int16_t* in,
                                                const std::int16_t* const* add, int addCount,
                                                const std::int16_t* const* sub, int subCount) {
  if (addCount == 1 && subCount == 1) return updateFixedAvx2<1, 1>(out, in, add, sub);
  if (addCount == 1 && subCount == 2) return updateFixedAvx2<1, 2>(out, in, add, sub);
  if (addCount == 2 && subCount == 2) return updateFixedAvx2<2, 2>(out, in, add, sub);
  for (int i = 0; i < kHidden; i += kLanes) {
    __m256i v = _mm256_load_si256(reinterpret_cast<const __m256i*>(in + i));
    for (int k = 0; k < addCount; ++k)
      v = _mm256_add_epi16(v, _mm256_load_si256(reinterpret_cast<const __m256i*>(add[k] + i)));
    for (int k = 0; k < subCount; ++k)
      v = _mm256_sub_epi16(v, _mm256_load_si256(reinterpret_cast<const __m256i*>(sub[k] + i)));
    _mm256_store_si256(reinterpret_cast<__m256i*>(out + i), v);
  }
}

__attribute__((target("avx2"))) std::int32_t outputAvx2(const std::int16_t* us,
                                                        const std::int16_t* them) {
  const __m256i zero = _mm256_setzero_si256();
  const __m256i top = _mm256_set1_epi16(kNnueQa);
  __m256i sum = _mm256_setzero_si256();
  const std::int16_t* halves[2] = {us, them};
  for (int h = 0; h < 2; ++h) {
    const std::int16_t* w = activeNet.outWeights + h * kHidden;
    for (int i = 0; i < kHidden; i += kLanes) {
      __m256i v = _mm256_load_si256(reinterpret_cast<const __m256i*>(halves[h] + i));
      v = _mm256_min_epi16(_mm256_max_epi16(v, zero), top);
      const __m256i wv = _mm256_load_si256(reinterpret_cast<const __m256i*>(w + i));
      sum = _mm256_add_epi32(sum, _mm256_madd_epi16(v, wv));
    }
  }
  __m128i s = _mm_add_epi32(_mm256_castsi256_si128(sum), _mm256_extracti128_si256(sum, 1));
  s = _mm_add_epi32(s, _mm_shuffle_epi32(s, 0x4E));
  s = _mm_add_epi32(s, _mm_shuffle_epi32(s, 0xB1));
  return _mm_cvtsi128_si32(s);
}

bool hasAvx2() { return __builtin_cpu_supports("avx2"); }
#else
bool hasAvx2() { return false; }
#endif

using UpdateFn = void (*)(std::int16_t*, const std::int16_t*, const std::int16_t* const*, int,
                          const std::int16_t* const*, int);
using OutputFn = std::int32_t (*)(const std::int16_t*, const std::int16_t*);
UpdateFn update = updateScalar;
OutputFn output = outputScalar;

// Chooses the path once, at start-up, before any search thread runs.
const bool kVectorChosen = nnueUseVector(true);

// ---------------------------------------------------------------------------------------
// Accumulators

const std::int16_t* row(int input) { return activeNet.ftWeights + input * kHidden; }

// The first layer of the game position from the board.
void refresh(NnueAccumulator* acc) {
  const std::int16_t* rows[2][kMaxPieces];
  int count = 0;
  for (int perspective = 0; perspective < 2; ++perspective) {
    std::int16_t* out = acc->values[perspective];
    std::memcpy(out, activeNet.ftBias, sizeof activeNet.ftBias);
    count = 0;
    for (int r = kFirstRow; r <= kLastRow; ++r)
      for (int c = kFirstCol; c <= kLastCol; ++c) {
        const int code = gpos.ga[squareCode(r, c)];
        if (code == kEmpty) continue;
        rows[perspective][count++] = row(inputIndex(perspective, code, squareIndex(r, c)));
        // Added in groups, so that a position of any number of pieces fits.
        if (count == kMaxPieces) {
          update(out, out, rows[perspective], count, nullptr, 0);
          count = 0;
        }
      }
    update(out, out, rows[perspective], count, nullptr, 0);
  }
  acc->computed = true;
}

// The accumulator at `acc` from the one below it and the move between them.
void apply(NnueAccumulator* acc, const NnueAccumulator& below) {
  const NnueDelta& d = acc->delta;
  for (int p = 0; p < 2; ++p) {
    const std::int16_t* add[2];
    const std::int16_t* sub[2];
    for (int k = 0; k < d.addedCount; ++k) add[k] = row(d.added[k][p]);
    for (int k = 0; k < d.removedCount; ++k) sub[k] = row(d.removed[k][p]);
    update(acc->values[p], below.values[p], add, d.addedCount, sub, d.removedCount);
  }
  acc->computed = true;
}

int outputOf(const NnueAccumulator& acc, int side) {
  const std::int64_t sum =
      std::int64_t{output(acc.values[side], acc.values[1 - side])} + activeNet.outBias;
  const std::int64_t cp = sum * kEvalScale / (kNnueQa * kNnueQb);
  return static_cast<int>(std::clamp<std::int64_t>(cp, -kMaxEval, kMaxEval));
}

void note(std::int16_t (*list)[2], std::uint8_t* count, int code, int row, int col) {
  const int s = squareIndex(row, col);
  list[*count][0] = static_cast<std::int16_t>(inputIndex(0, code, s));
  list[*count][1] = static_cast<std::int16_t>(inputIndex(1, code, s));
  ++*count;
}

// Per-thread scratch of the evaluation from scratch.
thread_local NnueAccumulator scratch;

}  // namespace

bool nnueUseVector(bool on) {
#ifdef SACH_NNUE_AVX2
  if (on && hasAvx2()) {
    update = updateAvx2;
    output = outputAvx2;
    return true;
  }
#endif
  (void)kVectorChosen;
  update = updateScalar;
  output = outputScalar;
  return false;
}

// ---------------------------------------------------------------------------------------
// Loading

bool loadNet(const unsigned char* data, std::size_t size, char* err, std::size_t errSize) {
  auto refuse = [&](const char* why) {
    std::snprintf(err, errSize, "not a net of this program: %s", why);
    return false;
  };
  if (size < kNetHeaderSize || std::memcmp(data, kNetMagic, sizeof kNetMagic) != 0)
    return refuse("no SACHNNUE header");
  const std::uint32_t inputs = readWord(data + 8), hidden = readWord(data + 12);
  if (inputs != kNnueInputs || hidden != kHidden) {
    std::snprintf(err, errSize, "a net of %u x %u, this program needs %d x %d", inputs, hidden,
                  kNnueInputs, kHidden);
    return false;
  }
  if (readWord(data + 16) != kNnueQa || readWord(data + 20) != kNnueQb ||
      readWord(data + 24) != kEvalScale)
    return refuse("other quantisation or scale");
  if (size != kNetFileSize) {
    std::snprintf(err, errSize, "a net file of %zu bytes, this shape needs %zu", size,
                  kNetFileSize);
    return false;
  }
  auto net = std::make_unique<Net>();
  const unsigned char* p = data + kNetHeaderSize;
  auto take16 = [&](std::int16_t* to, std::size_t n) {
    for (std::size_t i = 0; i < n; ++i, p += 2)
      to[i] = static_cast<std::int16_t>(static_cast<std::uint16_t>(p[0] | p[1] << 8));
  };
  take16(net->ftWeights, std::size(net->ftWeights));
  take16(net->ftBias, std::size(net->ftBias));
  take16(net->outWeights, std::size(net->outWeights));
  net->outBias = static_cast<std::int32_t>(readWord(p));
  // No accumulator of a game's position may leave 16 bits, nor the output sum 32.
  for (int i = 0; i < kHidden; ++i) {
    int largest = 0;
    for (int k = 0; k < kNnueInputs; ++k)
      largest = std::max(largest, std::abs(int{net->ftWeights[k * kHidden + i]}));
    if (std::abs(int{net->ftBias[i]}) + kMaxPieces * largest > 32767)
      return refuse("first-layer weights too large");
  }
  if (net->outBias > (1 << 30) || net->outBias < -(1 << 30)) return refuse("output bias too large");
  activeNet = *net;
  return true;
}

bool loadNetFile(const char* path, char* err, std::size_t errSize) {
  struct stat st;
  if (stat(path, &st) != 0) {
    std::snprintf(err, errSize, "cannot read net %s: %s", path, std::strerror(errno));
    return false;
  }
  if (!S_ISREG(st.st_mode)) {
    std::snprintf(err, errSize, "cannot read net %s: not a regular file", path);
    return false;
  }
  if (static_cast<std::size_t>(st.st_size) != kNetFileSize) {
    std::snprintf(err, errSize, "net %s: %lld bytes, a net of this program has %zu", path,
                  static_cast<long long>(st.st_size), kNetFileSize);
    return false;
  }
  std::FILE* f = std::fopen(path, "rb");
  if (f == nullptr) {
    std::snprintf(err, errSize, "cannot read net %s: %s", path, std::strerror(errno));
    return false;
  }
  // One byte more than a net, so that a file that grew since is caught.
  auto bytes = std::make_unique<unsigned char[]>(kNetFileSize + 1);
  const std::size_t got = std::fread(bytes.get(), 1, kNetFileSize + 1, f);
  std::fclose(f);
  char why[192];
  if (!loadNet(bytes.get(), got, why, sizeof why)) {
    std::snprintf(err, errSize, "net %s: %s", path, why);
    return false;
  }
  std::snprintf(activeName, sizeof activeName, "%s", path);
  return true;
}

void loadEmbeddedNet() {
  char err[192];
  const std::size_t size = static_cast<std::size_t>(sachEmbeddedNetEnd - sachEmbeddedNet);
  if (!loadNet(sachEmbeddedNet, size, err, sizeof err)) {
    // The build checks the file it embeds; this is no state a user can reach.
    std::fprintf(stderr, "the built-in net: %s\n", err);
    std::abort();
  }
  std::snprintf(activeName, sizeof activeName, "built in");
}

const char* netName() { return activeName; }

namespace {
// The built-in net is in use from the start.
const bool kEmbeddedLoaded = (loadEmbeddedNet(), true);
}  // namespace

// ---------------------------------------------------------------------------------------
// Evaluation

int nnueEvaluation() {
  (void)kEmbeddedLoaded;
  refresh(&scratch);
  return outputOf(scratch, gpos.gonmove);
}

void nnueRoot(NnueStack* stack) {
  currentStack = stack;
  stack->rootPly = gpos.pgt;
  refresh(&stack->ply[0]);
}

void nnueMoved() {
  NnueStack* stack = currentStack;
  const int at = gpos.pgt - stack->rootPly;
  if (at <= 0 || at >= kNnueStackSize) return;
  NnueAccumulator& acc = stack->ply[at];
  NnueDelta& d = acc.delta;
  const MoveRecord& h = globtahy[gpos.pgt - 1];
  const int moved = gpos.ga[squareCode(h.toRow, h.toCol)];  // the promoted piece for a promotion
  d.removedCount = d.addedCount = 0;
  note(d.removed, &d.removedCount, isPromotion(h.special) ? (moved < 0 ? -kPawn : kPawn) : moved,
       h.fromRow, h.fromCol);
  note(d.added, &d.addedCount, moved, h.toRow, h.toCol);
  if (isCastling(h.special)) {
    const int rook = gpos.ga[squareCode(h.toRow, castlingRookTo(h.toCol))];
    // Chess960 too: the squares may overlap, but a row taken off and one put on still sum.
    note(d.removed, &d.removedCount, rook, h.fromRow, castlingRookFrom(1 - gpos.gonmove, h.toCol));
    note(d.added, &d.addedCount, rook, h.toRow, castlingRookTo(h.toCol));
  } else if (isEnPassant(h.special)) {
    note(d.removed, &d.removedCount, moved < 0 ? kPawn : -kPawn, h.fromRow, h.toCol);
  } else if (h.capturedSlot >= 0) {
    note(d.removed, &d.removedCount, h.captured, h.toRow, h.toCol);
  }
  acc.computed = false;
}

int nnueSearchEvaluation() {
  NnueStack* stack = currentStack;
  const int at = gpos.pgt - stack->rootPly;
  if (at < 0 || at >= kNnueStackSize) return nnueEvaluation();
  NnueAccumulator* ply = stack->ply;
  if (!ply[at].computed) {
    int from = at - 1;
    while (!ply[from].computed) --from;
    for (int k = from + 1; k <= at; ++k) apply(&ply[k], ply[k - 1]);
  }
  const int v = outputOf(ply[at], gpos.gonmove);
#ifdef SACH_CHECK
  if (v != nnueEvaluation()) {
    std::fprintf(stderr, "nnue: the incremental accumulator differs from the board's\n");
    std::abort();
  }
#endif
  return v;
}

}  // namespace sach
