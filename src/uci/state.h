// The front end's state, process-wide: the session record of the protocol's
// flags, the options' values and the clocks of the running search, and the
// game's position. Worker threads read it but never write it.
#pragma once

#include <cstdint>

#include "base/threads.h"
#include "board/position.h"
#include "uci/options.h"

namespace uci {

// Start-up puts the record back with one assignment, `session = Session{}`
// (so do the fuzz target and the test fixtures). The options whose values
// live with what they size or switch (the tables, UCI_Chess960 on the board)
// are not in it.
struct Session {
    // ---- The protocol's flags.
    bool stopRequested = false;   // the running search must end
    bool ponderHit = false;       // a "ponderhit" came during a ponder search
    bool idleWaiting = false;     // a finished infinite or ponder search waits for its end
    bool positionReady = false;   // the last set-up completed
    bool newGamePending = false;  // a new game began and no search started since

    // ---- The options' values.
    bool multiThreadMode = optionDefault("TitanicMode") != 0;  // TitanicMode, or Threads above 1
    int threadCount = optionDefault("TitanicCPUsSizings");     // TitanicCPUsSizings (1-4) or Threads (1-256)
    // Threads was set after the two Titanic options: the search that scales
    // with the thread count instead of the fixed four-thread one.
    bool scalingThreads = false;
    int multiPV = optionDefault("MultiPV");                    // lines searched
    int multiCentiPawnPV = optionDefault("MultiCentiPawnPV");  // lines reported: within this of line 1
    bool ponderOption = optionDefault("Ponder") != 0;          // tells the interface that the engine ponders
    // Move Overhead: the part of the side to move's clock that the budget
    // never spends (in µs), for the time between the interface's clock and
    // the engine's.
    std::int64_t moveOverhead = optionDefault("Move Overhead") * std::int64_t{1000};
    // The strength limit: UCI_LimitStrength, UCI_Elo and Skill Level, and
    // which of them came last (Skill Level, or one of the two others).
    bool limitStrength = optionDefault("UCI_LimitStrength") != 0;
    int elo = optionDefault("UCI_Elo");
    int skillLevel = optionDefault("Skill Level");
    bool skillSetLast = false;

    // ---- What the last "go" asked for besides the search's limits: with
    // "go perft N", the depth of the count instead of a search (0: a search).
    int perftDepth = 0;

    // ---- The clocks of the running search (the limits themselves are the
    // search's own record, search::limits, which parseGo fills).
    std::int64_t lastInfoTime = 0;  // µs, elapsed time of the last periodic line
    std::int64_t startTime = 0;     // µs, tick count at the search start
    std::int64_t clockAtStart = 0;  // µs of process time at the search start
    // While false, the periodic check reads no input (a benchmark's searches
    // end only by their depth).
    bool inputPollEnabled = true;
};
extern Session session;

// The game's position and its stack of ply records.
extern board::Position mainPosition;
extern board::PlyState mainStateStack[board::StateStackSize];

}  // namespace uci
