/*
 * Runs the engine over a built-in list of FEN positions and prints node counts that can be
 * compared between builds. Positions and searches go in as command text through dispatchCommand,
 * so the bench takes the same route as the UCI loop. Results come back through shared state: the
 * node counters and search::rootResults. initEngine has to run first, since it replaces the
 * session record that the bench then adjusts.
 */
#include "uci/bench.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "base/output.h"
#include "base/platform.h"
#include "board/fen.h"
#include "search/root.h"
#include "search/transtable.h"
#include "uci/commands.h"
#include "uci/report.h"
#include "uci/state.h"
#include "uci/timecontrol.h"

namespace uci {

// Kept in the binaries themselves, so that a copy of the engine benches
// wherever it is.
const char* const BenchPositions[] = {
    // Openings
    "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1",
    "rnbqkbnr/pppp1ppp/8/4p3/4P3/8/PPPP1PPP/RNBQKBNR w KQkq e6 0 2",
    "rnbqkb1r/pppp1ppp/5n2/4p3/2B1P3/8/PPPP1PPP/RNBQK1NR w KQkq - 2 3",
    "r1bqkbnr/pppp1ppp/2n5/1B2p3/4P3/5N2/PPPP1PPP/RNBQK2R b KQkq - 3 3",
    "rnbqkb1r/pp2pppp/3p1n2/8/3NP3/2N5/PPP2PPP/R1BQKB1R b KQkq - 2 5",
    "rnbqk2r/ppp1ppbp/3p1np1/8/2PPP3/2N5/PP3PPP/R1BQKBNR w KQkq - 1 5",
    "rnbqkb1r/ppp2ppp/4pn2/3p2B1/2PP4/2N5/PP2PPPP/R2QKBNR b KQkq - 1 4",
    "r1bqk2r/2ppbppp/p1n2n2/1p2p3/4P3/1B3N2/PPPP1PPP/RNBQR1K1 b kq - 1 7",
    // Middlegames
    "r1bq1rk1/pp2bppp/2n1pn2/2pp4/3P4/2PBPN2/PP1N1PPP/R1BQ1RK1 w - - 0 8",
    "r2q1rk1/1b2bppp/p2ppn2/1p6/3NP3/1BN5/PPP2PPP/R2Q1RK1 w - - 0 12",
    "r1b2rk1/2q1bppp/p2p1n2/np2p3/3PP3/5N1P/PPBN1PP1/R1BQR1K1 w - - 1 13",
    "2rq1rk1/pb1nbppp/1p2pn2/2pp4/2PP4/1PNBPN2/PB3PPP/R2Q1RK1 w - - 0 11",
    "r4rk1/pp1nqppp/2pbpn2/3p4/2PP4/1PN1PN2/PBQ2PPP/R4RK1 b - - 2 11",
    "r2qr1k1/1p1nbppp/p1pp1n2/4p3/P1B1P3/2NP1N1P/1PP2PP1/R2QR1K1 w - - 0 12",
    "3r1rk1/pp3ppp/2n1b3/q1pp4/8/P1PBPN2/2Q2PPP/R4RK1 w - - 0 15",
    "r1bq1rk1/ppp2ppp/2np1n2/2b1p3/2B1P3/2NP1N2/PPP2PPP/R1BQ1RK1 w - - 4 7",
    "2kr3r/ppp2ppp/2n1bn2/2b1p3/4P3/2NP1N2/PPP1BPPP/R1B2RK1 w - - 5 10",
    "r3k2r/pbpnqppp/1p1ppn2/8/2PP4/P1Q1PN2/1P1NBPPP/R3K2R w KQkq - 2 11",
    // Side to move in check
    "rnbqkbnr/ppp2ppp/8/1B1pp3/4P3/8/PPPP1PPP/RNBQK1NR b KQkq - 1 3",
    "r1bqkb1r/pppp1Bpp/2n2n2/4p3/4P3/5N2/PPPP1PPP/RNBQK2R b KQkq - 0 4",
    "4k3/8/8/8/8/8/4q3/4K3 w - - 0 1",
    "r3k2r/8/8/8/1b6/8/8/R3K2R w KQkq - 0 1",
    // Checkmated: no move to play
    "6k1/5ppp/8/8/8/8/5PPP/3r2K1 w - - 0 1",
    // Endgames
    "8/8/4k3/8/8/3K4/4P3/8 w - - 0 1",
    "8/5k2/8/8/8/8/2K5/R7 w - - 0 1",
    "8/8/1k6/8/8/8/1PK5/8 b - - 0 1",
    "6k1/5p2/6p1/8/7P/6P1/5PK1/3r4 w - - 0 40",
    "8/8/3k4/3p4/3P4/3K4/8/8 w - - 0 1",
    "8/3k4/8/3P4/2K5/8/1b6/8 w - - 0 50",
    "8/6pk/8/8/8/8/5QK1/8 w - - 0 1",
    "8/8/8/4k3/8/2n5/2K5/5B2 w - - 0 60",
    "2r3k1/5ppp/8/8/8/8/5PPP/2R3K1 b - - 0 30",
    "8/8/8/8/5k2/8/5K1p/8 b - - 0 70",
    // Promotions possible
    "8/P6k/8/8/8/8/6K1/8 w - - 0 1",
    "3r2k1/2P2ppp/8/8/8/8/5PPP/6K1 w - - 0 30",
    "8/8/8/8/8/5k2/p7/5K2 b - - 0 1",
    "1n2k3/P7/8/8/8/8/8/4K3 w - - 0 1",
    "r3k3/1P6/8/8/8/8/8/4K3 w q - 0 1",
    "4k3/8/8/8/8/8/1p6/R3K3 b Q - 0 1",
};
// Derived from the array, so a new row is searched without another edit here; it also shifts the
// printed total.
const int BenchPositionCount = sizeof BenchPositions / sizeof BenchPositions[0];

int runBench(int argc, char** argv) {
    // atoi gives 0 for text that is not a number, so a missing, zero, negative or wordy depth ends
    // up as DefaultBenchDepth.
    int depth = argc > 0 ? std::atoi(argv[0]) : 0;
    if (depth <= 0) depth = DefaultBenchDepth;
    int threads = argc > 1 ? std::atoi(argv[1]) : 1;
    // optionEffects::threads stores the count as given, without the clamp that setOption applies,
    // so the range is enforced here: 0 or -3 becomes 1.
    threads = threads < 1 ? 1 : threads > base::MaxThreads ? base::MaxThreads : threads;
    const long long hash = argc > 2 ? std::atoll(argv[2]) : optionDefault("Hash");

    initEngine();
    // These settings must follow initEngine, which resets the session and, on its first call,
    // sizes the hash table to its default. newGameReset leaves the thread count and the poll
    // switch alone, so they hold for every position.
    search::resizeTransTable(hash);
    optionEffects::threads(threads);
    base::outputSuppressed = true;
    session.inputPollEnabled = false;

    const std::string go = "go depth " + std::to_string(depth);
    std::uint64_t total = 0;
    const std::int64_t start = base::tickMilliseconds();
    for (int i = 0; i < BenchPositionCount; ++i) {
        // Empties the hash, pawn, evaluation and history tables, so that a position's count does
        // not depend on those searched before it.
        newGameReset();
        const std::string position = std::string("position fen ") + BenchPositions[i];
        dispatchCommand(position.c_str());
        mainPosition.nodes = 0;
        // The search runs inside this call, so its node count and best move can be read straight
        // after.
        dispatchCommand(go.c_str());
        const std::uint64_t nodes = totalNodes();
        total += nodes;
        char move[8];
        std::printf("%d %llu %s\n", i + 1, static_cast<unsigned long long>(nodes),
                    board::moveToText(search::rootResults.bestMove, move));
        std::fflush(stdout);
    }
    const std::int64_t ms = base::tickMilliseconds() - start;
    // The time spans the whole loop, resets included. Under one millisecond the speed prints as 0,
    // which avoids dividing by zero; 3000000 nodes in 1500 ms give 2000000.
    std::printf("nodes %llu nps %llu\n", static_cast<unsigned long long>(total),
                static_cast<unsigned long long>(ms > 0 ? total * 1000 / static_cast<std::uint64_t>(ms) : 0));
    std::fflush(stdout);
    return 0;
}

}  // namespace uci
