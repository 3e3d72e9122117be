// Protocol state of the front end, process-wide. Worker threads read it but
// never write it.
#pragma once

#include <cstdint>

#include "base/threads.h"
#include "board/position.h"

namespace uci {

extern bool stopRequested;    // the running search must end
extern bool ponderHit;        // a "ponderhit" came during a ponder search
extern bool idleWaiting;      // a finished infinite or ponder search waits for its end
extern bool positionReady;    // the last set-up completed
extern bool newGamePending;   // a new game began and no search started since
extern bool multiThreadMode;  // option TitanicMode, or "Threads" above 1
extern int threadCount;       // option TitanicCPUsSizings (1-4) or "Threads" (1-256)
// "Threads" was set after the two Titanic options: the search that scales
// with the thread count instead of the fixed four-thread one.
extern bool scalingThreads;
extern int multiPV;           // option MultiPV, stored and echoed only
extern int multiCentiPawnPV;  // option MultiCentiPawnPV, stored and echoed only
extern bool ponderOption;     // option Ponder: tells the interface that the engine ponders

// The thread cap of "TitanicCPUsSizings" and its fixed split search.
constexpr int TitanicMaxThreads = 4;

// Every flag above, the options' values, the output and input switches and
// the search's limits back to what start-up sets (the tables and the
// position are not touched).
void resetSessionState();

// The game's position and its stack of ply records.
extern board::Position mainPosition;
extern board::PlyState mainStateStack[board::StateStackSize];

}  // namespace uci
