#include "search/parallel.h"

#include <algorithm>
#include <cassert>
#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <new>
#include <thread>

#include <sched.h>

#include "board/makemove.h"
#include "eval/gaintable.h"
#include "movegen/picker.h"
#include "search/parallel_debug.h"
#include "search/root.h"
#include "search/rules.h"
#include "search/search.h"
#include "search/transtable.h"

namespace search {

SplitHint splitHint;

namespace {

// A worker leaves a search from any depth by this exception, caught at its
// start point (the main thread leaves through SearchJump instead).
struct WorkerAbort {};

// How often the main thread, waiting at its split point for its helpers,
// wakes to run the periodic check (the time limits and the input poll).
constexpr std::chrono::microseconds MainThreadPoll{2000};

// How long a thread without work watches for it before it sleeps.
constexpr std::chrono::microseconds IdleSpin{500};

// The bookkeeping of split points left by an exception, per split point
// under its lock (see below).
struct SplitAuditState {
    bool abandoned[MaxSplitPoints];
    std::uint32_t epoch[MaxSplitPoints];  // one more at every split
    std::uint64_t key[MaxSplitPoints];    // the key of the splitting node
    std::atomic<std::uint32_t> abandonedCount{0};
    std::atomic<std::uint32_t> faults{0};
    // The split point last left by an exception, with its epoch then.
    std::atomic<int> lastSplit{-1};
    std::atomic<std::uint32_t> lastEpoch{0};
};

// The whole state of the parallel search.
struct Pool {
    // The thread records, created with their threads (thread 0 at start-up);
    // never freed: the workers wait on them until the process ends.
    SearchThread* threads[base::MaxThreads] = {};
    SplitPoint splitPoints[MaxSplitPoints];
    // The lock with what changes under it at every split.
    alignas(64) SpinLock lock;
    int splitPointsInUse = 0;  // under the lock
    SplitCounters counters{};  // under the lock
    // What the idle loops read at every look and the splits at every try,
    // written only between searches: on lines of their own, which no split
    // takes from the readers' caches.
    alignas(64) std::atomic<bool> running{false};
    int count = 1;                                   // threads of the running search (set before the workers start)
    SplitRules rules{};                              // the split rules of the running search
    bool sharedTable = false;                        // the running search is the shared-table one: no splits
    alignas(64) std::atomic<int> threadsStarted{1};  // threads that have begun running, the main thread included
    std::atomic<int> activeThreads{1};               // threads inside their idle loop, the main thread included
    std::atomic<std::uint8_t> stopAll{0};
    int workersCreated = 0;  // workers 1 .. workersCreated exist (main thread only)
    SplitAuditState audit;
};

// Never destroyed, for the same reason as the thread records.
Pool& pool = *new Pool();

SearchThread& thread(std::uint64_t k) { return *pool.threads[k]; }

// A thread record with its slots, each with its own ply stack. The memory
// comes zeroed from calloc, which for records this large maps fresh pages:
// only the parts a search touches become resident.
SearchThread* createThreadRecord(int k) {
    void* memory = std::calloc(1, sizeof(SearchThread));
    if (!memory) std::abort();
    SearchThread* t = new (memory) SearchThread;
    for (int i = 0; i < SlotsPerThread; ++i) {
        board::Position& s = t->slots[i];
        s.stateStack = t->stacks[i];
        s.current = t->stacks[i];
        s.threadIndex = static_cast<std::uint64_t>(k);
    }
    return t;
}

// ---- Fields of the shared records that other threads read or write.

std::uint8_t loadRelaxed(const std::uint8_t& field) {
    return std::atomic_ref<std::uint8_t>(const_cast<std::uint8_t&>(field)).load(std::memory_order_relaxed);
}
void storeRelaxed(std::uint8_t& field, std::uint8_t value) {
    std::atomic_ref<std::uint8_t>(field).store(value, std::memory_order_relaxed);
}
std::atomic_ref<std::int32_t> workerCountOf(board::Position& p) { return std::atomic_ref<std::int32_t>(p.workerCount); }
std::int32_t loadAlpha(SplitPoint& sp) {
    return std::atomic_ref<std::int32_t>(sp.alpha).load(std::memory_order_relaxed);
}

SpinLock& positionLock(const board::Position& p) {
    SearchThread& t = thread(p.threadIndex);
    return t.slotLocks[&p - t.slots];
}

// Whether thread k counts in the idle-thread hint. A thread stops counting
// the moment work is handed to it, not only once it has woken up to take
// it: otherwise, for the tens of microseconds a wake-up takes, every busy
// thread sees an idle thread that no split can recruit, and its node, which
// tries to split only once, loses its chance. Under the pool lock.
void markIdle(int k) {
    SearchThread& t = thread(k);
    if (t.countedIdle) return;
    t.countedIdle = true;
    splitHint.idleThreads.fetch_add(1, std::memory_order_relaxed);
    t.countedFree = !t.waitingFor;
    if (t.countedFree) splitHint.freeThreads.fetch_add(1, std::memory_order_relaxed);
}
void markBusy(int k) {
    SearchThread& t = thread(k);
    if (!t.countedIdle) return;
    t.countedIdle = false;
    splitHint.idleThreads.fetch_sub(1, std::memory_order_relaxed);
    if (t.countedFree) splitHint.freeThreads.fetch_sub(1, std::memory_order_relaxed);
    t.countedFree = false;
}
// No thread counts as idle: between searches, while no worker is in its
// idle loop.
void clearIdleHint() {
    splitHint.idleThreads.store(0);
    splitHint.freeThreads.store(0);
    for (int k = 0; k <= pool.workersCreated; ++k) thread(k).countedIdle = thread(k).countedFree = false;
}

// ---- Split points left by an exception.
//
// A thread leaves a split point by an exception only when the search ends
// (the main thread's jump, a worker's abort). The split point's value is then
// incomplete, and so is that of every split point above it, whose move the
// leaving thread was searching: no thread may store a bound from any of them
// or hand their value to a caller that goes on. So the leaving thread stops
// every slot of the search before it hands its own back. The audit (per
// split point, under its lock) lets debug builds check that no split point
// stores or returns a value after one of its slots left it so.

int splitIndex(const SplitPoint& sp) { return static_cast<int>(&sp - pool.splitPoints); }

// A store or a returned value from a split point one of whose slots left it
// by an exception (the returned value is harmless when its owner is stopped
// too: every caller then discards it). Under the split point's lock.
void checkNotAbandoned(const SplitPoint& sp) {
    if (!pool.audit.abandoned[splitIndex(sp)]) return;
    pool.audit.faults.fetch_add(1);
    assert(!"a split point stored or returned a value after a slot left it by an exception");
}

// Stops every slot of every thread. Under pool.lock.
void stopEverySlot() {
    for (int k = 0; k <= pool.workersCreated; ++k)
        for (board::Position& s : thread(k).slots) storeRelaxed(s.stop, 1);
}

// Fields of a Position from the board up to the height: what a slot copies.
constexpr std::size_t BoardBytes = offsetof(board::Position, height) + sizeof(board::Position::height);

// The key history up to the current position.
void copyKeyHistory(board::Position& to, const board::Position& from) {
    std::memcpy(to.keyHistory, from.keyHistory, (from.keyCount + 1) * sizeof(std::uint64_t));
    to.keyCount = from.keyCount;
}

// The slots working at the split point opened on p, read under its lock.
// Under pool.lock, which every change of a workers list holds too, so the list
// stays valid after the position's lock is released. Slot locks are never
// nested: a slot that is a parent at one split point may be a worker at the
// next, so no fixed order between two of them exists.
// Entries from the thread count of the search on are never read.
using WorkerList = board::Position * [base::MaxThreads];
void workersOf(board::Position& p, WorkerList& workers) {
    std::lock_guard<SpinLock> lock(positionLock(p));
    for (int j = 0; j < pool.count; ++j) workers[j] = p.workers[j];
}

// Stops a slot and, depth first, every slot working at a split point opened
// on it. Under pool.lock.
void stopSlot(board::Position& s) {
    {
        std::lock_guard<SpinLock> lock(positionLock(s));
        storeRelaxed(s.stop, 1);
    }
    WorkerList workers;
    workersOf(s, workers);
    for (int j = 0; j < pool.count; ++j)
        if (workers[j]) stopSlot(*workers[j]);
}

}  // namespace

void copyKillersAbove(board::Position& s, const board::Position& P) {
    const std::ptrdiff_t at = P.current - P.stateStack;
    for (int i = 1; i <= KillerPliesCopied && at + i < board::StateStackSize; ++i) {
        s.current[i].killers[0] = P.current[i].killers[0];
        s.current[i].killers[1] = P.current[i].killers[1];
    }
}

namespace {

// A free slot of thread j holding a copy of P (the board, the two ply
// records ending with P's current one, the key history); nullptr when all
// eight are taken. Under pool.lock.
board::Position* acquireSlot(int j, board::Position& P) {
    SearchThread& t = thread(j);
    board::Position* s = nullptr;
    for (board::Position& slot : t.slots)
        if (!slot.slotInUse) {
            s = &slot;
            break;
        }
    if (!s) return nullptr;
    s->slotInUse = 1;
    storeRelaxed(s->stop, 0);
    for (int i = 0; i < pool.count; ++i) s->workers[i] = nullptr;
    std::memcpy(s, &P, BoardBytes);
    s->stateStack[0] = P.current[-1];
    s->stateStack[1] = P.current[0];
    s->current = s->stateStack + 1;
    copyKeyHistory(*s, P);
    if (pool.rules.copyKillers) copyKillersAbove(*s, P);
    return s;
}

// ---- The move loops at a split point.

}  // namespace

// Slot s's move cut off its split point: every other slot working there
// stops (with their own helpers).
void stopOtherWorkers(board::Position& s) {
    std::lock_guard<SpinLock> smp(pool.lock);
    if (aborted(s)) return;
    WorkerList workers;
    workersOf(*s.parent, workers);
    for (int j = 0; j < pool.count; ++j)
        if (static_cast<std::uint64_t>(j) != s.threadIndex && workers[j]) stopSlot(*workers[j]);
}

namespace {

// A move of the split point cut off: the first to report it wins, stores the
// bound and stops every other slot working there (with their own helpers).
void splitCutoff(board::Position& s, SplitPoint& sp, board::Move m, bool quiet) {
    int depth, beta;
    NodeKind kind;
    {
        std::lock_guard<SpinLock> lock(sp.lock);
        if (sp.cutoff || aborted(s)) return;
        storeRelaxed(sp.cutoff, 1);
        sp.cutMove = m;
        sp.bestValue = sp.beta;
        depth = sp.depth;
        beta = sp.beta;
        kind = sp.nodeKind;
    }
    if (quiet) movegen::historyGood(s, m, depth);
    if (kind == NodeKind::All)
        storeAllLowerBound(s, m, depth, beta);
    else
        storeLowerBound(s.current->key, m, depth, beta);

    stopOtherWorkers(s);
}

// The split point's next move for slot s, from the shared picker, under the
// split point's lock; 0 when none is left, and then every other thread gets
// none either.
template <board::Color Us>
board::Move takeSplitMove(board::Position& s, SplitPoint& sp) {
    const board::MoveEntry e = movegen::nextMove<Us>(s, *sp.picker);
    if (!e) sp.picker->stage = movegen::StageDone;
    return e ? board::entryMove(e) : 0;
}

// The principal-variation node: each move first with a zero-window test at
// alpha, then with the whole window when it beats alpha. Entered and left
// with the split point's lock held.
template <board::Color Us>
void pvMoveLoop(board::Position& s, SplitPoint& sp, std::unique_lock<SpinLock>& lock) {
    constexpr board::Color Enemy = board::Them<Us>;
    const int depth = sp.depth;
    const std::uint64_t key = s.current->key;
    for (;;) {
        if (sp.cutoff) return;
        const int beta = sp.beta;
        const int alpha = sp.alpha;
        const board::Move m = takeSplitMove<Us>(s, sp);
        if (!m) return;
        lock.unlock();
        const bool quiet = isQuiet(s, m);
        if (makeChild<Us>(s, m, eval::WidestLo, eval::WidestHi)) {
            const bool check = givesCheck<Us>(s);
            // A principal-variation node splits only when it is not in check.
            const int nd = depth + pvExtension<Us>(s, board::moveTo(m), check, false) - 2;
            int v = zeroWindowChild<Us, true>(s, alpha + 1, nd, check);
            if (v <= alpha) {
                board::unmakeMove<Us>(s, m);
                if (aborted(s)) return;
                if (quiet && s.current->evalScore > loadAlpha(sp) - HistoryBadMargin) movegen::historyBad(s, m, depth);
            } else {
                if (loadRelaxed(sp.cutoff) || aborted(s)) {
                    board::unmakeMove<Us>(s, m);
                } else {
                    v = -searchPV<Enemy>(s, -beta, -alpha, nd, check);
                    board::unmakeMove<Us>(s, m);
                    if (v > alpha && !aborted(s)) {
                        {
                            std::lock_guard<SpinLock> update(sp.lock);
                            if (v > sp.alpha) {
                                std::atomic_ref<std::int32_t>(sp.alpha).store(v, std::memory_order_relaxed);
                                sp.bestValue = v;
                                sp.bestMove = m;
                            }
                        }
                        storeLowerBound(key, m, depth, v);
                    }
                }
                if (aborted(s)) return;
                if (v >= beta) {
                    splitCutoff(s, sp, m, quiet);
                    return;
                }
            }
        }
        lock.lock();
    }
}

// The zero-window nodes (all and cut) with window value a: late quiet moves
// are tried at a reduced depth first. Entered with the split point's lock
// held; may return without it.
template <board::Color Us, NodeKind Kind>
void zeroWindowMoveLoop(board::Position& s, SplitPoint& sp, std::unique_lock<SpinLock>& lock) {
    constexpr bool CutChild = Kind == NodeKind::All;  // below an all node a cut node, and vice versa
    const int depth = sp.depth;
    const int a = sp.beta;
    for (;;) {
        if (sp.cutoff) return;
        const board::Move m = takeSplitMove<Us>(s, sp);
        if (!m) return;
        const bool quietStage = sp.picker->stage == movegen::StageQuiet;
        const int n = static_cast<int>(sp.picker->index);
        lock.unlock();
        const bool quiet = isQuiet(s, m);
        if (makeChild<Us>(s, m, eval::WidestLo, eval::WidestHi)) {
            int v;
            if (givesCheck<Us>(s)) {
                v = zeroWindowChild<Us, CutChild>(s, a, depth - 1, true);
            } else {
                const int ext = passedPawnOn<Us>(s, board::moveTo(m), 5) ? 1 : 0;
                bool reducedFailLow = false;
                if (quietStage && ext == 0) {
                    int rd = Kind == NodeKind::All ? depth - highestBit(n + 2) - 2 : depth - highestBit(n + 5) - 4;
                    if (rd < 8) rd = 8;
                    // Near the least split depth the floor reaches the full
                    // depth: then there is nothing to reduce.
                    if (rd < depth - 2) {
                        v = zeroWindowChild<Us, CutChild>(s, a, rd, false);
                        reducedFailLow = v < a;
                    }
                }
                if (!reducedFailLow) v = zeroWindowChild<Us, CutChild>(s, a, depth + ext - 2, false);
            }
            board::unmakeMove<Us>(s, m);
            if (aborted(s)) return;
            if (v >= a) {
                splitCutoff(s, sp, m, quiet);
                return;
            }
            if (quiet && s.current->evalScore > a - HistoryBadMargin) movegen::historyBad(s, m, depth);
        }
        lock.lock();
    }
}

template <board::Color Us>
void splitMoveLoop(board::Position& s, SplitPoint& sp, std::unique_lock<SpinLock>& lock) {
    if (sp.root) return searchRootSplit(s, sp, lock);
    switch (sp.nodeKind) {
        case NodeKind::PV:
            pvMoveLoop<Us>(s, sp, lock);
            break;
        case NodeKind::All:
            zeroWindowMoveLoop<Us, NodeKind::All>(s, sp, lock);
            break;
        default:
            zeroWindowMoveLoop<Us, NodeKind::Cut>(s, sp, lock);
            break;
    }
}

// Searches a slot at its split point; the last thread to leave the move loop
// of a split point that neither cut off nor was stopped stores the node's
// result.
void runSlot(board::Position& s) {
    SplitPoint& sp = *s.splitPoint;
    std::unique_lock<SpinLock> lock(sp.lock);
    sp.activeWorkers += 1;
    try {
        if (board::whiteToMove(s))
            splitMoveLoop<board::White>(s, sp, lock);
        else
            splitMoveLoop<board::Black>(s, sp, lock);
    } catch (...) {
        // Leaving the search: this thread stores nothing, and before it
        // counts itself out no other slot may finish this split point (or
        // one above it) as if its move had been searched.
        if (lock.owns_lock()) lock.unlock();
        {
            std::lock_guard<SpinLock> smp(pool.lock);
            stopEverySlot();
        }
        lock.lock();
        const int i = splitIndex(sp);
        if (!pool.audit.abandoned[i]) {
            pool.audit.abandoned[i] = true;
            pool.audit.abandonedCount.fetch_add(1);
            pool.audit.lastEpoch.store(pool.audit.epoch[i]);
            pool.audit.lastSplit.store(i);
        }
        sp.activeWorkers -= 1;
        throw;
    }
    if (!lock.owns_lock()) lock.lock();
    sp.activeWorkers -= 1;
    // The root stores nothing: its caller goes on with the result.
    if (sp.activeWorkers != 0 || sp.cutoff || aborted(s) || sp.root) return;
    checkNotAbandoned(sp);
    const std::uint64_t key = s.current->key;
    switch (sp.nodeKind) {
        case NodeKind::PV:
            if (sp.bestMove) {
                storeExact(s, static_cast<board::Move>(sp.bestMove), sp.depth, sp.bestValue);
                if (isQuiet(s, static_cast<board::Move>(sp.bestMove)))
                    movegen::historyGood(s, static_cast<board::Move>(sp.bestMove), sp.depth);
            } else {
                storeUpperBound(key, sp.depth, sp.bestValue);
            }
            break;
        case NodeKind::All:
            storeUpperBound(key, sp.depth, sp.bestValue);
            break;
        default:
            storeCutUpperBound(s, sp.depth, sp.bestValue);
            break;
    }
}

// Lets the main thread, while it waits for work or for its helpers, do what
// its own moves would do every few thousand nodes: the periodic check, which
// may leave the search by throwing SearchJump. No lock is held here.
void pollFromMainThread() {
    if (board::periodicCheckHook) board::periodicCheckHook(0);
}

// The work entry of a thread that is leaving the search (its exception
// unwinds towards its start point): any value but none, so that no split
// recruits it any more. Nothing ever runs it.
board::Position* leavingMark(int k) { return &thread(k).slots[0]; }

// Thread k is done with slot s, searched to the end, abandoned or never
// started: the splitting position learns which move cut off, counts one
// worker less (its thread wakes when none is left), and the slot is free.
// Under pool.lock.
void releaseSlot(int k, board::Position& s) {
    board::Position& parent = *s.parent;
    SplitPoint& sp = *s.splitPoint;
    {
        std::lock_guard<SpinLock> parentLock(positionLock(parent));
        {
            // The splitting node's next-move record tells its caller which
            // move cut off, as a node searched alone would.
            std::lock_guard<SpinLock> spLock(sp.lock);
            if (!sp.root) nextMoveSlot(parent) = sp.bestValue >= sp.beta ? static_cast<board::Move>(sp.cutMove) : 0;
        }
        if (workerCountOf(parent).fetch_sub(1) == 1) thread(parent.threadIndex).workEvent.signal();
        parent.workers[k] = nullptr;
    }
    s.slotInUse = 0;
}

// Thread k leaves its idle loop by an exception: a slot given to it and not
// started yet is handed back, and no split recruits the thread any more.
void leaveIdleLoop(int k) {
    SearchThread& t = thread(k);
    std::lock_guard<SpinLock> smp(pool.lock);
    markBusy(k);
    if (board::Position* s = t.work.load()) releaseSlot(k, *s);
    t.work.store(leavingMark(k));
}

// Whether position p splits at or below the split point opened on w.
bool splitsBelow(const board::Position* p, const board::Position* w) {
    for (; p; p = p->parent)
        if (p == w) return true;
    return false;
}

// Thread k has no work: it joins the deepest-rooted split point that still
// hands out moves, where it is not working yet, with a free slot; a thread
// that waits for its own split point only one below it, so that it is free
// again soon after its own helpers are. Under the pool lock.
void joinOpenSplitPoint(int k, board::Position* waitFor) {
    if (!pool.running.load() || thread(k).abort.load()) return;
    SplitPoint* best = nullptr;
    for (int i = 0; i < pool.rules.splitPoints; ++i) {
        SplitPoint& sp = pool.splitPoints[i];
        if (!sp.inUse || (best && sp.depth <= best->depth)) continue;
        board::Position& owner = *sp.owner;
        // A split point whose workers are all gone is being collected by its
        // owner and is never joined again.
        if (workerCountOf(owner).load() == 0 || owner.workers[k] || loadRelaxed(owner.stop)) continue;
        if (waitFor && !splitsBelow(&owner, waitFor)) continue;
        std::lock_guard<SpinLock> lock(sp.lock);
        if (sp.cutoff || (sp.root ? !rootSplitHasMoves(sp) : sp.picker->stage == movegen::StageDone)) continue;
        best = &sp;
    }
    if (!best) return;
    board::Position& owner = *best->owner;
    board::Position* s = acquireSlot(k, owner);
    if (!s) return;
    s->parent = &owner;
    s->splitPoint = best;
    owner.workers[k] = s;
    workerCountOf(owner).fetch_add(1);
    thread(k).work.store(s);
    ++pool.counters.joins;
}

// Waits for work and searches it, until the Position the thread waits for
// (nullptr: none, a worker's outermost loop) has no workers left. A worker
// that is aborted leaves through WorkerAbort.
//
// The main thread does not wait without a time-out: it wakes every few
// milliseconds for the periodic check, so that "stop", "quit", "ponderhit"
// and the time limits end a multi-threaded search as promptly as a
// single-threaded one. When that check ends the search, the thrown
// SearchJump leaves this loop with no lock held.
//
// Whatever leaves a search by an exception (the main thread's jump, a
// worker's abort) hands back every slot it held on the way out, and a
// splitting thread does not leave its split point before its helpers have
// (see splitNode): they use the picker in its frame.
void idleLoop(int k, board::Position* waitFor) {
    SearchThread& t = thread(k);
    for (;;) {
        {
            std::lock_guard<SpinLock> smp(pool.lock);
            t.waitingFor = waitFor;
            if (!t.work.load() && pool.rules.joinOpenSplits) joinOpenSplitPoint(k, waitFor);
            if (!t.work.load()) markIdle(k);
        }
        const auto waiting = [&] {
            return !t.work.load() && (!waitFor || workerCountOf(*waitFor).load() != 0) && !t.abort.load();
        };
        // Work comes often in a search, and a sleeping thread takes tens of
        // microseconds to wake: a thread without work first watches for it
        // for a while, yielding its core at every look.
        // The main thread runs the periodic check as often while it watches
        // as while it sleeps.
        const auto watchStart = std::chrono::steady_clock::now();
        const auto spinUntil = watchStart + IdleSpin;
        auto nextPoll = watchStart + MainThreadPoll;
        for (int looks = 1; waiting() && pool.running.load(std::memory_order_relaxed); ++looks) {
            std::this_thread::yield();
            if (looks % 64 != 0) continue;
            const auto now = std::chrono::steady_clock::now();
            if (!pool.rules.watchWholeSearch && now >= spinUntil) break;
            if (k == 0 && now >= nextPoll) {
                nextPoll = now + MainThreadPoll;
                try {
                    pollFromMainThread();
                } catch (...) {
                    leaveIdleLoop(k);
                    throw;
                }
            }
        }
        while (waiting()) {
            if (k == 0) {
                if (t.workEvent.waitFor(MainThreadPoll)) continue;
                try {
                    pollFromMainThread();
                } catch (...) {
                    leaveIdleLoop(k);
                    throw;
                }
            } else {
                t.workEvent.wait();
            }
        }
        if (t.abort.load()) {
            leaveIdleLoop(k);
            throw WorkerAbort{};
        }
        board::Position* s;
        {
            std::lock_guard<SpinLock> smp(pool.lock);
            markBusy(k);
            s = t.work.load();
            if (!s) {
                // The position waited for has no workers left.
                t.work.store(waitFor);
                t.workEvent.signal();
                return;
            }
        }
        try {
            runSlot(*s);
        } catch (...) {
            {
                std::lock_guard<SpinLock> smp(pool.lock);
                releaseSlot(k, *s);
                t.work.store(leavingMark(k));
            }
            if (slotAbandonedHook) slotAbandonedHook();
            throw;
        }
        std::lock_guard<SpinLock> smp(pool.lock);
        releaseSlot(k, *s);
        t.work.store(nullptr);
    }
}

// The splitting thread leaves its split point by an exception: the helpers
// still working there are stopped (with their own helpers), and the thread
// waits until the last one is gone before its frame, which holds the shared
// picker, unwinds. No helper waits for this thread: every slot it held was
// handed back on the way out, and it is marked as leaving.
void drainSplitPoint(int own, board::Position& p, SplitPoint& sp) {
    SearchThread& self = thread(own);
    {
        std::lock_guard<SpinLock> smp(pool.lock);
        self.work.store(leavingMark(own));
        // The splitting position is abandoned too: no idle thread joins its
        // split point any more, which would search the moves left to the
        // end while this thread waits, and then store a bound that lacks
        // the moves of the stopped helpers.
        {
            std::lock_guard<SpinLock> lock(positionLock(p));
            storeRelaxed(p.stop, 1);
        }
        WorkerList workers;
        workersOf(p, workers);
        for (int j = 0; j < pool.count; ++j)
            if (workers[j]) stopSlot(*workers[j]);
    }
    while (workerCountOf(p).load() != 0) self.workEvent.waitFor(MainThreadPoll);
    std::lock_guard<SpinLock> smp(pool.lock);
    std::lock_guard<SpinLock> lock(sp.lock);
    sp.inUse = 0;
    --pool.splitPointsInUse;
}

// A worker's start point: each pass waits for a search, joins it through its
// idle loop and comes back here when the search aborts it.
void workerMain(int k, int startedTarget) {
    SearchThread& t = thread(k);
    t.started.store(1);
    {
        std::lock_guard<SpinLock> smp(pool.lock);
        pool.threadsStarted.fetch_add(1);
    }
    while (pool.threadsStarted.load() < startedTarget) std::this_thread::yield();
    for (;;) {
        while (pool.stopAll.load()) std::this_thread::yield();
        t.startEvent.wait();
        t.abort.store(0);
        {
            std::lock_guard<SpinLock> smp(pool.lock);
            pool.activeThreads.fetch_add(1);
        }
        try {
            if (pool.sharedTable) {
                // Busy for good: no split recruits a helper.
                t.work.store(&t.slots[0]);
                searchAsHelper(t.slots[0]);
                // A helper whose search ended first (a root without a move,
                // its last iteration done) waits, asleep, to be stopped with
                // the others: the main thread counts it in until then.
                while (!t.abort.load()) t.workEvent.wait();
            } else {
                idleLoop(k, nullptr);
            }
        } catch (const WorkerAbort&) {
        }
        std::lock_guard<SpinLock> smp(pool.lock);
        pool.activeThreads.fetch_sub(1);
    }
}

int clampThreads(int n) { return n < 1 ? 1 : n > base::MaxThreads ? base::MaxThreads : n; }

// A thread's first slot as the root of a search: a copy of the root position
// with the records above it empty (killers included, as on the game's own
// stack), no split point and no workers.
void setUpRootSlot(board::Position& s, board::Position& root, int count) {
    storeRelaxed(s.stop, 0);
    std::memcpy(&s, &root, BoardBytes);
    s.stateStack[0] = root.stateStack[0];
    s.stateStack[1] = *root.current;
    std::memset(s.stateStack + 2, 0, RecordsAboveRoot * sizeof(board::PlyState));
    s.current = s.stateStack + 1;
    copyKeyHistory(s, root);
    s.workerCount = 0;
    s.parent = nullptr;
    for (int j = 0; j < count; ++j) s.workers[j] = nullptr;
    s.splitPoint = nullptr;
}

}  // namespace

// ---- Events.

void AutoResetEvent::signal() {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        signalled_ = true;
    }
    condition_.notify_one();
}

void AutoResetEvent::wait() {
    std::unique_lock<std::mutex> lock(mutex_);
    condition_.wait(lock, [this] { return signalled_; });
    signalled_ = false;
}

bool AutoResetEvent::waitFor(std::chrono::microseconds timeout) {
    std::unique_lock<std::mutex> lock(mutex_);
    if (!condition_.wait_for(lock, timeout, [this] { return signalled_; })) return false;
    signalled_ = false;
    return true;
}

// ---- The interface.

void initThreads() {
    if (pool.threads[0]) return;
    pool.threads[0] = createThreadRecord(0);
    pool.threadsStarted.store(1);
    pool.activeThreads.store(1);
}

SplitRules splitRulesFor(int threads, bool scaling, int cores) {
    // The Titanic options: a node splits from 7 plies left (8 at a cut
    // node), with 16 split points for the four threads.
    if (!scaling) return {{0, 14, 14, 16, 1 << 20}, SlotsPerThread, 16, false, false, false, 1 << 20, false, false};
    // "Threads": a node splits from 5 plies left (6 at a cut node), an idle
    // thread joins an open split point, a waiting splitter helps only below
    // its own split point, and every slot may hold a split point. Idle
    // threads watch for work all through the search when each has a core.
    // The root's move loop splits from the depth of a principal-variation
    // node. A node that found no thread to recruit tries again, and a slot
    // starts with the splitting position's killers.
    SplitRules r{{0, 10, 10, 12, 1 << 20}, SlotsPerThread, 0, true, true, threads <= cores, 10, true, true};
    r.splitPoints = std::min(MaxSplitPoints, threads * SlotsPerThread);
    return r;
}

int availableCores() {
    cpu_set_t set;
    CPU_ZERO(&set);
    if (sched_getaffinity(0, sizeof set, &set) != 0) return 1;
    const int n = CPU_COUNT(&set);
    return n < 1 ? 1 : n;
}

board::Position& startWorkers(board::Position& root, int threads, bool scaling, bool sharedTable) {
    initThreads();
    const int count = clampThreads(threads);
    pool.count = count;
    pool.sharedTable = sharedTable;
    pool.rules = splitRulesFor(count, scaling, availableCores());
    for (int kind = 0; kind < 5; ++kind) splitHint.minDepth[kind] = pool.rules.minDepth[kind];
    splitHint.rootMinDepth = sharedTable ? 1 << 20 : pool.rules.rootMinDepth;
    clearIdleHint();
    for (int i = 0; i < MaxSplitPoints; ++i) pool.splitPoints[i].inUse = 0;
    pool.splitPointsInUse = 0;
    pool.counters = SplitCounters{};
    pool.counters.threads = count;

    // Workers are created when a search first needs them and live until the
    // process ends; a larger thread count later creates the missing ones.
    if (pool.workersCreated < count - 1) {
        for (int k = pool.workersCreated + 1; k < count; ++k) pool.threads[k] = createThreadRecord(k);
        eval::gainSlicesInUse = count;
        for (int k = pool.workersCreated + 1; k < count; ++k) std::thread(workerMain, k, count).detach();
        pool.workersCreated = count - 1;
        while (pool.threadsStarted.load() < count) std::this_thread::yield();
    }
    for (int k = 0; k <= pool.workersCreated; ++k)
        for (board::Position& s : thread(k).slots) {
            s.nodes = 0;
            s.slotInUse = 0;
        }
    for (int k = 0; k < count; ++k) {
        thread(k).work.store(nullptr);
        thread(k).abort.store(0);
    }
    // A helper's root is ready before it starts.
    if (sharedTable)
        for (int k = 1; k < count; ++k) setUpRootSlot(thread(k).slots[0], root, count);
    for (int k = 1; k < count; ++k) thread(k).startEvent.signal();
    // Every worker is in its idle loop before the search starts, so that
    // stopWorkers finds each one there, however soon it comes.
    while (pool.activeThreads.load() < count) std::this_thread::yield();

    // The root search runs on the main thread's first slot.
    board::Position& s = thread(0).slots[0];
    s.slotInUse = 1;
    setUpRootSlot(s, root, count);
    thread(0).work.store(&s);
    pool.running.store(true);
    return s;
}

void stopWorkers() {
    if (!pool.threads[0]) return;
    const int count = pool.count;
    pool.stopAll.store(1);
    {
        std::lock_guard<SpinLock> smp(pool.lock);
        // However the main thread left the search, no helper still works at
        // a split point it opened: their pickers lived in its unwound frames.
#ifndef NDEBUG
        for (board::Position& s : thread(0).slots) assert(!s.slotInUse || workerCountOf(s).load() == 0);
#endif
        pool.running.store(false);
        // The main thread may have left its idle loop by the periodic check:
        // it is busy now, so no worker recruits it any more.
        thread(0).work.store(&thread(0).slots[0]);
        // Every slot stops before any worker is aborted: an aborted worker
        // leaves its split points at once, and a slot still running there
        // must not finish one of them as if it were complete.
        stopEverySlot();
        for (int k = 1; k < count; ++k) thread(k).abort.store(1);
    }
    for (int k = 1; k < count; ++k) {
        thread(k).abort.store(1);
        thread(k).workEvent.signal();
    }
    // A worker may still recruit a helper at a slot not stopped yet: stop
    // everything again until every worker is back at its start point.
    for (;;) {
        for (int k = 0; k < count; ++k)
            for (board::Position& s : thread(k).slots) storeRelaxed(s.stop, 1);
        if (pool.activeThreads.load() <= 1) break;
        std::this_thread::yield();
    }
    // Every worker is back at its start point: whatever is still allocated
    // (the root slot aside) was not handed back.
    SplitCounters& c = pool.counters;
    c.slotsLeft = 0;
    c.splitPointsLeft = pool.splitPointsInUse;
    for (int k = 0; k <= pool.workersCreated; ++k)
        for (board::Position& s : thread(k).slots) {
            if (s.slotInUse && &s != &thread(0).slots[0]) ++c.slotsLeft;
            if (s.slotInUse && workerCountOf(s).load() != 0) ++c.splitPointsLeft;
        }
    for (int i = 0; i < MaxSplitPoints; ++i)
        if (pool.splitPoints[i].inUse) ++c.splitPointsLeft;
    for (int k = 0; k <= pool.workersCreated; ++k)
        for (board::Position& s : thread(k).slots) s.slotInUse = 0;
    for (int i = 0; i < MaxSplitPoints; ++i) pool.splitPoints[i].inUse = 0;
    pool.splitPointsInUse = 0;
    c.hintLeft = splitHint.idleThreads.load() + splitHint.freeThreads.load();
    clearIdleHint();
    pool.stopAll.store(0);
}

bool workersRunning() { return pool.running.load(); }

std::uint64_t threadNodesOf(int k) {
    if (k < 0 || k > pool.workersCreated || !pool.threads[k]) return 0;
    std::uint64_t total = 0;
    for (board::Position& s : thread(k).slots)
        total += std::atomic_ref<std::uint64_t>(s.nodes).load(std::memory_order_relaxed);
    return total;
}

std::uint64_t threadNodes() {
    std::uint64_t total = 0;
    for (int k = 0; k <= pool.workersCreated; ++k) total += threadNodesOf(k);
    return total;
}

// The greatest height over the slots of every thread that exists.
int threadMaxHeight() {
    int most = 0;
    for (int k = 0; k <= pool.workersCreated; ++k) {
        if (!pool.threads[k]) continue;
        for (board::Position& s : thread(k).slots) {
            const int h = std::atomic_ref<std::uint8_t>(s.maxHeight).load(std::memory_order_relaxed);
            if (h > most) most = h;
        }
    }
    return most;
}

void clearThreadHeights() {
    for (int k = 0; k <= pool.workersCreated; ++k) {
        if (!pool.threads[k]) continue;
        for (board::Position& s : thread(k).slots) storeRelaxed(s.maxHeight, 0);
    }
}

namespace {

// Opens a split point on p for the moves of picker mp, or at the root for
// those of rs (one of the two), and searches them with the idle threads.
SplitOutcome openSplit(board::Position& p, movegen::MovePicker* mp, RootSplit* rs, int depth, int beta, int alpha,
                       NodeKind kind, int& result) {
    const int own = static_cast<int>(p.threadIndex);
    SearchThread& self = thread(own);
    SplitPoint* sp = nullptr;
    {
        std::lock_guard<SpinLock> smp(pool.lock);
        if (!pool.running.load() || aborted(p)) return SplitOutcome::Alone;
        const int count = pool.count;
        // Thread j may join this split point: it has no work, and when it
        // waits for its own split point under the rules that ask it, this
        // one is below that.
        const auto recruitable = [&](int j) {
            const SearchThread& t = thread(j);
            if (t.work.load()) return false;
            return !pool.rules.helpOnlyBelowOwnSplit || !t.waitingFor || splitsBelow(&p, t.waitingFor);
        };
        bool idle = false;
        for (int j = 0; j < count && !idle; ++j) idle = j != own && recruitable(j);
        // A thread that looked idle may be a splitting thread waiting below
        // another node, or busy again: a later move may find one.
        const SplitOutcome later = pool.rules.retryFailedSplits ? SplitOutcome::TryLater : SplitOutcome::Alone;
        if (!idle) {
            if (later == SplitOutcome::TryLater) ++pool.counters.retries;
            return later;
        }

        self.work.store(nullptr);
        workerCountOf(p).store(0);
        for (int i = 0; i < pool.rules.splitPoints && !sp; ++i)
            if (!pool.splitPoints[i].inUse) sp = &pool.splitPoints[i];
        if (!sp) {
            self.work.store(&p);
            return later;
        }
        {
            std::lock_guard<SpinLock> lock(sp->lock);
            sp->depth = depth;
            sp->beta = beta;
            sp->alpha = alpha;
            sp->nodeKind = kind;
            sp->bestValue = kind == NodeKind::PV ? alpha : beta - 1;
            sp->cutMove = 0;
            sp->bestMove = 0;
            sp->activeWorkers = 0;
            sp->picker = mp;
            sp->root = rs;
            sp->owner = &p;
            sp->cutoff = 0;
            sp->inUse = 1;
            pool.audit.abandoned[splitIndex(*sp)] = false;
            ++pool.audit.epoch[splitIndex(*sp)];
            pool.audit.key[splitIndex(*sp)] = p.current->key;
        }
        // The splitting thread is recruited like any other: its work was
        // cleared above.
        int recruits = 0;
        for (int j = 0; j < count; ++j) p.workers[j] = nullptr;
        // The splitting thread first, so that a cap on the recruits never
        // leaves it out.
        for (int i = 0; i < count && recruits < pool.rules.maxRecruits; ++i) {
            const int j = (own + i) % count;
            if (j != own && !recruitable(j)) continue;
            board::Position* s = acquireSlot(j, p);
            if (!s) continue;
            s->threadIndex = static_cast<std::uint64_t>(j);
            s->parent = &p;
            storeRelaxed(s->stop, 0);
            s->splitPoint = sp;
            p.workers[j] = s;
            workerCountOf(p).fetch_add(1);
            ++recruits;
        }
        if (recruits == 0) {
            self.work.store(&p);
            std::lock_guard<SpinLock> lock(sp->lock);
            sp->inUse = 0;
            return SplitOutcome::Alone;
        }
        ++pool.splitPointsInUse;
        SplitCounters& c = pool.counters;
        ++c.splits;
        if (rs) ++c.rootSplits;
        int& least = c.leastDepth[static_cast<int>(kind)];
        if (!least || depth < least) least = depth;
        c.mostSplitPointsInUse = std::max(c.mostSplitPointsInUse, pool.splitPointsInUse);
        c.mostThreadsAtOneSplit = std::max(c.mostThreadsAtOneSplit, recruits);
        for (int j = 0; j < count; ++j)
            if (p.workers[j]) {
                thread(j).work.store(p.workers[j]);
                markBusy(j);
                thread(j).workEvent.signal();
            }
    }

    try {
        idleLoop(own, &p);
    } catch (...) {
        drainSplitPoint(own, p, *sp);
        throw;
    }

    std::lock_guard<SpinLock> smp(pool.lock);
    std::lock_guard<SpinLock> lock(sp->lock);
    result = sp->bestValue;
    if (!aborted(p)) checkNotAbandoned(*sp);
    sp->inUse = 0;
    --pool.splitPointsInUse;
    return SplitOutcome::Searched;
}

}  // namespace

SplitOutcome splitNode(board::Position& p, movegen::MovePicker& mp, int depth, int beta, int alpha, NodeKind kind,
                       int& result) {
    return openSplit(p, &mp, nullptr, depth, beta, alpha, kind, result);
}

// The root's move loop tries again before every move anyway.
bool splitRoot(board::Position& p, RootSplit& rs, int depth, int beta, int alpha, int& result) {
    return openSplit(p, nullptr, &rs, depth, beta, alpha, NodeKind::PV, result) == SplitOutcome::Searched;
}

// ---- What tests and debug checks see.

void (*slotAbandonedHook)() = nullptr;

SplitAudit splitAudit() { return {pool.audit.abandonedCount.load(), pool.audit.faults.load()}; }

SplitCounters splitCounters() {
    std::lock_guard<SpinLock> smp(pool.lock);
    return pool.counters;
}

bool splitBookkeepingClean() {
    std::lock_guard<SpinLock> smp(pool.lock);
    if (pool.running.load() || pool.splitPointsInUse != 0) return false;
    if (pool.counters.slotsLeft || pool.counters.splitPointsLeft || pool.counters.hintLeft) return false;
    if (splitHint.idleThreads.load() != 0 || splitHint.freeThreads.load() != 0) return false;
    for (int i = 0; i < MaxSplitPoints; ++i) {
        std::lock_guard<SpinLock> lock(pool.splitPoints[i].lock);
        if (pool.splitPoints[i].inUse || pool.splitPoints[i].activeWorkers) return false;
    }
    for (int k = 0; k <= pool.workersCreated; ++k) {
        SearchThread& t = thread(k);
        if (t.countedIdle || t.countedFree) return false;
        for (board::Position& s : t.slots)
            if (s.slotInUse || workerCountOf(s).load() != 0) return false;
    }
    return true;
}

bool mainThreadSharesSplitPoint(std::uint64_t& key) {
    if (!pool.threads[0] || !pool.running.load()) return false;
    board::Position* s = thread(0).work.load();
    if (!s || !s->splitPoint) return false;
    SplitPoint& sp = *s->splitPoint;
    std::lock_guard<SpinLock> lock(sp.lock);
    if (!sp.inUse || sp.activeWorkers < 2) return false;
    key = pool.audit.key[splitIndex(sp)];
    return true;
}

bool mainThreadWaits() { return pool.threads[0] && pool.running.load() && !thread(0).work.load(); }

bool waitForAbandonedSplit(std::chrono::milliseconds timeout) {
    const auto until = std::chrono::steady_clock::now() + timeout;
    const int i = pool.audit.lastSplit.load();
    if (i < 0) return true;
    for (;;) {
        {
            std::lock_guard<SpinLock> lock(pool.splitPoints[i].lock);
            if (pool.splitPoints[i].activeWorkers == 0 || pool.audit.epoch[i] != pool.audit.lastEpoch.load())
                return true;
        }
        if (std::chrono::steady_clock::now() >= until) return false;
        std::this_thread::sleep_for(std::chrono::microseconds(50));
    }
}

}  // namespace search
