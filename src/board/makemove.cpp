#include "board/makemove.h"

namespace board {

std::uint64_t globalNodeCount = 0;
std::uint64_t pollMask = DefaultPollMask;
void (*periodicCheckHook)(int depth) = nullptr;

void makeMoveUncounted(Position& p, Move move) {
    addNodes(p, ~std::uint64_t{0});
    if (whiteToMove(p)) {
        // Keep the count off the next poll point so that the periodic check
        // cannot run.
        if (p.threadIndex == 0 && (globalNodeCount & pollMask) != 0) globalNodeCount -= 1;
        makeMove<White>(p, move);
    } else {
        makeMove<Black>(p, move);
    }
}

}  // namespace board
