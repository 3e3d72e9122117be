#include "uci/state.h"

#include "base/output.h"
#include "board/makemove.h"
#include "search/root.h"
#include "uci/options.h"
#include "uci/timecontrol.h"

namespace uci {

bool stopRequested = false;
bool ponderHit = false;
bool idleWaiting = false;
bool positionReady = false;
bool newGamePending = false;
bool multiThreadMode = optionDefault("TitanicMode") != 0;
int threadCount = optionDefault("TitanicCPUsSizings");
int multiPV = optionDefault("MultiPV");
int multiCentiPawnPV = optionDefault("MultiCentiPawnPV");
bool ponderOption = optionDefault("Ponder") != 0;

void resetSessionState() {
    stopRequested = false;
    ponderHit = false;
    idleWaiting = false;
    positionReady = false;
    newGamePending = false;
    multiThreadMode = optionDefault("TitanicMode") != 0;
    threadCount = optionDefault("TitanicCPUsSizings");
    multiPV = optionDefault("MultiPV");
    multiCentiPawnPV = optionDefault("MultiCentiPawnPV");
    ponderOption = optionDefault("Ponder") != 0;
    moveOverhead = optionDefault("Move Overhead") * 1000;
    inputPollEnabled = true;
    base::outputSuppressed = false;
    board::pollMask = board::DefaultPollMask;
    search::limits = search::SearchLimits{};
    search::searching = false;
}

board::Position mainPosition;
board::PlyState mainStateStack[board::StateStackSize];

}  // namespace uci
