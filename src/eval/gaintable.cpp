/*
 * Stores the per-thread move gains and zeroes the used slices.
 */
#include "eval/gaintable.h"

#include <cstring>

namespace eval {

std::int16_t GainTable[base::MaxThreads][16][4096];
int gainSlicesInUse = 1;

// One thread's slice spans 16 * 4096 * 2 = 131072 bytes.
void clearGainTable() { std::memset(GainTable, 0, gainSlicesInUse * sizeof(GainTable[0])); }

}  // namespace eval
