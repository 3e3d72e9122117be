// Iterative deepening and the root move loop: the legal root moves, the
// instant move from the table, aspiration windows, the easy move, and the
// driver that runs a search under the jump point and unwinds after it.
#include "search/root.h"

#include <atomic>
#include <cstring>
#include <mutex>

#include "base/threads.h"
#include "board/fen.h"
#include "movegen/generate.h"
#include "search/busymoves.h"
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

// The score of the last completed iteration, the mark of a score drop;
// below every score until the first iteration of a search completes.
constexpr int NoIterationScore = -OpenLimit;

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

// The root search of one thread: its root list and what it found. The main
// thread's results are the ones the reports and the time control read; a
// helper of the shared-table search keeps its own and reports nothing.
struct RootSearch {
    // The legal root moves in search order, zero-terminated (see RootKeyShift).
    MoveEntry moves[MoveListSize];
    // The score of the last completed iteration, the mark of a score drop.
    int lastIterationScore = NoIterationScore;
    // The root list holds every legal move (in search order) once this is set.
    bool listComplete = false;
    // The lines searched in this search: min(MultiPV, the root's moves).
    int lineTotal = 1;
    RootResults* results;
    // 0 for the main thread, which reports and drives the time control;
    // the thread's index for a helper.
    int helper;
};

RootSearch mainRoot{{}, NoIterationScore, false, 1, &rootResults, 0};

// The depth (half plies) of the main thread's running iteration, which
// helpers of the shared-table search keep up with.
std::atomic<int> mainIterationDepth{0};

// The helpers' results of a shared-table search (ThreadResult, packed: the
// depth from bit 32 on, the score raised by ScoreWordBias in the next 16
// bits, the move in the low 16; 0 while none), which the main thread reads
// for the move it plays.
std::atomic<std::uint64_t> helperResults[base::MaxThreads];
int sharedThreads = 1;

std::uint64_t packResult(const RootResults& r) {
    return static_cast<std::uint64_t>(r.depth) << 32 |
           static_cast<std::uint64_t>((r.score + ScoreWordBias) & 0xFFFF) << 16 | r.bestMove;
}
ThreadResult unpackResult(std::uint64_t c) {
    return {static_cast<Move>(c & 0xFFFF), static_cast<int>((c >> 16) & 0xFFFF) - ScoreWordBias,
            static_cast<int>(c >> 32)};
}
ThreadResult helperResult(int k) { return unpackResult(helperResults[k].load(std::memory_order_relaxed)); }

// A helper's root results changed: the main thread may read them now.
void publishResult(const RootSearch& r) {
    if (r.helper && limits.sharedTable && r.results->bestMove)
        helperResults[r.helper].store(packResult(*r.results), std::memory_order_relaxed);
}

// A new iteration of the main thread: the greatest height reached starts
// again from the root, on every thread.
void clearReachedHeights(RootSearch& r, Position& p) {
    if (r.helper) return;
    std::atomic_ref<std::uint8_t>(p.maxHeight).store(0, std::memory_order_relaxed);
    if (limits.threads > 0) clearThreadHeights();
}

// Stable insertion sort of the list from `first` on, descending, by the
// bits the mask keeps.
void sortRootMoves(RootSearch& r, MoveEntry mask, int first = 0) {
    // An empty list ends at its first entry. The sort used to start at the
    // second one whatever the first held, so a mated or stalemated root
    // sorted the previous search's leftover moves into the list and played
    // one of them, an illegal move.
    if (!r.moves[first]) return;
    for (int i = first + 1; r.moves[i]; ++i) {
        const MoveEntry e = r.moves[i];
        int j = i;
        while (j > first && (r.moves[j - 1] & mask) < (e & mask)) {
            r.moves[j] = r.moves[j - 1];
            --j;
        }
        r.moves[j] = e;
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
void startSearchVerdicts(RootSearch& r) { r.results->easyMove = false; }
void startIterationVerdicts(RootSearch& r) {
    r.results->scoreDropped = false;
    r.results->bestMoveChanged = false;
}

// After the first iteration the best move is an easy one when it is at least
// EasyMoveMargin ahead of the second, or alone; never with several lines,
// each of which is wanted. (The keys are the scores: the sum cannot wrap,
// since no score reaches the top of the word.)
void judgeEasyMove(RootSearch& r) {
    r.results->easyMove = r.lineTotal == 1 && (!r.moves[1] || r.moves[0] >= r.moves[1] + rootKeyOf(EasyMoveMargin));
}

// Each move of the first line's pass: the best move changed when a later
// move beat alpha in its zero-window test; the score dropped when a new best
// move scores more than ScoreDropMargin below the last iteration's score, or
// when the first move fails low. Either ends the easy move.
void judgeRootMove(RootResults& r, int lastIterationScore, bool challenged, bool newBest, bool firstFailedLow,
                   int score) {
    if (challenged) r.bestMoveChanged = true;
    if (newBest)
        r.scoreDropped = score < lastIterationScore - ScoreDropMargin;
    else if (firstFailedLow)
        r.scoreDropped = true;
    if (challenged || ((newBest || firstFailedLow) && r.scoreDropped)) r.easyMove = false;
}

// Root move i, m, of Us at depth d inside (alpha, beta): made, searched
// and taken back; `reports`: the main thread's root, which shows the move in
// a long analysis.
template <Color Us>
RootMoveResult searchRootMove(Position& p, bool firstOfPass, bool reports, int alpha, int beta, int d, Move m, int i) {
    makeMove<Us>(p, m);
    eval::evaluate(p, eval::WidestLo, eval::WidestHi, m);
    const bool check = givesCheck<Us>(p);
    const int ext = p.current->captured || check || passedPawnOn<Us>(p, moveTo(m), 3) ? 1 : 0;
    const int nd = d - 2 + ext;
    if (reports && p.threadIndex == 0 && limits.noClock && d >= 24 && hooks.currentMove) hooks.currentMove(p, m, i + 1);
    const RootMoveResult result = searchMadeRootMove<Us>(p, firstOfPass, alpha, beta, d, nd, check);
    unmakeMove<Us>(p, m);
    return result;
}

}  // namespace

// ---- The root's move loop at a split point: after the first move of the
// main thread's single line, every thread at the split point takes the next
// move of the list, searches it at the pass's alpha so far and records it as
// the root's own loop does. What they find goes to the split's own copy of
// the root's verdicts, which the main thread alone hands on to the root's
// results (the reports and the time control read those): after each of its
// own moves, at its periodic checks and when the split point ends.
struct RootSplit {
    SpinLock lock;  // every field below (taken after the split point's lock, never before)
    MoveEntry* moves;
    int next;  // the next entry of the list to hand out
    int alpha0, alpha, beta, depth;
    int best;  // the pass's best score so far
    int lastIterationScore;
    bool cutoff;      // a move reached beta: no more moves
    bool unreported;  // a new best move that no report showed yet
    RootResults found;
    RootResults* results;
};

namespace {

// The root split of the running search, polled by the main thread's
// periodic check, which it wraps while the split lasts.
RootSplit* polledRootSplit = nullptr;
void (*pollAfterRootSplit)(int) = nullptr;

// The split's findings go to the root's results; a new best move is shown
// when `at`, a copy of the root that no other thread reads, is given. The
// main thread only.
void publishRootSplit(RootSplit& rs, Position* at) {
    RootResults found;
    bool report;
    {
        std::lock_guard<SpinLock> lock(rs.lock);
        found.bestMove = rs.found.bestMove;
        found.score = rs.found.score;
        found.depth = rs.found.depth;
        found.easyMove = rs.found.easyMove;
        found.bestMoveChanged = rs.found.bestMoveChanged;
        found.scoreDropped = rs.found.scoreDropped;
        report = at && rs.unreported;
        if (report) rs.unreported = false;
    }
    RootResults& r = *rs.results;
    r.bestMove = found.bestMove;
    r.score = found.score;
    r.depth = found.depth;
    r.easyMove = found.easyMove;
    r.bestMoveChanged = found.bestMoveChanged;
    r.scoreDropped = found.scoreDropped;
    if (report && found.score < rs.beta && hooks.newBest) hooks.newBest(*at, rs.alpha0, found.score, rs.beta);
}

void pollDuringRootSplit(int depth) {
    publishRootSplit(*polledRootSplit, nullptr);
    if (pollAfterRootSplit) pollAfterRootSplit(depth);
}

template <Color Us>
void rootSplitMoves(RootSplit& rs, Position& s) {
    for (;;) {
        int i, alpha;
        Move m;
        {
            std::lock_guard<SpinLock> lock(rs.lock);
            if (rs.cutoff || !rs.moves[rs.next]) return;
            i = rs.next++;
            m = entryMove(rs.moves[i]);
            alpha = rs.alpha;
        }
        const RootMoveResult result = searchRootMove<Us>(s, false, true, alpha, rs.beta, rs.depth, m, i);
        if (aborted(s)) return;
        const int e = result.score;
        bool cut;
        {
            std::lock_guard<SpinLock> lock(rs.lock);
            const bool newBest = e > rs.alpha;
            // A move searched at an alpha another thread has raised since
            // may score as much as the best move without being it: it sorts
            // right behind the best one, never level with it, where an
            // earlier place in the list would put it first.
            int key = e > alpha ? e : rs.alpha0;
            if (!newBest && key >= rs.alpha && rs.alpha > rs.alpha0) key = rs.alpha - 1;
            rs.moves[i] = withRootKey(rs.moves[i], key);
            // A move searched at an alpha that another has raised since
            // challenges the best one only when it beats the new alpha.
            judgeRootMove(rs.found, rs.lastIterationScore, result.challenged && (newBest || alpha == rs.alpha), newBest,
                          false, e);
            if (e > rs.best) rs.best = e;
            if (newBest) {
                rs.alpha = e;
                rs.found.bestMove = m;
                rs.found.score = e;
                rs.found.depth = rs.depth;
                rs.unreported = true;
            }
            cut = e >= rs.beta && !rs.cutoff;
            if (cut) rs.cutoff = true;
        }
        if (cut) {
            stopOtherWorkers(s);
            return;
        }
        if (s.threadIndex == 0) publishRootSplit(rs, &s);
    }
}

enum class RootSplitEnd { NoSplit, Searched, Stopped };

// The moves of the pass from i on, shared with the idle threads; best and
// alpha follow the split's result. NoSplit when no thread could join.
template <Color Us>
RootSplitEnd splitRootMoves(RootSearch& r, Position& p, int i, int alpha0, int& alpha, int beta, int d, int& best) {
    RootSplit rs;
    rs.moves = r.moves;
    rs.next = i;
    rs.alpha0 = alpha0;
    rs.alpha = alpha;
    rs.beta = beta;
    rs.depth = d;
    rs.best = best;
    rs.lastIterationScore = r.lastIterationScore;
    rs.cutoff = false;
    rs.unreported = false;
    rs.found = *r.results;
    rs.results = r.results;
    polledRootSplit = &rs;
    pollAfterRootSplit = periodicCheckHook;
    periodicCheckHook = pollDuringRootSplit;
    const auto unwrapPoll = [&] {
        periodicCheckHook = pollAfterRootSplit;
        polledRootSplit = nullptr;
    };
    int result;
    bool searched;
    try {
        searched = splitRoot(p, rs, d, beta, alpha, result);
    } catch (...) {
        // Stopped from the periodic check: what the threads found stays.
        unwrapPoll();
        publishRootSplit(rs, nullptr);
        throw;
    }
    unwrapPoll();
    if (!searched) return aborted(p) ? RootSplitEnd::Stopped : RootSplitEnd::NoSplit;
    publishRootSplit(rs, aborted(p) ? nullptr : &p);
    if (aborted(p)) return RootSplitEnd::Stopped;
    best = rs.best;
    alpha = rs.alpha;
    return RootSplitEnd::Searched;
}

// One pass over the root moves from `first` on (the moves before it are the
// lines already found in this iteration, left out). The pass of the first
// line (first = 0) is the root's own: it sets the results and verdicts and
// reports; a later line's pass only orders its part of the list, so that
// the line's move comes first in it.
template <Color Us>
int searchRootMoves(RootSearch& r, Position& p, int alpha, int beta, int d, int first = 0) {
    if (beta > OpenLimit) beta = OpenLimit;
    if (alpha < -OpenLimit) alpha = -OpenLimit;
    const int alpha0 = alpha;
    const bool primary = first == 0;
    const bool reports = primary && !r.helper;
    if (reports && hooks.iterationStarted) hooks.iterationStarted(d / 2);
    for (MoveEntry* e = r.moves + first; *e; ++e) *e = entryMove(*e);
    int best = NoMoveYet;

    // The shared-table search: after the first move, a move another thread
    // is busy with waits until the list's end, as in the node searches (the
    // same deferred list, holding the moves' places counted from 1).
    const bool defers = busy::deferring(d);
    const std::uint64_t key = p.current->key;
    busy::Deferred deferred;
    for (int next = first;;) {
        int i;
        bool replaying = false;
        std::uint32_t stage;
        if (r.moves[next]) {
            i = next++;
        } else if (const MoveEntry place = deferred.take(stage)) {
            i = static_cast<int>(place) - 1;
            replaying = true;
        } else {
            break;
        }
        // After the first move, the main thread's single line shares the
        // rest with the idle threads.
        if (best != NoMoveYet && reports && r.lineTotal == 1 && rootSplits(d) && idleThreadAvailable()) {
            const RootSplitEnd end = splitRootMoves<Us>(r, p, i, alpha0, alpha, beta, d, best);
            if (end == RootSplitEnd::Stopped) return 0;
            if (end == RootSplitEnd::Searched) break;
        }
        const Move m = entryMove(r.moves[i]);
        const std::uint64_t mark = defers ? busy::markOf(key, m) : 0;
        if (mark && !replaying && best != NoMoveYet && busy::isBusy(mark) &&
            deferred.add(static_cast<MoveEntry>(i + 1), 0))
            continue;
        if (mark) busy::enter(mark);
        const RootMoveResult result = searchRootMove<Us>(p, best == NoMoveYet, r.helper == 0, alpha, beta, d, m, i);
        if (mark) busy::leave(mark);
        if (aborted(p)) return 0;

        const int e = result.score;
        r.moves[i] = withRootKey(r.moves[i], e > alpha ? e : alpha0);
        if (primary)
            judgeRootMove(*r.results, r.lastIterationScore, result.challenged, e > alpha, e <= alpha && i == 0, e);
        if (e > best) best = e;
        if (e > alpha && primary) {
            r.results->bestMove = m;
            r.results->score = e;
            r.results->depth = d;
            publishResult(r);
            if (reports && e < beta && r.lineTotal == 1 && hooks.newBest) hooks.newBest(p, alpha0, e, beta);
        }
        if (e > alpha) alpha = e;
        if (e >= beta) break;
    }
    sortRootMoves(r, RootKeyMask, first);
    if (!primary) return best;
    r.results->depth = d;
    if (reports && r.lineTotal == 1 && hooks.iterationEnded) hooks.iterationEnded(p, alpha0, best, beta);
    return best;
}

// An iteration's pass with aspiration windows around `center` from depth 14
// on (the full window before, and for mate scores), widened on the failed
// side until the score falls inside. `center` follows each failure to the
// new bound, as the root's score does for the first line. The window of the
// last pass is left in lo and hi.
template <Color Us>
int aspirationPass(RootSearch& r, Position& p, int d, int first, int& center, int& lo, int& hi) {
    if (d < AspirationFrom || center > MateThreshold || center < -MateThreshold) {
        lo = -OpenLimit;
        hi = OpenLimit;
        return searchRootMoves<Us>(r, p, lo, hi, d, first);
    }
    lo = center - AspirationWidth < -MateThreshold ? -OpenLimit : center - AspirationWidth;
    hi = center + AspirationWidth > MateThreshold ? OpenLimit : center + AspirationWidth;
    int delta = AspirationWidth;
    for (;;) {
        const int v = searchRootMoves<Us>(r, p, lo, hi, d, first);
        // A stopped helper widens nothing: its passes return at once.
        if (aborted(p)) return v;
        if (v <= lo) {
            lo -= delta;
            delta += delta / 2;
            center = lo;
        } else if (v >= hi) {
            hi += delta;
            delta += delta / 2;
            center = hi;
        } else {
            return v;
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
void searchLaterLines(RootSearch& r, Position& p, int d, int firstLo, int firstHi) {
    RootLine found[MaxMultiPV];
    found[0] = {r.results->bestMove, r.results->score, d, firstLo, firstHi};
    for (int k = 1; k < r.lineTotal; ++k) {
        const bool known = k < r.results->lineCount && r.results->lines[k].depth == d - 2;
        int center = known ? r.results->lines[k].score : OpenLimit;  // no window without a score
        int lo, hi;
        const int v = aspirationPass<Us>(r, p, d, k, center, lo, hi);
        if (aborted(p)) return;
        found[k] = {entryMove(r.moves[k]), v, d, lo, hi};
    }
    for (int i = 1; i < r.lineTotal; ++i) {
        const RootLine line = found[i];
        int j = i;
        while (j > 0 && found[j - 1].score < line.score) {
            found[j] = found[j - 1];
            --j;
        }
        found[j] = line;
    }
    for (int k = 0; k < r.lineTotal; ++k) {
        r.moves[k] = found[k].move;
        r.results->lines[k] = found[k];
    }
    r.results->lineCount = r.lineTotal;
    r.results->bestMove = found[0].move;
    r.results->score = found[0].score;
    if (!r.helper && hooks.linesEnded) hooks.linesEnded(p);
}

// The depth of a helper's next iteration: one more ply than its last, and
// never below the main thread's running iteration, which the odd helpers
// search one ply deeper than the main thread, so that the helpers do not all
// search the main thread's tree.
int helperIterationDepth(int helper, int next) {
    const int main = mainIterationDepth.load(std::memory_order_relaxed) + (helper & 1 ? 2 : 0);
    return next > main ? next : main;
}

template <Color Us>
void searchRoot(RootSearch& r, Position& p) {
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
    if (!r.helper && exactDepth >= previousDepth - InstantMoveDepthSlack && exactMove == hashMove && exactMove &&
        instantMoveAllowed && previousDepth >= InstantMoveFrom && movegen::moveIsValid<Us>(p, exactMove) &&
        exactValue > -MateThreshold && exactValue < MateThreshold && !limits.noClock && limits.multiPV <= 1) {
        r.results->score = exactValue;
        r.results->bestMove = exactMove;
        r.results->depth = exactDepth;
        instantMoveAllowed = false;
        const int bound = exactValue - InstantMoveMargin;
        const int depth = previousDepth - InstantMoveDepthSlack;
        const int v = inCheck ? searchExcludeInCheck<Us>(p, bound, depth, exactMove)
                              : searchExclude<Us>(p, bound, depth, exactMove);
        if (v < bound) return;
    }
    if (!r.helper) instantMoveAllowed = true;

    // The legal moves, within "searchmoves" when a search without a clock has
    // one. A list that holds none of them restricts nothing: the answer is
    // then a legal move, never the null move of a position without one.
    int count = 0;
    for (MoveEntry* e = generated; e < end; ++e) {
        const Move m = entryMove(*e);
        if (legalAtRoot<Us>(p, m)) r.moves[count++] = m;
    }
    if (limits.noClock && limits.searchMovesGiven) {
        int listed = 0;
        for (int i = 0; i < count; ++i)
            if (inSearchMoves(entryMove(r.moves[i]))) r.moves[listed++] = r.moves[i];
        if (listed > 0) count = listed;
    }
    r.moves[count] = 0;

    // Order: the hash move, captures by victim then attacker, the rest by code.
    for (int i = 0; i < count; ++i) {
        const Move m = entryMove(r.moves[i]);
        const PieceCode victim = moveKind(m) == MoveCastling ? PieceCode{Empty} : p.board[moveTo(m)];
        if (victim) r.moves[i] |= rootKeyOf((RootValue[victim] + 4080) * 16 - RootValue[p.board[moveFrom(m)]]);
        if (r.moves[i] == hashMove) r.moves[i] |= RootKeyMask;
    }
    sortRootMoves(r, ~MoveEntry{0});
    r.listComplete = true;

    if (count == 0) {
        r.results->score = inCheck ? -MateScore : 0;
        r.results->bestMove = 0;
        r.results->depth = 0;
        return;
    }

    r.lineTotal = limits.multiPV < count ? limits.multiPV : count;
    r.results->lineCount = 0;
    for (int d = 2; d <= MaxIterationDepth; d += 2) {
        if (r.helper)
            d = helperIterationDepth(r.helper, d);
        else
            mainIterationDepth.store(d, std::memory_order_relaxed);
        if (d > MaxIterationDepth) break;
        startIterationVerdicts(r);
        clearReachedHeights(r, p);
        int lo, hi;
        aspirationPass<Us>(r, p, d, 0, r.results->score, lo, hi);
        if (aborted(p)) return;
        if (d == 2) judgeEasyMove(r);
        if (r.lineTotal > 1) searchLaterLines<Us>(r, p, d, lo, hi);
        if (aborted(p)) return;
        r.lastIterationScore = r.results->score;
        if (!r.helper && hooks.iterationDone) hooks.iterationDone(d / 2);
    }
}

// The move to play when the search ended before any root move was searched:
// the first of the ordered root list, or the first legal move found.
template <Color Us>
Move fallbackMove(Position& p) {
    if (mainRoot.listComplete) return entryMove(mainRoot.moves[0]);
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

// After a shared-table search with one line: the vote of the threads on the
// move, whose winner's result becomes the root's (the final report, the move
// played and its ponder move follow it).
void takeVotedResult() {
    if (!limits.sharedTable || mainRoot.lineTotal > 1) return;
    ThreadResult results[base::MaxThreads];
    results[0] = {rootResults.bestMove, rootResults.score, rootResults.depth};
    for (int k = 1; k < sharedThreads; ++k) results[k] = helperResult(k);
    const int k = votedThread(results, sharedThreads);
    if (k <= 0) return;
    rootResults.bestMove = results[k].move;
    rootResults.score = results[k].score;
    rootResults.depth = results[k].depth;
}

}  // namespace

void searchRootSplit(Position& s, SplitPoint& sp, std::unique_lock<SpinLock>& lock) {
    lock.unlock();
    if (whiteToMove(s))
        rootSplitMoves<White>(*sp.root, s);
    else
        rootSplitMoves<Black>(*sp.root, s);
}

bool rootSplitHasMoves(const SplitPoint& sp) {
    RootSplit& rs = *sp.root;
    std::lock_guard<SpinLock> lock(rs.lock);
    return !rs.cutoff && rs.moves[rs.next];
}

int votedThread(const ThreadResult* results, int n) {
    // The floor keeps the lowest score's votes above zero.
    constexpr std::int64_t VoteFloor = 14;
    int lowest = OpenLimit;
    for (int k = 0; k < n; ++k)
        if (results[k].move && results[k].score < lowest) lowest = results[k].score;
    std::int64_t votes[base::MaxThreads] = {};
    for (int k = 0; k < n; ++k)
        if (results[k].move)
            for (int j = 0; j < n; ++j)
                if (results[j].move == results[k].move)
                    votes[j] += (results[k].score - lowest + VoteFloor) * results[k].depth;
    // The first thread whose move has the most votes: the main thread on a tie.
    int chosen = -1;
    for (int k = 0; k < n; ++k)
        if (results[k].move && (chosen < 0 || votes[k] > votes[chosen])) chosen = k;
    if (chosen <= 0 || results[0].move == results[chosen].move) return chosen < 0 ? -1 : 0;
    for (int k = chosen + 1; k < n; ++k)
        if (results[k].move == results[chosen].move &&
            (results[k].depth > results[chosen].depth ||
             (results[k].depth == results[chosen].depth && results[k].score > results[chosen].score)))
            chosen = k;
    return chosen;
}

int reachedHeight(const Position& root) {
    if (limits.threads > 0) return threadMaxHeight();
    return std::atomic_ref<std::uint8_t>(const_cast<std::uint8_t&>(root.maxHeight)).load(std::memory_order_relaxed);
}

void resetRootState() {
    previousDepth = NewGameDepth;
    instantMoveAllowed = false;
    std::memset(mainRoot.moves, 0, sizeof mainRoot.moves);
}

void startSearch(Position& p) {
    if (hooks.started) hooks.started();
    rootResults.score = 0;
    rootResults.depth = 0;
    rootResults.bestMove = 0;
    rootResults.lineCount = 0;
    mainRoot.lineTotal = 1;
    mainRoot.listComplete = false;
    mainIterationDepth.store(0, std::memory_order_relaxed);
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
    mainRoot.lastIterationScore = NoIterationScore;
    startSearchVerdicts(mainRoot);
    searching = true;

    // With several threads the search runs on the main thread's first slot,
    // a copy of the game's position, which the report then reads.
    const bool threaded = limits.threads > 0;
    if (limits.sharedTable) {
        sharedThreads = limits.threads < base::MaxThreads ? limits.threads : base::MaxThreads;
        for (int k = 0; k < sharedThreads; ++k) helperResults[k].store(0, std::memory_order_relaxed);
    }
    busy::startSearch(limits.sharedTable);
    Position& s = threaded ? startWorkers(p, limits.threads, limits.scaling, limits.sharedTable) : p;
    clearReachedHeights(mainRoot, s);
    try {
        if (whiteToMove(s))
            searchRoot<White>(mainRoot, s);
        else
            searchRoot<Black>(mainRoot, s);
    } catch (const SearchJump&) {
        // Stopped from any depth: the moves left on the stack are taken back below.
    }
    if (threaded) stopWorkers();
    busy::endSearch();

    previousDepth = rootResults.depth;
    takeVotedResult();
    searching = false;
    PlyState* const searchRootRecord = s.stateStack + 1;
    while (s.current != searchRootRecord) takeBackTop(s);
    s.height = 0;
    if (!rootResults.bestMove) rootResults.bestMove = whiteToMove(s) ? fallbackMove<White>(s) : fallbackMove<Black>(s);
    if (hooks.finished) hooks.finished(s);
}

void searchAsHelper(Position& s) {
    RootResults results;
    RootSearch r{{}, NoIterationScore, false, 1, &results, static_cast<int>(s.threadIndex)};
    if (whiteToMove(s))
        searchRoot<White>(r, s);
    else
        searchRoot<Black>(r, s);
    PlyState* const searchRootRecord = s.stateStack + 1;
    while (s.current != searchRootRecord) takeBackTop(s);
    s.height = 0;
}

}  // namespace search
