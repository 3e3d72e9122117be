// What one search is given: its limits, filled by the command loop's "go"
// before the search starts and read by the root and the time control.
#pragma once

#include <cstdint>

#include "board/position.h"

namespace search {

constexpr std::int64_t Unlimited = 0x0FFFFFFFFFFFFFFFLL;
constexpr int MaxMultiPV = 250;

struct SearchLimits {
    int maxDepth = 255;                       // plies; the search stops after completing it
    std::int64_t hardLimit = Unlimited;       // µs of elapsed time after which the search stops
    std::int64_t idealLimit = Unlimited;      // µs after which no new iteration starts
    std::int64_t easyLimit = Unlimited;       // the same for an easy move
    std::int64_t iterationLimit = Unlimited;  // the same for a stable best move
    std::uint64_t nodeLimit = 0;              // "go nodes": 0 = none
    int mateLimit = 0;                        // "go mate": moves, 0 = none
    bool noClock = true;                      // no clock time for the side to move
    bool searchLimited = false;               // a depth, time, clock, node or mate limit was given
    bool infinite = false;                    // "go infinite"
    bool ponder = false;                      // "go ponder", until "ponderhit"
    bool searchMovesGiven = false;
    board::Move searchMoves[board::MoveListSize] = {};  // zero-terminated
    // 0: one thread on the game's position; 1 or more: the parallel search
    // on that many threads.
    int threads = 0;
    // The split rules that scale with the thread count ("Threads") rather
    // than the fixed four-thread ones.
    bool scaling = false;
    // With "Threads": every thread searches from the root, sharing the
    // tables, instead of the split search.
    bool sharedTable = false;
    // The best this many root moves are searched each with an exact score
    // (fewer when the root has fewer moves).
    int multiPV = 1;
};

extern SearchLimits limits;

}  // namespace search
