// Walks the legal move tree of a position with the engine's generators, the
// way the position command and the perft tool choose moves: evasions in check,
// otherwise captures then quiet moves; a made move is kept when the mover's
// king is not attacked afterwards.
#pragma once

#include <cstdint>

#include "board/makemove.h"
#include "board/position.h"
#include "eval/attacks.h"
#include "movegen/generate.h"

namespace boardtest {

// Does nothing at each move.
struct NoChecks {
    void atMove(board::Position&, board::Move) {}
};

// Counts the legal paths of `depth` moves. Before each generated move is
// played into the tree, checks.atMove(position, move) runs on the position
// the move starts from (with its attack information up to date) and must
// leave it as it found it.
template <board::Color Us, typename Checks>
std::uint64_t perft(board::Position& p, int depth, Checks& checks) {
    board::MoveEntry list[2 * board::MoveListSize];
    const board::MoveEntry* end = movegen::generateAllMoves<Us>(p, list);
    std::uint64_t total = 0;
    for (const board::MoveEntry* e = list; e != end; ++e) {
        const board::Move move = board::entryMove(*e);
        checks.atMove(p, move);
        makeMove<Us>(p, move);
        eval::computeAttackInfo(p);
        if (!kingAttacked<Us>(p)) total += depth <= 1 ? 1 : perft<board::Them<Us>>(p, depth - 1, checks);
        unmakeMove<Us>(p, move);
    }
    return total;
}

template <typename Checks>
std::uint64_t perft(board::Position& p, int depth, Checks& checks) {
    if (depth <= 0) return 1;
    return whiteToMove(p) ? perft<board::White>(p, depth, checks) : perft<board::Black>(p, depth, checks);
}

inline std::uint64_t perft(board::Position& p, int depth) {
    NoChecks none;
    return perft(p, depth, none);
}

}  // namespace boardtest
