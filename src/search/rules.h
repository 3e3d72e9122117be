// What every node search shares: the entry tests, the child step (make,
// evaluate, legality, check), the table probe helpers, the null move, the
// rule against undoing one's own last move, quiet moves and the evasion
// order, the passed-pawn test of the extensions, and the height guard with
// its debug checks. Scores follow the conventions of scores.h.
#pragma once

#include <smmintrin.h>  // SSE4.1, within the x86-64-v2 baseline of the build

#include <atomic>
#include <cassert>
#include <cstdint>
#include <cstring>
#include <exception>

#include "board/bitboard.h"
#include "board/keys.h"
#include "board/makemove.h"
#include "board/position.h"
#include "eval/attacks.h"
#include "eval/evaluate.h"
#include "eval/gaintable.h"
#include "eval/material.h"
#include "eval/pawntable.h"
#include "movegen/generate.h"
#include "movegen/history.h"
#include "movegen/picker.h"
#include "search/search.h"
#include "search/transtable.h"

namespace search {

// A quiet move that failed low counts against its history only while the
// node's evaluation is within this of the bound.
constexpr int HistoryBadMargin = 50;

// The lazy windows of the child evaluation.
constexpr int QuiesceLazyMargin = 150;  // zero-window quiescence and shallow nodes
constexpr int NodeLazyMargin = 300;     // other zero-window nodes

// Deepest ply a search may reach: beyond it a node answers with its static
// evaluation, so no line of checks and extensions, however long, can run past
// the ply stack or wrap the 8-bit height.
constexpr int MaxSearchHeight = 200;
static_assert(MaxSearchHeight + 2 < 256, "the height is kept in a byte");
static_assert(MaxSearchHeight + 2 < board::StateStackSize, "the ply stack holds every searched ply");

// The move searched one ply down is written here (and read back after an
// internal re-search of the same position).
inline board::Move& nextMoveSlot(board::Position& p) { return (p.current + 1)->move; }

// The abort flag of the parallel search (clear with one thread).
inline bool aborted(const board::Position& p) {
    return std::atomic_ref<std::uint8_t>(const_cast<std::uint8_t&>(p.stop)).load(std::memory_order_relaxed) != 0;
}

// A single earlier occurrence of the position inside the reversible plies.
inline bool isRepetition(const board::Position& p) {
    const std::uint64_t key = p.current->key;
    const std::uint64_t reversible = p.current->rule50;
    for (std::uint64_t i = 4; i <= reversible && i <= p.keyCount; i += 2)
        if (p.keyHistory[p.keyCount - i] == key) return true;
    return false;
}

// Fifty-move rule and repetition: the position is a draw.
inline bool isDrawn(const board::Position& p) { return p.current->rule50 >= 100 || isRepetition(p); }

inline bool tooDeep(const board::Position& p) { return p.height >= MaxSearchHeight; }

// The entry tests of a zero-window node at value v (bound clamp, abort flag,
// fifty-move rule, repetition, height guard): true when they decide the node,
// with its value.
inline bool zeroWindowEntryDecides(const board::Position& p, int v, int& value) {
    if (v < -ZeroWindowLimit) return value = -ZeroWindowLimit, true;
    if (v > ZeroWindowLimit) return value = ZeroWindowLimit, true;
    if (aborted(p) || isDrawn(p)) return value = 0, true;
    if (tooDeep(p)) return value = p.current->evalScore, true;
    return false;
}

// The same for an open-window quiescence node: the draws come before the clamp.
inline bool openWindowEntryDecides(const board::Position& p, int alpha, int beta, int& value) {
    if (aborted(p) || isDrawn(p)) return value = 0, true;
    if (beta < -OpenLimit) return value = -OpenLimit, true;
    if (alpha > OpenLimit) return value = OpenLimit, true;
    if (tooDeep(p)) return value = p.current->evalScore, true;
    return false;
}

// ---- Table helpers.

inline std::uint32_t keyCheck(std::uint64_t key) { return static_cast<std::uint32_t>(key >> 32); }

// Refreshes the age of an entry that ended a node.
inline void touchEntry(TransEntry* e) {
    std::atomic_ref<std::uint8_t>(e->age).store(searchAge, std::memory_order_relaxed);
}

// Visits the entries of the key's bucket whose check matches the key, in
// bucket order, each as a snapshot with its address, until the visitor
// returns true: an entry that ends the node. Returns whether one did.
// The four checks are compared first, together, into a mask, so that the
// scan branches once for each matching entry instead of once for each entry
// (where a match falls in its bucket cannot be foretold); an entry is read
// whole only when its check matched, and its snapshot is tested again.
template <typename Visit>
inline bool scanBucket(std::uint64_t key, Visit&& visit) {
    TransEntry* const bucket = transBucket(key);
    const std::uint32_t check = keyCheck(key);
    auto checkAt = [&](int i) { return static_cast<int>(__atomic_load_n(&bucket[i].check, __ATOMIC_RELAXED)); };
    const __m128i checks = _mm_setr_epi32(checkAt(0), checkAt(1), checkAt(2), checkAt(3));
    unsigned matches = static_cast<unsigned>(
        _mm_movemask_ps(_mm_castsi128_ps(_mm_cmpeq_epi32(checks, _mm_set1_epi32(static_cast<int>(check))))));
    for (; matches; matches &= matches - 1) {
        const int i = __builtin_ctz(matches);
        const TransEntry e = loadTransEntry(bucket + i);
        if (e.check == check && visit(e, bucket + i)) return true;
    }
    return false;
}

// Tracks the hash move over a bucket scan: the move of the matching entry
// with the greatest lower-bound depth (strictly greater, from 0). With
// AnyEntry false only entries that have a move take part; with it true the
// deepest lower bound decides even without a move (the shallow search and
// the root read it so: a deep null-move cut-off stores none, and then there
// is no hash move rather than a shallower entry's).
template <bool AnyEntry>
struct BasicHashMoveScan {
    board::Move move = 0;
    int depth = 0;
    bool consider(const TransEntry& e) {
        if ((AnyEntry || e.move) && e.lowerDepth > depth) {
            move = e.move;
            depth = e.lowerDepth;
            return true;
        }
        return false;
    }
};
using HashMoveScan = BasicHashMoveScan<false>;
using DeepestLowerScan = BasicHashMoveScan<true>;

// The bucket scan of a zero-window node at depth d, at value v (the shallow
// searches; quiescence at depth 1): a bound of depth d or more (never of
// depth 0) that decides the test ends the node, with its value, and with the
// move of a deciding lower bound written to `lowerMove` when one is given;
// otherwise `scan` has followed the entries for the hash move.
template <typename Scan>
inline bool probeZeroWindow(std::uint64_t key, int v, int d, int& value, Scan& scan, board::Move* lowerMove = nullptr) {
    return scanBucket(key, [&](const TransEntry& e, TransEntry*) {
        if (e.lowerDepth && e.lowerDepth >= d && e.lowerValue >= v) {
            if (lowerMove) *lowerMove = e.move;
            return value = e.lowerValue, true;
        }
        if (e.upperDepth && e.upperDepth >= d && e.upperValue < v) return value = e.upperValue, true;
        scan.consider(e);
        return false;
    });
}

// ---- Fetching ahead the entries that the child of a move reads first: the
// evaluation's cache slot, the table bucket, the material entry of a capture
// and the pawn entry. The searches call it as soon as a node has picked the
// move, so that the tests that may still turn it down run while the entries
// come. A hint only: what is read does not change.
template <board::Color Us>
[[gnu::always_inline]] inline void prefetchChild(const board::Position& p, board::Move m) {
    const std::uint64_t key = board::keyAfter<Us>(p, m);
    eval::prefetchEvalCache(key);
    __builtin_prefetch(transBucket(key));
    // Fetched whether or not the move changes the pawn key: the node's own
    // entry is at hand already, and a test would be one more branch to
    // mispredict for each move.
    eval::prefetchPawnEntry(board::pawnKeyAfter<Us>(p, m));
    // A capture moves the material entry too (not past the table's end for
    // counts outside it).
    if (const board::PieceCode captured = p.board[board::moveTo(m)]) {
        const std::uint32_t index = eval::materialIndexOf(p.current->material - eval::materialIncrement[captured]);
        if (index < eval::MaterialTableSize) __builtin_prefetch(&eval::MaterialTable[index]);
    }
}

// ---- The same for a list of moves. The quiescence
// searches call it on each list they generate, so that the later moves'
// entries arrive while the earlier moves are searched. A hint only: what is
// read does not change. Always inlined: a separate function that only
// prefetches counts for one without effects, and its calls would be dropped.
template <board::Color Us>
[[gnu::always_inline]] inline void prefetchChildren(const board::Position& p, const board::MoveEntry* begin,
                                                    const board::MoveEntry* end) {
    for (const board::MoveEntry* e = begin; e != end; ++e) prefetchChild<Us>(p, board::entryMove(*e));
}

// And the bucket that the null move's reply probes first, fetched before the
// node's own probe so that the two waits overlap.
[[gnu::always_inline]] inline void prefetchNullChild(const board::Position& p) {
    const board::PlyState& st = *p.current;
    std::uint64_t key = st.key ^ board::sideKey;
    if (st.epSquare) key ^= board::epKey[board::fileOf(st.epSquare)];
    __builtin_prefetch(transBucket(key));
}

// A node is entered at the position's height: the greatest height so far
// grows (relaxed: the reports read it while the search runs).
inline void noteHeight(board::Position& p) {
    std::atomic_ref<std::uint8_t> reached(p.maxHeight);
    if (p.height > reached.load(std::memory_order_relaxed)) reached.store(p.height, std::memory_order_relaxed);
}

// ---- The child step: make the move, evaluate the new position with the
// window (lo, hi) of the mover's view, and reject the move if it left the
// mover's king attacked. On success the move is made and the caller reads
// givesCheck; on failure the position is as before. The child's attack sets
// may be left for later: whoever reads them (the generators, the picker, the
// validity and exchange tests, the pruning rules) reads them through
// eval::attackSetOf.
template <board::Color Us>
inline bool makeChild(board::Position& p, board::Move m, int lo, int hi) {
    board::makeMove<Us>(p, m);
    // The child probes its bucket first thing: fetch it while the
    // evaluation runs.
    __builtin_prefetch(transBucket(p.current->key));
    // And the pawn structure's entry, when the move changed it.
    if (p.current->pawnKey != (p.current - 1)->pawnKey) eval::prefetchPawnEntry(p.current->pawnKey);
    eval::evaluateInSearch(p, lo, hi, m);
    if (board::checkersOf<Us>(*p.current)) {
        board::unmakeMove<Us>(p, m);
        return false;
    }
    noteHeight(p);
    return true;
}
// After makeChild: the move gives check.
template <board::Color Us>
inline bool givesCheck(const board::Position& p) {
    return board::checkersOf<board::Them<Us>>(*p.current) != 0;
}

// ---- Null move.
inline void makeNullMove(board::Position& p) {
    board::addNodes(p, 1);
    board::PlyState* const previous = p.current;
    previous->savedMaterialFlags = previous->materialFlags;
    board::PlyState* const st = previous + 1;
    std::memcpy(st, previous, board::NullMoveCarriedBytes);
    p.current = st;
    st->key ^= board::sideKey;
    p.sideToMove ^= 1;
    p.height += 1;
    st->rule50 += st->rule50 < 255;
    if (st->epSquare) {
        st->key ^= board::epKey[board::fileOf(st->epSquare)];
        st->epSquare = 0;
    }
    st->evalScore = -5 - previous->evalScore;
    st->positionalScore = previous->positionalScore;
    st->lazyEvalCount = previous->lazyEvalCount;
    st->materialFlags = previous->materialFlags & ~(board::BlackHasPieces | board::WhiteHasPieces);
    st->move = 0;
    // Neither king can be in check after a pass; the record may hold the
    // checkers of an earlier position at this ply.
    st->whiteCheckers = 0;
    st->blackCheckers = 0;
    p.keyCount += 1;
    p.keyHistory[p.keyCount] = st->key;
    noteHeight(p);
}

inline void undoNullMove(board::Position& p) {
    p.current -= 1;
    p.keyCount -= 1;
    p.height -= 1;
    p.sideToMove ^= 1;
    p.current->materialFlags = p.current->savedMaterialFlags;
}

// Takes back the top record whatever it holds (a null move has move 0).
inline void takeBackTop(board::Position& p) {
    if (p.current->move == 0)
        undoNullMove(p);
    else
        board::unmakeLastMove(p, p.current->move);
}

// ---- Move-loop rules.

// The move would bring back the piece that the same side moved last, to an
// empty square, inside reversible play, while the bound is positive: it is
// not searched (a draw at best for the side that wastes the tempo).
// The tests after the first are combined without branches: each is cheap,
// and which of them fails changes from move to move.
inline bool undoesOwnMove(const board::Position& p, board::Move m, int bound) {
    if ((bound <= 0) | (p.current->rule50 < 2)) return false;
    const board::Move previous = (p.current - 1)->move;
    const unsigned reversed = static_cast<unsigned>(board::moveTo(previous)) << 6 | board::moveFrom(previous);
    return (previous != 0) & ((m & 0xFFFu) == reversed) & (p.board[board::moveTo(m)] == board::Empty);
}

// Quiet: no capture, no promotion, no en passant (castling is quiet, also
// when the king lands on its rook's square). Tested before the move is made.
inline bool isQuiet(const board::Position& p, board::Move m) {
    return (p.board[board::moveTo(m)] == board::Empty || board::moveKind(m) == board::MoveCastling) &&
           (m & board::CapturingOrPromotingKinds) == 0;
}

// Gain-table value of a quiet move in the thread's slice.
inline int gainOf(const board::Position& p, board::Move m) {
    return eval::GainTable[p.threadIndex][p.board[board::moveFrom(m)]][m & 0xFFF];
}

inline bool hasPieces(const board::Position& p, std::uint8_t flag) { return (p.current->materialFlags & flag) != 0; }

// A pawn of Us stands on s with no enemy pawn ahead of it on its own or a
// neighbouring file, at least on the given rank (0-7 from Us's side).
template <board::Color Us>
inline bool passedPawnOn(const board::Position& p, board::Square s, int minRank) {
    return p.board[s] == board::pieceOf<Us>(board::Pawn) && board::relativeRank<Us>(s) >= minRank &&
           (board::passedMaskOf<Us>()[s] & p.pieces[board::pieceOf<board::Them<Us>>(board::Pawn)]) == 0;
}

inline int materialPhase(const board::Position& p) { return eval::materialPhaseOf(p.current->material); }

// ---- The child searches, for the node searches, the split-point loops and
// the root alike.

// The zero-window search of the position after a move of Us (or a null
// move), for the mover's value v at remaining depth nd, negated to the
// mover's view: when the move gives check the shallow in-check search up to
// depth 7; otherwise the quiescence search at depth 1 or less and the
// shallow search up to 7; deeper a cut node when CutChild (below a
// principal-variation or all node), else an all node, each with its
// in-check twin.
template <board::Color Us, bool CutChild>
inline int zeroWindowChild(board::Position& p, int v, int nd, bool check) {
    constexpr board::Color Enemy = board::Them<Us>;
    if (check) {
        if (nd <= 7) return -searchShallowInCheck<Enemy>(p, 1 - v, nd);
        return CutChild ? -searchCutInCheck<Enemy>(p, 1 - v, nd) : -searchAllInCheck<Enemy>(p, 1 - v, nd);
    }
    if (nd <= 1) return -qsearch<Enemy>(p, 1 - v, 0);
    if (nd <= 7) return -searchShallow<Enemy>(p, 1 - v, nd);
    return CutChild ? -searchCut<Enemy>(p, 1 - v, nd) : -searchAll<Enemy>(p, 1 - v, nd);
}

// The extension of a move of a principal-variation node, after it is made
// (to its destination, giving check or not, from a node in check or not):
// two half plies for a passed pawn on the sixth or seventh rank; one for a
// capture, a check, a passed pawn from the fourth rank on, or an evasion
// while much material is on the board.
template <board::Color Us>
inline int pvExtension(const board::Position& p, board::Square to, bool check, bool inCheck) {
    if (passedPawnOn<Us>(p, to, 5)) return 2;
    if (p.current->captured || check || (inCheck && materialPhase(p) >= 18) || passedPawnOn<Us>(p, to, 3)) return 1;
    return 0;
}

inline int highestBit(unsigned v) { return 31 - __builtin_clz(v); }

// The evasions of Us in search order, written to `list`: the hash move (if
// valid) alone first, then the generated evasions without it, captures by
// their ordering word, the killers next, the other moves by history.
// `keepHash` keeps the hash move inside the list with the top ordering word
// instead (the principal-variation search); `historyBit0Cleared` clears bit
// 0 of the history values so that the test flag survives; `generatedCount`,
// when given, receives the number of evasions generated. Returns the end.
template <board::Color Us>
board::MoveEntry* orderEvasions(board::Position& p, board::MoveEntry* list, board::Move hashMove, bool keepHash,
                                bool historyBit0Cleared, int* generatedCount = nullptr);

// ---- Debug checks: on return every node leaves the ply record, height and
// key as it found them.
#ifndef NDEBUG
struct NodeCheck {
    const board::Position& p;
    const board::PlyState* current;
    std::uint8_t height;
    std::uint64_t key;
    std::uint64_t keyCount;
    int unwinding;
    explicit NodeCheck(const board::Position& pos)
        : p(pos),
          current(pos.current),
          height(pos.height),
          key(pos.current->key),
          keyCount(pos.keyCount),
          unwinding(std::uncaught_exceptions()) {}
    ~NodeCheck() {
        if (std::uncaught_exceptions() != unwinding) return;  // leaving the search
        assert(p.current == current);
        assert(p.height == height);
        assert(p.current->key == key);
        assert(p.keyCount == keyCount);
    }
};
#define SEARCH_NODE_CHECK(pos) const NodeCheck nodeCheck_(pos)
#else
#define SEARCH_NODE_CHECK(pos) ((void)0)
#endif

}  // namespace search
