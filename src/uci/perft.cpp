#include "uci/perft.h"

#include <cstdint>

#include "base/output.h"
#include "base/platform.h"
#include "board/fen.h"
#include "board/makemove.h"
#include "eval/attacks.h"
#include "movegen/generate.h"
#include "search/hooks.h"
#include "search/root.h"
#include "uci/commands.h"
#include "uci/state.h"
#include "uci/timecontrol.h"

namespace uci {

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
std::uint64_t countPaths(Position& p, int depth) {
    MoveEntry list[2 * MoveListSize];
    const MoveEntry* end = movegen::generateAllMoves<Us>(p, list);
    std::uint64_t total = 0;
    for (const MoveEntry* e = list; e != end; ++e) {
        const Move m = entryMove(*e);
        if (!makeLegal<Us>(p, m)) continue;
        total += depth <= 1 ? 1 : countPaths<Them<Us>>(p, depth - 1);
        unmakeMove<Us>(p, m);
    }
    return total;
}

template <Color Us>
std::uint64_t divide(Position& p, int depth) {
    MoveEntry list[2 * MoveListSize];
    const MoveEntry* end = movegen::generateAllMoves<Us>(p, list);
    std::uint64_t total = 0;
    for (const MoveEntry* e = list; e != end; ++e) {
        const Move m = entryMove(*e);
        if (!makeLegal<Us>(p, m)) continue;
        const std::uint64_t count = depth <= 1 ? 1 : countPaths<Them<Us>>(p, depth - 1);
        unmakeMove<Us>(p, m);
        total += count;
        char text[8];
        base::printLine("%s: %llu\n", moveToText(m, text, p), static_cast<unsigned long long>(count));
    }
    return total;
}

// The make-move's poll while counting: the commands that came meanwhile,
// and the end of the count on "stop", "ucinewgame" (both throw from the
// dispatcher) or the end of input.
void perftPoll(int) {
    while (inputAvailable()) readCommand();
    if (base::inputAtEnd()) throw search::SearchJump{};
}

}  // namespace

void runPerft(Position& p, int depth) {
    if (depth < 1) depth = 1;
    if (depth > MaxPerftDepth) depth = MaxPerftDepth;
    // The count runs as a search does: the dispatcher drops the commands that
    // only act between searches, and "stop" leaves through SearchJump.
    struct Running {
        void (*poll)(int) = periodicCheckHook;
        Running() {
            search::searching = true;
            periodicCheckHook = inputPollEnabled ? perftPoll : nullptr;
        }
        ~Running() {
            search::searching = false;
            periodicCheckHook = poll;
        }
    };
    PlyState* const root = p.current;
    eval::computeAttackInfo(p);
    try {
        Running running;
        const std::uint64_t total = whiteToMove(p) ? divide<White>(p, depth) : divide<Black>(p, depth);
        base::printLine("\n");
        base::printLine("Nodes searched: %llu\n", static_cast<unsigned long long>(total));
    } catch (const search::SearchJump&) {
        while (p.current != root) unmakeLastMove(p, p.current->move);
    }
}

}  // namespace uci
