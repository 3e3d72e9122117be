// The shallow search of the last full-width plies (2 to 7 half plies): it
// gives up hopeless positions, accepts positions far above the bound, tries
// the null move straight against the quiescence search, and below the bound
// searches only captures and checks, or moves whose known gain can reach it.
#include "movegen/exchange.h"
#include "search/rules.h"
#include "search/search.h"

namespace search {

using namespace board;

namespace {

// ---- Margins of the shallow search: evaluation points against the bound v,
// with d the remaining depth in half plies.
constexpr int HopelessMargin = 1125;  // evaluation below v by more: given up
constexpr int StaticCutBase = 70;     // above v by 10 d + 70: accepted as it stands
constexpr int StaticCutPerDepth = 10;
constexpr int TargetsOnlyBase = 50;  // below v by more than 8 d + 50: captures and checks only
constexpr int TargetsOnlyPerDepth = 8;
// Further below (32 d + these), pawns, then minor pieces (d <= 3), then
// rooks leave the targets, and best rises by what they could have won.
constexpr int TargetsPerDepth = 32;
constexpr int NoPawnsMargin = 75, NoMinorsMargin = 400, NoRooksMargin = 600;
constexpr int AttackedPawnBonus = 125, MinorsBonus = 300, RooksBonus = 200;
constexpr int GainSequencePerDepth = 4;  // below v by more than 4 d (d <= 3): moves of enough gain
constexpr int GainThresholdBase = 5;     // their gain lifts the evaluation 4 d + 5 above v
constexpr int LateMoveBase = 40;         // late quiet moves: gain + 2 d + eval < v + 40 + 2 count
constexpr int LateMovePerDepth = 2;
constexpr int ShallowestTargetsDepth = 3;  // the minor-piece and gain cuts stop above it

}  // namespace

template <Color Us>
int searchShallow(Position& p, int v, int d) {
    constexpr Color Enemy = Them<Us>;
    if (v < -ZeroWindowLimit) return -ZeroWindowLimit;
    if (v > ZeroWindowLimit) return ZeroWindowLimit;
    nextMoveSlot(p) = 0;
    PlyState& st = *p.current;
    const int eval = st.evalScore;
    // Hopeless: nothing in a few plies brings back this much.
    if (eval + HopelessMargin < v) return v - 1;
    if (aborted(p)) return 0;
    if (isDrawn(p)) return 0;
    if (tooDeep(p)) return eval;
    SEARCH_NODE_CHECK(p);

    const std::uint64_t key = st.key;
    if (eval >= v) prefetchNullChild(p);
    DeepestLowerScan scan;
    int value;
    if (probeZeroWindow(key, v, d, value, scan, &nextMoveSlot(p))) return value;
    const Move hashMove = scan.move;

    // Static cut-off: far enough above the bound.
    if (eval - (StaticCutPerDepth * d + StaticCutBase) >= v) return eval;
    int best = eval < v - 1 ? eval : v - 1;

    const bool withPieces = hasPieces(p, hasPiecesFlag<Us>);
    if (eval >= v && withPieces) {
        makeNullMove(p);
        const int r = -qsearch<Enemy>(p, 1 - v, 0);
        undoNullMove(p);
        if (aborted(p)) return 0;
        if (r >= v) {
            storeLowerBound(key, hashMove, d, r);
            return r;
        }
    }

    // The sequence: below the bound only captures (of what can matter) and
    // checks, or moves whose gain lifts the evaluation above it.
    movegen::MovePicker mp;
    if (eval + TargetsOnlyPerDepth * d + TargetsOnlyBase < v) {
        Bitboard targets = piecesOf<Enemy>(p);
        if (v >= eval + TargetsPerDepth * d + NoPawnsMargin) {
            const Bitboard enemyPawns = p.pieces[pieceOf<Enemy>(Pawn)];
            targets &= ~enemyPawns;
            if (eval::attackSetOf<Us>(p) & enemyPawns) best += AttackedPawnBonus;
            if (d <= ShallowestTargetsDepth && v >= eval + TargetsPerDepth * d + NoMinorsMargin) {
                targets &= ~(p.pieces[pieceOf<Enemy>(Knight)] | p.pieces[pieceOf<Enemy>(LightBishop)] |
                             p.pieces[pieceOf<Enemy>(DarkBishop)]);
                best += MinorsBonus;
                if (v >= eval + TargetsPerDepth * d + NoRooksMargin) {
                    targets &= ~p.pieces[pieceOf<Enemy>(Rook)];
                    best += RooksBonus;
                }
            }
        }
        movegen::startPicker(mp, movegen::StageTargetsChecks, hashMove, targets);
    } else if (d <= ShallowestTargetsDepth && eval + GainSequencePerDepth * d < v) {
        movegen::startPicker(mp, movegen::StageCapturesChecksGain, hashMove, piecesOf<Enemy>(p),
                             v - eval + GainSequencePerDepth * d + GainThresholdBase);
    } else {
        movegen::startPicker(mp, movegen::StageFull, hashMove, piecesOf<Enemy>(p));
    }

    const Bitboard discoverers = kingBlockersOf<Enemy>(st);
    int count = 0;
    while (const MoveEntry e = movegen::nextMove<Us>(p, mp)) {
        const Move m = entryMove(e);
        if (undoesOwnMove(p, m, v)) {
            if (best < 0) best = 0;
            ++count;
            continue;
        }
        const Square from = moveFrom(m);
        const bool uncovers = (squareBit[from] & discoverers) != 0;
        // Late quiet moves whose gain cannot reach the bound.
        if (count >= d && mp.stage == movegen::StageQuiet && !(e & movegen::TacticalBits) && !uncovers && withPieces &&
            gainOf(p, m) + LateMovePerDepth * d + eval < v + LateMoveBase + LateMovePerDepth * count) {
            ++count;
            continue;
        }
        prefetchChild<Us>(p, m);
        // Moves that lose the piece (captures of a smaller piece only near
        // the leaves).
        const bool capture = p.board[moveTo(m)] != Empty;
        if (!(capture && (d > 5 || (e & movegen::ExchangeClassMask))) && !uncovers &&
            p.board[from] != pieceOf<Us>(King) && moveKind(m) != MoveEnPassant && m != hashMove &&
            !movegen::exchangeIsSafe<Us>(e, p)) {
            ++count;
            continue;
        }
        const bool quiet = isQuiet(p, m);
        if (!makeChild<Us>(p, m, v - QuiesceLazyMargin, v + QuiesceLazyMargin)) continue;
        int r;
        if (givesCheck<Us>(p)) {
            // The checks of the gain sequence were searched in its check stage.
            if (mp.stage == movegen::StageGainMoves) {
                unmakeMove<Us>(p, m);
                continue;
            }
            r = -searchShallowInCheck<Enemy>(p, 1 - v, d - 1);
        } else {
            // Late moves that leave the evaluation below the bound.
            if (count >= d && 2 * d - p.current->evalScore < v + count) {
                unmakeMove<Us>(p, m);
                ++count;
                continue;
            }
            r = d > 3 ? -searchShallow<Enemy>(p, 1 - v, d - 2) : -qsearch<Enemy>(p, 1 - v, 0);
        }
        ++count;
        unmakeMove<Us>(p, m);
        if (aborted(p)) return 0;
        if (r >= v) {
            if (quiet) {
                movegen::historyGood(p, m, d);
                movegen::updateKillers(st, m);
            }
            storeLowerBound(key, m, d, r);
            return r;
        }
        if (r > best) best = r;
        if (quiet && eval > v - HistoryBadMargin) movegen::historyBad(p, m, d);
    }
    // The full sequence found no legal move: stalemate.
    if (count == 0 && mp.stage <= movegen::StageTargetsChecks) return 0;
    storeUpperBound(key, d, best);
    return best;
}

template <Color Us>
int searchShallowInCheck(Position& p, int v, int d) {
    constexpr Color Enemy = Them<Us>;
    int value;
    if (zeroWindowEntryDecides(p, v, value)) return value;
    SEARCH_NODE_CHECK(p);

    const std::uint64_t key = p.current->key;
    HashMoveScan scan;
    if (probeZeroWindow(key, v, d, value, scan)) return value;

    int best = p.height - MateScore;
    int skipped = 0;
    MoveEntry list[MoveListSize + 1];
    const MoveEntry* end = orderEvasions<Us>(p, list, scan.move, false, true);
    prefetchChildren<Us>(p, list, end);
    const Move hashMove = list[0] && entryMove(list[0]) == scan.move ? scan.move : 0;
    const int storeDepth = d > 1 ? d : 1;
    for (const MoveEntry* e = list; e < end; ++e) {
        const Move m = entryMove(*e);
        if (undoesOwnMove(p, m, v)) {
            if (best < 0) best = 0;
            continue;
        }
        // Interpositions that lose the piece.
        if ((*e & movegen::TestFlag) && v > -MateThreshold && m != hashMove && !movegen::exchangeIsSafe<Us>(*e, p)) {
            ++skipped;
            continue;
        }
        if (!makeChild<Us>(p, m, v - QuiesceLazyMargin, v + QuiesceLazyMargin)) continue;
        const int big = materialPhase(p) >= 18 ? 1 : 0;
        int r;
        if (givesCheck<Us>(p)) {
            r = -searchShallowInCheck<Enemy>(p, 1 - v, d - 1 + big);
        } else {
            const int nd = d - 2 + big;
            r = nd <= 1 ? -qsearch<Enemy>(p, 1 - v, 0) : -searchShallow<Enemy>(p, 1 - v, nd);
        }
        unmakeMove<Us>(p, m);
        if (aborted(p)) return 0;
        if (r > best) best = r;
        // Independent of best, which may start at v (a mate score near v).
        if (r >= v) {
            storeLowerBound(key, m, storeDepth, r);
            return r;
        }
    }
    if (skipped > 0 && best < -MateThreshold) best = v - 1;
    storeUpperBound(key, storeDepth, best);
    return best;
}

template int searchShallow<White>(Position&, int, int);
template int searchShallow<Black>(Position&, int, int);
template int searchShallowInCheck<White>(Position&, int, int);
template int searchShallowInCheck<Black>(Position&, int, int);

}  // namespace search
