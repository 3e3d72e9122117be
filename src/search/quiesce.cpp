// The quiescence searches: captures, promotions and a few checks at the end
// of the full-width search, so that the static evaluation is only trusted
// where nothing hangs. Zero-window and open-window forms, each with an
// in-check twin that searches evasions and never stands pat.
#include <smmintrin.h>  // SSE4.1, within the x86-64-v2 baseline of the build

#include "movegen/exchange.h"
#include "search/rules.h"
#include "search/search.h"

namespace search {

using namespace board;

namespace {

constexpr Bitboard AllSquares = ~Bitboard{0};

// ---- Margins of the quiescence searches: evaluation points below the bound.
constexpr int StandPatTempo = 5;  // the stand-pat value is the evaluation plus this
// Captures that cannot bring the score near the bound are not generated:
// pawns further below it than this, minor pieces, then rooks.
constexpr int NoPawnsMargin = 160, NoMinorsMargin = 500, NoRooksMargin = 800;
constexpr int AttackedPawnValue = 165;  // best rises to the evaluation plus this when pawns leave
// In check: the evaluation plus this against the bound, and the cuts of the
// capturing evasions (with best raised by the first).
constexpr int EvasionTempo = 10;
constexpr int EvasionNoPawnsMargin = 200, EvasionNoMinorsMargin = 700;
constexpr int GainEvasionMargin = 25;  // quiet evasions whose gain stays below the bound by this are skipped
// Quiet checks while the evaluation is within (12 << (d + 4)) + 100 of the
// bound (12 << (d + 5) in the open window).
constexpr int QuietCheckScale = 12, QuietCheckBase = 100;
constexpr int PositionalMovesMargin = 150;  // positional moves while the evaluation is this near alpha

// The lists the quiescence searches select from carry seven more zeros
// after their terminating one (the generators leave room: no list comes
// near MoveListSize), so that the next eight entries can be read at once.
constexpr int SelectionPadding = 7;
inline void padForSelection(MoveEntry* end) {
    for (int i = 1; i <= SelectionPadding; ++i) end[i] = 0;
}

// The largest entry from `from` on, swapped with the entry at `from` and
// returned (a selection step; the move picker's stages select otherwise).
// Entries differ in their move, so the largest is one entry and the order
// of the picks is that of the words alone. Nearly all lists have eight
// entries or fewer left at each step: those eight are compared at once,
// without a branch on their values or on where the list ends.
inline MoveEntry swapLargestTo(MoveEntry* list, int from) {
    int best = from;
    if (!list[from + 8]) [[likely]] {
        const __m128i low = _mm_loadu_si128(reinterpret_cast<const __m128i*>(list + from));
        const __m128i high = _mm_loadu_si128(reinterpret_cast<const __m128i*>(list + from + 4));
        __m128i largest = _mm_max_epu32(low, high);
        largest = _mm_max_epu32(largest, _mm_shuffle_epi32(largest, _MM_SHUFFLE(1, 0, 3, 2)));
        largest = _mm_max_epu32(largest, _mm_shuffle_epi32(largest, _MM_SHUFFLE(2, 3, 0, 1)));
        auto lanes = [&](__m128i v) {
            return static_cast<unsigned>(_mm_movemask_ps(_mm_castsi128_ps(_mm_cmpeq_epi32(v, largest))));
        };
        best += __builtin_ctz(lanes(low) | lanes(high) << 4);
    } else {
        for (int i = from + 1; list[i]; ++i)
            if (list[i] > list[best]) best = i;
    }
    const MoveEntry e = list[best];
    list[best] = list[from];
    list[from] = e;
    return e;
}

// Gives the hash move in the list the given top bits, so that it comes first.
inline void raiseHashMove(MoveEntry* list, MoveEntry* end, Move hashMove, MoveEntry topBits, MoveEntry keepMask) {
    if (!hashMove) return;
    for (MoveEntry* e = list; e < end; ++e)
        if (entryMove(*e) == hashMove) {
            *e = (*e & keepMask) | topBits;
            return;
        }
}

template <Color Us>
inline Bitboard minorsOf(const Position& p) {
    return p.pieces[pieceOf<Us>(Knight)] | p.pieces[pieceOf<Us>(LightBishop)] | p.pieces[pieceOf<Us>(DarkBishop)];
}

// The destinations an in-check quiescence node searches, and its starting
// best value, from the evaluation u (+10) against the bound: far below it
// only capturing evasions can matter (and not of pawns, nor of minor pieces
// further down), and the node is not worth less than u (+200); otherwise
// every evasion, starting from the mate score.
template <Color Us>
inline Bitboard evasionTargets(const Position& p, int bound, int& best) {
    constexpr Color Enemy = Them<Us>;
    const int u = p.current->evalScore + EvasionTempo;
    best = p.height - MateScore;
    if (u >= bound) return AllSquares;
    Bitboard targets = piecesOf<Enemy>(p);
    best = u;
    if (u < bound - EvasionNoPawnsMargin) {
        best = u + EvasionNoPawnsMargin;
        targets &= ~p.pieces[pieceOf<Enemy>(Pawn)];
        if (u < bound - EvasionNoMinorsMargin) targets &= ~minorsOf<Enemy>(p);
    }
    return targets;
}

// The zero-window bucket scan of a quiescence node.
inline bool probeQuiesceZeroWindow(const Position& p, int v, int& value, Move& hashMove) {
    HashMoveScan scan;
    const bool decided = probeZeroWindow(p.current->key, v, 1, value, scan);
    hashMove = scan.move;
    return decided;
}

// The open-window bucket scan: any exact entry, or a bound outside the window.
inline bool probeOpenWindow(const Position& p, int alpha, int beta, int& value, Move& hashMove) {
    HashMoveScan scan;
    const bool decided = scanBucket(p.current->key, [&](const TransEntry& e, TransEntry*) {
        if (e.flags & ExactResult) return value = e.upperValue, true;
        if (e.lowerDepth && e.lowerValue >= beta) return value = e.lowerValue, true;
        if (e.upperDepth && e.upperValue <= alpha) return value = e.upperValue, true;
        scan.consider(e);
        return false;
    });
    hashMove = scan.move;
    return decided;
}

// The child of a quiescence node after a move of Us, zero-window and
// open-window: the in-check search when the move gives check. (The
// full-width searches choose their children by zeroWindowChild of rules.h.)
template <Color Us>
inline int qsearchChild(Position& p, int v, int d) {
    return givesCheck<Us>(p) ? -qsearchInCheck<Them<Us>>(p, 1 - v, d) : -qsearch<Them<Us>>(p, 1 - v, d);
}
template <Color Us>
inline int qsearchPVChild(Position& p, int alpha, int beta, int d) {
    return givesCheck<Us>(p) ? -qsearchPVInCheck<Them<Us>>(p, -beta, -alpha, d)
                             : -qsearchPV<Them<Us>>(p, -beta, -alpha, d);
}

// One move of a zero-window quiescence node: raises best; a fail-high is
// stored and ends the node, with best set to the move's value.
enum class Step { Next, Cutoff, Abort };
template <Color Us>
inline Step zeroWindowMove(Position& p, Move m, int v, int childDepth, int& best) {
    if (!makeChild<Us>(p, m, v - QuiesceLazyMargin, v + QuiesceLazyMargin)) return Step::Next;
    const int r = qsearchChild<Us>(p, v, childDepth);
    unmakeMove<Us>(p, m);
    if (aborted(p)) return Step::Abort;
    if (r > best) best = r;
    // A move that reaches v ends the node even when best started above it
    // (an in-check node's mate score can equal v): the node returns r.
    if (r >= v) {
        storeLowerBound(p, m, 1, r);
        best = r;
        return Step::Cutoff;
    }
    return Step::Next;
}

// One move of an open-window quiescence node: searched with the widest
// evaluation window, raising best, alpha and bestMove; a fail-high is stored.
template <Color Us>
inline Step openWindowMove(Position& p, Move m, int& alpha, int beta, int& best, Move& bestMove, int childDepth) {
    if (!makeChild<Us>(p, m, eval::WidestLo, eval::WidestHi)) return Step::Next;
    const int r = qsearchPVChild<Us>(p, alpha, beta, childDepth);
    unmakeMove<Us>(p, m);
    if (aborted(p)) return Step::Abort;
    if (r > best) {
        best = r;
        if (r > alpha) {
            alpha = r;
            bestMove = m;
        }
        if (r >= beta) {
            storeLowerBound(p, m, 1, r);
            return Step::Cutoff;
        }
    }
    return Step::Next;
}

}  // namespace

template <Color Us>
int qsearch(Position& p, int v, int d) {
    constexpr Color Enemy = Them<Us>;
    int value;
    if (zeroWindowEntryDecides(p, v, value)) return value;
    SEARCH_NODE_CHECK(p);
    const PlyState& st = *p.current;
    Move hashMove = 0;
    if (probeQuiesceZeroWindow(p, v, value, hashMove)) return value;

    // Stand pat.
    const int standPat = st.evalScore + StandPatTempo;
    int best = standPat;
    if (best >= v) return best;

    // Captures that cannot bring the score near v are never generated.
    Bitboard targets = piecesOf<Enemy>(p);
    if (standPat < v - NoPawnsMargin) {
        const Bitboard enemyPawns = p.pieces[pieceOf<Enemy>(Pawn)];
        targets &= ~enemyPawns;
        if (standPat < v - NoMinorsMargin) {
            targets &= ~minorsOf<Enemy>(p);
            if (standPat < v - NoRooksMargin) targets &= ~p.pieces[pieceOf<Enemy>(Rook)];
        }
        // A pawn we attack but do not take still counts for something.
        if (eval::attackSetOf<Us>(p) & enemyPawns) best = st.evalScore + AttackedPawnValue;
    }

    MoveEntry list[MoveListSize];
    MoveEntry* end = movegen::generateCaptures<Us>(p, list, targets);
    padForSelection(end);
    prefetchChildren<Us>(p, list, end);
    raiseHashMove(list, end, hashMove, 0xFFFF0000u, 0xFFFF);
    const Bitboard discoverers = kingBlockersOf<Enemy>(st);
    for (int i = 0; list[i]; ++i) {
        const MoveEntry e = swapLargestTo(list, i);
        const Move m = entryMove(e);
        if (!(e & movegen::ExchangeClassMask) && m != hashMove && !(squareBit[moveFrom(m)] & discoverers) &&
            !movegen::exchangeIsSafe<Us>(e, p))
            continue;
        const Step step = zeroWindowMove<Us>(p, m, v, d - 1, best);
        if (step != Step::Next) return step == Step::Cutoff ? best : 0;
    }

    // Quiet checks in the first two plies, when the evaluation is near enough.
    if (d >= -1 && st.evalScore >= v - (QuietCheckScale << (d + 4)) - QuietCheckBase) {
        end = movegen::generateQuietChecks<Us>(p, list, targets);
        prefetchChildren<Us>(p, list, end);
        for (MoveEntry* e = list; e < end; ++e) {
            const Move m = entryMove(*e);
            const Step step = zeroWindowMove<Us>(p, m, v, d - 1, best);
            if (step != Step::Next) return step == Step::Cutoff ? best : 0;
        }
    }

    storeUpperBound(p, 1, best);
    return best;
}

template <Color Us>
int qsearchInCheck(Position& p, int v, int d) {
    int value;
    if (zeroWindowEntryDecides(p, v, value)) return value;
    SEARCH_NODE_CHECK(p);
    const PlyState& st = *p.current;
    Move hashMove = 0;
    if (probeQuiesceZeroWindow(p, v, value, hashMove)) return value;

    int best;
    const Bitboard targets = evasionTargets<Us>(p, v, best);

    MoveEntry list[MoveListSize];
    MoveEntry* end = movegen::generateEvasions<Us>(p, list, targets);
    padForSelection(end);
    prefetchChildren<Us>(p, list, end);
    const int childDepth = end - list <= 1 ? d : d - 1;  // a single reply costs no depth
    raiseHashMove(list, end, hashMove, 0xFFF00000u, 0xFFFFF);

    const bool withPieces = hasPieces(p, hasPiecesFlag<Us>);
    int skipped = 0;
    for (int i = 0; list[i]; ++i) {
        const MoveEntry e = swapLargestTo(list, i);
        const Move m = entryMove(e);
        if (m != hashMove && v > -MateThreshold) {
            // Interpositions that lose the piece.
            if ((e & movegen::TestFlag) && !movegen::exchangeIsSafe<Us>(e, p)) {
                ++skipped;
                continue;
            }
            // Quiet evasions whose known gain cannot reach the bound.
            if (isQuiet(p, m) && withPieces && gainOf(p, m) + st.evalScore < v + GainEvasionMargin) {
                ++skipped;
                continue;
            }
        }
        const Step step = zeroWindowMove<Us>(p, m, v, childDepth, best);
        if (step != Step::Next) return step == Step::Cutoff ? best : 0;
    }
    // With moves left out, a lost-looking position is not reported as mate.
    if (skipped > 0 && best < -MateThreshold) best = v - 1;
    storeUpperBound(p, 1, best);
    return best;
}

template <Color Us>
int qsearchPV(Position& p, int alpha, int beta, int d) {
    constexpr Color Enemy = Them<Us>;
    int value;
    if (openWindowEntryDecides(p, alpha, beta, value)) return value;
    SEARCH_NODE_CHECK(p);
    const PlyState& st = *p.current;
    Move hashMove = 0;
    if (probeOpenWindow(p, alpha, beta, value, hashMove)) return value;

    int best = st.evalScore + StandPatTempo;
    if (best >= beta) return best;
    Bitboard targets = piecesOf<Enemy>(p);
    if (best > alpha) {
        alpha = best;
    } else if (best < alpha - NoPawnsMargin) {
        targets &= ~p.pieces[pieceOf<Enemy>(Pawn)];
        if (best < alpha - NoMinorsMargin) {
            targets &= ~minorsOf<Enemy>(p);
            if (best < alpha - NoRooksMargin) targets &= ~p.pieces[pieceOf<Enemy>(Rook)];
        }
        best = st.evalScore + AttackedPawnValue;
    }

    MoveEntry list[MoveListSize];
    MoveEntry* end = movegen::generateCaptures<Us>(p, list, targets);
    padForSelection(end);
    prefetchChildren<Us>(p, list, end);
    raiseHashMove(list, end, hashMove, 0xFFFF0000u, 0xFFFF);
    // Captures that lose material wait; the list cannot hold more than the
    // generator wrote.
    MoveEntry deferred[MoveListSize];
    int deferredCount = 0;
    Move bestMove = 0;

    for (int i = 0; list[i]; ++i) {
        const MoveEntry e = swapLargestTo(list, i);
        const Move m = entryMove(e);
        if (!(e & movegen::ExchangeClassMask) && m != hashMove && !movegen::exchangeIsSafe<Us>(e, p)) {
            deferred[deferredCount++] = e;
            continue;
        }
        const Step step = openWindowMove<Us>(p, m, alpha, beta, best, bestMove, d - 1);
        if (step != Step::Next) return step == Step::Cutoff ? best : 0;
    }
    // The exchange-losing captures, at the first quiescence ply only.
    if (d > 0) {
        for (int i = 0; i < deferredCount; ++i) {
            const Move m = entryMove(deferred[i]);
            const Step step = openWindowMove<Us>(p, m, alpha, beta, best, bestMove, d - 1);
            if (step != Step::Next) return step == Step::Cutoff ? best : 0;
        }
    }

    if (d >= -2 && st.evalScore >= alpha - (QuietCheckScale << (d + 5)) - QuietCheckBase) {
        // Quiet checks.
        end = movegen::generateQuietChecks<Us>(p, list, targets);
        prefetchChildren<Us>(p, list, end);
        for (MoveEntry* e = list; e < end; ++e) {
            const Move m = entryMove(*e);
            const Step step = openWindowMove<Us>(p, m, alpha, beta, best, bestMove, d - 1);
            if (step != Step::Next) return step == Step::Cutoff ? best : 0;
        }
        // Quiet moves whose recent gain can lift the evaluation to alpha.
        if (d >= 0 && st.evalScore + PositionalMovesMargin >= alpha) {
            end = movegen::generatePositionalMoves<Us>(p, list, alpha - st.evalScore);
            for (MoveEntry* e = list; e < end; ++e) {
                const Move m = entryMove(*e);
                if (!makeChild<Us>(p, m, eval::WidestLo, eval::WidestHi)) continue;
                if (givesCheck<Us>(p) || -p.current->evalScore < alpha) {
                    unmakeMove<Us>(p, m);
                    continue;
                }
                const int r = -qsearchPV<Enemy>(p, -beta, -alpha, 0);
                unmakeMove<Us>(p, m);
                if (aborted(p)) return 0;
                if (r > best) {
                    best = r;
                    if (r > alpha) {
                        alpha = r;
                        bestMove = m;
                        storeLowerBound(p, m, 1, r);
                    }
                    if (r >= beta) return r;
                }
            }
        }
    }

    if (bestMove)
        storeExact(p, bestMove, 1, best);
    else
        storeUpperBound(p, 1, best);
    return best;
}

template <Color Us>
int qsearchPVInCheck(Position& p, int alpha, int beta, int d) {
    int value;
    if (openWindowEntryDecides(p, alpha, beta, value)) return value;
    SEARCH_NODE_CHECK(p);
    Move hashMove = 0;
    if (probeOpenWindow(p, alpha, beta, value, hashMove)) return value;

    int best;
    const Bitboard targets = evasionTargets<Us>(p, alpha, best);

    MoveEntry list[MoveListSize];
    MoveEntry* end = movegen::generateEvasions<Us>(p, list, targets);
    padForSelection(end);
    prefetchChildren<Us>(p, list, end);
    const int childDepth = end - list == 1 ? d : d - 1;
    raiseHashMove(list, end, hashMove, 0xFFF00000u, 0xFFFFF);
    Move bestMove = 0;
    for (int i = 0; list[i]; ++i) {
        const Move m = entryMove(swapLargestTo(list, i));
        if (!makeChild<Us>(p, m, eval::WidestLo, eval::WidestHi)) continue;
        const int r = qsearchPVChild<Us>(p, alpha, beta, childDepth);
        unmakeMove<Us>(p, m);
        if (aborted(p)) return 0;
        if (r > best) {
            best = r;
            if (r > alpha) {
                bestMove = m;
                storeLowerBound(p, m, 1, r);
                if (r >= beta) return r;
                alpha = r;
            }
        }
    }
    if (bestMove)
        storeExact(p, bestMove, 1, best);
    else
        storeUpperBound(p, 1, best);
    return best;
}

template int qsearch<White>(Position&, int, int);
template int qsearch<Black>(Position&, int, int);
template int qsearchInCheck<White>(Position&, int, int);
template int qsearchInCheck<Black>(Position&, int, int);
template int qsearchPV<White>(Position&, int, int, int);
template int qsearchPV<Black>(Position&, int, int, int);
template int qsearchPVInCheck<White>(Position&, int, int, int);
template int qsearchPVInCheck<Black>(Position&, int, int, int);

}  // namespace search
