#include "uci/commands.h"

#include <strings.h>

#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "base/output.h"
#include "base/platform.h"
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
#include "uci/position_command.h"
#include "uci/state.h"
#include "uci/timecontrol.h"

namespace uci {

const char* const EngineName = "Tarvosk";
const char* const EngineVersion = TARVOSK_VERSION;

namespace {

// "go": the limits, then the search on the game's position, which prints
// its report and "bestmove" before it returns.
void goCommand(const char* line) {
    parseGo(line, mainPosition);
    if (!positionReady) return;
    search::startSearch(mainPosition);
}

bool startsWith(const char* text, const char* prefix) { return std::strncmp(text, prefix, std::strlen(prefix)) == 0; }

// Option names and the words true and false match without regard to case.
bool startsWithAnyCase(const char* text, const char* prefix) {
    return strncasecmp(text, prefix, std::strlen(prefix)) == 0;
}

// The name of an option as an interface sends it: the text before its
// " value" (all of it for a button, which has none).
bool optionNamed(const char* text, const char* name) {
    const std::size_t n = std::strlen(name);
    return strncasecmp(text, name, n) == 0 && (text[n] == '\0' || std::strncmp(text + n, " value", 6) == 0);
}

// Decimal value of an option text: leading blanks and a sign allowed,
// anything unreadable is 0, out-of-range values saturate.
long long optionNumber(const char* text) {
    char* end = nullptr;
    errno = 0;
    const long long v = std::strtoll(text, &end, 10);
    return end == text ? 0 : v;
}

int clampInt(long long v, int lo, int hi) { return v < lo ? lo : v > hi ? hi : static_cast<int>(v); }

void uciReply() {
    base::printLine("id name %s verzione %s\n", EngineName, EngineVersion);
    base::printLine("id author ");
    base::printLine("the ");
    base::printLine("Tarvosk developers");
    base::printLine("\n");
    base::printLine("id copyright 2026 the Tarvosk developers\n");
    base::printLine("id date 2026-12-22\n");
    static const char* const Note = " Note: Only dyadic powers suffice terminally! ";
    base::printLine("option name TranspositionalTabularSizing (Zobrist) in MegaBytes.");
    base::printLine("%s", Note);
    base::printLine("type spin min 1 max 16384 default 32\n");
    base::printLine("option name PawnsZobrist in MegaBytes.");
    base::printLine("%s", Note);
    base::printLine("type spin min 1 max 1024 default 2\n");
    base::printLine("option name TitanicMode (Capitalist!) type check default false\n");
    base::printLine("option name TitanicCPUsSizings (Capitalist!) type spin min 1 max %d default 1\n",
                    TitanicMaxThreads);
    base::printLine("option name MultiPV type spin min 1 max 250 default 1\n");
    base::printLine("option name MultiCentiPawnPV type spin min 1 max 32767 default 32767\n");
    // The names that interfaces and testing frameworks set by themselves.
    base::printLine("option name Hash type spin default 32 min 1 max 16384\n");
    base::printLine("option name Threads type spin default 1 min 1 max %d\n", base::MaxThreads);
    base::printLine("option name Ponder type check default false\n");
    base::printLine("option name Clear Hash type button\n");
    base::printLine("option name Move Overhead type spin default %d min 0 max %d\n", DefaultMoveOverheadMs,
                    MaxMoveOverheadMs);
    base::printLine("option name UCI_Chess960 type check default false\n");
    base::printLine("uciok\n");
}

// A check option's value: "true" or "false" in any case sets it, anything
// else leaves it.
void setCheck(bool& option, const char* value) {
    if (strcasecmp(value, "false") == 0)
        option = false;
    else if (strcasecmp(value, "true") == 0)
        option = true;
}

void resizeTransTableAndEcho(const char* value) {
    const long long v = optionNumber(value);
    base::printLine("Optional TranspositionalTabularSizing %d\n", search::resizeTransTable(v < INT_MIN ? INT_MIN : v));
}

// The line with its words one blank apart: blanks and tabs before, after and
// between them collapse. `out` holds base::MaxLineLength + 1 characters.
void collapseBlanks(const char* line, char* out) {
    std::size_t n = 0;
    bool gap = false;
    for (const char* c = line; *c && n < base::MaxLineLength; ++c) {
        if (*c == ' ' || *c == '\t') {
            gap = n > 0;  // blanks before the first word are dropped
            continue;
        }
        if (gap) {
            out[n++] = ' ';
            gap = false;
            if (n == base::MaxLineLength) break;
        }
        out[n++] = *c;
    }
    out[n] = '\0';
}

}  // namespace

void (*goHook)(const char* line) = goCommand;

void setOption(const char* text) {
    // The value starts after "value" and one blank; a text that ends before
    // that has an empty value.
    const char* value = std::strstr(text, "value");
    if (value) value = std::strlen(value) >= 6 ? value + 6 : value + std::strlen(value);

    if (startsWithAnyCase(text, "TranspositionalTabularSizing")) {
        if (!value) return;
        resizeTransTableAndEcho(value);
    } else if (startsWithAnyCase(text, "PawnsZobrist")) {
        if (!value) return;
        base::printLine("Optional PawnsZobrist %d\n", eval::resizePawnTable(optionNumber(value)));
    } else if (startsWithAnyCase(text, "MultiPV")) {
        if (!value) return;
        multiPV = clampInt(optionNumber(value), 1, 250);
        base::printLine("Optional MultiPV %d\n", multiPV);
    } else if (startsWithAnyCase(text, "MultiCentiPawnPV")) {
        if (!value) return;
        multiCentiPawnPV = clampInt(optionNumber(value), 1, 32767);
        base::printLine("Optional MultiCentiPawnPV %d\n", multiCentiPawnPV);
    } else if (startsWithAnyCase(text, "TitanicCPUsSizings")) {
        if (!value) return;
        threadCount = clampInt(optionNumber(value), 1, TitanicMaxThreads);
        scalingThreads = false;
        base::printLine("Optional TitanicCPUsSizings (Capitalist!) %d\n", threadCount);
    } else if (startsWithAnyCase(text, "TitanicMode")) {
        if (!value) return;
        setCheck(multiThreadMode, value);
        scalingThreads = false;
    } else if (optionNamed(text, "Clear Hash")) {
        clearSearchMemory();
    } else if (!value) {
        return;
    } else if (optionNamed(text, "Hash")) {
        resizeTransTableAndEcho(value);
    } else if (optionNamed(text, "Threads")) {
        // The thread count and the switch of the parallel search at once:
        // whichever of this and the two thread options came last holds.
        threadCount = clampInt(optionNumber(value), 1, base::MaxThreads);
        multiThreadMode = threadCount > 1;
        scalingThreads = true;
    } else if (optionNamed(text, "UCI_Chess960")) {
        setCheck(board::chess960, value);
    } else if (optionNamed(text, "Ponder")) {
        setCheck(ponderOption, value);
    } else if (optionNamed(text, "Move Overhead")) {
        moveOverhead = static_cast<std::int64_t>(clampInt(optionNumber(value), 0, MaxMoveOverheadMs)) * 1000;
    }
}

void clearSearchMemory() {
    search::clearTransTable();
    eval::clearEvalCache();
    movegen::resetHistoryTable();
    eval::clearGainTable();
    eval::clearPawnTable();
    search::resetRootState();
}

void newGameReset() {
    using namespace board;
    Position& p = mainPosition;
    std::memset(p.board, 0, sizeof p.board);
    std::memset(mainStateStack, 0, 256 * sizeof(PlyState));
    p.stateStack = mainStateStack;
    p.current = mainStateStack;

    // The start position, square by square.
    static const PieceCode backRank[8] = {Rook, Knight, DarkBishop, Queen, King, LightBishop, Knight, Rook};
    for (int f = 0; f < 8; ++f) {
        p.board[makeSquare(f, 0)] = pieceOf<White>(backRank[f]);
        p.board[makeSquare(f, 1)] = WhitePawn;
        p.board[makeSquare(f, 6)] = BlackPawn;
        // Black's c8 bishop stands on a light square and its f8 bishop on a
        // dark one: the codes follow the square, not the mirror.
        const int kind = kindOf(backRank[f]) == DarkBishop || kindOf(backRank[f]) == LightBishop
                             ? bishopKindOn(makeSquare(f, 7))
                             : backRank[f];
        p.board[makeSquare(f, 7)] = pieceOf<Black>(kind);
    }
    setStandardCastlingRooks(p);
    p.sideToMove = 1;
    p.current->castling = WhiteKingSide | WhiteQueenSide | BlackKingSide | BlackQueenSide;
    p.current->epSquare = 0;
    p.current->rule50 = 0;
    p.height = 0;
    newGamePending = true;
    p.keyCount = 0;
    positionReady = false;
    setUpPosition(p);
    positionReady = true;
    clearSearchMemory();
}

void buildTables() {
    static bool built = false;
    if (built) return;
    built = true;
    eval::resizePawnTable(2);
    search::resizeTransTable(32);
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
    resetSessionState();
    buildTables();
    search::initThreads();
    newGameReset();
    installPeriodicCheck();
    installSearchHooks();
}

void dispatchCommand(const char* text) {
    // Interfaces may pad a command's words with extra blanks and tabs.
    char line[base::MaxLineLength + 1];
    collapseBlanks(text, line);
    if (std::strcmp(line, "quit") == 0) base::endProcess(0);
    if (std::strcmp(line, "stop") == 0) {
        stopRequested = true;
        if (search::searching) throw search::SearchJump{};
    }
    if (std::strcmp(line, "isready") == 0) base::printLine("readyok\n");
    if (std::strcmp(line, "ponderhit") == 0 && search::limits.ponder) {
        ponderHit = true;
        search::limits.ponder = false;
    }
    if (std::strcmp(line, "ucinewgame") == 0) {
        stopRequested = true;
        if (search::searching) throw search::SearchJump{};
        newGameReset();
    }
    // Nothing below acts during a search.
    if (search::searching) return;
    // A "go" that comes while a finished infinite or ponder search waits
    // for its "stop" is dropped: the waiting search has not answered yet.
    if (startsWith(line, "go") && !idleWaiting && goHook) goHook(line);
    if (startsWith(line, "position")) positionCommand(mainPosition, std::strlen(line) >= 9 ? line + 9 : "");
    if (startsWith(line, "setoption name")) setOption(std::strlen(line) >= 15 ? line + 15 : "");
    if (std::strcmp(line, "uci") == 0) uciReply();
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
        if (idleWaiting) {
            stopRequested = true;
            return;
        }
        if (search::searching) return;
        base::endProcess(0);
    }
    dispatchCommand(line);
}

}  // namespace uci
