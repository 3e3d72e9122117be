// How a search reports and lets the command loop act while it runs: hooks
// that the command loop fills at start-up (an empty one does nothing), and
// the exception by which the command loop's periodic check leaves a running
// search from any depth.
#pragma once

#include "board/position.h"

namespace search {

// Thrown by the periodic check ("stop", a limit, "quit", a new game) and
// caught by the search driver.
struct SearchJump {};

struct SearchHooks {
    // The search starts now (its clocks, the flags of a new search).
    void (*started)() = nullptr;
    // An iteration to this many plies begins.
    void (*iterationStarted)(int plies) = nullptr;
    // A root move is searched in a long analysis: the root, the move and
    // its number.
    void (*currentMove)(board::Position& root, board::Move m, int number) = nullptr;
    // A new best root move inside the window (alpha, beta), and the result
    // of an iteration; the position is the search root.
    void (*newBest)(board::Position& root, int alpha, int score, int beta) = nullptr;
    void (*iterationEnded)(board::Position& root, int alpha, int score, int beta) = nullptr;
    // With several lines, instead of both: every line of a completed
    // iteration (rootResults.lines).
    void (*linesEnded)(board::Position& root) = nullptr;
    // After every iteration, with its plies: the depth and time limits and
    // the input; may leave the search by throwing SearchJump.
    void (*iterationDone)(int plies) = nullptr;
    // The search is over and the root position unwound: the final report
    // and "bestmove".
    void (*finished)(board::Position& root) = nullptr;
};

extern SearchHooks hooks;

}  // namespace search
