// Pawn structure: islands, doubled, isolated, backward and advanced pawns,
// passed and candidate pawns with their king distances, the king shelter and
// storm, pawn colour counts, file counts and draw factors. Computed once per
// pawn structure, king squares and castling rights, and kept in the pawn hash.
#pragma once

#include "board/position.h"
#include "eval/pawntable.h"

namespace eval {

// Builds the shelter tables and the per-square pawn masks. Call once at
// start-up, after board::initTables().
void buildPawnTables();

// Shelter and storm value of a king of Us standing on k (lower is safer),
// judged from the pawns of the position alone.
template <board::Color Us>
int shelterValue(const board::Position& p, board::Square k);

// The shelter penalty of a king of Us on k: its own shelter value, or the
// value of the castled square (g1/c1, g8/c8) plus 5 when the right to castle
// there remains and that is less.
template <board::Color Us>
int kingShelter(const board::Position& p, board::Square k);

// Fills entry from the position (check = pawnKey, unscrambled) and stores a
// scrambled copy in the pawn table slot of pawnKey.
void computePawnEntry(const board::Position& p, PawnEntry& entry);

// The pawn entry of the position: from the table when its key matches,
// computed (and stored) otherwise.
inline void findPawnEntry(const board::Position& p, PawnEntry& entry) {
    loadPawnEntry(p.current->pawnKey, entry);
    if (entry.check != p.current->pawnKey) computePawnEntry(p, entry);
}

}  // namespace eval
