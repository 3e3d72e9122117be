// The parallel search: threads that share a node's remaining moves at split
// points. A node search that has searched its first move at a sufficient
// depth offers the rest to idle threads; every thread at the split point (the
// splitting one included) takes moves one at a time from the node's shared
// picker, searches them on its own copy of the position and reports into the
// shared SplitPoint. A cut-off found by any of them stops the others.
//
// Two sets of split rules: the fixed one of the Titanic options (at most
// four threads, 16 split points, the deep split depths) and the one of
// "Threads", whose split points and depths follow the thread count.
//
// Locks, always taken in this order: the pool lock (work assignment,
// recruitment, slot and split-point allocation), then a slot's positionLock
// (its worker count, its workers and the propagation of `stop`), parents
// before their workers; a SplitPoint's lock (its fields and the shared
// picker) is never held while taking either of the others.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <thread>

#include "base/threads.h"
#include "board/position.h"
#include "movegen/picker.h"
#include "search/search.h"

namespace search {

struct RootSplit;

constexpr int SlotsPerThread = 8;
// Split points in use never outnumber the slots in use: each has at least
// one slot working there.
constexpr int MaxSplitPoints = base::MaxThreads * SlotsPerThread;

// A lock for the short sections of the parallel search: a waiter spins
// briefly on it and then yields its core at every further try, so that a
// hand-over costs no sleep and wake-up, and a holder that lost its core
// (more threads than cores) gets it back soon.
class SpinLock {
public:
    void lock() {
        for (int tries = 0; flag_.exchange(true, std::memory_order_acquire); ++tries)
            while (flag_.load(std::memory_order_relaxed)) {
                if (++tries > 64) std::this_thread::yield();
            }
    }
    void unlock() { flag_.store(false, std::memory_order_release); }

private:
    std::atomic<bool> flag_{false};
};

// An event that one waiter consumes: signal() lets exactly one wait() pass,
// now or later; waiting without a signal blocks.
class AutoResetEvent {
public:
    void signal();
    void wait();
    // False when the time ran out without a signal.
    bool waitFor(std::chrono::microseconds timeout);

private:
    std::mutex mutex_;
    std::condition_variable condition_;
    bool signalled_ = false;
};

// Each on cache lines of its own: the threads at one split point take its
// lock for every move, apart from those at the next one.
struct alignas(64) SplitPoint {
    std::int32_t alpha;           // principal-variation node: alpha so far; zero-window nodes: the window value
    std::int32_t beta;            // the bound at which a move cuts off
    std::int32_t depth;           // remaining depth of the node (half plies)
    NodeKind nodeKind;            // PV, All or Cut
    std::int32_t bestValue;       // best so far; beta after a cut-off
    std::uint32_t cutMove;        // the move of the cut-off
    std::uint32_t bestMove;       // principal-variation node: the move of bestValue, 0 = none beat alpha
    std::uint32_t activeWorkers;  // threads inside the move loop
    movegen::MovePicker* picker;  // the splitting node's picker (none at the root)
    RootSplit* root;              // at the root: its move list and results, kept by the root search
    board::Position* owner;       // the splitting node's position
    std::uint8_t cutoff;
    std::uint8_t inUse;
    SpinLock lock;
};

// One search thread: index 0 is the thread that reads commands and runs the
// root search, the others are workers.
struct SearchThread {
    std::atomic<board::Position*> work;  // the slot to search, nullptr = idle
    AutoResetEvent workEvent;            // work given, the thread's split point finished, or abort
    AutoResetEvent startEvent;           // once per multi-threaded search: enter the idle loop
    std::atomic<std::uint8_t> abort;     // leave everything and return to the start point
    std::atomic<std::uint8_t> started;   // the thread has begun running
    bool countedIdle;                    // counted in the idle-thread hint (under the pool lock)
    bool countedFree;                    // counted as free in it too (under the pool lock)
    board::Position* waitingFor;         // while idle: the split position its idle loop waits for, or none
    board::Position slots[SlotsPerThread];
    // The positionLock of each slot, kept beside the slots so that a
    // Position stays a plain record that can be copied and cleared.
    SpinLock slotLocks[SlotsPerThread];
    board::PlyState stacks[SlotsPerThread][board::StateStackSize];
};

// When a node may split: the least depth of each node kind (by its value),
// and the most threads that join one split point.
struct SplitRules {
    int minDepth[5];
    int maxRecruits;
    int splitPoints;  // split points that may be in use at once
    // A thread that runs out of work joins a split point that is still
    // handing out moves (a splitting thread that waits, only one below its
    // own split point).
    bool joinOpenSplits;
    // A splitting thread that waits for its helpers is recruited only by
    // split points below its own.
    bool helpOnlyBelowOwnSplit;
    // A thread without work watches for it, yielding its core at every
    // look, for as long as the search runs, instead of sleeping after a
    // short while: waking a sleeping thread takes tens of microseconds,
    // which a shallow split cannot afford. Only when every thread has a
    // core of its own (between searches they sleep all the same).
    bool watchWholeSearch;
    // The root's move loop splits too, from this depth on (1 << 20: never).
    int rootMinDepth;
    // A node that found no thread to recruit, though one looked idle (a
    // splitting thread waiting for its helpers elsewhere, which only a node
    // below its own split point may recruit), tries again before a later
    // move once a thread that waits for no split point of its own is idle,
    // instead of going on alone to its end.
    bool retryFailedSplits;
    // A slot starts with the killers of the splitting position's records
    // above the split node, as the splitting thread would search its next
    // move with them, instead of those of whatever the slot searched last.
    bool copyKillers;
};

// The killers of this many records above the split node go to a slot.
constexpr int KillerPliesCopied = 32;

// What a split attempt came to: the node was searched by the threads at
// its split point; no split, and the node goes on alone to its end; or no
// split now, and the node may try again before its next move.
enum class SplitOutcome { Searched, Alone, TryLater };

// What the node searches read at every split test, on a cache line of its
// own: every deep node reads it, and the idle loops write the hint beside
// nothing else.
struct alignas(64) SplitHint {
    // Threads waiting in their idle loop with no work handed to them yet:
    // read without the lock as a hint (the split checks again under it).
    std::atomic<int> idleThreads{0};
    // Of those, the ones that wait for no split point of their own, which
    // any split may recruit.
    std::atomic<int> freeThreads{0};
    // The least depth at which each node kind splits in the running search;
    // written by the main thread before the workers start. On a line of its
    // own, apart from the hint, which changes all the time.
    alignas(64) int minDepth[5] = {0, 14, 14, 16, 1 << 20};
    int rootMinDepth = 1 << 20;
};
extern SplitHint splitHint;

// Start-up: the main thread's record and its slots. Runs once; later calls
// do nothing.
void initThreads();

// Before a multi-threaded search on `threads` threads, with the split rules
// of "Threads" (scaling) or of the Titanic options: clears the slots and
// split points, creates the workers that do not exist yet, lets them into
// their idle loops and copies the root position into the main thread's
// first slot, which it returns: the root search runs on it.
//
// With `sharedTable`, no thread splits: each worker copies the root into its
// own first slot and searches it from the root as a helper (searchAsHelper),
// sharing only the tables, until stopWorkers stops its slot.
board::Position& startWorkers(board::Position& root, int threads, bool scaling, bool sharedTable = false);

// Which search "Threads" runs: the one its count chooses, or either one
// whatever the count. The developer switch TARVOSK_PARALLEL=shared|split,
// read at start-up, sets it (tests set it too).
enum class ParallelScheme { ByCount, Shared, Split };
extern ParallelScheme parallelScheme;

// Whether "Threads" at this count runs the shared-table search rather than
// the split search.
bool sharedTableFor(int threads);

// After a multi-threaded search (however it ended): stops every slot, aborts
// every worker, waits until all are back at their start point and frees all
// slots and split points.
void stopWorkers();

// A multi-threaded search began (startWorkers) and its workers were not
// stopped yet (stopWorkers).
bool workersRunning();

// The split rules of a search on this many threads, on a machine where the
// process may run on `cores` cores.
SplitRules splitRulesFor(int threads, bool scaling, int cores);

// The cores this process may run on (its affinity mask), at least 1.
int availableCores();

// Nodes of every slot of every thread, for the reports of a multi-threaded
// search, and of the slots of one thread.
std::uint64_t threadNodes();
std::uint64_t threadNodesOf(int thread);

// The greatest height reached on any slot of any thread since the last
// clearThreadHeights (the selective depth of a multi-threaded search).
int threadMaxHeight();
void clearThreadHeights();

// Another search thread waits for work (never with one thread).
inline bool idleThreadAvailable() { return splitHint.idleThreads.load(std::memory_order_relaxed) != 0; }
// Another search thread waits for work and for no split point of its own.
inline bool freeThreadAvailable() { return splitHint.freeThreads.load(std::memory_order_relaxed) != 0; }

// The least depth at which a node of this kind splits.
inline int splitDepth(NodeKind kind) { return splitHint.minDepth[static_cast<int>(kind)]; }

// Hands the node's remaining moves to idle threads and searches them
// together: the principal-variation node with its alpha, the zero-window
// nodes with their window value as both alpha and beta. Searched, with the
// node's value in `result`, or else whether the node may try again.
SplitOutcome splitNode(board::Position& p, movegen::MovePicker& mp, int depth, int beta, int alpha, NodeKind kind,
                       int& result);

// The root's move loop: the same with the root's own loop (searchRootSplit,
// with the root search), which takes the moves from rs's list. The main
// thread only.
bool splitRoot(board::Position& p, RootSplit& rs, int depth, int beta, int alpha, int& result);

// Whether the root's move loop of this depth splits when a thread is idle.
inline bool rootSplits(int depth) { return depth >= splitHint.rootMinDepth; }

// Defined with the root search: the moves of a root split point for slot s,
// entered with the split point's lock held (it may return without it), and
// whether the root split point still hands out moves (under its lock).
void searchRootSplit(board::Position& s, SplitPoint& sp, std::unique_lock<SpinLock>& lock);
bool rootSplitHasMoves(const SplitPoint& sp);

// Slot s's move cut off its split point: every other slot working there
// stops, with the slots working for them.
void stopOtherWorkers(board::Position& s);

template <board::Color Us>
inline SplitOutcome split(board::Position& p, movegen::MovePicker& mp, int depth, int beta, int alpha, NodeKind kind,
                          int& result) {
    return splitNode(p, mp, depth, beta, alpha, kind, result);
}

}  // namespace search
