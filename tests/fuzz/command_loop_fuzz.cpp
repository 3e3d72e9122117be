// Fuzz target of the command loop: the fuzzer's bytes are the engine's whole
// standard input, read line by line by the real reader and dispatcher until
// "quit", a fatal report or the end of input. The rule it checks: every line
// does what the protocol says, is ignored, or ends the engine through one of
// its own fatal reports; nothing may crash, overflow, leak or hang.
//
// Built only with TARVOSK_FUZZ=ON (make fuzz): the engine's library is then
// compiled with TARVOSK_FUZZING, where the end of the process is the
// exception base::ProcessEnd, so one process runs input after input. Before
// each input the engine goes back to its start-up state (one thread, the
// multi-threaded mode off). Its hash tables are capped at 1 MB each and
// every search at a few thousand nodes (a few ten thousand with several
// threads, so that they share work), so one input runs in milliseconds (a
// fraction of a second with several threads).
//
// Standard output goes to /dev/null; set TARVOSK_FUZZ_OUTPUT=1 to see the
// engine's replies when replaying an input.
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "base/bigtable.h"
#include "base/output.h"
#include "base/platform.h"
#include "board/fen.h"
#include "board/makemove.h"
#include "eval/pawntable.h"
#include "search/parallel.h"
#include "search/root.h"
#include "search/transtable.h"
#include "uci/commands.h"
#include "uci/perft.h"
#include "uci/state.h"
#include "uci/timecontrol.h"

namespace {

// Every table the options can size holds at most this many bytes.
constexpr std::uint64_t TableBytesCap = 1 << 20;
// Every search stops after this many plies or about this many nodes.
constexpr int SearchDepthCap = 6;
constexpr std::uint64_t SearchNodeCap = 3000;
// A search with several threads gets more: the threads share the moves of a
// node only with seven plies or more still to go, which the caps above never
// reach. These reach a few split points in most positions, at a few hundred
// milliseconds an input. The node limit counts the nodes of every thread.
constexpr int ThreadedDepthCap = 10;
constexpr std::uint64_t ThreadedNodeCap = 20000;

int inputFd = -1;
std::uint64_t defaultTransEntries = 0;
std::uint64_t defaultPawnEntries = 0;

// "go perft" counts at most this deep (a few thousand paths).
constexpr int PerftDepthCap = 3;

// The engine's "go" with its limits capped; otherwise what the command loop does.
void cappedGo(const char* line) {
    uci::parseGo(line, uci::mainPosition);
    if (uci::session.perftDepth > 0) {
        if (uci::session.positionReady)
            uci::runPerft(uci::mainPosition, std::min(uci::session.perftDepth, PerftDepthCap));
        return;
    }
    const bool threaded = uci::session.multiThreadMode && uci::session.threadCount > 1;
    const int depthCap = threaded ? ThreadedDepthCap : SearchDepthCap;
    const std::uint64_t nodeCap = threaded ? ThreadedNodeCap : SearchNodeCap;
    if (search::limits.maxDepth > depthCap) search::limits.maxDepth = depthCap;
    if (search::limits.nodeLimit == 0 || search::limits.nodeLimit > nodeCap) search::limits.nodeLimit = nodeCap;
    board::pollMask = uci::NodeLimitPollMask;
    if (uci::session.positionReady) search::startSearch(uci::mainPosition);
}

// The real engine ends its process at once on "quit", and its workers with
// it. Here the end of the process is an exception that the main thread
// unwinds from any depth of a multi-threaded search (handing back its slots
// and draining its split points on the way, as after "stop"), but the
// workers go on searching their slots of the abandoned search, on tables and
// records that the next input resets under them. They are stopped as soon
// as the exception reaches the target, the way the driver stops them after
// every search.
void stopAbandonedSearch() {
    if (search::workersRunning()) search::stopWorkers();
}

// Back to the state right after start-up, whatever the last input left
// (a search abandoned by "quit" or a fatal report, resized tables, options).
void resetEngine() {
    stopAbandonedSearch();
    uci::session = uci::Session{};
    // The option that lives on the board, and what a search abandoned by the
    // end of the process leaves behind.
    board::chess960 = uci::optionDefault("UCI_Chess960") != 0;
    search::limits = search::SearchLimits{};
    search::searching = false;
    board::globalNodeCount = 0;
    if (search::transEntryCount != defaultTransEntries) search::resizeTransTable(uci::optionDefault("Hash"));
    if (eval::pawnEntryCount != defaultPawnEntries) eval::resizePawnTable(uci::optionDefault("PawnsZobrist"));
    std::memset(&uci::mainPosition, 0, sizeof uci::mainPosition);
    std::memset(uci::mainStateStack, 0, sizeof uci::mainStateStack);
    uci::mainPosition.stateStack = uci::mainStateStack;
    uci::mainPosition.current = uci::mainStateStack;
    uci::newGameReset();
}

// The engine's fatal reports: header, format and, for the position errors,
// the message itself.
bool ownFatalReport(const base::ProcessEnd& end) {
    static const char* const Errore = "*** ERRORE ***\n";
    static const char* const FenErr = "*** FEN ERR ***\n";
    static const char* const ErroreFormats[] = {"errore posizionale: %s\n", "moves? %s\n"};
    static const char* const FenFormats[] = {"FEN %s col: %d tra: %d pez: %d\n",
                                             "FEN %s col:%d tra:%d pez:%d\n",
                                             "FEN %s col: %d tra: %d\n",
                                             "FEN wb %s\n",
                                             "FEN oo %s\n",
                                             "FEN ep %s\n"};
    static const char* const PositionErrors[] = {"re bianco != 1",
                                                 "re nero != 1",
                                                 "donna bianca > 9",
                                                 "donna nera > 9",
                                                 "torre bianco > 10",
                                                 "torre nero > 10",
                                                 "chiaro bianco > 9",
                                                 "chiaro nero > 9",
                                                 "scuro bianco > 9",
                                                 "scuro nero > 9",
                                                 "alfiere bianco > 10",
                                                 "alfiere nero > 10",
                                                 "cavallo bianco > 10",
                                                 "cavallo nero > 10",
                                                 "pedone bianco > 8",
                                                 "pedone nero > 8",
                                                 "pezzo bianco > 16",
                                                 "pezzo nero > 16",
                                                 "pedone traversa prima o ottava",
                                                 "arrocco illegale",
                                                 "bianco cattura re",
                                                 "nero catture re"};
    if (!end.header || !end.format) return false;
    if (std::strcmp(end.header, Errore) == 0) {
        for (const char* f : ErroreFormats)
            if (std::strcmp(end.format, f) == 0) {
                if (f != ErroreFormats[0]) return true;
                for (const char* e : PositionErrors)
                    if (end.message == std::string("errore posizionale: ") + e + "\n") return true;
                return false;
            }
        return false;
    }
    if (std::strcmp(end.header, FenErr) == 0) {
        for (const char* f : FenFormats)
            if (std::strcmp(end.format, f) == 0) return true;
    }
    return false;
}

[[noreturn]] void fail(const char* what, const base::ProcessEnd& end) {
    std::fprintf(stderr, "command-loop fuzz: %s: status %d, header %s, format %s, message %s\n", what, end.status,
                 end.header ? end.header : "(none)", end.format ? end.format : "(none)", end.message.c_str());
    std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    const char* show = std::getenv("TARVOSK_FUZZ_OUTPUT");
    if (!(show && *show == '1') && !std::freopen("/dev/null", "w", stdout)) std::abort();
    base::tableAllocationLimit = TableBytesCap;
    uci::startUp();
    defaultTransEntries = search::transEntryCount;
    defaultPawnEntries = eval::pawnEntryCount;
    uci::goHook = cappedGo;
    // The input is a memory file: read(2) hands its bytes over as a pipe
    // would, poll(2) always finds it readable, so the input poll of a search
    // sees the lines still to come as waiting input.
    inputFd = memfd_create("tarvosk-fuzz-input", 0);
    if (inputFd < 0) std::abort();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    resetEngine();
    if (ftruncate(inputFd, 0) != 0) std::abort();
    for (std::size_t done = 0; done < size;) {
        const ssize_t n = pwrite(inputFd, data + done, size - done, static_cast<off_t>(done));
        if (n <= 0) std::abort();
        done += static_cast<std::size_t>(n);
    }
    if (lseek(inputFd, 0, SEEK_SET) != 0) std::abort();
    base::setInputDescriptor(inputFd);
    try {
        for (;;) uci::readCommand();
    } catch (const base::ProcessEnd& end) {
        stopAbandonedSearch();
        if (end.status == 0 && !end.header) return 0;
        if (end.status == 1 && ownFatalReport(end)) return 0;
        fail("the engine ended in a way of its own", end);
    }
}
