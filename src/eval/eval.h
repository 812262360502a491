// Evaluation tables and the static evaluation of the game position.
#pragma once

#include "board/position.h"

namespace sach {

extern const int piecevalue[16];               // material by byCode(piece code)
extern const int pospiece[2][kCodeCount][64];  // [phase][byCode(code)][square index]
extern const int kontrpolia[2][3][36];         // mobility: [phase][queen, bishop, rook][count]
extern const int struktura[2][7][8];           // pawn files: [isolated][pawns on file][file]

// Empty squares from slot's piece along (dr, dc), plus 2 when an opposing piece stops it.
int pocetPoli(int slot, int dr, int dc, int sign);

// Static evaluation of the game position, positive for White; also writes ending and cols.
int evalPos();

// White's minus Black's mobility terms of the game position, with the current phases.
int mobilityTerms();
// White's minus Black's pawn-structure terms, from cols.
int pawnTerms();

// The static evaluation of the game position from White's view with the phase flags and
// cols as they stand; evalPos sets those first. Writes nothing, so the search's tests can
// score a position inside a search with the phases of its root.
int evaluate();

}  // namespace sach
