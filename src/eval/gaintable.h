// The gain table: per search thread, per piece code and per origin/destination
// pair (the low 12 bits of a move), the positional gain recently observed for
// a quiet move of that piece between those squares. The evaluation is its only
// writer; the gain-filtered generator and the node searches read it.
#pragma once

#include <cstdint>

#include "base/threads.h"

namespace eval {

extern std::int16_t GainTable[base::MaxThreads][16][4096];

// Sets every entry of the slices of threads 0 to slicesInUse - 1 to 0: the
// slices of threads that never searched are still 0.
void clearGainTable();

// Threads whose slices searches have used: raised by the parallel search when
// it creates a worker.
extern int gainSlicesInUse;

}  // namespace eval
