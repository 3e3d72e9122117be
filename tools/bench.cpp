// tarvosk-bench [depth] [threads] [hash MB]
//
// Searches every position of tools/bench.fen to a fixed depth, each after a
// new game, with the engine's own output switched off and no input read.
// Prints "<index> <nodes> <bestmove>" per position, then
// "nodes <total> nps <N>". With one thread the node counts are the same on
// every run: a change that moves them changes what the search does.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "board/fen.h"
#include "search/root.h"
#include "search/transtable.h"
#include "uci/commands.h"
#include "uci/output.h"
#include "uci/platform.h"
#include "uci/report.h"
#include "uci/state.h"
#include "uci/timecontrol.h"

namespace {

// The depth in plies of a bench run without a depth argument (or with 0).
constexpr int DefaultBenchDepth = 12;

std::vector<std::string> benchPositions() {
    std::ifstream in(TARVOSK_BENCH_POSITIONS);
    if (!in) {
        std::fprintf(stderr, "tarvosk-bench: cannot read %s\n", TARVOSK_BENCH_POSITIONS);
        std::exit(1);
    }
    std::vector<std::string> fens;
    for (std::string line; std::getline(in, line);) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (!line.empty() && line[0] != '#') fens.push_back(line);
    }
    return fens;
}

}  // namespace

int main(int argc, char** argv) {
    int depth = argc > 1 ? std::atoi(argv[1]) : 0;
    if (depth <= 0) depth = DefaultBenchDepth;
    int threads = argc > 2 ? std::atoi(argv[2]) : 1;
    threads = threads < 1 ? 1 : threads > uci::MaxThreads ? uci::MaxThreads : threads;
    const long long hash = argc > 3 ? std::atoll(argv[3]) : 32;

    const std::vector<std::string> fens = benchPositions();

    std::memset(&uci::mainPosition, 0, sizeof uci::mainPosition);
    uci::mainPosition.stateStack = uci::mainStateStack;
    uci::mainPosition.current = uci::mainStateStack;
    uci::buildTables();
    search::resizeTransTable(hash);
    uci::installPeriodicCheck();
    uci::threadCount = threads;
    uci::multiThreadMode = threads > 1;
    uci::outputSuppressed = true;
    uci::inputPollEnabled = false;

    const std::string go = "go depth " + std::to_string(depth);
    std::uint64_t total = 0;
    const std::int64_t start = uci::tickMilliseconds();
    for (std::size_t i = 0; i < fens.size(); ++i) {
        uci::newGameReset();
        const std::string position = "position fen " + fens[i];
        uci::dispatchCommand(position.c_str());
        uci::mainPosition.nodes = 0;
        uci::dispatchCommand(go.c_str());
        const std::uint64_t nodes = uci::totalNodes();
        total += nodes;
        char move[8];
        std::printf("%zu %llu %s\n", i + 1, static_cast<unsigned long long>(nodes),
                    board::moveToText(search::rootBestMove, move));
        std::fflush(stdout);
    }
    const std::int64_t ms = uci::tickMilliseconds() - start;
    std::printf("nodes %llu nps %llu\n", static_cast<unsigned long long>(total),
                static_cast<unsigned long long>(ms > 0 ? total * 1000 / static_cast<std::uint64_t>(ms) : 0));
    return 0;
}
