#include "uci/state.h"

#include "base/output.h"
#include "board/makemove.h"
#include "search/root.h"
#include "uci/timecontrol.h"

namespace uci {

bool stopRequested = false;
bool ponderHit = false;
bool idleWaiting = false;
bool positionReady = false;
bool newGamePending = false;
bool multiThreadMode = false;
int threadCount = 1;
bool scalingThreads = false;
int multiPV = 1;
int multiCentiPawnPV = 32767;
bool ponderOption = false;

void resetSessionState() {
    stopRequested = false;
    ponderHit = false;
    idleWaiting = false;
    positionReady = false;
    newGamePending = false;
    multiThreadMode = false;
    threadCount = 1;
    scalingThreads = false;
    multiPV = 1;
    multiCentiPawnPV = 32767;
    ponderOption = false;
    moveOverhead = DefaultMoveOverheadMs * 1000;
    inputPollEnabled = true;
    base::outputSuppressed = false;
    board::pollMask = board::DefaultPollMask;
    search::limits = search::SearchLimits{};
    search::searching = false;
}

board::Position mainPosition;
board::PlyState mainStateStack[board::StateStackSize];

}  // namespace uci
