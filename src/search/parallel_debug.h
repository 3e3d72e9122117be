// What the parallel search shows of itself to tests and debug checks: the
// audit of split points left by an exception, hooks into the moment a slot
// is abandoned, counters of the splits of the last search and a check that
// every slot and split point was handed back. Only tests and debug builds
// include this header.
#pragma once

#include <chrono>
#include <cstdint>

#include "search/parallel.h"

namespace search {

// ---- Split points left by an exception.

struct SplitAudit {
    std::uint32_t abandoned;  // split points a slot left by an exception
    std::uint32_t faults;     // stores or values returned from them afterwards
};
SplitAudit splitAudit();

// Called, when set, by a thread right after it handed back a slot that it
// left by an exception, before it unwinds further; no lock is held.
extern void (*slotAbandonedHook)();

// Called by the main thread during a search: whether it is searching a slot
// at a split point where another slot is searching too, and then the key of
// the splitting node.
bool mainThreadSharesSplitPoint(std::uint64_t& key);

// The main thread is in its wait for work or for its helpers (during a
// search on several threads).
bool mainThreadWaits();

// Waits until the split point last left by an exception has no slot
// searching any more (or was reused); false when the time ran out.
bool waitForAbandonedSplit(std::chrono::milliseconds timeout);

// Gives slot s, set up from P (its current record at the same height as
// P's), the killers of the KillerPliesCopied records above P's current one,
// as far as P's stack reaches.
void copyKillersAbove(board::Position& s, const board::Position& P);

// ---- The splits of the searches since the last startWorkers.

struct SplitCounters {
    std::uint64_t splits;       // split points opened
    std::uint64_t joins;        // threads that joined a split point already open
    std::uint64_t rootSplits;   // of the splits: the root's move loop
    int leastDepth[5];          // by node kind: the least depth of a split (0: none)
    int mostSplitPointsInUse;   // split points in use at once
    int mostThreadsAtOneSplit;  // threads recruited at one split point
    std::uint64_t retries;      // split attempts that found no thread to recruit and may come again
    int threads;                // the thread count of the search
    // At the end of the search, once every worker was back at its start
    // point: slots (the root slot aside) and split points still allocated,
    // or positions still counting workers. All 0 unless a thread failed to
    // hand one back or to count itself out of the idle hint.
    int slotsLeft;
    int splitPointsLeft;
    // Threads the idle hint (idle and free counts together) still counted.
    int hintLeft;
};
SplitCounters splitCounters();

// Between searches: the last search handed back every slot and split point
// (see SplitCounters), none is in use now, no position counts workers and
// no thread counts as idle.
bool splitBookkeepingClean();

}  // namespace search
