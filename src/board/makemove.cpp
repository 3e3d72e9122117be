#include "board/makemove.h"

namespace board {

std::uint64_t globalNodeCount = 0;
std::uint64_t pollMask = DefaultPollMask;
void (*periodicCheckHook)(int depth) = nullptr;

// 15 everywhere except the king and rook home squares.
const std::uint8_t castlingMask[64] = {
    13, 15, 15, 15, 12, 15, 15, 14,  // rank 1: a1, e1, h1
    15, 15, 15, 15, 15, 15, 15, 15,
    15, 15, 15, 15, 15, 15, 15, 15,
    15, 15, 15, 15, 15, 15, 15, 15,
    15, 15, 15, 15, 15, 15, 15, 15,
    15, 15, 15, 15, 15, 15, 15, 15,
    15, 15, 15, 15, 15, 15, 15, 15,
    7,  15, 15, 15, 3,  15, 15, 11,  // rank 8: a8, e8, h8
};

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
