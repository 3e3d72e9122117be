// Sharing a node's remaining moves with idle search threads at a split point.
#pragma once

#include "board/position.h"
#include "movegen/picker.h"

namespace search {

// Node types of a split point.
enum SplitNodeType : int { SplitPV = 1, SplitAll = 2, SplitCut = 3 };

// Another search thread waits for work (never with one thread).
inline bool idleThreadAvailable() { return false; }

// Hands the node's remaining moves to idle threads and searches them
// together; true when the node was searched that way, with its value in
// `result`. False when no thread could join.
template <board::Color Us>
inline bool split(board::Position&, movegen::MovePicker&, int /*depth*/, int /*beta*/, int /*alpha*/,
                  SplitNodeType, int& /*result*/) {
    return false;
}

}  // namespace search
