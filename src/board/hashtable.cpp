// Position keys and the hash table of the game's positions.
//
// The key is a pair of 32-bit words, the XOR of random words by piece and square.
// The side to move is not hashed: it picks the entry or its neighbour instead. The
// table holds only positions the game has reached, each with the value 0, so a probe
// that hits means the search has walked back into the game: a repetition, a draw.

#include "board/hashtable.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <ctime>

#include "board/rules.h"

namespace sach {

int32_t rnd[kCodeCount][64][2];
int32_t rndCastling[16][2];
int32_t rndEnPassant[8][2];
HashEntry hash[kHashEntries];

namespace {

// Indices of the entries written since the table was last clean, so that a new game
// clears only those and the pages of the rest are never touched. Past the last slot the
// whole table is cleared instead.
constexpr int kWrittenSize = 4096;
int32_t written[kWrittenSize];
int writtenCount = 0;
bool writtenOverflow = false;

// Notes an entry about to be written unless it may already be noted (a used entry always
// is; one withdrawn to count 0 may be noted twice, which costs nothing).
void noteWrite(int index) {
  const HashEntry& e = hash[index];
  if (e.count != 0 || e.depthPlusOne != 0) return;
  if (writtenCount < kWrittenSize)
    written[writtenCount++] = index;
  else
    writtenOverflow = true;
}

void clearWritten() {
  if (writtenOverflow) {
    for (HashEntry& e : hash) e = HashEntry{};
  } else {
    for (int i = 0; i < writtenCount; ++i) hash[written[i]] = HashEntry{};
  }
  writtenCount = 0;
  writtenOverflow = false;
}

// Every draw is cut to 15 bits, so bits 15 and 31 of every key word stay clear: the
// entry index never passes 0x1F8000 and the words print as non-negative decimals.
int32_t draw15() { return std::rand() & 0x7FFF; }

int32_t drawWord() {
  const int32_t high = draw15();
  return high * 65536 + draw15();
}

// The rule words are drawn after the piece words, which stay as they always were.
void fillKeys() {
  for (auto& byPiece : rnd) {
    for (auto& bySquare : byPiece) {
      for (int32_t& word : bySquare) word = drawWord();
    }
  }
  int32_t single[4][2];
  for (auto& w : single) w[0] = drawWord(), w[1] = drawWord();
  for (int rights = 0; rights < 16; ++rights) {
    rndCastling[rights][0] = rndCastling[rights][1] = 0;
    for (int bit = 0; bit < 4; ++bit) {
      if ((rights & (1 << bit)) == 0) continue;
      rndCastling[rights][0] ^= single[bit][0];
      rndCastling[rights][1] ^= single[bit][1];
    }
  }
  for (auto& w : rndEnPassant) w[0] = drawWord(), w[1] = drawWord();
  computeKey(&gpos.hindex, &gpos.hmark);
  clearWritten();
  noteWrite(entryIndex());
  hash[entryIndex()].count = 1;  // the starting position has occurred once
}

// The words standard chess adds for the game position's rights and en-passant file.
void ruleWords(int32_t* index, int32_t* mark) {
  *index = rndCastling[gpos.gcastling][0];
  *mark = rndCastling[gpos.gcastling][1];
  if (gpos.genp == 0) return;
  const int own = sideSign(gpos.gonmove) * kPawn;
  if (gpos.ga[gpos.genp - 1] != own && gpos.ga[gpos.genp + 1] != own) return;
  const int32_t* w = rndEnPassant[gpos.genp % kRowLen - kFirstCol];
  *index ^= w[0];
  *mark ^= w[1];
}

}  // namespace

void computeKey(int32_t* index, int32_t* mark) {
  int32_t i = 0, m = 0;
  for (int row = kFirstRow; row <= kLastRow; ++row) {
    for (int col = kFirstCol; col <= kLastCol; ++col) {
      const int p = gpos.ga[squareCode(row, col)];
      if (p == kEmpty) continue;
      const int32_t* w = rnd[byCode(p)][squareIndex(row, col)];
      i ^= w[0];
      m ^= w[1];
    }
  }
  *index = i;
  *mark = m;
  if (standardRules()) {
    int32_t ri, rm;
    ruleWords(&ri, &rm);
    *index ^= ri;
    *mark ^= rm;
  }
}

void toggleRuleKey() {
  int32_t ri, rm;
  ruleWords(&ri, &rm);
  gpos.hindex ^= ri;
  gpos.hmark ^= rm;
}

void initKeys() {
  std::srand(static_cast<unsigned>(std::time(nullptr)));
  fillKeys();
}

void initKeysSeeded(unsigned seed) {
  std::srand(seed);
  fillKeys();
}

void enterGamePosition(bool reachedByMove) {
  noteWrite(entryIndex());
  HashEntry& e = hash[entryIndex()];
  e.key = gpos.hindex;
  e.mark = gpos.hmark;
  e.value = 0;
  e.spare = 0;
  setEntryDepth(e, depth);
  if (reachedByMove) ++e.count;
}

void withdrawGamePosition(int index) {
  HashEntry& e = hash[index];
  if (--e.count <= 0) setEntryDepth(e, -1);
}

bool probeHash(int plies, int* value) {
  const HashEntry& e = hash[entryIndex()];
  if (plies - 1 <= entryDepth(e) && e.key == gpos.hindex && e.mark == gpos.hmark) {
    *value = -e.value;
    return true;
  }
  return false;
}

}  // namespace sach
