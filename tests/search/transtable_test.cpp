// Transposition table stores: which entry of a bucket each store updates in
// place, which one it overwrites, and the exact store with its PV entry.
#include "search/transtable.h"
#include "base/bigtable.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "search/rules.h"
#include "uci/commands.h"

namespace {

using namespace search;
using board::makeMoveCode;
using board::Move;

// Keys of one bucket (low half 0x1234560, a multiple of four) that differ in
// their check.
constexpr std::uint64_t keyOf(std::uint32_t check) { return (std::uint64_t{check} << 32) | 0x1234560u; }
constexpr std::uint64_t K = keyOf(0xABCD0001u);
constexpr std::uint64_t L = keyOf(0xABCD0002u);

struct TablePosition {
    board::Position pos{};
    board::PlyState state{};
    explicit TablePosition(std::uint64_t key) {
        state.key = key;
        pos.current = &state;
    }
};

class TransTableStores : public ::testing::Test {
protected:
    void SetUp() override {
        resizeTransTable(1);
        ASSERT_EQ(transEntryCount, 65536u);
    }
    TransEntry* bucket() { return transBucket(K); }
    // Puts a whole entry in slot i of the test bucket.
    void place(int i, std::uint64_t key, std::uint8_t flags, std::uint8_t age, std::uint8_t lowerDepth,
               std::uint8_t upperDepth) {
        TransEntry e{};
        e.check = static_cast<std::uint32_t>(key >> 32);
        e.flags = flags;
        e.age = age;
        e.lowerDepth = lowerDepth;
        e.upperDepth = upperDepth;
        bucket()[i] = e;
    }
    // Fills the bucket with entries of other keys, all as good as new, so that
    // any store of K must take slot `free`.
    void fillExcept(int free) {
        for (int i = 0; i < 4; ++i)
            if (i != free) place(i, keyOf(0x5000 + i), HasLower, searchAge, 200, 0);
    }
};

TEST_F(TransTableStores, BucketIsChosenByTheLowKeyWord) {
    EXPECT_EQ(transBucket(K) - TransTable, 0x1234560 & 0xFFFC);
    EXPECT_EQ(transBucket(K), transBucket(L));
    EXPECT_EQ(transBucket(0x1234563u), transBucket(0x1234560u));
    EXPECT_EQ(pvBucket(0xFFFFFFFFu) - PvTable, 0xFFFC);
}

TEST_F(TransTableStores, LowerBoundUpdatesItsOwnShallowerEntryOnly) {
    searchAge = 7;
    const Move m1 = makeMoveCode(12, 28), m2 = makeMoveCode(6, 21);
    storeLowerBound(K, m1, 10, 55);
    const TransEntry first = bucket()[0];
    EXPECT_EQ(first.check, K >> 32);
    EXPECT_EQ(first.flags, HasLower);
    EXPECT_EQ(first.age, 7);
    EXPECT_EQ(first.lowerDepth, 10);
    EXPECT_EQ(first.lowerValue, 55);
    EXPECT_EQ(first.upperDepth, 0);
    EXPECT_EQ(first.upperValue, 0);
    EXPECT_EQ(first.move, m1);
    EXPECT_EQ(first.reserved, 0);

    // An upper bound joins the same entry and keeps the move and lower bound.
    storeUpperBound(K, 12, -30);
    EXPECT_EQ(bucket()[0].flags, HasLower | HasUpper);
    EXPECT_EQ(bucket()[0].upperDepth, 12);
    EXPECT_EQ(bucket()[0].upperValue, -30);
    EXPECT_EQ(bucket()[0].move, m1);
    EXPECT_EQ(bucket()[0].lowerValue, 55);

    // Equal depth updates in place (bit 15 of the move is dropped).
    storeLowerBound(K, static_cast<Move>(m2 | 0x8000), 10, 60);
    EXPECT_EQ(bucket()[0].lowerValue, 60);
    EXPECT_EQ(bucket()[0].move, m2);
    EXPECT_EQ(bucket()[0].upperDepth, 12);

    // A shallower lower bound leaves the deeper one alone and takes another slot.
    storeLowerBound(K, m1, 4, 99);
    EXPECT_EQ(bucket()[0].lowerDepth, 10);
    EXPECT_EQ(bucket()[0].lowerValue, 60);
    EXPECT_EQ(bucket()[1].check, K >> 32);
    EXPECT_EQ(bucket()[1].lowerDepth, 4);
    EXPECT_EQ(bucket()[1].flags, HasLower);

    // The next deeper store updates the first qualifying entry in bucket order.
    storeLowerBound(K, m1, 11, 5);
    EXPECT_EQ(bucket()[0].lowerDepth, 11);
    EXPECT_EQ(bucket()[1].lowerDepth, 4);
}

// The node searches' bucket scan finds K's entry in whichever slot it stands,
// passes over entries of other keys, and visits two entries of K in bucket
// order (the first that decides ends the scan).
TEST_F(TransTableStores, ScanFindsTheKeyInEverySlotInBucketOrder) {
    const auto lowerEntry = [](std::uint64_t key, int value) {
        TransEntry e{};
        e.check = static_cast<std::uint32_t>(key >> 32);
        e.flags = HasLower;
        e.age = searchAge;
        e.lowerDepth = 10;
        e.lowerValue = static_cast<std::int16_t>(value);
        e.move = makeMoveCode(12, 28);
        return e;
    };
    for (int slot = 0; slot < 4; ++slot) {
        for (int i = 0; i < 4; ++i) bucket()[i] = lowerEntry(keyOf(0x6000 + i), 900 + i);
        bucket()[slot] = lowerEntry(K, 100 + slot);
        int value = 0;
        HashMoveScan scan;
        EXPECT_TRUE(probeZeroWindow(K, 50, 8, value, scan)) << "slot " << slot;
        EXPECT_EQ(value, 100 + slot) << "slot " << slot;
        // Not decided (the bound is below the test value): the scan still
        // brings the entry's move.
        HashMoveScan follow;
        EXPECT_FALSE(probeZeroWindow(K, 500, 8, value, follow)) << "slot " << slot;
        EXPECT_EQ(follow.move, makeMoveCode(12, 28)) << "slot " << slot;
        EXPECT_FALSE(probeZeroWindow(L, -500, 8, value, follow)) << "slot " << slot;
    }
    bucket()[1] = lowerEntry(K, 201);
    bucket()[3] = lowerEntry(K, 203);
    int value = 0;
    HashMoveScan scan;
    EXPECT_TRUE(probeZeroWindow(K, 50, 8, value, scan));
    EXPECT_EQ(value, 201);
}

TEST_F(TransTableStores, NewUpperBoundEntryHasNoMoveAndNoLowerBound) {
    storeUpperBound(K, 6, 123);
    const TransEntry e = bucket()[0];
    EXPECT_EQ(e.flags, HasUpper);
    EXPECT_EQ(e.upperDepth, 6);
    EXPECT_EQ(e.upperValue, 123);
    EXPECT_EQ(e.lowerDepth, 0);
    EXPECT_EQ(e.move, 0);
}

TEST_F(TransTableStores, GenericStoresNeverTouchAnExactEntry) {
    TablePosition p(K);
    fillExcept(1);
    place(0, K, 0, 0, 0, 0);
    storeExact(p.pos, makeMoveCode(1, 18), 4, 20);
    ASSERT_EQ(bucket()[0].flags, ExactResult);
    storeLowerBound(K, makeMoveCode(1, 18), 9, 40);
    storeUpperBound(K, 9, 10);
    EXPECT_EQ(bucket()[0].flags, ExactResult);
    EXPECT_EQ(bucket()[0].lowerDepth, 4);
    EXPECT_EQ(bucket()[0].upperDepth, 4);
    EXPECT_EQ(bucket()[0].lowerValue, 20);
}

TEST_F(TransTableStores, InPlaceFlagRules) {
    const Move m = makeMoveCode(52, 36);
    struct Case {
        const char* what;
        std::uint8_t flags, lowerDepth, upperDepth;  // the entry of K before the store
        int store;                                   // 0 lower, 1 upper, 2 all-lower, 3 cut-upper
        int depth;
        bool inPlace;
        std::uint8_t flagsAfter;  // of the entry that received the store
    };
    const Case cases[] = {
        {"lower clears the all-node mark", HasLower | AllLower | HasUpper, 5, 5, 0, 5, true, HasLower | HasUpper},
        {"upper clears the cut-node mark", HasLower | HasUpper | CutUpper, 5, 5, 1, 5, true, HasLower | HasUpper},
        {"all-lower over an upper-only entry", HasUpper | CutUpper, 0, 8, 2, 3, true,
         HasUpper | CutUpper | HasLower | AllLower},
        {"all-lower over its own mark", HasLower | AllLower, 6, 0, 2, 6, true, HasLower | AllLower},
        {"all-lower over a generic lower bound", HasLower, 3, 0, 2, 6, false, HasLower | AllLower},
        {"all-lower over a deeper marked bound", HasLower | AllLower, 7, 0, 2, 6, false, HasLower | AllLower},
        {"cut-upper over a lower-only entry", HasLower, 8, 0, 3, 2, true, HasLower | HasUpper | CutUpper},
        {"cut-upper over its own mark", HasUpper | CutUpper, 0, 6, 3, 6, true, HasUpper | CutUpper},
        {"cut-upper over a generic upper bound", HasUpper, 0, 3, 3, 6, false, HasUpper | CutUpper},
        {"upper over a deeper upper bound", HasUpper, 0, 9, 1, 6, false, HasUpper},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        clearTransTable();
        searchAge = 3;
        fillExcept(1);  // the store goes to slot 1 when it cannot update slot 0
        // Age 4 (ahead of the search) keeps slot 0 the least likely victim.
        place(0, K, c.flags, 4, c.lowerDepth, c.upperDepth);
        TablePosition p(K);
        switch (c.store) {
            case 0:
                storeLowerBound(K, m, c.depth, 77);
                break;
            case 1:
                storeUpperBound(K, c.depth, 77);
                break;
            case 2:
                storeAllLowerBound(p.pos, m, c.depth, 77);
                break;
            case 3:
                storeCutUpperBound(p.pos, c.depth, 77);
                break;
        }
        const bool lower = c.store == 0 || c.store == 2;
        const TransEntry& got = bucket()[c.inPlace ? 0 : 1];
        EXPECT_EQ(got.check, K >> 32);
        EXPECT_EQ(got.flags, c.flagsAfter);
        EXPECT_EQ(got.age, 3);
        EXPECT_EQ(lower ? got.lowerDepth : got.upperDepth, c.depth);
        EXPECT_EQ(lower ? got.lowerValue : got.upperValue, 77);
        EXPECT_EQ(got.move, lower ? m : 0);
        if (c.inPlace) {
            // The other bound stays as it was.
            EXPECT_EQ(lower ? got.upperDepth : got.lowerDepth, lower ? c.upperDepth : c.lowerDepth);
        } else {
            EXPECT_EQ(bucket()[0].flags, c.flags);
            EXPECT_EQ(bucket()[0].age, 4);
            EXPECT_EQ(lower ? got.upperDepth : got.lowerDepth, 0);
        }
    }
}

TEST_F(TransTableStores, ReplacementPrefersOlderThenShallowerThenFirst) {
    searchAge = 10;
    // Ages 10, 3, 9, 10 at equal depth: the age-9 entry goes first (one search
    // old scores 255 x 256), then the age-3 one (249 x 256), then the first of
    // the current ones.
    const std::uint8_t ages[4] = {10, 3, 9, 10};
    for (int i = 0; i < 4; ++i) place(i, keyOf(0x7000 + i), HasLower, ages[i], 5, 0);
    storeLowerBound(keyOf(0x100), 0, 5, 1);
    EXPECT_EQ(bucket()[2].check, 0x100u);
    storeLowerBound(keyOf(0x101), 0, 5, 1);
    EXPECT_EQ(bucket()[1].check, 0x101u);
    storeLowerBound(keyOf(0x102), 0, 5, 1);
    EXPECT_EQ(bucket()[0].check, 0x102u);

    // Among entries of one age the shallowest goes; the larger of its two
    // depths counts.
    place(0, keyOf(0x7000), HasLower, 10, 5, 0);
    place(1, keyOf(0x7001), HasUpper, 10, 0, 7);
    place(2, keyOf(0x7002), HasLower | HasUpper, 10, 2, 4);
    place(3, keyOf(0x7003), HasLower, 10, 6, 0);
    storeUpperBound(keyOf(0x200), 9, 1);
    EXPECT_EQ(bucket()[2].check, 0x200u);

    // An all-zero slot counts as age 0: older than this search's entries,
    // younger than an entry from the previous search.
    place(0, keyOf(0x7000), HasLower, 10, 1, 0);
    place(1, 0, 0, 0, 0, 0);
    place(2, keyOf(0x7002), HasLower, 9, 200, 0);
    place(3, keyOf(0x7003), HasLower, 10, 1, 0);
    storeLowerBound(keyOf(0x300), 0, 3, 1);
    EXPECT_EQ(bucket()[2].check, 0x300u);
    storeLowerBound(keyOf(0x301), 0, 3, 1);
    EXPECT_EQ(bucket()[1].check, 0x301u);
}

TEST_F(TransTableStores, ReplacementScoreArithmetic) {
    searchAge = 10;
    TransEntry e{};
    e.age = 9;
    e.lowerDepth = 20;
    e.upperDepth = 30;
    EXPECT_EQ(replacementScore(e), 255 * 256 + 256 - 30);
    e.age = 10;
    EXPECT_EQ(replacementScore(e), 256 - 30);
    searchAge = 0;  // the age wraps after 255
    e.age = 255;
    EXPECT_EQ(replacementScore(e), 255 * 256 + 256 - 30);
    PvEntry pv{};
    pv.age = 254;
    pv.depth = 16;
    EXPECT_EQ(replacementScore(pv), 254 * 256 + 240);
}

TEST_F(TransTableStores, ExactStoreEmptiesLaterShallowerDuplicatesOnly) {
    searchAge = 20;
    TablePosition p(K);
    place(0, K, HasLower, 19, 10, 0);                       // deeper: kept
    place(1, K, HasLower | HasUpper | CutUpper, 19, 4, 3);  // updated
    place(2, K, HasUpper, 19, 0, 12);                       // later but deeper: kept
    place(3, K, HasLower | AllLower, 19, 2, 0);             // later and shallower: emptied
    const Move m = makeMoveCode(11, 27);
    storeExact(p.pos, m, 6, -15);

    const TransEntry& e = bucket()[1];
    EXPECT_EQ(e.check, K >> 32);
    EXPECT_EQ(e.flags, ExactResult);
    EXPECT_EQ(e.age, 20);
    EXPECT_EQ(e.lowerDepth, 6);
    EXPECT_EQ(e.upperDepth, 6);
    EXPECT_EQ(e.lowerValue, -15);
    EXPECT_EQ(e.upperValue, -15);
    EXPECT_EQ(e.move, m);

    EXPECT_EQ(bucket()[0].lowerDepth, 10);
    EXPECT_EQ(bucket()[0].age, 19);
    EXPECT_EQ(bucket()[2].upperDepth, 12);
    EXPECT_EQ(bucket()[2].flags, HasUpper);

    TransEntry empty{};
    empty.age = static_cast<std::uint8_t>(20 - 128);
    EXPECT_EQ(std::memcmp(&bucket()[3], &empty, sizeof empty), 0);
    // The emptied slot is taken before this search's entries are.
    EXPECT_EQ(replacementScore(bucket()[3]), 128 * 256 + 256);

    // An earlier shallower duplicate is the one updated, so a later one is emptied.
    clearTransTable();
    searchAge = 1;
    place(0, K, HasLower, 1, 3, 0);
    place(1, L, HasLower, 1, 3, 0);
    place(2, K, HasUpper, 1, 0, 5);
    storeExact(p.pos, m, 5, 8);
    EXPECT_EQ(bucket()[0].flags, ExactResult);
    EXPECT_EQ(bucket()[1].check, L >> 32);
    EXPECT_EQ(bucket()[2].check, 0u);
    EXPECT_EQ(bucket()[2].age, static_cast<std::uint8_t>(1 - 128));
}

TEST_F(TransTableStores, ExactStoreWithoutMatchOverwritesTheVictim) {
    searchAge = 4;
    TablePosition p(K);
    place(0, K, HasLower, 4, 30, 0);  // deeper than the store: not updated
    place(1, L, HasLower, 4, 2, 0);
    place(2, keyOf(9), HasLower, 3, 40, 0);  // previous search: the victim
    place(3, keyOf(10), HasLower, 4, 1, 0);
    storeExact(p.pos, makeMoveCode(8, 16), 8, 3);
    EXPECT_EQ(bucket()[2].check, K >> 32);
    EXPECT_EQ(bucket()[2].flags, ExactResult);
    EXPECT_EQ(bucket()[0].lowerDepth, 30);
    EXPECT_EQ(bucket()[0].flags, HasLower);
}

TEST_F(TransTableStores, ExactStoreWritesThePvTable) {
    searchAge = 2;
    TablePosition p(K);
    const Move m = makeMoveCode(6, 21);
    storeExact(p.pos, m, 10, 31000 - 30000);
    PvEntry* pv = pvBucket(K);
    EXPECT_EQ(pv[0].key, K);
    EXPECT_EQ(pv[0].value, 1000);
    EXPECT_EQ(pv[0].move, m);
    EXPECT_EQ(pv[0].depth, 10);
    EXPECT_EQ(pv[0].age, 2);

    // The same key is updated in place whatever the depth.
    searchAge = 3;
    storeExact(p.pos, makeMoveCode(6, 23), 2, -5);
    EXPECT_EQ(pv[0].key, K);
    EXPECT_EQ(pv[0].depth, 2);
    EXPECT_EQ(pv[0].value, -5);
    EXPECT_EQ(pv[0].age, 3);
    EXPECT_EQ(pv[1].key, 0u);

    // Another key replaces by age first, then by depth (the shallowest).
    pv[0] = PvEntry{keyOf(1), 0, 0, 40, 3};
    pv[1] = PvEntry{keyOf(2), 0, 0, 10, 3};
    pv[2] = PvEntry{keyOf(3), 0, 0, 60, 2};
    pv[3] = PvEntry{keyOf(4), 0, 0, 5, 3};
    TablePosition q(L);
    storeExact(q.pos, m, 7, 9);
    EXPECT_EQ(pv[2].key, L);
    TablePosition r(keyOf(0xEE));
    storeExact(r.pos, m, 7, 9);
    EXPECT_EQ(pv[3].key, keyOf(0xEE));
}

TEST_F(TransTableStores, DepthsAreKeptInOneByte) {
    storeLowerBound(K, 0, 300, 1);
    EXPECT_EQ(bucket()[0].lowerDepth, 255);
    storeUpperBound(L, -4, 1);
    EXPECT_EQ(bucket()[1].upperDepth, 0);
}

TEST_F(TransTableStores, ClearAndResizeResetTheAge) {
    searchAge = 99;
    storeLowerBound(K, 0, 3, 1);
    clearTransTable();
    EXPECT_EQ(searchAge, 0);
    EXPECT_EQ(bucket()[0].check, 0u);
    searchAge = 5;
    resizeTransTable(2);
    EXPECT_EQ(searchAge, 0);
}

// The table never asks for more than half of the memory the process may use,
// rounded down to a power of two of megabytes; the option's echo tells the
// size in use.
std::uint64_t fakeUsableMemory = 0;
std::uint64_t fakeMemoryQuery() { return fakeUsableMemory; }

TEST(TransTableSize, AtMostHalfTheUsableMemory) {
    const struct {
        std::uint64_t usable;
        int request;
        int megabytes;
    } cases[] = {
        {100ULL << 20, 16384, 32},
        {64ULL << 20, 16384, 32},
        {(64ULL << 20) - 1, 16384, 16},
        {3ULL << 30, 16384, 1024},
        {100ULL << 20, 8, 8},
        {100ULL << 20, 24, 16},
        {1ULL << 20, 16384, 1},
        {64ULL << 30, 99999, 16384},
        {0, 64, 64},  // nothing known: no limit but the option's
    };
    std::uint64_t (*const realQuery)() = usableMemoryQuery;
    usableMemoryQuery = fakeMemoryQuery;
    for (const auto& c : cases) {
        fakeUsableMemory = c.usable;
        testing::internal::CaptureStdout();
        uci::setOption(("TranspositionalTabularSizing value " + std::to_string(c.request)).c_str());
        EXPECT_EQ(testing::internal::GetCapturedStdout(),
                  "Optional TranspositionalTabularSizing " + std::to_string(c.megabytes) + "\n")
            << c.usable << " " << c.request;
        EXPECT_EQ(transEntryCount, static_cast<std::uint64_t>(c.megabytes) * 65536);
    }
    usableMemoryQuery = realQuery;
    resizeTransTable(32);
}

}  // namespace

// Asking again for the size in use keeps the table's memory (its pages are
// already there) and clears it, as a new table would be clear.
TEST(TransTableSize, TheSameSizeAgainKeepsTheMemoryCleared) {
    resizeTransTable(2);
    TransEntry* const memory = TransTable;
    TransTable[12345].check = 77;
    TransTable[transEntryCount - 1].flags = HasLower;
    EXPECT_EQ(resizeTransTable(2), 2);
    EXPECT_EQ(TransTable, memory);
    EXPECT_EQ(TransTable[12345].check, 0u);
    EXPECT_EQ(TransTable[transEntryCount - 1].flags, 0);
    EXPECT_EQ(resizeTransTable(1), 1);
    EXPECT_EQ(transEntryCount, 65536u);
    resizeTransTable(32);
}

// The "hashfull" of the reports: per mille of the first 1000 entries that
// hold a result of the current search (any bound), counted by entry, not by
// bucket; older and emptied entries and those beyond the sample do not count.
TEST(TransTableFullness, PerMilleOfTheFirstThousandEntries) {
    resizeTransTable(1);
    ASSERT_EQ(transEntryCount, 65536u);
    EXPECT_EQ(transTableFullness(), 0);
    searchAge = 7;
    const std::uint8_t kinds[4] = {HasLower, HasUpper, 0, ExactResult};
    for (int i = 0; i < 2000; ++i) {
        TransEntry e{};
        e.flags = kinds[i % 4];
        e.age = i % 4 == 1 ? 6 : 7;
        if (i % 4 == 3 && i >= 500) e.age = 8;
        TransTable[i] = e;
    }
    // 250 lower bounds, no old upper bound, no empty entry, 125 exact results.
    EXPECT_EQ(transTableFullness(), 375);
    for (int i = 0; i < 1000; ++i) {
        TransTable[i].flags = HasLower | HasUpper;
        TransTable[i].age = 7;
    }
    EXPECT_EQ(transTableFullness(), 1000);
    TransTable[999].age = 6;
    EXPECT_EQ(transTableFullness(), 999);

    // A table smaller than the sample counts all of its entries.
    const std::uint64_t savedLimit = base::tableAllocationLimit;
    base::tableAllocationLimit = 0;
    resizeTransTable(1);
    ASSERT_EQ(transEntryCount, 4u);
    for (int i = 0; i < 3; ++i) TransTable[i].flags = HasLower;
    EXPECT_EQ(transTableFullness(), 750);
    base::tableAllocationLimit = savedLimit;
    resizeTransTable(1);
}
