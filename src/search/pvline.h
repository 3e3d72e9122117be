// The principal variation and the ponder move, read back from the tables the
// search fills (the PV table first, then the transposition table) by
// replaying them from the root.
#pragma once

#include "board/position.h"

namespace search {

// The longest line: the first move and 250 more.
constexpr int MaxPvLength = 251;

// The line that starts with `first` (0: none) from the root position p
// (whose current record must carry its attack information): written to
// `line`, which holds MaxPvLength moves; returns its length. It ends where
// the tables have no move, at a move the generators do not give, at a move
// that leaves the mover's king attacked (an entry of another position with
// the same key), when the line comes back to a position already on it, or
// at its longest. The position is left as it was.
int principalVariation(board::Position& p, board::Move first, board::Move* line);

// The PV table's reply to `best` from the root position p, when it is a
// legal move there: the move to ponder on; 0 otherwise.
board::Move ponderMove(board::Position& p, board::Move best);

}  // namespace search
