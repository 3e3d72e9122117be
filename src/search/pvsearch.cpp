// The principal-variation search: open window, no pruning, generous
// extensions, exact table entries only, internal re-searches at lower depth
// when the table has no move, and every improvement recorded in the tables.
#include "search/busymoves.h"
#include "search/limits.h"
#include "search/parallel.h"
#include "search/rules.h"
#include "search/search.h"

namespace search {

using namespace board;

// The value is from the view of the side to move and may lie outside the window. An aborted search
// returns a meaningless 0, so aborted() is tested after the recursive calls before their value is
// stored or returned. nextMoveSlot hands the node's move to a caller that searched this same
// position at lower depth.
template <Color Us>
int searchPV(Position& p, int alpha, int beta, int d, bool inCheck) {
    constexpr Color Enemy = Them<Us>;
    if (beta < -OpenLimit) return -OpenLimit;
    if (alpha > OpenLimit) return OpenLimit;
    if (d <= 1) return inCheck ? qsearchPVInCheck<Us>(p, alpha, beta, 1) : qsearchPV<Us>(p, alpha, beta, 1);
    if (aborted(p)) return 0;
    if (isDrawn(p)) return 0;
    PlyState& st = *p.current;
    if (tooDeep(p)) return st.evalScore;
    SEARCH_NODE_CHECK(p);
    nextMoveSlot(p) = 0;

    // Table: the hash move, the deepest entry, and an exact result deep enough.
    const std::uint64_t key = st.key;
    Move hashMove = 0;
    int maxEntryDepth = 0;
    HashMoveScan scan;
    int exactValue;
    const bool exactFound = scanBucket(key, [&](const TransEntry& e, TransEntry* slot) {
        if (scan.consider(e)) nextMoveSlot(p) = e.move;
        // The deeper of an entry's two bounds supplies depth and value, the upper one on a tie:
        // depths 12 (lower) and 14 (upper) give 14 and upperValue.
        const int depth = e.lowerDepth > e.upperDepth ? e.lowerDepth : e.upperDepth;
        const int value = e.lowerDepth > e.upperDepth ? e.lowerValue : e.upperValue;
        if (depth > maxEntryDepth) maxEntryDepth = depth;
        if ((e.flags & ExactResult) && depth >= d) {
            touchEntry(slot);
            // Without a clock the line is searched anyway, so that the
            // reported variation stays whole.
            if (!limits.noClock) return exactValue = value, true;
        }
        return false;
    });
    if (exactFound) return exactValue;
    hashMove = scan.move;

    // Internal iterative deepening with a widened window.
    if (d >= 10 ? (!hashMove || d > maxEntryDepth + 8) : (!hashMove && d >= 6)) {
        int r1 = alpha - d + 1;
        if (d >= 10) {
            r1 = searchPV<Us>(p, alpha - d, beta + d, d - 8, inCheck);
            if (aborted(p)) return 0;
            // A result at or below the widened alpha singles out no move, so the earlier hash move
            // stays and the second search is skipped.
            if (r1 > alpha - d && nextMoveSlot(p)) hashMove = nextMoveSlot(p);
        }
        if (d < 10 || r1 > alpha - d) {
            const int r2 = searchPV<Us>(p, alpha - d, beta + d, d - 4, inCheck);
            if (aborted(p)) return 0;
            if (r2 > alpha - d && nextMoveSlot(p)) hashMove = nextMoveSlot(p);
        }
    }

    movegen::MovePicker mp;
    int singular = 0;
    if (inCheck) {
        int generated = 0;
        orderEvasions<Us>(p, mp.moves, hashMove, true, false, &generated);
        movegen::startPicker(mp, movegen::StageListInOrder, hashMove, piecesOf<Enemy>(p));
        singular = generated <= 1 ? 2 : generated == 2 ? 1 : 0;
    } else {
        movegen::startPicker(mp, movegen::StageFull, hashMove, piecesOf<Enemy>(p));
    }

    // Singular test: search the hash move itself, then ask whether any other
    // move comes near its score.
    if (d >= 16 && hashMove && singular < 2 && movegen::moveIsValid<Us>(p, hashMove)) {
        if (makeChild<Us>(p, hashMove, eval::WidestLo, eval::WidestHi)) {
            const int s = -searchPV<Enemy>(p, -beta, -alpha, d - 10, givesCheck<Us>(p));
            unmakeMove<Us>(p, hashMove);
            if (aborted(p)) return 0;
            const int h = d / 2;
            const int rd = d - (h < 12 ? h : 12);
            auto excluded = [&](int value) {
                return inCheck ? searchExcludeInCheck<Us>(p, value, rd, hashMove)
                               : searchExclude<Us>(p, value, rd, hashMove);
            };
            const int r1 = excluded(s - h);
            if (aborted(p)) return 0;
            if (r1 < s - h) {
                singular = 1;
                const int r2 = excluded(s - d);
                if (aborted(p)) return 0;
                if (r2 < s - d) singular = 2;
            }
        }
    }

    int best = NoMoveYet;
    Move bestMove = 0;
    bool splitDone = false;
    bool splitTried = false;
    // The shared-table search: moves another thread is busy with wait until
    // the picker has handed out the rest.
    const bool defers = busy::deferring(d);
    busy::Deferred deferred;
    bool replaying = false;
    for (;;) {
        if (!splitDone && !inCheck && d >= splitDepth(NodeKind::PV) && best != NoMoveYet &&
            (splitTried ? freeThreadAvailable() : idleThreadAvailable())) {
            int result;
            const int alphaBefore = alpha;
            const SplitOutcome outcome = split<Us>(p, mp, d, beta, alpha, NodeKind::PV, result);
            if (aborted(p)) return 0;
            splitDone = outcome == SplitOutcome::Alone;
            splitTried = true;
            if (outcome == SplitOutcome::Searched) {
                // If the split raised alpha, or no earlier move had, its result is returned as it
                // is. Otherwise bestMove, found before the split, is still the node's move, and
                // its history, killers and exact entry are written here.
                if (result > alphaBefore || !bestMove) return result;
                nextMoveSlot(p) = bestMove;
                if (isQuiet(p, bestMove)) {
                    movegen::historyGood(p, bestMove, d);
                    movegen::updateKillers(st, bestMove);
                }
                storeExact(p, bestMove, d, result);
                return result;
            }
        }
        MoveEntry e = replaying ? 0 : movegen::nextMove<Us>(p, mp);
        if (!e) {
            std::uint32_t stage;
            // Replaying skips the busy test below, so a deferred move is searched even if another
            // thread is still on it and cannot be put off twice.
            if (!defers || !(e = deferred.take(stage))) break;
            replaying = true;
        }
        const Move m = entryMove(e);
        const std::uint64_t mark = defers ? busy::markOf(key, m) : 0;
        // While best has no value the move is searched at once, busy or not, and so is one that
        // deferred.add does not accept.
        if (mark && !replaying && best != NoMoveYet && busy::isBusy(mark) && deferred.add(e, 0)) continue;
        if (undoesOwnMove(p, m, alpha)) {
            // Such a move counts as 0 without being searched, which also keeps a node with no
            // other move from being scored as mate.
            if (best < 0) best = 0;
            continue;
        }
        const bool quiet = isQuiet(p, m);
        if (!makeChild<Us>(p, m, eval::WidestLo, eval::WidestHi)) continue;
        if (mark) busy::enter(mark);
        const bool check = givesCheck<Us>(p);
        int ext = pvExtension<Us>(p, moveTo(m), check, inCheck);
        // The singular extension is the hash move's alone and lapses at the first other move. An
        // extension of 2 cancels the usual step down: d = 20 gives nd = 20, against 18 without
        // one.
        if (m != hashMove) singular = 0;
        if (singular > ext) ext = singular;
        const int nd = d - 2 + ext;

        int r;
        if (m == hashMove || nd <= 1) {
            r = -searchPV<Enemy>(p, -beta, -alpha, nd, check);
        } else {
            // A zero-window test at alpha (nd is at least 2 here).
            r = zeroWindowChild<Us, true>(p, alpha + 1, nd, check);
            if (r > alpha) r = -searchPV<Enemy>(p, -beta, -alpha, nd, check);
        }
        // The move and the busy mark are taken back before the abort test, so that an aborted
        // search leaves neither behind.
        unmakeMove<Us>(p, m);
        if (mark) busy::leave(mark);
        if (aborted(p)) return 0;
        if (r <= alpha && quiet && st.evalScore > alpha - HistoryBadMargin) movegen::historyBad(p, m, d);
        if (r > best) {
            best = r;
            if (r > alpha) {
                alpha = r;
                bestMove = m;
                // Stored at once, so that the improvement survives an abort during a later move.
                storeLowerBound(key, m, d, r);
                if (r >= beta) {
                    if (quiet) {
                        movegen::historyGood(p, m, d);
                        movegen::updateKillers(st, m);
                    }
                    return r;
                }
            }
        }
    }

    nextMoveSlot(p) = bestMove;
    // No move could be played: mate or stalemate. Adding the height makes a nearer mate worse for
    // the mated side: 3 - MateScore at height 3, 5 - MateScore at height 5.
    if (best == NoMoveYet) return inCheck ? p.height - MateScore : 0;
    if (bestMove) {
        if (isQuiet(p, bestMove)) {
            movegen::historyGood(p, bestMove, d);
            movegen::updateKillers(st, bestMove);
        }
        storeExact(p, bestMove, d, best);
        return best;
    }
    storeUpperBound(key, d, best);
    return best;
}

template int searchPV<White>(Position&, int, int, int, bool);
template int searchPV<Black>(Position&, int, int, int, bool);

}  // namespace search
