// tarvosk-eval: sets up one position as the "position" command does and
// prints what its evaluation found, one item per line:
//   material <value> <evalScale> 0x<flags>   (value from White's point of view)
//   pawns <opening> <endgame>               (pawn-structure score, White's view)
//   psq, pieces, passed <opening> <endgame> (the other parts of the running score)
//   phase <n>, positional <n>, lazy <n>
//   eval <evalScore>                        (side to move's point of view)
//
// Usage: tarvosk-eval "<FEN>" | startpos  (a text starting with "startpos" or
// "fen" is passed to the position command unchanged, so "moves ..." may follow).
//
// With a depth as second argument it then also measures the full evaluation:
// every legal position of the perft tree of that depth is evaluated with the
// widest window (its cache entry emptied first, so that each one is a full
// evaluation), and the walk is timed against the same walk that only computes
// the attack information; prints "evaluations <n>", "speed <n> per second"
// (the difference of the two walks) and both walks' rates.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "board/fen.h"
#include "board/makemove.h"
#include "eval/attacks.h"
#include "eval/evaluate.h"
#include "eval/gaintable.h"
#include "eval/material.h"
#include "eval/passed.h"
#include "eval/pawns.h"
#include "eval/pieces.h"
#include "movegen/generate.h"
#include "uci/commands.h"
#include "uci/position_command.h"
#include "uci/state.h"

using namespace board;

namespace {

std::uint64_t evaluations = 0;

// Walks the legal positions below p; each is evaluated in full or, for the
// reference walk, only given its attack information.
template <Color Us>
void walk(Position& p, int depth, bool evaluateNodes) {
    MoveEntry list[2 * MoveListSize];
    const MoveEntry* end = movegen::generateAllMoves<Us>(p, list);
    for (const MoveEntry* e = list; e != end; ++e) {
        const Move m = entryMove(*e);
        makeMove<Us>(p, m);
        if (evaluateNodes) {
            eval::EvalCache[p.current->key & (eval::EvalCacheSize - 1)].word1.store(
                ~static_cast<std::uint32_t>(p.current->key >> 32), std::memory_order_relaxed);
            eval::evaluate(p, eval::WidestLo, eval::WidestHi, m);
        } else {
            eval::computeAttackInfo(p);
        }
        if (!kingAttacked<Us>(p)) {
            evaluations += evaluateNodes;
            if (depth > 1) {
                // The generators of the next ply need the attack information of this one.
                walk<Them<Us>>(p, depth - 1, evaluateNodes);
            }
        }
        unmakeMove<Us>(p, m);
    }
}

double timedWalk(Position& p, int depth, bool evaluateNodes) {
    const auto start = std::chrono::steady_clock::now();
    if (whiteToMove(p))
        walk<White>(p, depth, evaluateNodes);
    else
        walk<Black>(p, depth, evaluateNodes);
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2 && argc != 3) {
        std::fprintf(stderr, "usage: %s \"<FEN or startpos>\" [depth]\n", argv[0]);
        return 2;
    }
    uci::buildTables();
    eval::clearEvalCache();
    eval::clearGainTable();

    Position& p = uci::mainPosition;
    std::memset(&p, 0, sizeof p);
    p.stateStack = uci::mainStateStack;
    p.current = uci::mainStateStack;

    const std::string arg = argv[1];
    const bool command = arg.rfind("startpos", 0) == 0 || arg.rfind("fen", 0) == 0;
    const std::string text = command ? arg : "fen " + arg;
    uci::positionCommand(p, text.c_str());

    // The set-up evaluated its FEN position; a position reached through
    // "moves" is evaluated here as the search would after the last move.
    if (p.current != p.stateStack) eval::evaluate(p, eval::WidestLo, eval::WidestHi, p.current->move);
    PlyState& st = *p.current;
    // These lines show the parts of that evaluation again.
    const int evalScore = st.evalScore;
    const int positional = st.positionalScore;
    const int lazy = st.lazyEvalCount;
    const eval::MaterialLookup m = eval::lookupMaterial(p);
    std::printf("material %d %d 0x%02x\n", m.value, m.evalScale, m.flags);

    eval::PawnEntry pawns;
    eval::findPawnEntry(p, pawns);
    std::printf("pawns %d %d\n", openingOf(pawns.pawnScore), endgameOf(pawns.pawnScore));
    std::printf("psq %d %d\n", openingOf(st.psqScore), endgameOf(st.psqScore));
    std::printf("phase %d\n", eval::materialPhaseOf(st.material));
    if (eval::materialPhaseOf(st.material) != 0) {
        PackedScore pieces = 0;
        eval::evaluatePieces(p, pawns, pieces);
        PackedScore passed = 0;
        eval::passedPawnTerms(p, pawns, passed);
        std::printf("pieces %d %d\n", openingOf(pieces), endgameOf(pieces));
        std::printf("passed %d %d\n", openingOf(passed), endgameOf(passed));
    }
    std::printf("positional %d\n", positional);
    std::printf("lazy %d\n", lazy);
    std::printf("eval %d\n", evalScore);

    if (argc == 3) {
        const int depth = std::atoi(argv[2]);
        if (depth < 1 || depth > 8) {
            std::fprintf(stderr, "depth 1 to 8\n");
            return 2;
        }
        eval::computeAttackInfo(p);
        const double reference = timedWalk(p, depth, false);
        const double full = timedWalk(p, depth, true);
        const double spent = full > reference ? full - reference : full;
        std::printf("evaluations %llu\n", static_cast<unsigned long long>(evaluations));
        // Net: the walk's time less that of the same walk computing only the
        // attack information (which the full evaluation produces itself).
        std::printf("speed %.0f per second\n", evaluations / spent);
        std::printf("walk %.0f positions per second with evaluation, %.0f without\n", evaluations / full,
                    evaluations / reference);
    }
    return 0;
}
