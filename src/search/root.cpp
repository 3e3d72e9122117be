// Iterative deepening and the root move loop: the legal root moves, the
// instant move from the table, aspiration windows, the easy move, and the
// driver that runs a search under the jump point and unwinds after it.
#include "search/root.h"

#include <cstring>

#include "board/fen.h"
#include "movegen/generate.h"
#include "search/parallel.h"
#include "search/rules.h"
#include "search/search.h"
#include "uci/commands.h"
#include "uci/output.h"
#include "uci/platform.h"
#include "uci/report.h"
#include "uci/state.h"
#include "uci/timecontrol.h"

namespace search {

Move rootBestMove = 0;
int rootScore = 0;
int rootDepth = 0;
bool easyMove = false;
bool bestMoveChanged = false;
bool scoreDropped = false;

MoveEntry rootMoves[MoveListSize];
int previousDepth = 1000;
bool instantMoveAllowed = false;
int lastIterationScore = -30000;

namespace {

// The root list holds every legal move (in search order) once this is set.
bool rootListComplete = false;

constexpr int MaxIterationDepth = 250;
constexpr int AspirationFrom = 14;

// Piece values of the root capture keys.
constexpr int RootValue[16] = {0, 1, 3, 0, 3, 3, 5, 9, 0, 1, 3, 0, 3, 3, 5, 9};

// Stable insertion sort, descending, by the bits the mask keeps.
void sortRootMoves(MoveEntry mask) {
    // An empty list ends at its first entry. The sort used to start at the
    // second one whatever the first held, so a mated or stalemated root
    // sorted the previous search's leftover moves into the list and played
    // one of them, an illegal move.
    if (!rootMoves[0]) return;
    for (int i = 1; rootMoves[i]; ++i) {
        const MoveEntry e = rootMoves[i];
        int j = i;
        while (j > 0 && (rootMoves[j - 1] & mask) < (e & mask)) {
            rootMoves[j] = rootMoves[j - 1];
            --j;
        }
        rootMoves[j] = e;
    }
}

bool inSearchMoves(Move m) {
    for (const Move* s = uci::searchMoves; *s; ++s)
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

template <Color Us>
int searchRootMoves(Position& p, int alpha, int beta, int d) {
    constexpr Color Enemy = Them<Us>;
    if (beta > OpenLimit) beta = OpenLimit;
    if (alpha < -OpenLimit) alpha = -OpenLimit;
    const int alpha0 = alpha;
    uci::printLine("info depth %d\n", d / 2);
    for (MoveEntry* e = rootMoves; *e; ++e) *e &= 0x7FFF;
    int best = NoMoveYet;

    for (int i = 0; rootMoves[i]; ++i) {
        const Move m = entryMove(rootMoves[i]);
        makeMove<Us>(p, m);
        eval::evaluate(p, eval::WidestLo, eval::WidestHi, m);
        const bool check = givesCheck<Us>(p);
        const int ext = p.current->captured || check || passedPawnOn<Us>(p, moveTo(m), 3) ? 1 : 0;
        const int nd = d - 2 + ext;
        if (uci::noClock && d >= 24) {
            char text[8];
            uci::printLine("info currmove %s currmovenumber %d\n", moveToText(m, text, p), i + 1);
        }

        int e;
        auto openSearch = [&](int lo, int hi, int depth) { return -searchPV<Enemy>(p, -hi, -lo, depth, check); };
        auto cutTest = [&] {
            return check ? -searchCutInCheck<Enemy>(p, -alpha, nd) : -searchCut<Enemy>(p, -alpha, nd);
        };
        // A move that beat alpha in a zero-window test: confirm, then search
        // it with the whole window.
        auto confirm = [&](int r) {
            if (r <= alpha) return alpha;
            bestMoveChanged = true;
            easyMove = false;
            if (openSearch(alpha, alpha + 1, nd) <= alpha) return alpha;
            const int s = openSearch(alpha, beta, nd);
            return s > alpha ? s : alpha;
        };
        if (best == NoMoveYet || d <= 2) {
            e = openSearch(alpha, beta, nd);
        } else if (nd <= 7) {
            e = confirm(check ? -searchShallowInCheck<Enemy>(p, -alpha, nd) : -searchShallow<Enemy>(p, -alpha, nd));
        } else if (nd >= 16 && uci::noClock) {
            // Stepped zero-window searches: a move that keeps beating alpha
            // at growing depths is searched to the end.
            int s = alpha;
            bool allSteps = true;
            for (int step = 12; step >= 0; step -= 4) {
                s = openSearch(alpha, alpha + 1, nd - step);
                if (s <= alpha && step > 0) {
                    allSteps = false;
                    break;
                }
            }
            if (allSteps) {
                bestMoveChanged = true;
                easyMove = false;
                if (s <= alpha) {
                    e = alpha;
                } else {
                    e = openSearch(alpha, beta, nd);
                    if (e <= alpha) e = alpha;
                }
            } else {
                e = confirm(cutTest());
            }
        } else {
            e = confirm(cutTest());
        }
        unmakeMove<Us>(p, m);
        if (aborted(p)) return 0;

        const int keyScore = e > alpha ? e : alpha0;
        rootMoves[i] = (rootMoves[i] & 0xFFFF) | (static_cast<MoveEntry>((keyScore + 32768) & 0xFFFF) << 16);
        if (e > best) {
            best = e;
            if (e > alpha) {
                rootBestMove = m;
                rootScore = e;
                rootDepth = d;
                if (e < beta) uci::printSearchInfo(p, uci::elapsedMicroseconds(), alpha0, e, beta);
                scoreDropped = e < lastIterationScore - 25;
                if (scoreDropped) easyMove = false;
            }
        }
        if (e > alpha) {
            alpha = e;
        } else if (i == 0) {
            scoreDropped = true;
            easyMove = false;
        }
        if (e >= beta) break;
    }
    sortRootMoves(0xFFFF0000u);
    rootDepth = d;
    uci::printSearchInfo(p, uci::elapsedMicroseconds(), alpha0, best, beta);
    return best;
}

template <Color Us>
void searchRoot(Position& p) {
    constexpr Color Enemy = Them<Us>;
    eval::evaluate(p, eval::WidestLo, eval::WidestHi, 0);
    const bool inCheck = checkersOf<Us>(*p.current) != 0;
    MoveEntry generated[2 * MoveListSize];
    MoveEntry* end = inCheck ? movegen::generateEvasions<Us>(p, generated, ~Bitboard{0})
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

    // The instant move: a deep exact result that no other move comes near.
    if (exactDepth >= previousDepth - 6 && exactMove == hashMove && exactMove && instantMoveAllowed &&
        previousDepth >= 18 && movegen::moveIsValid<Us>(p, exactMove) && exactValue >= -24999 &&
        exactValue <= 24999 && !uci::noClock) {
        rootScore = exactValue;
        rootBestMove = exactMove;
        rootDepth = exactDepth;
        instantMoveAllowed = false;
        const int r = inCheck ? searchExcludeInCheck<Us>(p, exactValue - 50, previousDepth - 6, exactMove)
                              : searchExclude<Us>(p, exactValue - 50, previousDepth - 6, exactMove);
        if (r < exactValue - 50) return;
    }
    instantMoveAllowed = true;

    // The legal moves, within "searchmoves" when a search without a clock has one.
    int count = 0;
    for (MoveEntry* e = generated; e < end; ++e) {
        const Move m = entryMove(*e);
        if (!legalAtRoot<Us>(p, m)) continue;
        if (uci::noClock && uci::searchMovesGiven && !inSearchMoves(m)) continue;
        rootMoves[count++] = m;
    }
    rootMoves[count] = 0;

    // Order: the hash move, captures by victim then attacker, the rest by code.
    for (int i = 0; i < count; ++i) {
        const Move m = entryMove(rootMoves[i]);
        const PieceCode victim = moveKind(m) == MoveCastling ? PieceCode{Empty} : p.board[moveTo(m)];
        if (victim)
            rootMoves[i] |= static_cast<MoveEntry>((RootValue[victim] + 4080) * 16 - RootValue[p.board[moveFrom(m)]]) << 16;
        if (rootMoves[i] == hashMove) rootMoves[i] |= 0xFFFF0000u;
    }
    sortRootMoves(0xFFFFFFFFu);
    rootListComplete = true;

    if (count == 0) {
        rootScore = inCheck ? -MateScore : 0;
        rootBestMove = 0;
        rootDepth = 0;
        return;
    }

    for (int d = 2; d <= MaxIterationDepth; d += 2) {
        scoreDropped = false;
        bestMoveChanged = false;
        if (d < AspirationFrom || rootScore > MateThreshold || rootScore < -MateThreshold) {
            searchRootMoves<Us>(p, -OpenLimit, OpenLimit, d);
        } else {
            int lo = rootScore - 8 < -MateThreshold ? -OpenLimit : rootScore - 8;
            int hi = rootScore + 8 > MateThreshold ? OpenLimit : rootScore + 8;
            int delta = 8;
            for (;;) {
                const int r = searchRootMoves<Us>(p, lo, hi, d);
                if (r <= lo) {
                    lo -= delta;
                    delta += delta / 2;
                    rootScore = lo;
                } else if (r >= hi) {
                    hi += delta;
                    delta += delta / 2;
                    rootScore = hi;
                } else {
                    break;
                }
            }
        }
        if (d == 2)
            // About 200 points ahead of the second move (the keys never reach
            // the top of the word, so the sum cannot wrap).
            easyMove = !rootMoves[1] || rootMoves[0] >= rootMoves[1] + 0xC80000u;
        lastIterationScore = rootScore;
        uci::periodicCheck(d / 2);
    }
}

// The move to play when the search ended before any root move was searched:
// the first of the ordered root list, or the first legal move found.
template <Color Us>
Move fallbackMove(Position& p) {
    if (rootListComplete) return entryMove(rootMoves[0]);
    MoveEntry list[2 * MoveListSize];
    MoveEntry* end = movegen::generateAllMoves<Us>(p, list);
    for (MoveEntry* e = list; e < end; ++e) {
        const Move m = entryMove(*e);
        if (legalAtRoot<Us>(p, m) && !(uci::noClock && uci::searchMovesGiven && !inSearchMoves(m))) return m;
    }
    return 0;
}

}  // namespace

void resetRootState() {
    previousDepth = 1000;
    instantMoveAllowed = false;
}

void startSearch(Position& p) {
    uci::newGamePending = false;
    uci::startClocks();
    uci::ponderHit = false;
    rootScore = 0;
    rootDepth = 0;
    rootBestMove = 0;
    rootListComplete = false;
    p.stop = 0;

    // The key history of the game, and which of its positions count for
    // repetitions: without a clock only those seen twice before the root.
    p.keyCount = static_cast<std::uint64_t>(-1);
    for (PlyState* q = p.stateStack; q <= p.current; ++q) p.keyHistory[++p.keyCount] = q->key;
    if (uci::noClock) {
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
    std::memset(root + 1, 0, 254 * sizeof(PlyState));
    std::memset(p.stateStack, 0, sizeof(PlyState));
    p.current = root;
    p.height = 0;

    searchAge = static_cast<std::uint8_t>(searchAge + 1);
    lastIterationScore = -30000;
    easyMove = false;
    uci::searching = true;

    // With several threads the search runs on the main thread's first slot,
    // a copy of the game's position, which the report then reads.
    const bool threaded = uci::multiThreadMode;
    Position& s = threaded ? startWorkers(p) : p;
    try {
        if (whiteToMove(s))
            searchRoot<White>(s);
        else
            searchRoot<Black>(s);
    } catch (const uci::SearchJump&) {
        // Stopped from any depth: the moves left on the stack are taken back below.
    }
    if (threaded) stopWorkers();

    previousDepth = rootDepth;
    uci::searching = false;
    PlyState* const searchRootRecord = s.stateStack + 1;
    while (s.current != searchRootRecord) takeBackTop(s);
    s.height = 0;
    if (!rootBestMove) rootBestMove = whiteToMove(s) ? fallbackMove<White>(s) : fallbackMove<Black>(s);
    uci::finishSearch(s);
}

}  // namespace search
