// The legal move paths of a given length from a position, counted with the
// engine's own generators: check evasions when the side to move is in check,
// otherwise captures followed by quiet moves; a made move is kept when the
// mover's king is not attacked afterwards. The perft tool and "go perft"
// both count this way.
#pragma once

#include <cstdint>

#include "board/position.h"

namespace movegen {

// Told each legal root move with its count as soon as the count is complete
// (the position is the root's again by then, so that the move's text can be
// written in its game).
using RootMoveCount = void (*)(board::Move move, std::uint64_t count, const board::Position& root);

// The paths of `depth` plies (at least 1) from p; p's attack information must
// be current, and p is left as it was. With `eachRootMove`, every root move's
// count is handed to it in generation order.
std::uint64_t countMovePaths(board::Position& p, int depth, RootMoveCount eachRootMove = nullptr);

}  // namespace movegen
