// The parallel search: up to four threads that share a node's remaining
// moves at split points. A node search that has searched its first move at
// a sufficient depth offers the rest to idle threads; every thread at the
// split point (the splitting one included) takes moves one at a time from
// the node's shared picker, searches them on its own copy of the position
// and reports into the shared SplitPoint. A cut-off found by any of them
// stops the others.
//
// Locks, always taken in this order: smpLock (work assignment, recruitment,
// slot and split-point allocation), then a slot's positionLock (its worker
// count, its workers and the propagation of `stop`), parents before their
// workers; a SplitPoint's lock (its fields and the shared picker) is never
// held while taking either of the others.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>

#include "base/threads.h"
#include "board/position.h"
#include "movegen/picker.h"

namespace search {

// Node types of a split point.
enum SplitNodeType : int { SplitPV = 1, SplitAll = 2, SplitCut = 3 };

constexpr int MaxSearchThreads = base::MaxThreads;
constexpr int SlotsPerThread = 8;
constexpr int SplitPointCount = 16;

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

struct SplitPoint {
    std::int32_t alpha;           // principal-variation node: alpha so far; zero-window nodes: the window value
    std::int32_t beta;            // the bound at which a move cuts off
    std::int32_t depth;           // remaining depth of the node (half plies)
    std::int32_t nodeKind;        // SplitNodeType
    std::int32_t bestValue;       // best so far; beta after a cut-off
    std::uint32_t cutMove;        // the move of the cut-off
    std::uint32_t bestMove;       // principal-variation node: the move of bestValue, 0 = none beat alpha
    std::uint32_t activeWorkers;  // threads inside the move loop
    movegen::MovePicker* picker;  // the splitting node's picker
    std::uint8_t cutoff;
    std::uint8_t inUse;
    std::mutex lock;
};

// One search thread: index 0 is the thread that reads commands and runs the
// root search, 1 to 3 are workers.
struct SearchThread {
    std::atomic<board::Position*> work;  // the slot to search, nullptr = idle
    AutoResetEvent workEvent;            // work given, the thread's split point finished, or abort
    AutoResetEvent startEvent;           // once per multi-threaded search: enter the idle loop
    std::atomic<std::uint8_t> abort;     // leave everything and return to the start point
    std::atomic<std::uint8_t> started;   // the thread has begun running
    board::Position slots[SlotsPerThread];
    // The positionLock of each slot, kept beside the slots so that a
    // Position stays a plain record that can be copied and cleared.
    std::mutex slotLocks[SlotsPerThread];
    board::PlyState stacks[SlotsPerThread][board::StateStackSize];
};

// Threads waiting in their idle loop with no work handed to them yet: read
// without the lock as a hint by the node searches (split checks again under
// the lock).
extern std::atomic<int> idleThreads;

// Start-up: the thread records, their slots and stacks, the events and the
// split points. Runs once; later calls do nothing.
void initThreads();

// Before a multi-threaded search on `threads` threads: clears the slots and
// split points, creates the workers that do not exist yet, lets them
// into their idle loops and copies the root position into the main thread's
// first slot, which it returns: the root search runs on it.
board::Position& startWorkers(board::Position& root, int threads);

// After a multi-threaded search (however it ended): stops every slot, aborts
// every worker, waits until all are back at their start point and frees all
// slots and split points.
void stopWorkers();

// A multi-threaded search began (startWorkers) and its workers were not
// stopped yet (stopWorkers).
bool workersRunning();

// Nodes of every slot of every thread, for the reports of a multi-threaded
// search, and of the slots of one thread.
std::uint64_t threadNodes();
std::uint64_t threadNodesOf(int thread);

// The greatest height reached on any slot of any thread since the last
// clearThreadHeights (the selective depth of a multi-threaded search).
int threadMaxHeight();
void clearThreadHeights();

// Another search thread waits for work (never with one thread).
inline bool idleThreadAvailable() { return idleThreads.load(std::memory_order_relaxed) != 0; }

// Hands the node's remaining moves to idle threads and searches them
// together: the principal-variation node with its alpha, the zero-window
// nodes with their window value as both alpha and beta. True when the node
// was searched that way, with its value in `result`; false when no thread
// could join and the node must go on alone.
bool splitNode(board::Position& p, movegen::MovePicker& mp, int depth, int beta, int alpha, SplitNodeType kind,
               int& result);

// ---- Split points left by an exception, for tests and debug checks.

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

// Waits until the split point last left by an exception has no slot
// searching any more (or was reused); false when the time ran out.
bool waitForAbandonedSplit(std::chrono::milliseconds timeout);

template <board::Color Us>
inline bool split(board::Position& p, movegen::MovePicker& mp, int depth, int beta, int alpha, SplitNodeType kind,
                  int& result) {
    return splitNode(p, mp, depth, beta, alpha, kind, result);
}

}  // namespace search
