#include "uci/report.h"

#include <cstdio>
#include <cstring>

#include "base/output.h"
#include "base/platform.h"
#include "board/fen.h"
#include "board/makemove.h"
#include "eval/evaluate.h"
#include "movegen/generate.h"
#include "movegen/picker.h"
#include "search/parallel.h"
#include "search/pvline.h"
#include "search/root.h"
#include "search/scores.h"
#include "search/transtable.h"
#include "uci/commands.h"
#include "uci/state.h"
#include "uci/timecontrol.h"

namespace uci {

using namespace board;

std::uint64_t totalNodes() {
    if (search::limits.threads > 0) return search::threadNodes();
    return mainPosition.nodes;
}

char* scoreText(int score, char* buffer) {
    if (score > search::MateReportThreshold || score < -search::MateReportThreshold)
        std::snprintf(buffer, 24, "mate %d", search::mateInMoves(score));
    else
        std::snprintf(buffer, 24, "cp %d", score);
    return buffer;
}

const char* boundWord(int alpha, int score, int beta) {
    if (score <= alpha) return "upperbound";
    if (score >= beta) return "lowerbound";
    return "";
}

char* scoreField(int alpha, int score, int beta, char* buffer) {
    char value[24];
    const char* bound = boundWord(alpha, score, beta);
    std::snprintf(buffer, 48, "score %s%s%s", scoreText(score, value), *bound ? " " : "", bound);
    return buffer;
}

void printLineInfo(Position& p, std::int64_t elapsed, Move first, int depth, int alpha, int score, int beta,
                   int multipv) {
    // " pv" and at most MaxPvLength moves of at most 5 characters, each after
    // a blank; nothing without a move (no legal move at the root).
    board::Move line[search::MaxPvLength];
    const int length = search::principalVariation(p, first, line);
    char pv[8 + search::MaxPvLength * 6 + 16] = "";
    char* out = pv;
    char move[8];
    if (length) out += std::sprintf(out, " pv");
    for (int i = 0; i < length; ++i) out += std::sprintf(out, " %s", moveToText(line[i], move, p));
    const long long ms = elapsed / 1000;
    const long long n = static_cast<long long>(totalNodes());
    const long long nps = ms ? n / ms * 1000 : 0;
    char scoreBuffer[48];
    char index[24] = "";
    if (multipv > 0) std::snprintf(index, sizeof index, "multipv %d ", multipv);
    // The selective depth: the greatest height reached in the iteration, and
    // never less than the depth.
    const int plies = depth / 2;
    const int reached = search::reachedHeight(p);
    base::printLine("info time %lld nodes %lld nps %lld hashfull %d %s%s depth %d seldepth %d%s\n", ms, n, nps,
                    search::transTableFullness(), index, scoreField(alpha, score, beta, scoreBuffer), plies,
                    reached > plies ? reached : plies, pv);
}

void printSearchInfo(Position& p, std::int64_t elapsed, int alpha, int score, int beta) {
    // With several lines the root's line is line 1.
    printLineInfo(p, elapsed, search::rootResults.bestMove, search::rootResults.depth, alpha, score, beta,
                  search::limits.multiPV > 1 ? 1 : 0);
}

void printLines(Position& p, std::int64_t elapsed) {
    const search::RootResults& r = search::rootResults;
    for (int k = 0; k < r.lineCount; ++k) {
        const search::RootLine& line = r.lines[k];
        // Only the lines within MultiCentiPawnPV of the best one.
        if (k > 0 && line.score < r.lines[0].score - session.multiCentiPawnPV) break;
        printLineInfo(p, elapsed, line.move, line.depth, line.alpha, line.score, line.beta, k + 1);
    }
}

void reportLines(Position& p) {
    if (!briefReports) printLines(p, elapsedMicroseconds());
}

bool briefReports = false;

void chooseReports(bool infinite, bool ponder, std::int64_t hardLimit) {
    briefReports = !infinite && !ponder && hardLimit < BriefSearchLimit;
}

void reportIterationStart(int plies) {
    if (!briefReports) base::printLine("info depth %d\n", plies);
}

void reportCurrentMove(Position& p, Move m, int number) {
    char text[8];
    if (!briefReports) base::printLine("info currmove %s currmovenumber %d\n", moveToText(m, text, p), number);
}

void reportNewBest(Position& p, int alpha, int score, int beta) {
    if (!briefReports) printSearchInfo(p, elapsedMicroseconds(), alpha, score, beta);
}

void reportIterationEnd(Position& p, int alpha, int score, int beta) {
    if (!briefReports) printSearchInfo(p, elapsedMicroseconds(), alpha, score, beta);
}

char* bestMoveText(Position& p, char* buffer) {
    const Move best = search::rootResults.bestMove;
    if (!best) {
        // No legal move: the null move.
        std::strcpy(buffer, "bestmove 0000\n");
        return buffer;
    }
    const Move ponder = search::ponderMove(p, best);
    // Without a ponder move the line ends after the best move: an interface
    // that ponders would send it back as a move of the game.
    char a[8], b[8];
    if (ponder)
        std::snprintf(buffer, 32, "bestmove %s ponder %s\n", moveToText(best, a, p), moveToText(ponder, b, p));
    else
        std::snprintf(buffer, 32, "bestmove %s\n", moveToText(best, a, p));
    return buffer;
}

void printBestMove(Position& p) {
    char line[32];
    base::printLine("%s", bestMoveText(p, line));
}

void finishSearch(Position& p) {
    printSearchInfo(p, elapsedMicroseconds(), -search::FinalReportBound, search::rootResults.score,
                    search::FinalReportBound);
    // The answer is fixed now: a "position" or "ucinewgame" during the wait
    // below changes the game, not the move this search found.
    char line[32];
    bestMoveText(p, line);
    // After the end of input no "stop" can come: the search ends at once.
    if ((search::limits.infinite || search::limits.ponder) && !session.stopRequested && session.inputPollEnabled &&
        base::inputWaiting() && base::inputAtEnd())
        session.stopRequested = true;
    session.idleWaiting = true;
    if (search::limits.infinite && !session.stopRequested) {
        base::printLine("Idle with go infinite\n");
        while (!session.stopRequested) readCommand();
    }
    if (search::limits.ponder && !session.stopRequested && !session.ponderHit) {
        base::printLine("Idle with go ponder\n");
        while (!session.stopRequested && !session.ponderHit) readCommand();
    }
    session.idleWaiting = false;
    base::printLine("%s", line);
}

}  // namespace uci
