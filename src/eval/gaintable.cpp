#include "eval/gaintable.h"

#include <cstring>

namespace eval {

std::int16_t GainTable[GainThreads][16][4096];

void clearGainTable() { std::memset(GainTable, 0, sizeof(GainTable)); }

}  // namespace eval
