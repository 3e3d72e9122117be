#include "uci/report.h"

#include <cstdio>
#include <cstring>

#include "board/fen.h"
#include "board/makemove.h"
#include "eval/evaluate.h"
#include "movegen/generate.h"
#include "movegen/picker.h"
#include "search/parallel.h"
#include "search/root.h"
#include "search/transtable.h"
#include "uci/commands.h"
#include "uci/output.h"
#include "uci/platform.h"
#include "uci/state.h"
#include "uci/timecontrol.h"

namespace uci {

using namespace board;

std::uint64_t totalNodes() {
    if (multiThreadMode) return search::threadNodes();
    return mainPosition.nodes;
}

char* scoreText(int score, char* buffer) {
    if (score > 28976)
        std::snprintf(buffer, 24, "mate %d", (30001 - score) / 2);
    else if (score < -28976)
        std::snprintf(buffer, 24, "mate %d", (-30000 - score) / 2);
    else
        std::snprintf(buffer, 24, "cp %d", score);
    return buffer;
}

const char* boundWord(int alpha, int score, int beta) {
    if (score <= alpha) return "upperbound";
    if (score >= beta) return "lowerbound";
    return "score";
}

namespace {

// Plays m (not counted) and computes the new position's attack information.
void playAndEvaluate(Position& p, Move m) {
    makeMoveUncounted(p, m);
    eval::evaluate(p, eval::WidestLo, eval::WidestHi, m);
}

// The side that has just moved left its own king attacked.
bool moverInCheck(const Position& p) { return whiteToMove(p) ? kingAttacked<Black>(p) : kingAttacked<White>(p); }

// Takes back the moves made since `root`.
void unwindTo(Position& p, const PlyState* root) {
    while (p.current != root) unmakeLastMove(p, p.current->move);
}

Move pvTableMove(std::uint64_t key) {
    const search::PvEntry* bucket = search::pvBucket(key);
    for (int i = 0; i < 4; ++i) {
        const search::PvEntry e = search::loadPvEntry(bucket + i);
        if (e.key == key) return e.move;
    }
    return 0;
}

Move transTableMove(std::uint64_t key) {
    const search::TransEntry* bucket = search::transBucket(key);
    const std::uint32_t check = static_cast<std::uint32_t>(key >> 32);
    for (int i = 0; i < 4; ++i) {
        const search::TransEntry e = search::loadTransEntry(bucket + i);
        if (e.check == check) return e.move;
    }
    return 0;
}

// The principal variation, rebuilt from the tables by replaying it from the
// root. It ends where the tables have no move, at a move the generators do
// not give, at a move that leaves the mover's king attacked (a table entry
// of another position with the same key), when the line comes back to a
// position already on it, or after 250 positions.
void principalVariation(Position& p, char* text) {
    constexpr int MaxKeys = 256;
    std::uint64_t keys[MaxKeys];
    int keyCount = 0;
    const PlyState* root = p.current;
    keys[keyCount++] = root->key;
    Move m = search::rootBestMove;
    char* out = text;
    char move[8];
    out += std::sprintf(out, "%s", moveToText(m, move, p));
    if (m) playAndEvaluate(p, m);
    while (m) {
        const std::uint64_t key = p.current->key;
        bool repeated = false;
        for (int i = 0; i < keyCount; ++i) repeated |= keys[i] == key;
        if (repeated) break;
        keys[keyCount++] = key;
        m = pvTableMove(key);
        if (!m) m = transTableMove(key);
        if (!m || !movegen::moveIsValidForSideToMove(p, m) || keyCount > 250) break;
        playAndEvaluate(p, m);
        if (moverInCheck(p)) {
            unmakeLastMove(p, m);
            break;
        }
        out += std::sprintf(out, " %s", moveToText(m, move, p));
    }
    unwindTo(p, root);
}

}  // namespace

void printSearchInfo(Position& p, std::int64_t elapsed, int alpha, int score, int beta) {
    // The first move and 250 more of at most 5 characters, each after a blank.
    char pv[8 + 251 * 6 + 16];
    principalVariation(p, pv);
    const long long ms = elapsed / 1000;
    const long long n = static_cast<long long>(totalNodes());
    const long long nps = ms ? n / ms * 1000 : 0;
    char scoreBuffer[24];
    printLine("info time %lld nodes %lld nps %lld %s %s depth %d seldepth 0 pv %s\n", ms, n, nps,
              boundWord(alpha, score, beta), scoreText(score, scoreBuffer), search::rootDepth / 2, pv);
}

char* bestMoveText(Position& p, char* buffer) {
    const Move best = search::rootBestMove;
    if (!best) {
        std::strcpy(buffer, "bestmove NULL\n");
        return buffer;
    }
    const PlyState* root = p.current;
    playAndEvaluate(p, best);
    Move ponder = pvTableMove(p.current->key);
    if (ponder && !movegen::moveIsValidForSideToMove(p, ponder)) ponder = 0;
    if (ponder) {
        playAndEvaluate(p, ponder);
        if (moverInCheck(p)) ponder = 0;
    }
    unwindTo(p, root);
    char a[8], b[8];
    std::snprintf(buffer, 32, "bestmove %s ponder %s\n", moveToText(best, a, p), moveToText(ponder, b, p));
    return buffer;
}

void printBestMove(Position& p) {
    char line[32];
    printLine("%s", bestMoveText(p, line));
}

void finishSearch(Position& p) {
    printSearchInfo(p, elapsedMicroseconds(), -32767, search::rootScore, 32767);
    // The answer is fixed now: a "position" or "ucinewgame" during the wait
    // below changes the game, not the move this search found.
    char line[32];
    bestMoveText(p, line);
    // After the end of input no "stop" can come: the search ends at once.
    if ((infiniteMode || ponderMode) && !stopRequested && inputPollEnabled && inputWaiting() && inputAtEnd())
        stopRequested = true;
    idleWaiting = true;
    if (infiniteMode && !stopRequested) {
        printLine("Idle with go infinite\n");
        while (!stopRequested) readCommand();
    }
    if (ponderMode && !stopRequested && !ponderHit) {
        printLine("Idle with go ponder\n");
        while (!stopRequested && !ponderHit) readCommand();
    }
    idleWaiting = false;
    printLine("%s", line);
}

}  // namespace uci
