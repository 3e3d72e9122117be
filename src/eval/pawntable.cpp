#include "eval/pawntable.h"

#include <cstring>

#include "search/transtable.h"

namespace eval {

PawnEntry* PawnTable = nullptr;
std::uint64_t pawnEntryCount = 0;

namespace {
bool pawnMapped = false;
std::size_t pawnBytes() { return pawnEntryCount * sizeof(PawnEntry); }
}  // namespace

int resizePawnTable(std::int64_t megabytes) {
    if (megabytes > 1024) megabytes = 1024;
    if (megabytes < 1) megabytes = 1;
    const std::uint64_t mb = 1ULL << (63 - __builtin_clzll(static_cast<std::uint64_t>(megabytes)));
    if (pawnMapped) search::freeTableMemory(PawnTable, pawnBytes());
    PawnTable = nullptr;
    pawnMapped = false;
    for (std::uint64_t entries = mb * 32768; entries >= 1; entries /= 2) {
        void* p = search::allocateTableMemory(entries * sizeof(PawnEntry));
        if (p) {
            PawnTable = static_cast<PawnEntry*>(p);
            pawnEntryCount = entries;
            pawnMapped = true;
            break;
        }
    }
    if (!PawnTable) {
        static PawnEntry lastResort[1];
        std::memset(lastResort, 0, sizeof lastResort);
        PawnTable = lastResort;
        pawnEntryCount = 1;
    }
    return static_cast<int>(pawnBytes() >> 20);
}

void clearPawnTable() { std::memset(PawnTable, 0, pawnBytes()); }

}  // namespace eval
