// The transposition table (dual-bound entries in buckets of four) and the
// table of exact principal-variation results.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "board/position.h"

namespace search {

struct alignas(16) TransEntry {
    std::uint32_t check;  // high half of the position key
    std::uint8_t flags;   // TransFlag bits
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
    CutUpper = 4,  // upper bound stored by a cut node that failed low
    AllLower = 8,  // lower bound stored by an all node that failed high
    ExactResult = 16,
};

struct alignas(16) PvEntry {
    std::uint64_t key;
    std::int32_t value;
    std::uint16_t move;
    std::uint8_t depth;
    std::uint8_t age;
};
static_assert(sizeof(PvEntry) == 16, "a PV entry is 16 bytes");

constexpr std::size_t PvTableSize = 65536;

extern TransEntry* TransTable;
extern std::uint64_t transEntryCount;  // a power of two, at least one bucket
extern PvEntry PvTable[PvTableSize];
extern std::uint8_t searchAge;

// The largest table that may be asked for, in megabytes.
constexpr int MaxTransTableMegabytes = 16384;

// Allocates and clears the table for a request in megabytes; returns the
// megabytes actually allocated.
int resizeTransTable(std::int64_t megabytes);
// Zeroes the table and the PV table and resets the age (the new-game reset).
void clearTransTable();

inline TransEntry* transBucket(std::uint64_t key) { return TransTable + ((key & 0xFFFFFFFFu) & (transEntryCount - 4)); }
inline PvEntry* pvBucket(std::uint64_t key) { return PvTable + ((key & 0xFFFFFFFFu) & 0xFFFC); }

// ---- Stores. None of them fails: each either updates an entry of the key's
// bucket in place or overwrites the entry with the greatest replacement score.
// All write without locks. Depths are in half plies and kept in a byte
// (clamped to 0-255); values are kept in 16 bits.

// Generic lower bound (with the move that failed high).
void storeLowerBound(std::uint64_t key, board::Move move, int depth, int value);
// Generic upper bound (no move).
void storeUpperBound(std::uint64_t key, int depth, int value);
// Lower bound of a node expected to fail low that failed high.
void storeAllLowerBound(const board::Position& p, board::Move move, int depth, int value);
// Upper bound of a node expected to fail high that failed low.
void storeCutUpperBound(const board::Position& p, int depth, int value);
// Exact result of the principal-variation search; also writes the PvTable and
// empties shallower duplicates that follow the updated entry in its bucket.
void storeExact(const board::Position& p, board::Move move, int depth, int value);

inline void storeLowerBound(const board::Position& p, board::Move move, int depth, int value) {
    storeLowerBound(p.current->key, move, depth, value);
}
inline void storeUpperBound(const board::Position& p, int depth, int value) {
    storeUpperBound(p.current->key, depth, value);
}

// Per mille of the first 1000 entries (or of all, in a smaller table) that
// hold a result stored by the current search: the "hashfull" of the reports.
int transTableFullness();

// Replacement scores: the entry with the greatest score is overwritten (the
// first of equal ones). Older entries and shallower ones score higher.
// An entry of this age whose deeper result has this depth.
inline int replacementScore(std::uint8_t age, std::uint8_t depth) {
    return static_cast<std::uint8_t>(age - searchAge) * 256 + 256 - depth;
}
inline int replacementScore(const TransEntry& e) {
    return replacementScore(e.age, e.upperDepth > e.lowerDepth ? e.upperDepth : e.lowerDepth);
}
inline int replacementScore(const PvEntry& e) { return replacementScore(e.age, e.depth); }

// Whole-entry copies with relaxed 64-bit atomic accesses, for readers that
// want a snapshot of a shared entry without a formal data race (an entry
// can still mix two writers' halves; the check and the move test guard that).
// Inline: the searches read four entries a node, and a call for each cost
// more than the copy.
namespace detail {
using AliasWord = std::uint64_t __attribute__((may_alias));

template <typename Entry>
inline Entry loadEntry(const Entry* e) {
    static_assert(sizeof(Entry) == 16 && alignof(Entry) >= 8);
    const auto* w = reinterpret_cast<const AliasWord*>(e);
    const std::uint64_t words[2] = {__atomic_load_n(w, __ATOMIC_RELAXED), __atomic_load_n(w + 1, __ATOMIC_RELAXED)};
    Entry value;
    std::memcpy(&value, words, sizeof value);
    return value;
}

template <typename Entry>
inline void writeEntry(Entry* e, const Entry& value) {
    std::uint64_t words[2];
    std::memcpy(words, &value, sizeof words);
    auto* w = reinterpret_cast<AliasWord*>(e);
    __atomic_store_n(w, words[0], __ATOMIC_RELAXED);
    __atomic_store_n(w + 1, words[1], __ATOMIC_RELAXED);
}
}  // namespace detail

inline TransEntry loadTransEntry(const TransEntry* e) { return detail::loadEntry(e); }
inline void writeTransEntry(TransEntry* e, const TransEntry& value) { detail::writeEntry(e, value); }
inline PvEntry loadPvEntry(const PvEntry* e) { return detail::loadEntry(e); }
inline void writePvEntry(PvEntry* e, const PvEntry& value) { detail::writeEntry(e, value); }

// The memory query behind the table's size limit (base::usableMemory; tests
// put a fake one in).
extern std::uint64_t (*usableMemoryQuery)();
// The largest table in megabytes that the machine can hold: the largest power
// of two of megabytes within half of the memory the process may use (at
// least 1), or MaxTransTableMegabytes when that is less or unknown.
int transTableLimit();

}  // namespace search
