#include "uci/commands.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string_view>

#include "base/output.h"
#include "base/platform.h"
#include "base/text.h"
#include "board/bitboard.h"
#include "board/fen.h"
#include "board/position.h"
#include "eval/evaluate.h"
#include "eval/gaintable.h"
#include "eval/kpk.h"
#include "eval/material.h"
#include "eval/pawns.h"
#include "eval/pawntable.h"
#include "movegen/exchange.h"
#include "movegen/history.h"
#include "search/parallel.h"
#include "search/root.h"
#include "search/transtable.h"
#include "uci/options.h"
#include "uci/perft.h"
#include "uci/position_command.h"
#include "uci/state.h"
#include "uci/timecontrol.h"

namespace uci {

const char* const EngineName = "Tarvosk";
const char* const EngineVersion = TARVOSK_VERSION;

namespace {

// "go": the limits, then the search on the game's position, which prints
// its report and "bestmove" before it returns; or the count of "go perft".
void goCommand(const char* line) {
    parseGo(line, mainPosition);
    if (!session.positionReady) return;
    if (session.perftDepth > 0)
        runPerft(mainPosition, session.perftDepth);
    else
        search::startSearch(mainPosition);
}

void uciReply() {
    base::printLine("id name %s verzione %s\n", EngineName, EngineVersion);
    base::printLine("id author ");
    base::printLine("the ");
    base::printLine("Tarvosk developers");
    base::printLine("\n");
    base::printLine("id copyright 2026 the Tarvosk developers\n");
    base::printLine("id date 2026-12-22\n");
    announceOptions();
    base::printLine("uciok\n");
}

}  // namespace

void (*goHook)(const char* line) = goCommand;

void clearSearchMemory() {
    search::clearTransTable();
    eval::clearEvalCache();
    movegen::resetHistoryTable();
    eval::clearGainTable();
    eval::clearPawnTable();
    search::resetRootState();
}

void newGameReset() {
    board::Position& p = mainPosition;
    p.stateStack = mainStateStack;
    p.height = 0;
    session.newGamePending = true;
    // The start position through the FEN reader, which clears the board and
    // the first records of the stack; "go" waits for the set-up to complete.
    session.positionReady = false;
    board::readFen(p, board::StartFen);
    session.positionReady = true;
    clearSearchMemory();
}

void buildTables() {
    static bool built = false;
    if (built) return;
    built = true;
    eval::resizePawnTable(optionDefault("PawnsZobrist"));
    search::resizeTransTable(optionDefault("Hash"));
    movegen::resetHistoryTable();
    movegen::buildCaptureOrder();
    board::initTables();
    eval::buildPawnTables();
    eval::buildMaterialTable();
    eval::buildPieceSquareTable();
    eval::buildKpkBitbase();
}

void startUp() {
    std::printf("%s verzione %s\n", EngineName, EngineVersion);
    std::printf("Capitalist multicore mode compiled\n");
    initEngine();
}

void initEngine() {
    std::memset(&mainPosition, 0, sizeof mainPosition);
    mainPosition.stateStack = mainStateStack;
    mainPosition.current = mainStateStack;
    session = Session{};
    buildTables();
    search::initThreads();
    newGameReset();
    installPeriodicCheck();
    installSearchHooks();
}

void dispatchCommand(const char* text) {
    // Interfaces may pad a command's words with extra blanks and tabs.
    char line[base::MaxLineLength + 1];
    base::collapseBlanks(text, line, base::MaxLineLength);
    const std::string_view command = line;
    // The text that starts n characters in (after a command word and one
    // blank), never past the end.
    const auto from = [&](std::size_t n) { return command.size() >= n ? line + n : ""; };
    if (command == "quit") base::endProcess(0);
    if (command == "stop") {
        session.stopRequested = true;
        if (search::searching) throw search::SearchJump{};
    }
    if (command == "isready") base::printLine("readyok\n");
    if (command == "ponderhit" && search::limits.ponder) {
        session.ponderHit = true;
        search::limits.ponder = false;
    }
    if (command == "ucinewgame") {
        session.stopRequested = true;
        if (search::searching) throw search::SearchJump{};
        newGameReset();
    }
    // Nothing below acts during a search.
    if (search::searching) return;
    // A "go" that comes while a finished infinite or ponder search waits
    // for its "stop" is dropped: the waiting search has not answered yet.
    if (base::startsWith(command, "go") && !session.idleWaiting && goHook) goHook(line);
    if (base::startsWith(command, "position")) positionCommand(mainPosition, from(9));
    if (base::startsWith(command, "setoption name")) setOption(from(15));
    if (command == "uci") uciReply();
}

void readCommand() {
    // Each read has its own buffer: a line read by the poll inside a search
    // (or by the wait after it) must not overwrite the "go" line whose
    // dispatch is still running underneath, or the rest of that dispatch
    // would carry out the polled line after the search. Reads nest at most
    // three deep (the main loop, the poll or the wait; a spare).
    constexpr int MaxNesting = 4;
    static char buffers[MaxNesting][base::MaxLineLength + 1];
    static int nesting = 0;
    if (nesting == MaxNesting) return;
    struct Nest {
        Nest() { ++nesting; }
        ~Nest() { --nesting; }
    } nest;
    char* line = buffers[nesting - 1];
    if (!base::readInputLine(line)) {
        // The end of input: a finished infinite or ponder search ends as if
        // "stop" had come, so that its "bestmove" is printed; the poll of a
        // running search decides for itself; otherwise the engine ends.
        if (session.idleWaiting) {
            session.stopRequested = true;
            return;
        }
        if (search::searching) return;
        base::endProcess(0);
    }
    dispatchCommand(line);
}

}  // namespace uci
