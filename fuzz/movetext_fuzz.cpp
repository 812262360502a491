// Arbitrary bytes as a move typed at the prompt, in one of a few positions (the first
// byte picks it): the reader names only moves of the list, each at most once and in list
// order, and a single fit is a move the text can stand for. Every legal move read back
// from its list text, its coordinates and its SAN, with and without a check mark, names
// exactly that move.

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "board/fen.h"
#include "board/movegen.h"
#include "board/notation.h"
#include "game/console.h"
#include "game/pgn.h"

using namespace sach;

namespace {

const char* const kPositions[] = {
    kStartFen,
    "r3k2r/1P4P1/8/3pP3/8/2N3N1/8/R3K2R w - d6 0 1",  // promotions, en passant, twin knights
    "4k3/8/8/8/8/8/1p4p1/R3K2R b - - 0 1",            // Black promotes, also by capture
    "8/7k/8/8/Q2Q4/8/8/Q3K3 w - - 0 1",               // three queens reach the same squares
    "rnb1kbnr/pppp1ppp/8/4p3/5PPq/8/PPPPP2P/RNBQKBNR w - - 0 3",  // mated: no move at all
};
constexpr int kPositionCount = sizeof kPositions / sizeof kPositions[0];

MoveTextResult fit;
MoveRecord legal[kMoveListSize];

void die(const char* what, const std::string& text) {
  std::fprintf(stderr, "%s: \"%s\"\n", what, text.c_str());
  std::abort();
}

void expectOnly(const std::string& text, int k) {
  readMoveText(text.data(), static_cast<int>(text.size()), gmove, gcm, &fit);
  if (fit.kind != MoveTextKind::kMove || fit.count != 1 || fit.fits[0] != k)
    die("a move's own text does not name it", text);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  char err[256];
  if (!setFen(kPositions[data[0] % kPositionCount], err, sizeof err)) std::abort();
  generujGTahy();
  const std::string text(reinterpret_cast<const char*>(data) + 1, size - 1);
  readMoveText(text.data(), static_cast<int>(text.size()), gmove, gcm, &fit);
  if (fit.count < 0 || fit.count > gcm) die("more fits than moves", text);
  for (int i = 0; i < fit.count; ++i)
    if (fit.fits[i] < 0 || fit.fits[i] >= gcm || (i > 0 && fit.fits[i] <= fit.fits[i - 1]))
      die("a fit outside the list or out of order", text);
  const bool one = fit.kind == MoveTextKind::kMove;
  if (one != (fit.count == 1)) die("a single fit is not a move", text);
  if ((fit.kind == MoveTextKind::kAmbiguous) != (fit.count > 1)) die("ambiguity miscounted", text);
  if (fit.kind == MoveTextKind::kNotMove && fit.count != 0) die("a non-move with fits", text);
  if (one) {
    // The square reached is written in the text.
    const MoveRecord& m = gmove[fit.fits[0]];
    const char square[3] = {fileLetter(m.toCol), rankDigit(m.toRow), 0};
    if (text.find(square) == std::string::npos && text.find("O-O") == std::string::npos &&
        text.find("0-0") == std::string::npos)
      die("a move named without its square", text);
  }

  // Every legal move by each of its texts, once per input for the position picked.
  const int count = generateMoves(legal, GenMode::kAll);
  for (int k = 0; k < gcm; ++k) {
    char list[kNotationSize], coord[kCoordinateSize], san[16];
    formatMove(gmove[k], list, sizeof list);
    coordinateText(gmove[k], coord);
    formatSan(gmove[k], legal, count, san, sizeof san);
    for (const std::string& t :
         {std::string(list), std::string(list) + "+", std::string(coord), std::string(san)})
      expectOnly(t, k);
  }
  return 0;
}
