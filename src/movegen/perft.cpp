#include "movegen/perft.h"

#include "board/makemove.h"
#include "eval/attacks.h"
#include "movegen/generate.h"

namespace movegen {

using namespace board;

namespace {

// Makes a move of Us and keeps it when it leaves Us's king safe; the new
// position's attack information is then in its record for the generators.
template <Color Us>
bool makeLegal(Position& p, Move m) {
    makeMove<Us>(p, m);
    eval::computeAttackInfo(p);
    if (kingAttacked<Us>(p)) {
        unmakeMove<Us>(p, m);
        return false;
    }
    return true;
}

template <Color Us>
std::uint64_t countPaths(Position& p, int depth, RootMoveCount eachRootMove) {
    MoveEntry list[2 * MoveListSize];
    const MoveEntry* end = generateAllMoves<Us>(p, list);
    std::uint64_t total = 0;
    for (const MoveEntry* e = list; e != end; ++e) {
        const Move m = entryMove(*e);
        if (!makeLegal<Us>(p, m)) continue;
        const std::uint64_t count = depth <= 1 ? 1 : countPaths<Them<Us>>(p, depth - 1, nullptr);
        unmakeMove<Us>(p, m);
        total += count;
        if (eachRootMove) eachRootMove(m, count, p);
    }
    return total;
}

}  // namespace

std::uint64_t countMovePaths(Position& p, int depth, RootMoveCount eachRootMove) {
    if (depth < 1) depth = 1;
    return whiteToMove(p) ? countPaths<White>(p, depth, eachRootMove) : countPaths<Black>(p, depth, eachRootMove);
}

}  // namespace movegen
