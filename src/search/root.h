// Iterative deepening and the root move loop, with the root results that the
// time control and the reports read.
#pragma once

#include <cstdint>

#include "board/position.h"
#include "search/hooks.h"
#include "search/limits.h"

namespace search {

// One line of a search with several lines: its first move, its score, the
// depth (half plies) and the window (alpha, beta) its score was found in.
struct RootLine {
    board::Move move;
    int score;
    int depth;
    int alpha;
    int beta;
};

// The root's results and verdicts: what the search found so far, which the
// reports and the time control read (the main thread writes them).
struct RootResults {
    board::Move bestMove = 0;  // 0 while none found
    int score = 0;
    int depth = 0;                 // half plies
    bool easyMove = false;         // one move stands out: the time control may stop early
    bool bestMoveChanged = false;  // in this iteration
    bool scoreDropped = false;     // in this iteration, below the last one's score
    // With several lines: the lines of the last completed iteration, best
    // first (lines[0] is bestMove's); 0 lines until one is complete.
    int lineCount = 0;
    RootLine lines[MaxMultiPV];
};
extern RootResults rootResults;

// A thread's latest result in a shared-table search: the move it would play
// (0 while it has none), its score and its depth (half plies), set at each
// new best move of its first line's passes over the root moves (a pass in
// which no move beats alpha leaves it as it was).
struct ThreadResult {
    board::Move move = 0;
    int score = 0;
    int depth = 0;
};

// The thread whose result a shared-table search plays and reports, of n
// (index 0 the main thread): every thread with a move votes for it, weighted
// by its depth and by how far its score is above the lowest of all; the move
// with the most votes wins, and of the threads that chose it the main thread,
// else the deepest one (then the highest score, then the lowest index).
// -1 when no thread has a move.
int votedThread(const ThreadResult* results, int n);

// A search is running (from its start to its final report).
extern bool searching;

// Root state kept between searches, which the instant move reads (tests set
// it to reach one): the depth of the last search, and whether an instant
// move may come (not twice in a row, nor in a new game's first search).
constexpr int NewGameDepth = 1000;
extern int previousDepth;  // NewGameDepth after a new game
extern bool instantMoveAllowed;

// The new-game reset of the root state: the two above and the root list.
void resetRootState();

// The greatest height (plies from the root) of a node entered in the
// current iteration, on the search root `root` or, with several threads, on
// any of them: the selective depth that the reports print.
int reachedHeight(const board::Position& root);

// Runs a whole search on the command loop's position, within `limits`,
// reporting through `hooks`; its results stay in `rootResults`.
void startSearch(board::Position& p);

// A helper of the shared-table search: iterative deepening from the root on
// its own copy `s` of the root position, with its own root list and results,
// reporting nothing, until its slot is stopped (or its iterations run out).
// The table it fills is what the main thread gains from it.
void searchAsHelper(board::Position& s);

}  // namespace search
