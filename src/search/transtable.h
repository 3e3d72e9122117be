// The transposition table (dual-bound entries in buckets of four) and the
// table of exact principal-variation results.
#pragma once

#include <cstddef>
#include <cstdint>

#include "board/position.h"

namespace search {

struct TransEntry {
    std::uint32_t check;     // high half of the position key
    std::uint8_t flags;      // TransFlag bits
    std::uint8_t age;
    std::uint8_t upperDepth;
    std::uint8_t lowerDepth;
    std::int16_t lowerValue;
    std::int16_t upperValue;
    std::uint16_t move;
    std::uint16_t reserved;
};
static_assert(sizeof(TransEntry) == 16, "a table entry is 16 bytes");

enum : std::uint8_t {
    HasLower = 1,
    HasUpper = 2,
    CutUpper = 4,   // upper bound stored by a cut node that failed low
    AllLower = 8,   // lower bound stored by an all node that failed high
    ExactResult = 16,
};

struct PvEntry {
    std::uint64_t key;
    std::int32_t value;
    std::uint16_t move;
    std::uint8_t depth;
    std::uint8_t age;
};
static_assert(sizeof(PvEntry) == 16, "a PV entry is 16 bytes");

constexpr std::size_t PvTableSize = 65536;

extern TransEntry* TransTable;
extern std::uint64_t transEntryCount;   // a power of two, at least one bucket
extern PvEntry PvTable[PvTableSize];
extern std::uint8_t searchAge;

// Allocates and clears the table for a request in megabytes; returns the
// megabytes actually allocated.
int resizeTransTable(std::int64_t megabytes);
// Zeroes the table and the PV table and resets the age (the new-game reset).
void clearTransTable();

inline TransEntry* transBucket(std::uint64_t key) {
    return TransTable + ((key & 0xFFFFFFFFu) & (transEntryCount - 4));
}
inline PvEntry* pvBucket(std::uint64_t key) { return PvTable + ((key & 0xFFFFFFFFu) & 0xFFFC); }

// Largest allocation a table may try, for tests of the fallback path.
extern std::uint64_t tableAllocationLimit;

// Anonymous zero-filled memory for the big tables; nullptr on failure.
void* allocateTableMemory(std::size_t bytes);
void freeTableMemory(void* memory, std::size_t bytes);

}  // namespace search
