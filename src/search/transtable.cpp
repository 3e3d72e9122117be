#include "search/transtable.h"

#include <bit>
#include <cstddef>
#include <cstring>

#include <smmintrin.h>  // SSE4.1, within the x86-64-v2 baseline of the build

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
// An update in place writes the second word as a number too: the lower
// value in its low 16 bits, the upper value above, then the move.
static_assert(offsetof(TransEntry, lowerValue) == 8 && offsetof(TransEntry, upperValue) == 10 &&
              offsetof(TransEntry, move) == 12 && offsetof(TransEntry, reserved) == 14);

static_assert(HasLower == 1 && HasUpper == 2 && CutUpper == 4 && AllLower == 8 && ExactResult == 16,
              "the flag bits the stores test in place");

// Which matching entries a bound store may update in place.
enum class BoundStore { Lower, Upper, AllLower, CutUpper };

// A bucket's four first words as two vectors of four lanes, lane i for
// entry i: the checks, and the heads (flags, age, upper and lower depth, from
// the low byte up). Each word is still read as one relaxed atomic load.
struct BucketHeads {
    __m128i checks;
    __m128i heads;
};
inline BucketHeads bucketHeads(const TransEntry* bucket) {
    const auto* words = reinterpret_cast<const detail::AliasWord*>(bucket);
    auto word = [&](int i) { return static_cast<long long>(__atomic_load_n(words + 2 * i, __ATOMIC_RELAXED)); };
    const __m128 first = _mm_castsi128_ps(_mm_insert_epi64(_mm_cvtsi64_si128(word(0)), word(1), 1));
    const __m128 second = _mm_castsi128_ps(_mm_insert_epi64(_mm_cvtsi64_si128(word(2)), word(3), 1));
    return {_mm_castps_si128(_mm_shuffle_ps(first, second, _MM_SHUFFLE(2, 0, 2, 0))),
            _mm_castps_si128(_mm_shuffle_ps(first, second, _MM_SHUFFLE(3, 1, 3, 1)))};
}

// The entry to overwrite, from the heads: the greatest replacement score,
// the first of equal ones. Each lane gets a word that orders as its score
// (the age distance, then 255 less the deeper depth) with 3 - i below it,
// so that the greatest word is that entry's.
inline int victimOf(__m128i heads) {
    // Byte 2: the deeper of the two depths; byte 1: the age less searchAge.
    const __m128i deeper = _mm_max_epu8(heads, _mm_srli_epi32(heads, 8));
    const __m128i aged = _mm_sub_epi8(heads, _mm_set1_epi32(static_cast<int>(searchAge) << 8));
    const __m128i both = _mm_blend_epi16(aged, deeper, 0xAA);
    // age distance << 16 | depth << 8, zero elsewhere; then 255 less the
    // depth and the lane's 3 - i.
    const __m128i order = _mm_setr_epi8(-1, 2, 1, -1, -1, 6, 5, -1, -1, 10, 9, -1, -1, 14, 13, -1);
    const __m128i key = _mm_xor_si128(_mm_shuffle_epi8(both, order), _mm_setr_epi32(0xFF03, 0xFF02, 0xFF01, 0xFF00));
    __m128i best = _mm_max_epi32(key, _mm_shuffle_epi32(key, _MM_SHUFFLE(1, 0, 3, 2)));
    best = _mm_max_epi32(best, _mm_shuffle_epi32(best, _MM_SHUFFLE(2, 3, 0, 1)));
    return 3 - (_mm_cvtsi128_si32(best) & 3);
}

template <BoundStore Kind>
void storeBound(std::uint64_t key, board::Move move, int depth, int value) {
    constexpr bool lower = Kind == BoundStore::Lower || Kind == BoundStore::AllLower;
    TransEntry* bucket = transBucket(key);
    const std::uint32_t check = checkOf(key);
    const std::uint8_t d = depthByte(depth);
    const std::uint16_t m = static_cast<std::uint16_t>(move & 0x7FFF);
    // Everything the choice of entry reads lies in the first word of each
    // entry (check, flags, age, both depths): the four first words are read
    // and judged together, without a branch, the second word only of the
    // entry updated in place.
    const BucketHeads b = bucketHeads(bucket);
    // The entries this store may update in place, tested in bit 31 of each
    // lane: a matching check, a stored depth of the bound's kind no greater
    // than d, and by the kind of store, no exact result (plain bounds), or
    // no such bound yet or one of the same node kind (the others).
    const __m128i matches = _mm_cmpeq_epi32(b.checks, _mm_set1_epi32(static_cast<int>(check)));
    const __m128i boundDepth = lower ? _mm_srli_epi32(b.heads, 24) : _mm_srli_epi32(_mm_slli_epi32(b.heads, 8), 24);
    const __m128i tooDeep = _mm_cmpgt_epi32(boundDepth, _mm_set1_epi32(d));
    __m128i allowed;
    if constexpr (Kind == BoundStore::Lower || Kind == BoundStore::Upper)
        allowed = _mm_andnot_si128(_mm_slli_epi32(b.heads, 31 - 4), matches);  // ExactResult
    else
        allowed = _mm_and_si128(matches,
                                _mm_or_si128(_mm_cmpeq_epi32(boundDepth, _mm_setzero_si128()),
                                             _mm_slli_epi32(b.heads, lower ? 31 - 3 : 31 - 2)));  // AllLower, CutUpper
    const unsigned inPlaceSet =
        static_cast<unsigned>(_mm_movemask_ps(_mm_castsi128_ps(_mm_andnot_si128(tooDeep, allowed))));
    if (inPlaceSet) {
        // The update in place, as two words: the bound's depth, value and
        // (for a lower bound) move replaced, the age renewed, the flags
        // marked; the other bound's fields kept.
        constexpr std::uint64_t flagsCleared = Kind == BoundStore::Lower   ? AllLower
                                               : Kind == BoundStore::Upper ? CutUpper
                                                                           : 0;
        constexpr std::uint64_t flagsSet = Kind == BoundStore::Lower      ? HasLower
                                           : Kind == BoundStore::Upper    ? HasUpper
                                           : Kind == BoundStore::AllLower ? HasLower | AllLower
                                                                          : HasUpper | CutUpper;
        constexpr int depthShift = lower ? 56 : 48;
        constexpr std::uint64_t replaced = flagsCleared << 32 | 0xFFull << 40 | 0xFFull << depthShift;
        auto* w = reinterpret_cast<detail::AliasWord*>(bucket + __builtin_ctz(inPlaceSet));
        const std::uint64_t head = (__atomic_load_n(w, __ATOMIC_RELAXED) & ~replaced) | flagsSet << 32 |
                                   std::uint64_t{searchAge} << 40 | std::uint64_t{d} << depthShift;
        const std::uint64_t tail = __atomic_load_n(w + 1, __ATOMIC_RELAXED);
        const std::uint64_t v = static_cast<std::uint16_t>(valueWord(value));
        __atomic_store_n(w, head, __ATOMIC_RELAXED);
        __atomic_store_n(
            w + 1,
            lower ? (tail & 0xFFFF0000FFFF0000ull) | v | std::uint64_t{m} << 32 : (tail & ~0xFFFF0000ull) | v << 16,
            __ATOMIC_RELAXED);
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
    writeTransEntry(bucket + victimOf(b.heads), fresh);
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
