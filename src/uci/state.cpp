/*
 * Defines the one session record, game position and ply stack.
 */
#include "uci/state.h"

namespace uci {

Session session;

board::Position mainPosition;
board::PlyState mainStateStack[board::StateStackSize];

}  // namespace uci
