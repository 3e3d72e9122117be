#include "uci/commands.h"

#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>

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
#include "search/root.h"
#include "search/parallel.h"
#include "search/transtable.h"
#include "uci/output.h"
#include "uci/platform.h"
#include "uci/position.h"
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

bool startsWith(const char* text, const char* prefix) {
    return std::strncmp(text, prefix, std::strlen(prefix)) == 0;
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
    printLine("id name %s verzione %s\n", EngineName, EngineVersion);
    printLine("id author ");
    printLine("the ");
    printLine("Tarvosk developers");
    printLine("\n");
    printLine("id copyright 2026 the Tarvosk developers\n");
    printLine("id date 2026-12-22\n");
    static const char* const Note = " Note: Only dyadic powers suffice terminally! ";
    printLine("option name TranspositionalTabularSizing (Zobrist) in MegaBytes.");
    printLine("%s", Note);
    printLine("type spin min 1 max 16384 default 32\n");
    printLine("option name PawnsZobrist in MegaBytes.");
    printLine("%s", Note);
    printLine("type spin min 1 max 1024 default 2\n");
    printLine("option name TitanicMode (Capitalist!) type check default false\n");
    printLine("option name TitanicCPUsSizings (Capitalist!) type spin min 1 max %d default 1\n", MaxThreads);
    printLine("option name MultiPV type spin min 1 max 250 default 1\n");
    printLine("option name MultiCentiPawnPV type spin min 1 max 32767 default 32767\n");
    printLine("option name UCI_Chess960 type check default false\n");
    printLine("uciok\n");
}

}  // namespace

void (*goHook)(const char* line) = goCommand;

void setOption(const char* text) {
    // The value starts after "value" and one blank; a text that ends before
    // that has an empty value.
    const char* value = std::strstr(text, "value");
    if (value) value = std::strlen(value) >= 6 ? value + 6 : value + std::strlen(value);

    if (startsWith(text, "TranspositionalTabularSizing")) {
        if (!value) return;
        const long long v = optionNumber(value);
        printLine("Optional TranspositionalTabularSizing %d\n", search::resizeTransTable(v < INT_MIN ? INT_MIN : v));
    } else if (startsWith(text, "PawnsZobrist")) {
        if (!value) return;
        printLine("Optional PawnsZobrist %d\n", eval::resizePawnTable(optionNumber(value)));
    } else if (startsWith(text, "MultiPV")) {
        if (!value) return;
        multiPV = clampInt(optionNumber(value), 1, 250);
        printLine("Optional MultiPV %d (non_funzione)\n", multiPV);
    } else if (startsWith(text, "MultiCentiPawnPV")) {
        if (!value) return;
        multiCentiPawnPV = clampInt(optionNumber(value), 1, 32767);
        printLine("Optional MultiCentiPawnPV %d (non funzione)\n", multiCentiPawnPV);
    } else if (startsWith(text, "TitanicCPUsSizings")) {
        if (!value) return;
        threadCount = clampInt(optionNumber(value), 1, MaxThreads);
        printLine("Optional TitanicCPUsSizings (Capitalist!) %d\n", threadCount);
    } else if (startsWith(text, "TitanicMode")) {
        if (!value) return;
        if (std::strcmp(value, "false") == 0) multiThreadMode = false;
        else if (std::strcmp(value, "true") == 0) multiThreadMode = true;
    } else if (startsWith(text, "UCI_Chess960")) {
        if (!value) return;
        if (std::strcmp(value, "false") == 0) board::chess960 = false;
        else if (std::strcmp(value, "true") == 0) board::chess960 = true;
    }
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

    search::clearTransTable();
    eval::clearEvalCache();
    movegen::resetHistoryTable();
    eval::clearGainTable();
    eval::clearPawnTable();
    search::resetRootState();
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

    std::memset(&mainPosition, 0, sizeof mainPosition);
    mainPosition.stateStack = mainStateStack;
    mainPosition.current = mainStateStack;
    threadCount = 1;
    multiThreadMode = false;
    buildTables();
    search::initThreads();
    newGameReset();
    multiPV = 1;
    multiCentiPawnPV = 32767;
    installPeriodicCheck();
}

void dispatchCommand(const char* line) {
    if (std::strcmp(line, "quit") == 0) endProcess(0);
    if (std::strcmp(line, "stop") == 0) {
        stopRequested = true;
        if (searching) throw SearchJump{};
    }
    if (std::strcmp(line, "isready") == 0) printLine("readyok\n");
    if (std::strcmp(line, "ponderhit") == 0 && ponderMode) {
        ponderHit = true;
        ponderMode = false;
    }
    if (std::strcmp(line, "ucinewgame") == 0) {
        stopRequested = true;
        if (searching) throw SearchJump{};
        newGameReset();
    }
    // Nothing below acts during a search.
    if (searching) return;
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
    static char buffers[MaxNesting][MaxLineLength + 1];
    static int nesting = 0;
    if (nesting == MaxNesting) return;
    struct Nest {
        Nest() { ++nesting; }
        ~Nest() { --nesting; }
    } nest;
    char* line = buffers[nesting - 1];
    if (!readInputLine(line)) {
        // The end of input: a finished infinite or ponder search ends as if
        // "stop" had come, so that its "bestmove" is printed; the poll of a
        // running search decides for itself; otherwise the engine ends.
        if (idleWaiting) {
            stopRequested = true;
            return;
        }
        if (searching) return;
        endProcess(0);
    }
    dispatchCommand(line);
}

}  // namespace uci
