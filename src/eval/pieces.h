// Piece activity, threats and king safety: the middle of the full evaluation.
//
// One pass over the pieces of both sides scores mobility, attacks on enemy
// pieces, pins and discovered-attack chances against the enemy king,
// outposts, rooks on open files and on the seventh rank, trapped bishops and
// king safety. While it walks the pieces it also fills the attack information
// of the current PlyState (both attack sets, both king-blocker sets with the
// pinner squares, both checker sets) exactly as computeAttackInfo would, so
// that the full evaluation need not compute it separately.
#pragma once

#include "board/position.h"
#include "eval/pawntable.h"

namespace eval {

// Adds every piece, mobility, threat and king-safety term of both sides to
// score (White's point of view) and fills the attack information of the
// current PlyState and the pinner arrays of the position. pawns must be the
// pawn entry of the position's pawn key (shelters and colour counts are read).
void evaluatePieces(board::Position& pos, const PawnEntry& pawns, board::PackedScore& score);

}  // namespace eval
