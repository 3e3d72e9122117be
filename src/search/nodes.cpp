// The zero-window node searches of depth 8 and more: cut nodes (expected to
// fail high), all nodes (expected to fail low) and the exclusion search that
// leaves one move out for the singular test, each with an in-check twin that
// searches evasions. One move loop serves the three kinds.
#include "movegen/exchange.h"
#include "search/busymoves.h"
#include "search/parallel.h"
#include "search/rules.h"
#include "search/search.h"

namespace search {

using namespace board;

namespace {

// ---- Margins of the zero-window nodes: evaluation points against the bound
// v, depths in half plies.
// The null move is searched 8 half plies shallower, and one more for every
// 32 points the evaluation stands above v, up to 96.
constexpr int NullMoveReduction = 8, NullMoveGapPerPly = 32, NullMoveGapCap = 96;
// Below this depth the node prunes by the evaluation: far below v
// (48 d - 240 in a cut node, 48 d - 192 otherwise) only captures and checks,
// and from 48 d - 96 on no pawn captures.
constexpr int PruningDepthLimit = 20;
constexpr int FutilityPerDepth = 48;
constexpr int FutilityOffsetCut = 240, FutilityOffsetOther = 192, FutilityNoPawnsOffset = 96;
// Late quiet moves: pruned when gain + (scale << (d - 6)) + eval stays below
// v + offset + 2 count.
constexpr int LateMoveOffsetExclude = 30, LateMoveOffsetOther = 35;
// Quiet moves that lose the piece (all and exclusion nodes): while
// (2 << (d - 6)) + eval stays below v + 125.
constexpr int LosingQuietMargin = 125;
// After making a late quiet move: pruned while (2 << (d - 6)) minus the
// mover's new evaluation stays below v + count - 15.
constexpr int AfterMakingMargin = 15;

// Below a cut node the child is an all node; below an all node or the
// exclusion search a cut node.
template <NodeKind Parent>
constexpr bool CutChildOf = Parent != NodeKind::Cut;

// The exclusion search's own key, so that its results never mix with those
// of the real position.
template <Color Us>
inline std::uint64_t exclusionKey(const Position& p, Move x) {
    return p.current->key ^ pieceKey[pieceOf<Us>(King)][moveFrom(x)] ^ pieceKey[pieceOf<Them<Us>>(King)][moveTo(x)];
}

// Table probe of a zero-window node. Which flagged bounds it ignores depends
// on the kind: a cut node does not trust the lower bound of an all node, an
// all node not the upper bound of a cut node. Writes the hash move into the
// next-move slot as it is found. True when an entry ends the node.
template <NodeKind K>
inline bool probeNode(Position& p, std::uint64_t key, int v, int d, bool lowerNeedsPiecesOrMove, bool withPieces,
                      int& value, Move& hashMove) {
    HashMoveScan scan;
    const bool decided = scanBucket(key, [&](const TransEntry& e, TransEntry* slot) {
        if (scan.consider(e)) nextMoveSlot(p) = e.move;
        // In a pawn ending a bound without a move may hide a zugzwang.
        if (e.lowerDepth >= d && e.lowerValue >= v && (K != NodeKind::Cut || !(e.flags & AllLower)) &&
            (!lowerNeedsPiecesOrMove || withPieces || e.move)) {
            touchEntry(slot);
            return value = e.lowerValue, true;
        }
        if (e.upperDepth >= d && e.upperValue < v && (K != NodeKind::All || !(e.flags & CutUpper))) {
            touchEntry(slot);
            return value = e.upperValue, true;
        }
        return false;
    });
    hashMove = scan.move;
    return decided;
}

template <NodeKind K>
inline void storeFailHigh(Position& p, std::uint64_t key, Move m, int d, int r) {
    if constexpr (K == NodeKind::All)
        storeAllLowerBound(p, m, d, r);
    else
        storeLowerBound(key, m, d, r);
}

// The singular test of the hash move: how much the hash move is extended
// because no other move comes near the bound. 0 to 3 half plies.
template <Color Us, bool InCheck>
inline int singularExtension(Position& p, int v, int d, Move hashMove, bool& abort) {
    const int h = d / 2;
    const int rd = d - (h < 12 ? h : 12);
    auto excluded = [&](int value) {
        if constexpr (InCheck)
            return searchExcludeInCheck<Us>(p, value, rd, hashMove);
        else
            return searchExclude<Us>(p, value, rd, hashMove);
    };
    const int r1 = excluded(v - d);
    if (aborted(p)) return abort = true, 0;
    if (r1 >= v - d) return 0;
    int extension = 4 * p.height <= d ? 2 : 1;
    const int r2 = excluded(v - 2 * d);
    if (aborted(p)) return abort = true, 0;
    if (r2 < v - 2 * d) {
        extension += 1;
        if (8 * p.height <= d) extension += 1;
    }
    return extension;
}

template <Color Us, NodeKind K>
int zeroWindowNode(Position& p, int v, int d, Move excluded) {
    constexpr Color Enemy = Them<Us>;
    if (v < -ZeroWindowLimit) return -ZeroWindowLimit;
    if (v > ZeroWindowLimit) return ZeroWindowLimit;
    nextMoveSlot(p) = 0;
    if (aborted(p)) return 0;
    if (isDrawn(p)) return 0;
    PlyState& st = *p.current;
    const int eval = st.evalScore;
    if (tooDeep(p)) return eval;
    SEARCH_NODE_CHECK(p);

    const std::uint64_t key = K == NodeKind::Exclude ? exclusionKey<Us>(p, excluded) : st.key;
    const bool withPieces = hasPieces(p, hasPiecesFlag<Us>);
    int value;
    Move hashMove = 0;
    if (eval >= v && withPieces) prefetchNullChild(p);
    if (probeNode<K>(p, key, v, d, true, withPieces, value, hashMove)) return value;

    // Null move, reduced by 8 to 11 half plies.
    if (eval >= v && withPieces) {
        makeNullMove(p);
        const int gap = eval - v < NullMoveGapCap ? eval - v : NullMoveGapCap;
        const int nd = d - NullMoveReduction - gap / NullMoveGapPerPly;
        const int r = zeroWindowChild<Us, CutChildOf<K>>(p, v, nd, false);
        undoNullMove(p);
        if (aborted(p)) return 0;
        if (r >= v) {
            if (!hashMove) storeFailHigh<K>(p, key, 0, d, r);
            return r;
        }
    }

    int singular = 0;
    if constexpr (K == NodeKind::Cut) {
        // Internal iterative deepening for a move to try first.
        if (!hashMove && d >= 6) {
            const int r = d < 12 ? searchShallow<Us>(p, v, d - 4) : searchCut<Us>(p, v, d - 4);
            if (aborted(p)) return 0;
            if (r >= v) hashMove = nextMoveSlot(p);
        }
        if (d >= 16 && hashMove && movegen::moveIsValid<Us>(p, hashMove)) {
            bool abort = false;
            singular = singularExtension<Us, false>(p, v, d, hashMove, abort);
            if (abort) return 0;
        }
    }

    // Futility mode: far below the bound only captures and checks.
    int count = 0;
    std::uint32_t stage = movegen::StageFull;
    Bitboard targets = piecesOf<Enemy>(p);
    constexpr int futilityOffset = K == NodeKind::Cut ? FutilityOffsetCut : FutilityOffsetOther;
    if (d < PruningDepthLimit && v - eval >= FutilityPerDepth * d - futilityOffset) {
        stage = movegen::StageTargetsChecks;
        count = 1;
        if (v - eval >= FutilityPerDepth * d - FutilityNoPawnsOffset) targets &= ~p.pieces[pieceOf<Enemy>(Pawn)];
    }
    constexpr int lmrOffset = K == NodeKind::Cut ? 4 : 1;
    constexpr int lmpOffset = K == NodeKind::Exclude ? LateMoveOffsetExclude : LateMoveOffsetOther;
    // Late-move pruning margin before making: 1, 5 or 6 times 1 << (d - 6).
    constexpr int lmpScale = K == NodeKind::Cut ? 1 : K == NodeKind::All ? 5 : 6;

    movegen::MovePicker mp;
    movegen::startPicker(mp, stage, hashMove, targets);
    const Bitboard discoverers = kingBlockersOf<Enemy>(st);
    bool splitDone = K == NodeKind::Exclude;
    bool splitTried = false;
    // The shared-table search: moves another thread is busy with wait until
    // the picker has handed out the rest.
    const bool defers = K != NodeKind::Exclude && busy::deferring(d);
    busy::Deferred deferred;
    bool replaying = false;
    for (;;) {
        if (!splitDone && d >= splitDepth(K) && mp.stage >= movegen::StagePastHashMove &&
            mp.stage <= movegen::StageQuiet && count >= 1 &&
            (splitTried ? freeThreadAvailable() : idleThreadAvailable())) {
            int result;
            const SplitOutcome outcome = split<Us>(p, mp, d, v, v, K, result);
            if (outcome == SplitOutcome::Searched) return result;
            if (aborted(p)) return 0;
            splitDone = outcome == SplitOutcome::Alone;
            splitTried = true;
        }
        MoveEntry e = 0;
        std::uint32_t moveStage = 0;
        if (!replaying) {
            e = movegen::nextMove<Us>(p, mp);
            moveStage = mp.stage;
        }
        if (!e) {
            if (!defers || !(e = deferred.take(moveStage))) break;
            replaying = true;
        }
        const Move m = entryMove(e);
        if constexpr (K == NodeKind::Exclude)
            if (m == excluded) continue;
        const std::uint64_t mark = defers ? busy::markOf(key, m) : 0;
        if (mark && !replaying && count >= 1 && busy::isBusy(mark) && deferred.add(e, moveStage)) continue;
        if (undoesOwnMove(p, m, v)) {
            ++count;
            continue;
        }
        const Square from = moveFrom(m);
        const int lmpBound = v + lmpOffset + 2 * count;
        const bool lateQuiet = count > 5 && moveStage == movegen::StageQuiet && !(e & movegen::TacticalBits) &&
                               !(squareBit[from] & discoverers);
        if (lateQuiet && d < PruningDepthLimit) {
            if (gainOf(p, m) + (lmpScale << (d - 6)) + eval < lmpBound) {
                ++count;
                continue;
            }
        }
        prefetchChild<Us>(p, m);
        if constexpr (K != NodeKind::Cut) {
            // Quiet moves that lose the piece, near the leaves.
            if (!(lateQuiet && d >= PruningDepthLimit) && d < PruningDepthLimit &&
                (2 << (d - 6)) + eval < v + LosingQuietMargin && moveStage == movegen::StageQuiet &&
                from != kingSquareOf<Us>(p) && !(squareBit[from] & discoverers) && !(e & movegen::TestFlag) &&
                !movegen::exchangeIsSafe<Us>(e, p)) {
                ++count;
                continue;
            }
        }
        const bool isHash = m == hashMove;
        if (!makeChild<Us>(p, m, v - NodeLazyMargin, v + NodeLazyMargin)) continue;
        if (mark) busy::enter(mark);
        if (!isHash) singular = 0;
        const bool quiet = p.current->captured == 0 && (m & CapturingOrPromotingKinds) == 0;

        // Extensions: passed pawns (from the fourth rank for the hash move in
        // a cut node, else from the sixth), the recapture of the hash move,
        // and the singular extension.
        int ext = 0;
        if constexpr (K == NodeKind::Cut) {
            ext = passedPawnOn<Us>(p, moveTo(m), isHash ? 3 : 5) ? 1 : 0;
            if (isHash && st.captured && moveTo(m) == moveTo(st.move)) ext += 1;
        } else {
            ext = passedPawnOn<Us>(p, moveTo(m), 5) ? 1 : 0;
        }
        if (singular > ext) ext = singular;

        int r;
        if (givesCheck<Us>(p)) {
            if constexpr (K == NodeKind::Cut)
                r = -searchAllInCheck<Enemy>(p, 1 - v, d - 2 + (ext > 1 ? ext : 1));
            else
                r = -searchCutInCheck<Enemy>(p, 1 - v, d - 1);
        } else {
            // Late moves that leave the evaluation below the bound.
            constexpr int afterMakingCount = K == NodeKind::Cut ? 2 : 5;
            if (count > afterMakingCount && d < PruningDepthLimit && p.current->captured == 0 &&
                (2 << (d - 6)) - p.current->evalScore < v + count - AfterMakingMargin) {
                unmakeMove<Us>(p, m);
                if (mark) busy::leave(mark);
                ++count;
                continue;
            }
            bool reduced = false;
            if constexpr (K == NodeKind::Cut) {
                if (moveStage == movegen::StageQuiet && ext == 0) {
                    r = zeroWindowChild<Us, CutChildOf<K>>(p, v, d - 6 - highestBit(count + lmrOffset), false);
                    reduced = r < v;
                }
            } else {
                if (moveStage == movegen::StageQuiet && count >= 3) {
                    r = zeroWindowChild<Us, CutChildOf<K>>(p, v, d + ext - 2 - highestBit(count + lmrOffset), false);
                    reduced = r < v;
                }
            }
            if (!reduced) r = zeroWindowChild<Us, CutChildOf<K>>(p, v, d + ext - 2, false);
        }
        unmakeMove<Us>(p, m);
        if (mark) busy::leave(mark);
        if (aborted(p)) return 0;
        ++count;
        if (r >= v) {
            if (quiet) {
                movegen::historyGood(p, m, d);
                movegen::updateKillers(st, m);
            }
            storeFailHigh<K>(p, key, m, d, r);
            return r;
        }
        if (quiet && eval > v - HistoryBadMargin) movegen::historyBad(p, m, d);
    }

    // The full sequence found no legal move: stalemate.
    if constexpr (K != NodeKind::Exclude)
        if (count == 0 && mp.stage <= movegen::StageTargetsChecks) return 0;
    if constexpr (K == NodeKind::Cut)
        storeCutUpperBound(p, d, v - 1);
    else
        storeUpperBound(key, d, v - 1);
    return v - 1;
}

template <Color Us, NodeKind K>
int zeroWindowNodeInCheck(Position& p, int v, int d, Move excluded) {
    if (v < -ZeroWindowLimit) return -ZeroWindowLimit;
    if (v > ZeroWindowLimit) return ZeroWindowLimit;
    nextMoveSlot(p) = 0;
    if (aborted(p)) return 0;
    if (isDrawn(p)) return 0;
    if (tooDeep(p)) return p.current->evalScore;
    SEARCH_NODE_CHECK(p);

    const std::uint64_t key = K == NodeKind::Exclude ? exclusionKey<Us>(p, excluded) : p.current->key;
    int value;
    Move hashMove = 0;
    if (probeNode<K>(p, key, v, d, false, true, value, hashMove)) return value;
    if (hashMove && !movegen::moveIsValid<Us>(p, hashMove)) hashMove = 0;

    int best = p.height - MateScore;
    int singular = 0;
    if constexpr (K == NodeKind::Cut) {
        if (d >= 16 && hashMove) {
            bool abort = false;
            singular = singularExtension<Us, true>(p, v, d, hashMove, abort);
            if (abort) return 0;
        }
    }

    MoveEntry list[MoveListSize + 1];
    const MoveEntry* end = orderEvasions<Us>(p, list, hashMove, false, false);
    prefetchChildren<Us>(p, list, end);
    const int m7 = d > 8 ? highestBit(d - 7) : 0;
    const int storeDepth = d > 1 ? d : 1;
    int count = 0;
    for (const MoveEntry* e = list; e < end; ++e) {
        const Move m = entryMove(*e);
        if constexpr (K == NodeKind::Exclude)
            if (m == excluded) continue;
        if (undoesOwnMove(p, m, v)) {
            ++count;
            if (best < 0) best = 0;
            continue;
        }
        if (!makeChild<Us>(p, m, v - NodeLazyMargin, v + NodeLazyMargin)) continue;
        if (K == NodeKind::Cut && m != hashMove) singular = 0;
        const int big = materialPhase(p) >= 18 ? 1 : 0;
        int r;
        if (givesCheck<Us>(p)) {
            r = zeroWindowChild<Us, CutChildOf<K>>(p, v, K == NodeKind::Cut && singular > 0 ? d - 2 + singular : d - 1,
                                                   true);
        } else {
            bool reduced = false;
            if (count >= 1) {
                const int lateness = count < 2 ? count : 2;
                const int nd = K == NodeKind::Cut ? d - 3 + big - m7 - lateness : d - 2 + big - lateness;
                r = zeroWindowChild<Us, CutChildOf<K>>(p, v, nd, false);
                reduced = r < v;
            }
            if (!reduced)
                r = zeroWindowChild<Us, CutChildOf<K>>(
                    p, v, K == NodeKind::Cut && singular > 0 ? d - 2 + singular : d - 2 + big, false);
        }
        unmakeMove<Us>(p, m);
        if (aborted(p)) return 0;
        if (r > best) best = r;
        if (r >= v) {
            storeFailHigh<K>(p, key, m, storeDepth, r);
            return r;
        }
        ++count;
    }
    if constexpr (K == NodeKind::Cut)
        storeCutUpperBound(p, storeDepth, best);
    else
        storeUpperBound(key, storeDepth, best);
    return best;
}

}  // namespace

template <Color Us>
int searchCut(Position& p, int v, int d) {
    return zeroWindowNode<Us, NodeKind::Cut>(p, v, d, 0);
}
template <Color Us>
int searchAll(Position& p, int v, int d) {
    return zeroWindowNode<Us, NodeKind::All>(p, v, d, 0);
}
template <Color Us>
int searchExclude(Position& p, int v, int d, Move excluded) {
    return zeroWindowNode<Us, NodeKind::Exclude>(p, v, d, excluded);
}
template <Color Us>
int searchCutInCheck(Position& p, int v, int d) {
    return zeroWindowNodeInCheck<Us, NodeKind::Cut>(p, v, d, 0);
}
template <Color Us>
int searchAllInCheck(Position& p, int v, int d) {
    return zeroWindowNodeInCheck<Us, NodeKind::All>(p, v, d, 0);
}
template <Color Us>
int searchExcludeInCheck(Position& p, int v, int d, Move excluded) {
    return zeroWindowNodeInCheck<Us, NodeKind::Exclude>(p, v, d, excluded);
}

#define TARVOSK_NODE_SEARCHES(C)                              \
    template int searchCut<C>(Position&, int, int);           \
    template int searchAll<C>(Position&, int, int);           \
    template int searchExclude<C>(Position&, int, int, Move); \
    template int searchCutInCheck<C>(Position&, int, int);    \
    template int searchAllInCheck<C>(Position&, int, int);    \
    template int searchExcludeInCheck<C>(Position&, int, int, Move);
TARVOSK_NODE_SEARCHES(White)
TARVOSK_NODE_SEARCHES(Black)
#undef TARVOSK_NODE_SEARCHES

}  // namespace search
