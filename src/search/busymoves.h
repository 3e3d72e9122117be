// The moves that the threads of the shared-table search are busy with: a
// small table, shared by every thread, of "position key and move" marks. A
// thread marks a move of a deep enough node when it enters the move's search
// and clears the mark when it leaves it. A thread that meets a move some
// other thread is busy with searches its other moves first and comes back to
// it at the end of its loop, when the other thread's result is likely in the
// transposition table: the threads go around each other instead of searching
// the same tree at the same time.
//
// A hint only: marks of different moves may share a slot (the later one
// wins), and the first of two threads inside the same move to leave clears
// it. Off (every test false, nothing written) outside the shared-table
// search, so that the one-thread and the split search never see it.
#pragma once

#include <atomic>
#include <cstdint>

#include "board/position.h"
#include "movegen/picker.h"

namespace search {

namespace busy {

constexpr int Slots = 1 << 14;
// Only moves of nodes with at least this many half plies left are marked
// and deferred: nearer the leaves a move's search is too short to share.
constexpr int MinDepth = 10;
// Moves one node defers at most; past them it searches busy moves at once.
constexpr int MaxDeferred = 64;

struct alignas(64) Table {
    // Read by every deep node of every search, written only between
    // searches: on a cache line of its own, apart from the marks.
    bool enabled = false;
    // Tests: every move counts as busy elsewhere, so that every deep node
    // defers all its moves after the first one.
    bool everyMoveBusy = false;
    alignas(64) std::atomic<std::uint64_t> marks[Slots];
};
extern Table table;

// The mark of move m in the position of key `key` (never 0 for a move).
inline std::uint64_t markOf(std::uint64_t key, board::Move m) {
    return (key ^ (static_cast<std::uint64_t>(m) * 0x9E3779B97F4A7C15ull)) | 1;
}
inline std::atomic<std::uint64_t>& slotOf(std::uint64_t mark) { return table.marks[(mark >> 40) & (Slots - 1)]; }

// Whether a node of depth d defers and marks its moves.
inline bool deferring(int d) { return table.enabled && d >= MinDepth; }

inline bool isBusy(std::uint64_t mark) {
    return table.everyMoveBusy || slotOf(mark).load(std::memory_order_relaxed) == mark;
}
inline void enter(std::uint64_t mark) { slotOf(mark).store(mark, std::memory_order_relaxed); }
inline void leave(std::uint64_t mark) {
    std::atomic<std::uint64_t>& slot = slotOf(mark);
    if (slot.load(std::memory_order_relaxed) == mark) slot.store(0, std::memory_order_relaxed);
}

// A search starts (on with the shared-table search, or everyMoveBusy) and
// ends: every mark cleared (a search left by the periodic check's exception
// leaves the marks of the unwound frames).
void startSearch(bool sharedTable);
void endSearch();
// Marks still set (tests: none after a search).
int marksSet();

// The moves one node put off, in the order it met them, each with the stage
// of the picker it came from: the node searches them at the end of its loop
// as moves of that stage (the count of moves it has tried goes on).
struct Deferred {
    board::MoveEntry entries[MaxDeferred];
    std::uint8_t stages[MaxDeferred];
    int count = 0;
    int next = 0;

    bool add(board::MoveEntry e, std::uint32_t stage) {
        if (count == MaxDeferred) return false;
        entries[count] = e;
        stages[count++] = static_cast<std::uint8_t>(stage);
        return true;
    }
    // The next deferred move, 0 when none is left.
    board::MoveEntry take(std::uint32_t& stage) {
        if (next == count) return 0;
        stage = stages[next];
        return entries[next++];
    }
};

}  // namespace busy

}  // namespace search
