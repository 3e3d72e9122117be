// The memory of the big tables (the transposition and pawn tables): sized in
// megabytes by their options, rounded down to a power of two, taken as
// anonymous zero-filled pages, and shrunk by halves when the memory cannot
// be had, down to a small static spare that is always there.
#pragma once

#include <cstddef>
#include <cstdint>

namespace base {

// A table's memory: `entries` entries at `memory`; `mapped` is false while
// the table is its static spare.
struct TableMemory {
    void* memory;
    std::uint64_t entries;
    bool mapped;
};

// Largest allocation a table may try, in bytes (tests of the fallback path,
// and the fuzz build, lower it).
extern std::uint64_t tableAllocationLimit;

// Frees the table's memory and takes the largest power-of-two count of
// entries, from `wanted` down to `least`, that can be had; else the caller's
// static `spare` of `least` entries, zeroed. A mapped table that already has
// `wanted` entries keeps its memory, zeroed.
void reallocateTable(TableMemory& table, std::size_t entryBytes, std::uint64_t wanted, std::uint64_t least,
                     void* spare);

// Sizes a table for a request in megabytes: the largest power of two of
// megabytes within 1 and `maxMegabytes` (itself a power of two), halved while
// the memory is not there. Returns the megabytes in use (0 for the spare).
int resizeTable(TableMemory& table, std::size_t entryBytes, std::int64_t megabytes, std::int64_t maxMegabytes,
                std::uint64_t least, void* spare);

// A big table's storage: the static spare of Least entries that the table
// is before its first sizing (so that a lookup made before start-up sizing
// is safe) and after a failed one, and the memory it has now.
template <typename Entry, std::uint64_t Least>
struct TableStorage {
    Entry spare[Least] = {};
    TableMemory memory{spare, Least, false};

    // resizeTable for this table; `table` and `entries` are its owner's
    // pointer and entry count, set to what it has now.
    int resize(std::int64_t megabytes, std::int64_t maxMegabytes, Entry*& table, std::uint64_t& entries) {
        const int inUse = resizeTable(memory, sizeof(Entry), megabytes, maxMegabytes, Least, spare);
        table = static_cast<Entry*>(memory.memory);
        entries = memory.entries;
        return inUse;
    }
};

}  // namespace base
