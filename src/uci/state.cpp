#include "uci/state.h"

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

board::Position mainPosition;
board::PlyState mainStateStack[board::StateStackSize];

}  // namespace uci
