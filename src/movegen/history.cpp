/*
 * Stores the quiet-move ordering scores and returns them to their starting value.
 */
#include "movegen/history.h"

namespace movegen {

// Static storage, so all zero until resetHistoryTable runs.
std::uint16_t HistoryTable[base::MaxThreads][16][64];

void resetHistoryTable() {
    for (auto& thread : HistoryTable)
        for (auto& piece : thread)
            for (auto& entry : piece) entry = HistoryStart;
}

}  // namespace movegen
