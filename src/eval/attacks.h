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

// The same in parts. computeCheckInfo fills the checker and blocker sets and
// the pinner entries, and marks both attack sets as not yet computed;
// computeAttackSets fills whichever of them is still marked (and nothing
// else), on the same position.
void computeCheckInfo(board::Position& p);
void computeAttackSets(board::Position& p);

// Us's attack set in the current record, computed and kept there on first use
// when the evaluation left it for later. Every reader of the attack sets that
// may meet a record of the searches reads them through this.
template <board::Color Us>
[[gnu::noinline]] board::Bitboard computeAttackSetOf(const board::Position& p);
template <board::Color Us>
inline board::Bitboard attackSetOf(const board::Position& p) {
    if (p.current->attackSetsPending & board::attackSetBit<Us>) [[unlikely]]
        return computeAttackSetOf<Us>(p);
    return board::attacksOf<Us>(*p.current);
}

// Us's attack set when it is known, every square otherwise: for a reader that
// only drops squares no piece of Us can reach, and that would not pay for the
// set.
template <board::Color Us>
inline board::Bitboard attackSetIfKnown(const board::Position& p) {
    if (p.current->attackSetsPending & board::attackSetBit<Us>) return ~board::Bitboard{0};
    return board::attacksOf<Us>(*p.current);
}

}  // namespace eval
