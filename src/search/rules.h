// What every node search shares: the score conventions, the entry tests, the
// child step (make, evaluate, legality, check), the table probe helpers, the
// null move, the rule against undoing one's own last move, quiet moves and
// the evasion order, the passed-pawn test of the extensions, and the height
// guard with its debug checks.
#pragma once

#include <atomic>
#include <cassert>
#include <cstdint>
#include <cstring>
#include <exception>

#include "board/bitboard.h"
#include "board/keys.h"
#include "board/makemove.h"
#include "board/position.h"
#include "eval/evaluate.h"
#include "eval/gaintable.h"
#include "eval/material.h"
#include "movegen/generate.h"
#include "movegen/history.h"
#include "movegen/picker.h"
#include "search/transtable.h"

namespace search {

using namespace board;

// ---- Scores (side to move's view).
constexpr int MateScore = 30000;        // height - 30000: mated at that height
constexpr int OpenLimit = 30000;        // bounds of an open window
constexpr int ZeroWindowLimit = 29999;  // bounds of a zero-window value
constexpr int MateThreshold = 25000;    // beyond it a score is a mate score
constexpr int NoMoveYet = -32750;       // no move searched yet

// The lazy windows of the child evaluation.
constexpr int QuiesceLazyMargin = 150;  // zero-window quiescence and shallow nodes
constexpr int NodeLazyMargin = 300;     // other zero-window nodes

// Deepest ply a search may reach: beyond it a node answers with its static
// evaluation, so no line of checks and extensions, however long, can run past
// the ply stack or wrap the 8-bit height.
constexpr int MaxSearchHeight = 200;
static_assert(MaxSearchHeight + 2 < 256, "the height is kept in a byte");
static_assert(MaxSearchHeight + 2 < StateStackSize, "the ply stack holds every searched ply");

// The move searched one ply down is written here (and read back after an
// internal re-search of the same position).
inline Move& nextMoveSlot(Position& p) { return (p.current + 1)->move; }

// The abort flag of the parallel search (clear with one thread).
inline bool aborted(const Position& p) {
    return std::atomic_ref<std::uint8_t>(const_cast<std::uint8_t&>(p.stop)).load(std::memory_order_relaxed) != 0;
}

// A single earlier occurrence of the position inside the reversible plies.
inline bool isRepetition(const Position& p) {
    const std::uint64_t key = p.current->key;
    const std::uint64_t reversible = p.current->rule50;
    for (std::uint64_t i = 4; i <= reversible && i <= p.keyCount; i += 2)
        if (p.keyHistory[p.keyCount - i] == key) return true;
    return false;
}

// Fifty-move rule and repetition: the position is a draw.
inline bool isDrawn(const Position& p) { return p.current->rule50 >= 100 || isRepetition(p); }

inline bool tooDeep(const Position& p) { return p.height >= MaxSearchHeight; }

// The entry tests of a zero-window node at value v (bound clamp, abort flag,
// fifty-move rule, repetition, height guard): true when they decide the node,
// with its value.
inline bool zeroWindowEntryDecides(const Position& p, int v, int& value) {
    if (v < -ZeroWindowLimit) return value = -ZeroWindowLimit, true;
    if (v > ZeroWindowLimit) return value = ZeroWindowLimit, true;
    if (aborted(p) || isDrawn(p)) return value = 0, true;
    if (tooDeep(p)) return value = p.current->evalScore, true;
    return false;
}

// The same for an open-window quiescence node: the draws come before the clamp.
inline bool openWindowEntryDecides(const Position& p, int alpha, int beta, int& value) {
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
template <typename Visit>
inline bool scanBucket(std::uint64_t key, Visit&& visit) {
    TransEntry* const bucket = transBucket(key);
    for (int i = 0; i < 4; ++i) {
        const TransEntry e = loadTransEntry(bucket + i);
        if (e.check == keyCheck(key) && visit(e, bucket + i)) return true;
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
    Move move = 0;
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

// ---- The child step: make the move, evaluate the new position with the
// window (lo, hi) of the mover's view, and reject the move if it left the
// mover's king attacked. On success the move is made and the caller reads
// givesCheck; on failure the position is as before.
template <Color Us>
inline bool makeChild(Position& p, Move m, int lo, int hi) {
    makeMove<Us>(p, m);
    eval::evaluate(p, lo, hi, m);
    if (checkersOf<Us>(*p.current)) {
        unmakeMove<Us>(p, m);
        return false;
    }
    return true;
}
// After makeChild: the move gives check.
template <Color Us>
inline bool givesCheck(const Position& p) { return checkersOf<Them<Us>>(*p.current) != 0; }

// ---- Null move.
inline void makeNullMove(Position& p) {
    addNodes(p, 1);
    PlyState* const previous = p.current;
    previous->savedMaterialFlags = previous->materialFlags;
    PlyState* const st = previous + 1;
    std::memcpy(st, previous, NullMoveCarriedBytes);
    p.current = st;
    st->key ^= sideKey;
    p.sideToMove ^= 1;
    p.height += 1;
    st->rule50 += st->rule50 < 255;
    if (st->epSquare) {
        st->key ^= epKey[fileOf(st->epSquare)];
        st->epSquare = 0;
    }
    st->evalScore = -5 - previous->evalScore;
    st->positionalScore = previous->positionalScore;
    st->lazyEvalCount = previous->lazyEvalCount;
    st->materialFlags = previous->materialFlags & ~(BlackHasPieces | WhiteHasPieces);
    st->move = 0;
    // Neither king can be in check after a pass; the record may hold the
    // checkers of an earlier position at this ply.
    st->whiteCheckers = 0;
    st->blackCheckers = 0;
    p.keyCount += 1;
    p.keyHistory[p.keyCount] = st->key;
}

inline void undoNullMove(Position& p) {
    p.current -= 1;
    p.keyCount -= 1;
    p.height -= 1;
    p.sideToMove ^= 1;
    p.current->materialFlags = p.current->savedMaterialFlags;
}

// Takes back the top record whatever it holds (a null move has move 0).
inline void takeBackTop(Position& p) {
    if (p.current->move == 0)
        undoNullMove(p);
    else
        unmakeLastMove(p, p.current->move);
}

// ---- Move-loop rules.

// The move would bring back the piece that the same side moved last, to an
// empty square, inside reversible play, while the bound is positive: it is
// not searched (a draw at best for the side that wastes the tempo).
inline bool undoesOwnMove(const Position& p, Move m, int bound) {
    if (bound <= 0 || p.current->rule50 < 2 || p.board[moveTo(m)] != Empty) return false;
    const Move previous = (p.current - 1)->move;
    return previous && moveFrom(m) == moveTo(previous) && moveTo(m) == moveFrom(previous);
}

// Quiet: no capture, no promotion, no en passant (castling is quiet, also
// when the king lands on its rook's square). Tested before the move is made.
inline bool isQuiet(const Position& p, Move m) {
    return (p.board[moveTo(m)] == Empty || moveKind(m) == MoveCastling) && (m & 0x6000) == 0;
}

// Gain-table value of a quiet move in the thread's slice.
inline int gainOf(const Position& p, Move m) {
    return eval::GainTable[p.threadIndex][p.board[moveFrom(m)]][m & 0xFFF];
}

inline bool hasPieces(const Position& p, std::uint8_t flag) { return (p.current->materialFlags & flag) != 0; }

// A pawn of Us stands on s with no enemy pawn ahead of it on its own or a
// neighbouring file, at least on the given rank (0-7 from Us's side).
template <Color Us>
inline bool passedPawnOn(const Position& p, Square s, int minRank) {
    return p.board[s] == pieceOf<Us>(Pawn) && relativeRank<Us>(s) >= minRank &&
           (passedMaskOf<Us>()[s] & p.pieces[pieceOf<Them<Us>>(Pawn)]) == 0;
}

inline int materialPhase(const Position& p) { return eval::materialPhaseOf(p.current->material); }

inline int highestBit(unsigned v) { return 31 - __builtin_clz(v); }

// The evasions of Us in search order, written to `list`: the hash move (if
// valid) alone first, then the generated evasions without it, captures by
// their ordering word, the killers next, the other moves by history.
// `keepHash` keeps the hash move inside the list with the top ordering word
// instead (the principal-variation search); `historyBit0` clears bit 0 of
// the history values so that the test flag survives. Returns the end.
template <Color Us>
MoveEntry* orderEvasions(Position& p, MoveEntry* list, Move hashMove, bool keepHash, bool historyBit0Cleared,
                         int* generatedCount = nullptr);

// ---- Debug checks: on return every node leaves the ply record, height and
// key as it found them.
#ifndef NDEBUG
struct NodeCheck {
    const Position& p;
    const PlyState* current;
    std::uint8_t height;
    std::uint64_t key;
    std::uint64_t keyCount;
    int unwinding;
    explicit NodeCheck(const Position& pos)
        : p(pos), current(pos.current), height(pos.height), key(pos.current->key), keyCount(pos.keyCount),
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
