#include "uci/state.h"

#include "base/output.h"
#include "board/makemove.h"
#include "search/root.h"
#include "uci/strength.h"
#include "uci/timecontrol.h"

namespace uci {

bool stopRequested = false;
bool ponderHit = false;
bool idleWaiting = false;
bool positionReady = false;
bool newGamePending = false;
bool multiThreadMode = false;
int threadCount = 1;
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
    multiPV = 1;
    multiCentiPawnPV = 32767;
    ponderOption = false;
    strength::resetOptions();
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
