#include "search/transtable.h"

#include <sys/mman.h>

#include <cstring>

namespace search {

TransEntry* TransTable = nullptr;
std::uint64_t transEntryCount = 0;
PvEntry PvTable[PvTableSize];
std::uint8_t searchAge = 0;
std::uint64_t tableAllocationLimit = ~0ULL;

void* allocateTableMemory(std::size_t bytes) {
    if (bytes == 0 || bytes > tableAllocationLimit) return nullptr;
    void* p = mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (p == MAP_FAILED) return nullptr;
#ifdef MADV_HUGEPAGE
    if (bytes >= (2u << 20)) madvise(p, bytes, MADV_HUGEPAGE);
#endif
    return p;
}

void freeTableMemory(void* memory, std::size_t bytes) {
    if (memory) munmap(memory, bytes);
}

namespace {
std::size_t transBytes() { return transEntryCount * sizeof(TransEntry); }
bool transMapped = false;  // false while the table is the static last resort
}

int resizeTransTable(std::int64_t megabytes) {
    searchAge = 0;
    // Largest power of two of megabytes not above the request (at least 1,
    // at most the option's maximum of 16384).
    if (megabytes < 1) megabytes = 1;
    if (megabytes > 16384) megabytes = 16384;
    std::uint64_t mb = 1ULL << (63 - __builtin_clzll(static_cast<std::uint64_t>(megabytes)));

    if (transMapped) freeTableMemory(TransTable, transBytes());
    TransTable = nullptr;
    transMapped = false;
    // When the memory is not there, halve until it is, down to one bucket.
    for (std::uint64_t entries = mb * 65536; entries >= 4; entries /= 2) {
        void* p = allocateTableMemory(entries * sizeof(TransEntry));
        if (p) {
            TransTable = static_cast<TransEntry*>(p);
            transEntryCount = entries;
            transMapped = true;
            break;
        }
    }
    if (!TransTable) {
        // Four entries always fit in static storage.
        static TransEntry lastResort[4];
        std::memset(lastResort, 0, sizeof lastResort);
        TransTable = lastResort;
        transEntryCount = 4;
    }
    std::memset(PvTable, 0, sizeof PvTable);
    searchAge = 0;
    return static_cast<int>(transBytes() >> 20);
}

void clearTransTable() {
    std::memset(TransTable, 0, transBytes());
    std::memset(PvTable, 0, sizeof PvTable);
    searchAge = 0;
}

}  // namespace search
