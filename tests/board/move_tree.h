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

using namespace board;

// Does nothing at each move.
struct NoChecks {
    void atMove(Position&, Move) {}
};

// Counts the legal paths of `depth` moves. Before each generated move is
// played into the tree, checks.atMove(position, move) runs on the position
// the move starts from (with its attack information up to date) and must
// leave it as it found it.
template <Color Us, typename Checks>
std::uint64_t perft(Position& p, int depth, Checks& checks) {
    MoveEntry list[2 * MoveListSize];
    const MoveEntry* end = movegen::generateAllMoves<Us>(p, list);
    std::uint64_t total = 0;
    for (const MoveEntry* e = list; e != end; ++e) {
        const Move move = entryMove(*e);
        checks.atMove(p, move);
        makeMove<Us>(p, move);
        eval::computeAttackInfo(p);
        if (!kingAttacked<Us>(p)) total += depth <= 1 ? 1 : perft<Them<Us>>(p, depth - 1, checks);
        unmakeMove<Us>(p, move);
    }
    return total;
}

template <typename Checks>
std::uint64_t perft(Position& p, int depth, Checks& checks) {
    if (depth <= 0) return 1;
    return whiteToMove(p) ? perft<White>(p, depth, checks) : perft<Black>(p, depth, checks);
}

inline std::uint64_t perft(Position& p, int depth) {
    NoChecks none;
    return perft(p, depth, none);
}

}  // namespace boardtest
