// The static evaluation driver: material lookup, evaluation cache, pawn
// endings, the lazy estimate from the previous ply, the full evaluation with
// its scaling and draw rules, and the gain update of the GainTable.
//
// evaluate leaves everything it computes in the current PlyState: evalScore
// (side to move's view), positionalScore (White's view, without material),
// lazyEvalCount, materialFlags and the attack information.
#pragma once

#include <atomic>
#include <cstdint>

#include "board/position.h"

namespace eval {

// The widest window: never allows a lazy result.
constexpr int WidestLo = -0x7FFF0000;
constexpr int WidestHi = 0x7FFF0000;

// The evaluation cache: word 0 holds bits 16-31 of the key in its high half
// and evalScore as a signed 16-bit value in its low half; word 1 holds bits
// 32-63 of the key. Shared by all threads without locks; the two words are
// written separately and a torn pair fails the 48-bit key check.
struct EvalCacheEntry {
    std::atomic<std::uint32_t> word0;
    std::atomic<std::uint32_t> word1;
};
constexpr int EvalCacheSize = 32768;
extern EvalCacheEntry EvalCache[EvalCacheSize];

// Starts fetching the cache slot of a key: a hint, with no effect on what
// is read.
[[gnu::always_inline]] inline void prefetchEvalCache(std::uint64_t key) {
    __builtin_prefetch(&EvalCache[key & (EvalCacheSize - 1)]);
}

// The new-game reset of the cache.
void clearEvalCache();

// Evaluates the position on the board. lo and hi bound the caller's window
// from the point of view of the side that made the last move (the side not
// to move now); move is the move just played, 0 when there is none.
void evaluate(board::Position& pos, int lo, int hi, board::Move move);

// The same for the searches' child step: after a cache hit or a lazy
// estimate the two attack sets are left for later (the checkers, blockers and
// pinners are filled as ever), so that a node that returns before it looks
// at them does not pay for them: eval::attackSetOf computes each on first use.
void evaluateInSearch(board::Position& pos, int lo, int hi, board::Move move);

}  // namespace eval
