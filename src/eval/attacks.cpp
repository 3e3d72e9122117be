#include "eval/attacks.h"

namespace eval {

void computeAttackInfo(board::Position&) {}

}  // namespace eval
