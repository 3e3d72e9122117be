#include "search/transtable.h"

#include <bit>
#include <cstddef>
#include <cstring>

#include "base/bigtable.h"
#include "base/platform.h"

namespace search {

namespace {
// One bucket at the least.
base::TableStorage<TransEntry, 4> transStorage;
}  // namespace

TransEntry* TransTable = transStorage.spare;
std::uint64_t transEntryCount = 4;
PvEntry PvTable[PvTableSize];
std::uint8_t searchAge = 0;
std::uint64_t (*usableMemoryQuery)() = base::usableMemory;

namespace {

std::size_t transBytes() { return transEntryCount * sizeof(TransEntry); }

}  // namespace

int transTableLimit() {
    const std::uint64_t usable = usableMemoryQuery();
    const std::uint64_t halfMegabytes = usable / 2 >> 20;
    if (usable == 0 || halfMegabytes >= MaxTransTableMegabytes) return MaxTransTableMegabytes;
    if (halfMegabytes == 0) return 1;
    return 1 << (63 - __builtin_clzll(halfMegabytes));
}

int resizeTransTable(std::int64_t megabytes) {
    searchAge = 0;
    // Largest power of two of megabytes not above the request (at least 1,
    // at most MaxTransTableMegabytes, and no more than the machine
    // can hold: with memory over-committed a larger table would be mapped
    // and fail only when its pages are first written); when the memory is
    // not there, halve until it is, down to one bucket.
    const int inUse = transStorage.resize(megabytes, transTableLimit(), TransTable, transEntryCount);
    std::memset(PvTable, 0, sizeof PvTable);
    searchAge = 0;
    return inUse;
}

void clearTransTable() {
    std::memset(TransTable, 0, transBytes());
    std::memset(PvTable, 0, sizeof PvTable);
    searchAge = 0;
}

int transTableFullness() {
    const std::uint64_t sample = transEntryCount < 1000 ? transEntryCount : 1000;
    std::uint64_t inUse = 0;
    for (std::uint64_t i = 0; i < sample; ++i) {
        const TransEntry e = loadTransEntry(TransTable + i);
        inUse += e.flags != 0 && e.age == searchAge;
    }
    return static_cast<int>(inUse * 1000 / sample);
}

// ---- Stores.

namespace {

std::uint8_t depthByte(int depth) { return static_cast<std::uint8_t>(depth < 0 ? 0 : depth > 255 ? 255 : depth); }
std::int16_t valueWord(int value) { return static_cast<std::int16_t>(value); }
std::uint32_t checkOf(std::uint64_t key) { return static_cast<std::uint32_t>(key >> 32); }
int deeperDepth(const TransEntry& e) { return e.upperDepth > e.lowerDepth ? e.upperDepth : e.lowerDepth; }

// The entry of a bucket to overwrite: the greatest replacement score, the
// first of equal ones.
struct Victim {
    int index = 0;
    int score = -1;
    template <typename Entry>
    void consider(int i, const Entry& e) {
        const int s = replacementScore(e);
        if (s > score) {
            score = s;
            index = i;
        }
    }
};

// The stores judge an entry by its first word, read as one little-endian
// number: the check in the low half, then flags, age, upper and lower depth.
static_assert(std::endian::native == std::endian::little);
static_assert(offsetof(TransEntry, check) == 0 && offsetof(TransEntry, flags) == 4 && offsetof(TransEntry, age) == 5 &&
              offsetof(TransEntry, upperDepth) == 6 && offsetof(TransEntry, lowerDepth) == 7);

// Which matching entries a bound store may update in place.
enum class BoundStore { Lower, Upper, AllLower, CutUpper };

template <BoundStore Kind>
void storeBound(std::uint64_t key, board::Move move, int depth, int value) {
    constexpr bool lower = Kind == BoundStore::Lower || Kind == BoundStore::AllLower;
    TransEntry* bucket = transBucket(key);
    const std::uint32_t check = checkOf(key);
    const std::uint8_t d = depthByte(depth);
    const std::uint16_t m = static_cast<std::uint16_t>(move & 0x7FFF);
    // Everything the choice of entry reads lies in the first word of each
    // entry (check, flags, age, both depths): the four first words are read
    // and judged without an early exit, the second word only of the entry
    // updated in place.
    const auto* words = reinterpret_cast<const detail::AliasWord*>(bucket);
    unsigned inPlaceSet = 0;
    int victim = 0;
    int victimScore = -1;
    // Unrolled: a loop of four leaves at a branch that mispredicts, and the
    // four entries' tests are independent of each other.
#pragma GCC unroll 4
    for (int i = 0; i < 4; ++i) {
        const std::uint64_t w = __atomic_load_n(words + 2 * i, __ATOMIC_RELAXED);
        const std::uint8_t flags = static_cast<std::uint8_t>(w >> 32);
        const std::uint8_t age = static_cast<std::uint8_t>(w >> 40);
        const std::uint8_t upperDepth = static_cast<std::uint8_t>(w >> 48);
        const std::uint8_t lowerDepth = static_cast<std::uint8_t>(w >> 56);
        bool inPlace = static_cast<std::uint32_t>(w) == check && (lower ? lowerDepth : upperDepth) <= d;
        if constexpr (Kind == BoundStore::Lower || Kind == BoundStore::Upper)
            inPlace = inPlace && !(flags & ExactResult);
        else if constexpr (Kind == BoundStore::AllLower)
            inPlace = inPlace && (lowerDepth == 0 || (flags & AllLower));
        else
            inPlace = inPlace && (upperDepth == 0 || (flags & CutUpper));
        inPlaceSet |= static_cast<unsigned>(inPlace) << i;
        const int score = replacementScore(age, upperDepth > lowerDepth ? upperDepth : lowerDepth);
        victim = score > victimScore ? i : victim;
        victimScore = score > victimScore ? score : victimScore;
    }
    if (inPlaceSet) {
        const int i = __builtin_ctz(inPlaceSet);
        TransEntry e = loadTransEntry(bucket + i);
        e.age = searchAge;
        if constexpr (lower) {
            e.lowerDepth = d;
            e.lowerValue = valueWord(value);
            e.move = m;
        } else {
            e.upperDepth = d;
            e.upperValue = valueWord(value);
        }
        if constexpr (Kind == BoundStore::Lower) e.flags = static_cast<std::uint8_t>((e.flags & ~AllLower) | HasLower);
        if constexpr (Kind == BoundStore::Upper) e.flags = static_cast<std::uint8_t>((e.flags & ~CutUpper) | HasUpper);
        if constexpr (Kind == BoundStore::AllLower) e.flags |= HasLower | AllLower;
        if constexpr (Kind == BoundStore::CutUpper) e.flags |= HasUpper | CutUpper;
        writeTransEntry(bucket + i, e);
        return;
    }
    TransEntry fresh{};
    fresh.check = check;
    fresh.age = searchAge;
    if constexpr (lower) {
        fresh.flags = Kind == BoundStore::Lower ? HasLower : HasLower | AllLower;
        fresh.lowerDepth = d;
        fresh.lowerValue = valueWord(value);
        fresh.move = m;
    } else {
        fresh.flags = Kind == BoundStore::Upper ? HasUpper : HasUpper | CutUpper;
        fresh.upperDepth = d;
        fresh.upperValue = valueWord(value);
    }
    writeTransEntry(bucket + victim, fresh);
}

void storePv(std::uint64_t key, std::uint16_t move, std::uint8_t depth, int value) {
    PvEntry* bucket = pvBucket(key);
    Victim victim;
    for (int i = 0; i < 4; ++i) {
        PvEntry e = loadPvEntry(bucket + i);
        if (e.key == key) {
            e.age = searchAge;
            e.depth = depth;
            e.value = value;
            e.move = move;
            writePvEntry(bucket + i, e);
            return;
        }
        victim.consider(i, e);
    }
    writePvEntry(bucket + victim.index, PvEntry{key, value, move, depth, searchAge});
}

}  // namespace

void storeLowerBound(std::uint64_t key, board::Move move, int depth, int value) {
    storeBound<BoundStore::Lower>(key, move, depth, value);
}
void storeUpperBound(std::uint64_t key, int depth, int value) {
    storeBound<BoundStore::Upper>(key, board::NoMove, depth, value);
}
void storeAllLowerBound(const board::Position& p, board::Move move, int depth, int value) {
    storeBound<BoundStore::AllLower>(p.current->key, move, depth, value);
}
void storeCutUpperBound(const board::Position& p, int depth, int value) {
    storeBound<BoundStore::CutUpper>(p.current->key, board::NoMove, depth, value);
}

void storeExact(const board::Position& p, board::Move move, int depth, int value) {
    const std::uint64_t key = p.current->key;
    const std::uint8_t d = depthByte(depth);
    const std::uint16_t m = static_cast<std::uint16_t>(move & 0x7FFF);
    storePv(key, m, d, value);

    TransEntry exact{};
    exact.check = checkOf(key);
    exact.flags = ExactResult;
    exact.age = searchAge;
    exact.upperDepth = d;
    exact.lowerDepth = d;
    exact.lowerValue = valueWord(value);
    exact.upperValue = valueWord(value);
    exact.move = m;

    TransEntry* bucket = transBucket(key);
    Victim victim;
    for (int i = 0; i < 4; ++i) {
        const TransEntry e = loadTransEntry(bucket + i);
        if (e.check == exact.check && deeperDepth(e) <= d) {
            writeTransEntry(bucket + i, exact);
            // Shallower duplicates further on would only shadow this result.
            TransEntry empty{};
            empty.age = static_cast<std::uint8_t>(searchAge - 128);
            for (int j = i + 1; j < 4; ++j) {
                const TransEntry later = loadTransEntry(bucket + j);
                if (later.check == exact.check && deeperDepth(later) <= d) writeTransEntry(bucket + j, empty);
            }
            return;
        }
        victim.consider(i, e);
    }
    writeTransEntry(bucket + victim.index, exact);
}

}  // namespace search
