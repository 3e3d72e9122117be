// "go perft N": the legal move paths from the game's position, counted move
// by move, as engines' consoles print them.
#pragma once

#include "board/position.h"

namespace uci {

// The deepest count "go perft" takes (deeper requests count this deep): far
// beyond what can finish, and well inside the ply records and the stack.
constexpr int MaxPerftDepth = 64;

// Counts the legal move paths of `depth` plies (at least 1) from p and
// prints "<move>: <count>" for each root move as its count is complete,
// then a blank line and "Nodes searched: <total>". Castling is written as
// UCI_Chess960 writes it. Runs where a search would: "stop", "ucinewgame",
// "quit" and the end of input end it (after a stop the total is left out,
// since it is not known), "isready" is answered, and other commands are read
// and dropped. p is left as it was.
void runPerft(board::Position& p, int depth);

}  // namespace uci
