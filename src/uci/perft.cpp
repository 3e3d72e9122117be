#include "uci/perft.h"

#include <cstdint>

#include "base/output.h"
#include "base/platform.h"
#include "board/fen.h"
#include "board/makemove.h"
#include "eval/attacks.h"
#include "movegen/perft.h"
#include "search/hooks.h"
#include "search/root.h"
#include "uci/commands.h"
#include "uci/state.h"
#include "uci/timecontrol.h"

namespace uci {

using namespace board;

namespace {

// A root move's line, as soon as its count is complete.
void printRootMoveCount(Move m, std::uint64_t count, const Position& root) {
    char text[8];
    base::printLine("%s: %llu\n", moveToText(m, text, root), static_cast<unsigned long long>(count));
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
            periodicCheckHook = session.inputPollEnabled ? perftPoll : nullptr;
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
        const std::uint64_t total = movegen::countMovePaths(p, depth, printRootMoveCount);
        base::printLine("\n");
        base::printLine("Nodes searched: %llu\n", static_cast<unsigned long long>(total));
    } catch (const search::SearchJump&) {
        while (p.current != root) unmakeLastMove(p, p.current->move);
    }
}

}  // namespace uci
