/*
 * Gives the big tables their memory as anonymous pages, or the caller's spare array when no size
 * can be had. resizeTable turns megabytes into an entry count, and reallocateTable tries that
 * count and its halves through allocateTableMemory. The recorded count later sizes the munmap, so
 * one table must keep the same entryBytes.
 */
#include "base/bigtable.h"

#include <sys/mman.h>

#include <cstring>

namespace base {

std::uint64_t tableAllocationLimit = ~0ULL;

namespace {

void* allocateTableMemory(std::size_t bytes) {
    if (bytes == 0 || bytes > tableAllocationLimit) return nullptr;
    void* p = mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (p == MAP_FAILED) return nullptr;
#ifdef MADV_HUGEPAGE
    if (bytes >= (2u << 20)) madvise(p, bytes, MADV_HUGEPAGE);
#endif
    return p;
}

}  // namespace

void reallocateTable(TableMemory& table, std::size_t entryBytes, std::uint64_t wanted, std::uint64_t least,
                     void* spare) {
    // The same size again keeps the pages it has, cleared: new pages would
    // be faulted in once more on their first use.
    if (table.mapped && table.entries == wanted && wanted * entryBytes <= tableAllocationLimit) {
        std::memset(table.memory, 0, wanted * entryBytes);
        return;
    }
    // Freed before a new size is tried, so old and new memory are not held together.
    if (table.mapped) munmap(table.memory, table.entries * entryBytes);
    for (std::uint64_t entries = wanted; entries >= least; entries /= 2) {
        if (void* p = allocateTableMemory(entries * entryBytes)) {
            table = {p, entries, true};
            return;
        }
    }
    // Fresh pages come zero-filled, but the spare may still hold entries from earlier use.
    std::memset(spare, 0, least * entryBytes);
    table = {spare, least, false};
}

int resizeTable(TableMemory& table, std::size_t entryBytes, std::int64_t megabytes, std::int64_t maxMegabytes,
                std::uint64_t least, void* spare) {
    if (megabytes > maxMegabytes) megabytes = maxMegabytes;
    if (megabytes < 1) megabytes = 1;
    // Keeps the highest set bit alone: a request of 100 becomes 64, which with 16-byte entries is
    // 64 * 65536 = 4194304 entries.
    const std::uint64_t mb = 1ULL << (63 - __builtin_clzll(static_cast<std::uint64_t>(megabytes)));
    reallocateTable(table, entryBytes, mb * ((1u << 20) / entryBytes), least, spare);
    return static_cast<int>(table.entries * entryBytes >> 20);
}

}  // namespace base
