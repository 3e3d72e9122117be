// The history table: per search thread, per piece code and per destination,
// an unsigned 16-bit score of how often a quiet move of that piece to that
// square caused a cut-off. The quiet generator orders its moves by it.
#pragma once

#include <cstdint>

#include "base/threads.h"

namespace movegen {

constexpr std::uint16_t HistoryStart = 0x0800;
extern std::uint16_t HistoryTable[base::MaxThreads][16][64];

// Sets every entry of every thread's slice to HistoryStart (start-up and new game).
void resetHistoryTable();

}  // namespace movegen
