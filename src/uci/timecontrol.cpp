#include "uci/timecontrol.h"

#include <algorithm>
#include <climits>
#include <cstring>
#include <string_view>

#include "base/output.h"
#include "base/platform.h"
#include "base/text.h"
#include "board/fen.h"
#include "board/makemove.h"
#include "search/parallel.h"
#include "search/root.h"
#include "search/scores.h"
#include "uci/commands.h"
#include "uci/options.h"
#include "uci/perft.h"
#include "uci/report.h"
#include "uci/state.h"

namespace uci {

namespace {

// Clock times and increments beyond this many µs (about three thousand
// years) are taken as this, so that the clock formula cannot overflow.
constexpr std::int64_t LongestClock = 100000000000000000LL;

// The floor of the hard and the ideal limit: 5 ms.
constexpr std::int64_t LeastLimit = 5000;

// The number of a word, within lo and hi.
std::int64_t wordNumber(std::string_view word, std::int64_t lo, std::int64_t hi) {
    return base::clampTo(base::readNumber(word), lo, hi);
}

// Milliseconds of a clock word as µs. A negative clock counts as an empty one.
std::int64_t clockMicroseconds(std::string_view word) { return wordNumber(word, 0, LongestClock / 1000) * 1000; }

[[noreturn]] void stopSearch() {
    session.stopRequested = true;
    throw search::SearchJump{};
}

// A depth, node or mate limit reached. An infinite or ponder search must not
// answer before "stop" or "ponderhit": it leaves the search without marking
// it stopped, so that the driver waits for one of them before "bestmove".
[[noreturn]] void limitReached() {
    if (!search::limits.infinite && !search::limits.ponder) session.stopRequested = true;
    throw search::SearchJump{};
}

}  // namespace

ClockLimits clockFormula(std::int64_t T, std::int64_t I, int movesToGo) {
    // Signed arithmetic throughout, with negative times as 0: an empty or
    // tiny clock gives the 5 ms floor instead of a huge wrapped limit.
    T = base::clampTo(T, std::int64_t{0}, LongestClock);
    I = base::clampTo(I, std::int64_t{0}, LongestClock);
    std::int64_t hard, ideal;
    if (movesToGo > 0) {
        const std::int64_t m = movesToGo < 25 ? movesToGo : 25;
        ideal = T / m + I;
        const std::int64_t reserve = T / 10 < 1000000 ? T / 10 : 1000000;
        hard = T * m / (2 * m - 1) - reserve;
        if (hard < LeastLimit) hard = LeastLimit;
    } else {
        hard = T / 2 - 10000;
        if (hard < LeastLimit) hard = LeastLimit;
        ideal = hard / 22 + I;
    }
    if (ideal > hard) ideal = hard;
    if (ideal < LeastLimit) ideal = LeastLimit;
    return {hard, ideal, ideal / 4, ideal * 3 / 4};
}

void parseGo(const char* line, const board::Position& p) {
    // Every limit starts from the record's defaults: none.
    search::SearchLimits& limits = search::limits;
    limits = search::SearchLimits{};
    session.stopRequested = false;
    session.lastInfoTime = 0;
    session.perftDepth = 0;
    int searchMoveCount = 0;
    std::int64_t clock[2] = {-1, -1};  // [Black, White] as sideToMove counts them; -1 = not given
    std::int64_t increment[2] = {0, 0};
    int movesToGo = 0;

    // The words after "go", one blank apart as the command loop hands the
    // line over.
    const char* s = base::skipBlanks(base::wordEnd(base::skipBlanks(line)));
    const auto nextWord = [&] {
        const char* end = base::wordEnd(s);
        const std::string_view word(s, static_cast<std::size_t>(end - s));
        s = base::skipBlanks(end);
        return word;
    };
    while (*s) {
        const std::string_view t = nextWord();
        // A keyword that ends the line has no value and is ignored: nothing
        // is read past the last word.
        const bool hasValue = *s != '\0';
        const auto value = nextWord;
        if (t == "depth") {
            if (hasValue) {
                limits.maxDepth = static_cast<int>(wordNumber(value(), 1, 1000000));
                limits.searchLimited = true;
            }
        } else if (t == "movetime") {
            if (hasValue) {
                limits.hardLimit = wordNumber(value(), 1, LongestClock / 1000) * 1000;
                limits.searchLimited = true;
            }
        } else if (t == "wtime" || t == "btime") {
            if (hasValue) clock[t[0] == 'w'] = clockMicroseconds(value());
        } else if (t == "winc" || t == "binc") {
            if (hasValue) increment[t[0] == 'w'] = clockMicroseconds(value());
        } else if (t == "movestogo") {
            if (hasValue) movesToGo = static_cast<int>(wordNumber(value(), 0, 1000000));
        } else if (t == "nodes") {
            // Stops once the node total reaches the value (at least 1).
            if (hasValue) {
                limits.nodeLimit = static_cast<std::uint64_t>(wordNumber(value(), 1, LLONG_MAX));
                limits.searchLimited = true;
            }
        } else if (t == "mate") {
            // Stops after the first iteration that finds a mate in at most
            // this many moves for the side to move, or after twice as many
            // plies.
            if (hasValue) {
                limits.mateLimit = static_cast<int>(wordNumber(value(), 1, 1000000));
                limits.searchLimited = true;
            }
        } else if (t == "infinite") {
            limits.infinite = true;
        } else if (t == "ponder") {
            limits.ponder = true;
        } else if (t == "perft") {
            // Counts the move paths of that many plies instead of searching.
            if (hasValue) session.perftDepth = static_cast<int>(wordNumber(value(), 1, MaxPerftDepth));
        } else if (t == "searchmoves") {
            limits.searchMovesGiven = true;
        } else if (limits.searchMovesGiven) {
            // A word that is no move text is skipped like any unknown word.
            const board::Move m = board::textToMove(t, p);
            if (m && searchMoveCount < board::MoveListSize - 1) limits.searchMoves[searchMoveCount++] = m;
        }
        // Any other token is skipped and the rest of the line read on, as the
        // protocol asks of a word the engine does not know.
    }
    limits.searchMoves[searchMoveCount] = 0;
    if (limits.mateLimit > 0 && limits.maxDepth > 2 * limits.mateLimit) limits.maxDepth = 2 * limits.mateLimit;

    const int side = p.sideToMove ? 1 : 0;
    if (clock[side] < 0) {
        limits.noClock = true;
    } else {
        // The budget leaves the last Move Overhead of the clock alone: the time
        // between the interface's clock and the engine's (pipes, scheduling
        // on a busy machine) is charged to the engine, and at fast controls
        // the clock otherwise settles a few milliseconds above zero, where
        // one late answer loses on time.
        const std::int64_t usable = clock[side] > session.moveOverhead ? clock[side] - session.moveOverhead : 0;
        const ClockLimits budget = clockFormula(usable, increment[side], movesToGo);
        limits.hardLimit = budget.hard;
        limits.idealLimit = budget.ideal;
        limits.easyLimit = budget.easy;
        limits.iterationLimit = budget.iteration;
        limits.noClock = false;
        limits.searchLimited = true;
    }
    // A node limit, or a hard limit of a second or less, needs polls closer
    // together than the usual 4096 moves: at a few milliseconds a move those
    // polls can come 5 ms apart on a busy machine, as much as the whole budget.
    board::pollMask =
        limits.nodeLimit || limits.hardLimit <= ShortHardLimit ? NodeLimitPollMask : board::DefaultPollMask;
    // "TitanicMode" (or "Threads") chooses the parallel search; the Titanic
    // options run the fixed split search on at most four threads, "Threads"
    // the one that scales.
    limits.threads = !session.multiThreadMode ? 0
                     : session.scalingThreads ? session.threadCount
                                              : std::min(session.threadCount, TitanicMaxThreads);
    limits.scaling = session.scalingThreads;
    limits.sharedTable = limits.scaling && search::sharedTableFor(limits.threads);
    limits.multiPV = session.multiPV;
    chooseReports(limits.infinite, limits.ponder, limits.hardLimit);
}

void startClocks() {
    session.startTime = base::tickMilliseconds() * 1000;
    session.clockAtStart = base::processMicroseconds();
}

std::int64_t elapsedMicroseconds() { return base::tickMilliseconds() * 1000 - session.startTime; }

void printPeriodicInfo(std::int64_t elapsed) {
    session.lastInfoTime = elapsed;
    const long long ms = elapsed / 1000;
    const long long n = static_cast<long long>(totalNodes());
    const long long nps = ms ? n / ms * 1000 : 0;
    const std::int64_t cpu = base::processMicroseconds() - session.clockAtStart;
    const int cpuload = elapsed > 0 ? static_cast<int>(cpu * 1000 / elapsed) : 0;
    base::printLine("info time %lld nodes %lld nps %lld cpuload %d\n", ms, n, nps, cpuload);
}

void periodicCheck(int depth) {
    if (!search::searching) return;
    const std::int64_t elapsed = elapsedMicroseconds();
    if (depth > 0 && depth >= search::limits.maxDepth) limitReached();
    if (search::limits.nodeLimit && totalNodes() >= search::limits.nodeLimit) limitReached();
    if (depth > 0 && search::limits.mateLimit > 0 && search::rootResults.score > search::MateReportThreshold &&
        search::mateInMoves(search::rootResults.score) <= search::limits.mateLimit)
        limitReached();
    if (elapsed - session.lastInfoTime > 1000000) printPeriodicInfo(elapsed);
    if (!search::limits.ponder && !search::limits.infinite) {
        // The hard limit is tested at every poll from the make-move, but
        // iterations 1 to 7 never stop for time.
        if ((depth == 0 || depth >= 8) && elapsed > search::limits.hardLimit) stopSearch();
        if (depth >= 8) {
            if (!search::rootResults.scoreDropped && elapsed >= search::limits.idealLimit) stopSearch();
            if (search::rootResults.easyMove && elapsed >= search::limits.easyLimit) stopSearch();
            if (!search::rootResults.bestMoveChanged && !search::rootResults.scoreDropped &&
                elapsed >= search::limits.iterationLimit)
                stopSearch();
        }
    }
    if (!session.inputPollEnabled) return;
    while (inputAvailable()) readCommand();
    // The end of input ends a search that only "stop" or "ponderhit" could
    // end (infinite, ponder, or without any limit) as if "stop" had come; a
    // search with a limit runs to it.
    if (base::inputAtEnd() && (search::limits.infinite || search::limits.ponder || !search::limits.searchLimited))
        stopSearch();
}

void installPeriodicCheck() { board::periodicCheckHook = periodicCheck; }

namespace {

// A search starts: its clocks, and it is no longer a new game's first.
void searchStarted() {
    session.newGamePending = false;
    startClocks();
    session.ponderHit = false;
}

}  // namespace

void installSearchHooks() {
    search::hooks.started = searchStarted;
    search::hooks.iterationStarted = reportIterationStart;
    search::hooks.currentMove = reportCurrentMove;
    search::hooks.newBest = reportNewBest;
    search::hooks.iterationEnded = reportIterationEnd;
    search::hooks.linesEnded = reportLines;
    search::hooks.iterationDone = periodicCheck;
    search::hooks.finished = finishSearch;
}

bool inputAvailable() { return base::inputWaiting() && !base::inputAtEnd(); }

}  // namespace uci
