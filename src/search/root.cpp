// Iterative deepening and the root move loop: the legal root moves, the
// instant move from the table, aspiration windows, the easy move, and the
// driver that runs a search under the jump point and unwinds after it.
#include "search/root.h"

#include <atomic>
#include <cstring>

#include "board/fen.h"
#include "movegen/generate.h"
#include "search/parallel.h"
#include "search/rules.h"
#include "search/search.h"

namespace search {

using namespace board;

RootResults rootResults;
bool searching = false;
SearchLimits limits;
SearchHooks hooks;

int previousDepth = NewGameDepth;
bool instantMoveAllowed = false;

namespace {

// The legal root moves in search order, zero-terminated (see RootKeyShift).
MoveEntry rootMoves[MoveListSize];

// The score of the last completed iteration, the mark of a score drop;
// below every score until the first iteration of a search completes.
constexpr int NoIterationScore = -OpenLimit;
int lastIterationScore = NoIterationScore;

// The root list holds every legal move (in search order) once this is set.
bool rootListComplete = false;

// Iterations up to this many half plies; aspiration windows from the
// iteration of AspirationFrom on, AspirationWidth on each side at first.
constexpr int MaxIterationDepth = 250, AspirationFrom = 14, AspirationWidth = 8;

// The verdicts: a new best move more than ScoreDropMargin below the last
// iteration's score drops it; the best move is an easy one when it is
// EasyMoveMargin ahead of the second after the first iteration.
constexpr int ScoreDropMargin = 25, EasyMoveMargin = 200;
// The instant move: after a search at least InstantMoveFrom deep, a table
// result at least as deep as that search less InstantMoveDepthSlack, which
// no other move comes within InstantMoveMargin of.
constexpr int InstantMoveFrom = 18, InstantMoveDepthSlack = 6, InstantMoveMargin = 50;

// An entry of the root list: the move in the low 16 bits and its ordering
// key in the high 16: the hash move's top key and the capture keys before
// the first iteration, then the score of its last pass (raised by
// ScoreWordBias into an unsigned word).
constexpr int RootKeyShift = 16;
constexpr MoveEntry RootKeyMask = 0xFFFF0000u;
constexpr MoveEntry rootKeyOf(int key) { return static_cast<MoveEntry>(key) << RootKeyShift; }
constexpr MoveEntry withRootKey(MoveEntry e, int score) {
    return (e & ~RootKeyMask) | rootKeyOf((score + ScoreWordBias) & 0xFFFF);
}

// Piece values of the root capture keys.
constexpr int RootValue[16] = {0, 1, 3, 0, 3, 3, 5, 9, 0, 1, 3, 0, 3, 3, 5, 9};

// The lines searched in this search: min(MultiPV, the root's moves).
int lineTotal = 1;

// A new iteration: the greatest height reached starts again from the root.
void clearReachedHeights(Position& p) {
    std::atomic_ref<std::uint8_t>(p.maxHeight).store(0, std::memory_order_relaxed);
    if (limits.threads > 0) clearThreadHeights();
}

// Stable insertion sort of the list from `first` on, descending, by the
// bits the mask keeps.
void sortRootMoves(MoveEntry mask, int first = 0) {
    // An empty list ends at its first entry. The sort used to start at the
    // second one whatever the first held, so a mated or stalemated root
    // sorted the previous search's leftover moves into the list and played
    // one of them, an illegal move.
    if (!rootMoves[first]) return;
    for (int i = first + 1; rootMoves[i]; ++i) {
        const MoveEntry e = rootMoves[i];
        int j = i;
        while (j > first && (rootMoves[j - 1] & mask) < (e & mask)) {
            rootMoves[j] = rootMoves[j - 1];
            --j;
        }
        rootMoves[j] = e;
    }
}

bool inSearchMoves(Move m) {
    for (const Move* s = limits.searchMoves; *s; ++s)
        if (*s == m) return true;
    return false;
}

template <Color Us>
bool legalAtRoot(Position& p, Move m) {
    makeMove<Us>(p, m);
    eval::evaluate(p, eval::WidestLo, eval::WidestHi, m);
    const bool legal = !checkersOf<Us>(*p.current);
    unmakeMove<Us>(p, m);
    return legal;
}

// What the search of one root move found: its score (alpha when it did not
// beat alpha), and whether it beat alpha in a zero-window test, which makes
// it a challenger of the best move.
struct RootMoveResult {
    int score;
    bool challenged;
};

// A root move of Us that is not the first of its pass, once it is made: a
// zero-window test at alpha (the shallow search up to depth 7, a cut node
// deeper; nd is at least 2 here); a move that beats alpha in it is confirmed
// by a zero-window search at full depth, then searched with the whole window.
template <Color Us>
RootMoveResult testRootMove(Position& p, int alpha, int beta, int nd, bool check) {
    constexpr Color Enemy = Them<Us>;
    if (zeroWindowChild<Us, true>(p, alpha + 1, nd, check) <= alpha) return {alpha, false};
    if (-searchPV<Enemy>(p, -alpha - 1, -alpha, nd, check) <= alpha) return {alpha, true};
    const int s = -searchPV<Enemy>(p, -beta, -alpha, nd, check);
    return {s > alpha ? s : alpha, true};
}

// A root move of Us once it is made, at the remaining depth nd inside (alpha,
// beta): the first move of a pass, and every move of the first iteration,
// with the whole window; a later one by the zero-window test, or, in a long
// analysis without a clock from depth 16 on, by stepped zero-window searches
// at growing depths: a move that keeps beating alpha is searched to the end,
// one that fails a step before the last goes to the zero-window test.
template <Color Us>
RootMoveResult searchMadeRootMove(Position& p, bool firstOfPass, int alpha, int beta, int d, int nd, bool check) {
    constexpr Color Enemy = Them<Us>;
    const auto openSearch = [&](int lo, int hi, int depth) { return -searchPV<Enemy>(p, -hi, -lo, depth, check); };
    if (firstOfPass || d <= 2) return {openSearch(alpha, beta, nd), false};
    if (nd < 16 || !limits.noClock) return testRootMove<Us>(p, alpha, beta, nd, check);
    int s = alpha;
    for (int step = 12; step >= 0; step -= 4) {
        s = openSearch(alpha, alpha + 1, nd - step);
        if (s <= alpha && step > 0) return testRootMove<Us>(p, alpha, beta, nd, check);
    }
    if (s <= alpha) return {alpha, true};
    const int e = openSearch(alpha, beta, nd);
    return {e > alpha ? e : alpha, true};
}

// ---- The verdicts that the time control reads after each iteration, all
// set here: the easy move (one move stands out), the best move changed and
// the score dropped (in this iteration).

// A search starts without an easy move; each iteration without a change.
void startSearchVerdicts() { rootResults.easyMove = false; }
void startIterationVerdicts() {
    rootResults.scoreDropped = false;
    rootResults.bestMoveChanged = false;
}

// After the first iteration the best move is an easy one when it is at least
// EasyMoveMargin ahead of the second, or alone; never with several lines,
// each of which is wanted. (The keys are the scores: the sum cannot wrap,
// since no score reaches the top of the word.)
void judgeEasyMove() {
    rootResults.easyMove =
        lineTotal == 1 && (!rootMoves[1] || rootMoves[0] >= rootMoves[1] + rootKeyOf(EasyMoveMargin));
}

// Each move of the first line's pass: the best move changed when a later
// move beat alpha in its zero-window test; the score dropped when a new best
// move scores more than ScoreDropMargin below the last iteration's score, or
// when the first move fails low. Either ends the easy move.
void judgeRootMove(bool challenged, bool newBest, bool firstFailedLow, int score) {
    RootResults& r = rootResults;
    if (challenged) r.bestMoveChanged = true;
    if (newBest)
        r.scoreDropped = score < lastIterationScore - ScoreDropMargin;
    else if (firstFailedLow)
        r.scoreDropped = true;
    if (challenged || ((newBest || firstFailedLow) && r.scoreDropped)) r.easyMove = false;
}

// One pass over the root moves from `first` on (the moves before it are the
// lines already found in this iteration, left out). The pass of the first
// line (first = 0) is the root's own: it sets the results and verdicts and
// reports; a later line's pass only orders its part of the list, so that
// the line's move comes first in it.
template <Color Us>
int searchRootMoves(Position& p, int alpha, int beta, int d, int first = 0) {
    if (beta > OpenLimit) beta = OpenLimit;
    if (alpha < -OpenLimit) alpha = -OpenLimit;
    const int alpha0 = alpha;
    const bool primary = first == 0;
    if (primary && hooks.iterationStarted) hooks.iterationStarted(d / 2);
    for (MoveEntry* e = rootMoves + first; *e; ++e) *e = entryMove(*e);
    int best = NoMoveYet;

    for (int i = first; rootMoves[i]; ++i) {
        const Move m = entryMove(rootMoves[i]);
        makeMove<Us>(p, m);
        eval::evaluate(p, eval::WidestLo, eval::WidestHi, m);
        const bool check = givesCheck<Us>(p);
        const int ext = p.current->captured || check || passedPawnOn<Us>(p, moveTo(m), 3) ? 1 : 0;
        const int nd = d - 2 + ext;
        if (limits.noClock && d >= 24 && hooks.currentMove) hooks.currentMove(p, m, i + 1);
        const RootMoveResult result = searchMadeRootMove<Us>(p, best == NoMoveYet, alpha, beta, d, nd, check);
        unmakeMove<Us>(p, m);
        if (aborted(p)) return 0;

        const int e = result.score;
        rootMoves[i] = withRootKey(rootMoves[i], e > alpha ? e : alpha0);
        if (primary) judgeRootMove(result.challenged, e > alpha, e <= alpha && i == 0, e);
        if (e > best) best = e;
        if (e > alpha && primary) {
            rootResults.bestMove = m;
            rootResults.score = e;
            rootResults.depth = d;
            if (e < beta && lineTotal == 1 && hooks.newBest) hooks.newBest(p, alpha0, e, beta);
        }
        if (e > alpha) alpha = e;
        if (e >= beta) break;
    }
    sortRootMoves(RootKeyMask, first);
    if (!primary) return best;
    rootResults.depth = d;
    if (lineTotal == 1 && hooks.iterationEnded) hooks.iterationEnded(p, alpha0, best, beta);
    return best;
}

// An iteration's pass with aspiration windows around `center` from depth 14
// on (the full window before, and for mate scores), widened on the failed
// side until the score falls inside. `center` follows each failure to the
// new bound, as the root's score does for the first line. The window of the
// last pass is left in lo and hi.
template <Color Us>
int aspirationPass(Position& p, int d, int first, int& center, int& lo, int& hi) {
    if (d < AspirationFrom || center > MateThreshold || center < -MateThreshold) {
        lo = -OpenLimit;
        hi = OpenLimit;
        return searchRootMoves<Us>(p, lo, hi, d, first);
    }
    lo = center - AspirationWidth < -MateThreshold ? -OpenLimit : center - AspirationWidth;
    hi = center + AspirationWidth > MateThreshold ? OpenLimit : center + AspirationWidth;
    int delta = AspirationWidth;
    for (;;) {
        const int r = searchRootMoves<Us>(p, lo, hi, d, first);
        if (r <= lo) {
            lo -= delta;
            delta += delta / 2;
            center = lo;
        } else if (r >= hi) {
            hi += delta;
            delta += delta / 2;
            center = hi;
        } else {
            return r;
        }
    }
}

// Several lines (MultiPV): after the first line's pass, line k is searched
// as a pass of its own over the moves that no earlier line took, with its
// own aspiration window around its score of the last iteration, reusing the
// table that the earlier lines filled. The lines are then ordered by score
// (stable), the root's move and score follow the best of them, and the
// iteration's lines are reported together.
template <Color Us>
void searchLaterLines(Position& p, int d, int firstLo, int firstHi) {
    RootLine found[MaxMultiPV];
    found[0] = {rootResults.bestMove, rootResults.score, d, firstLo, firstHi};
    for (int k = 1; k < lineTotal; ++k) {
        const bool known = k < rootResults.lineCount && rootResults.lines[k].depth == d - 2;
        int center = known ? rootResults.lines[k].score : OpenLimit;  // no window without a score
        int lo, hi;
        const int r = aspirationPass<Us>(p, d, k, center, lo, hi);
        found[k] = {entryMove(rootMoves[k]), r, d, lo, hi};
    }
    for (int i = 1; i < lineTotal; ++i) {
        const RootLine line = found[i];
        int j = i;
        while (j > 0 && found[j - 1].score < line.score) {
            found[j] = found[j - 1];
            --j;
        }
        found[j] = line;
    }
    for (int k = 0; k < lineTotal; ++k) {
        rootMoves[k] = found[k].move;
        rootResults.lines[k] = found[k];
    }
    rootResults.lineCount = lineTotal;
    rootResults.bestMove = found[0].move;
    rootResults.score = found[0].score;
    if (hooks.linesEnded) hooks.linesEnded(p);
}

template <Color Us>
void searchRoot(Position& p) {
    constexpr Color Enemy = Them<Us>;
    eval::evaluate(p, eval::WidestLo, eval::WidestHi, 0);
    const bool inCheck = checkersOf<Us>(*p.current) != 0;
    MoveEntry generated[2 * MoveListSize];
    MoveEntry* end =
        inCheck ? movegen::generateEvasions<Us>(p, generated, ~Bitboard{0})
                : movegen::generateQuietMoves<Us>(p, movegen::generateCaptures<Us>(p, generated, piecesOf<Enemy>(p)));

    // The table at the root: an exact result and the hash move.
    const std::uint64_t key = p.current->key;
    int exactValue = 0, exactDepth = -1;
    Move exactMove = 0;
    DeepestLowerScan scan;
    scanBucket(key, [&](const TransEntry& e, TransEntry*) {
        if (e.flags & ExactResult) {
            exactValue = e.upperValue;
            exactDepth = e.lowerDepth;
            exactMove = e.move;
        }
        scan.consider(e);
        return false;
    });
    const Move hashMove = scan.move;

    // The instant move: a deep exact result that no other move comes near
    // (never with several lines: each of them is wanted).
    if (exactDepth >= previousDepth - InstantMoveDepthSlack && exactMove == hashMove && exactMove &&
        instantMoveAllowed && previousDepth >= InstantMoveFrom && movegen::moveIsValid<Us>(p, exactMove) &&
        exactValue > -MateThreshold && exactValue < MateThreshold && !limits.noClock && limits.multiPV <= 1) {
        rootResults.score = exactValue;
        rootResults.bestMove = exactMove;
        rootResults.depth = exactDepth;
        instantMoveAllowed = false;
        const int bound = exactValue - InstantMoveMargin;
        const int depth = previousDepth - InstantMoveDepthSlack;
        const int r = inCheck ? searchExcludeInCheck<Us>(p, bound, depth, exactMove)
                              : searchExclude<Us>(p, bound, depth, exactMove);
        if (r < bound) return;
    }
    instantMoveAllowed = true;

    // The legal moves, within "searchmoves" when a search without a clock has
    // one. A list that holds none of them restricts nothing: the answer is
    // then a legal move, never the null move of a position without one.
    int count = 0;
    for (MoveEntry* e = generated; e < end; ++e) {
        const Move m = entryMove(*e);
        if (legalAtRoot<Us>(p, m)) rootMoves[count++] = m;
    }
    if (limits.noClock && limits.searchMovesGiven) {
        int listed = 0;
        for (int i = 0; i < count; ++i)
            if (inSearchMoves(entryMove(rootMoves[i]))) rootMoves[listed++] = rootMoves[i];
        if (listed > 0) count = listed;
    }
    rootMoves[count] = 0;

    // Order: the hash move, captures by victim then attacker, the rest by code.
    for (int i = 0; i < count; ++i) {
        const Move m = entryMove(rootMoves[i]);
        const PieceCode victim = moveKind(m) == MoveCastling ? PieceCode{Empty} : p.board[moveTo(m)];
        if (victim) rootMoves[i] |= rootKeyOf((RootValue[victim] + 4080) * 16 - RootValue[p.board[moveFrom(m)]]);
        if (rootMoves[i] == hashMove) rootMoves[i] |= RootKeyMask;
    }
    sortRootMoves(~MoveEntry{0});
    rootListComplete = true;

    if (count == 0) {
        rootResults.score = inCheck ? -MateScore : 0;
        rootResults.bestMove = 0;
        rootResults.depth = 0;
        return;
    }

    lineTotal = limits.multiPV < count ? limits.multiPV : count;
    rootResults.lineCount = 0;
    for (int d = 2; d <= MaxIterationDepth; d += 2) {
        startIterationVerdicts();
        clearReachedHeights(p);
        int lo, hi;
        aspirationPass<Us>(p, d, 0, rootResults.score, lo, hi);
        if (d == 2) judgeEasyMove();
        if (lineTotal > 1) searchLaterLines<Us>(p, d, lo, hi);
        lastIterationScore = rootResults.score;
        if (hooks.iterationDone) hooks.iterationDone(d / 2);
    }
}

// The move to play when the search ended before any root move was searched:
// the first of the ordered root list, or the first legal move found.
template <Color Us>
Move fallbackMove(Position& p) {
    if (rootListComplete) return entryMove(rootMoves[0]);
    MoveEntry list[2 * MoveListSize];
    MoveEntry* end = movegen::generateAllMoves<Us>(p, list);
    Move firstLegal = 0;
    for (MoveEntry* e = list; e < end; ++e) {
        const Move m = entryMove(*e);
        if (!legalAtRoot<Us>(p, m)) continue;
        if (!(limits.noClock && limits.searchMovesGiven) || inSearchMoves(m)) return m;
        if (!firstLegal) firstLegal = m;
    }
    return firstLegal;
}

}  // namespace

int reachedHeight(const Position& root) {
    if (limits.threads > 0) return threadMaxHeight();
    return std::atomic_ref<std::uint8_t>(const_cast<std::uint8_t&>(root.maxHeight)).load(std::memory_order_relaxed);
}

void resetRootState() {
    previousDepth = NewGameDepth;
    instantMoveAllowed = false;
    std::memset(rootMoves, 0, sizeof rootMoves);
}

void startSearch(Position& p) {
    if (hooks.started) hooks.started();
    rootResults.score = 0;
    rootResults.depth = 0;
    rootResults.bestMove = 0;
    rootResults.lineCount = 0;
    lineTotal = 1;
    rootListComplete = false;
    p.stop = 0;

    // The key history of the game, and which of its positions count for
    // repetitions: without a clock only those seen twice before the root.
    p.keyCount = static_cast<std::uint64_t>(-1);
    for (PlyState* q = p.stateStack; q <= p.current; ++q) p.keyHistory[++p.keyCount] = q->key;
    if (limits.noClock) {
        const std::uint64_t base = p.keyCount - static_cast<std::uint64_t>(p.current - p.stateStack);
        for (PlyState* q = p.stateStack; q < p.current; ++q) {
            bool seenAgain = false;
            for (PlyState* later = q + 2; later < p.current; later += 2)
                if (later->key == q->key) seenAgain = true;
            if (!seenAgain) p.keyHistory[base + static_cast<std::uint64_t>(q - p.stateStack)] = 0;
            (q + 1)->move = 0;
        }
    }

    globalNodeCount = 0;
    p.nodes = 0;

    // The root record becomes the second of the stack; the records around it
    // start empty (killers included).
    PlyState* const root = p.stateStack + 1;
    if (p.current != root) std::memcpy(root, p.current, sizeof(PlyState));
    std::memset(root + 1, 0, RecordsAboveRoot * sizeof(PlyState));
    std::memset(p.stateStack, 0, sizeof(PlyState));
    p.current = root;
    p.height = 0;

    searchAge = static_cast<std::uint8_t>(searchAge + 1);
    lastIterationScore = NoIterationScore;
    startSearchVerdicts();
    searching = true;

    // With several threads the search runs on the main thread's first slot,
    // a copy of the game's position, which the report then reads.
    const bool threaded = limits.threads > 0;
    Position& s = threaded ? startWorkers(p, limits.threads, limits.scaling) : p;
    clearReachedHeights(s);
    try {
        if (whiteToMove(s))
            searchRoot<White>(s);
        else
            searchRoot<Black>(s);
    } catch (const SearchJump&) {
        // Stopped from any depth: the moves left on the stack are taken back below.
    }
    if (threaded) stopWorkers();

    previousDepth = rootResults.depth;
    searching = false;
    PlyState* const searchRootRecord = s.stateStack + 1;
    while (s.current != searchRootRecord) takeBackTop(s);
    s.height = 0;
    if (!rootResults.bestMove) rootResults.bestMove = whiteToMove(s) ? fallbackMove<White>(s) : fallbackMove<Black>(s);
    if (hooks.finished) hooks.finished(s);
}

}  // namespace search
