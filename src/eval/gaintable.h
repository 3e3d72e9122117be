// The gain table: per search thread, per piece code and per origin/destination
// pair (the low 12 bits of a move), the positional gain recently observed for
// a quiet move of that piece between those squares. The evaluation is its only
// writer; the gain-filtered generator and the node searches read it.
#pragma once

#include <cstdint>

#include "base/threads.h"

namespace eval {

constexpr int GainThreads = base::MaxThreads;
extern std::int16_t GainTable[GainThreads][16][4096];

// Sets every entry of every thread's slice to 0.
void clearGainTable();

}  // namespace eval
