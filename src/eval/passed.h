// Passed pawns that depend on the pieces, and the pawn-ending evaluator.
#pragma once

#include "board/position.h"
#include "eval/pawntable.h"

namespace eval {

// Adds the piece-dependent passed-pawn terms of both sides to the running
// score of the full evaluation (White's point of view): free, owned and
// controlled paths, rooks and queens in rook and queen endings, a king cut
// off on the edge. Reads the attack sets that the piece pass left in the
// current PlyState and the passed files of the pawn entry.
void passedPawnTerms(const board::Position& pos, const PawnEntry& pawns, board::PackedScore& score);

// The evaluation of positions without knights, bishops, rooks and queens.
// materialValue is the material value (White's point of view) and evalScale
// the scale of the material lookup. Computes the pawn entry when it does not
// belong to the position's pawn key, writes evalScore (side to move's point
// of view) and every attack-information field of the current PlyState.
// One version per side to move; the plain function picks by sideToMove.
template <board::Color ToMove>
void evaluatePawnEnding(board::Position& pos, int materialValue, int evalScale, PawnEntry& pawns);
void evaluatePawnEnding(board::Position& pos, int materialValue, int evalScale, PawnEntry& pawns);

}  // namespace eval
