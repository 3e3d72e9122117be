// Attack information of a position: the squares each side attacks, the pieces
// standing alone between a slider and the enemy king (with that slider's
// square), and the pieces giving check. Move generation, the exchange test and
// the searches' legality and check tests read these fields from the current
// ply record instead of computing attacks themselves.
#pragma once

#include "board/position.h"

namespace eval {

// Fills whiteAttacks, blackAttacks, whiteKingBlockers, blackKingBlockers,
// whiteCheckers and blackCheckers of the current PlyState, and the entries of
// whiteKingPinner / blackKingPinner for the squares of the blocker sets (other
// pinner entries keep their old values). A king standing next to the other
// king puts its square into that king's checker set, so a move that brings a
// king next to the other one looks like a move into check.
void computeAttackInfo(board::Position& p);

// The same in two halves. computeCheckInfo fills the checker and blocker sets
// and the pinner entries, and marks the two attack sets as not yet computed;
// computeAttackSets fills them (and only them) later, on the same position.
// A search node that may read the attack sets calls ensureAttackSets first.
void computeCheckInfo(board::Position& p);
void computeAttackSets(board::Position& p);

inline void ensureAttackSets(board::Position& p) {
    if (p.current->attackSetsPending) computeAttackSets(p);
}

}  // namespace eval
