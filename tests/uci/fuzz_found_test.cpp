// Inputs the command-loop fuzzer found to break the engine, each reduced to
// the lines that showed the fault, run through the whole process.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/run_engine.h"

using testsupport::runEngine;
using Lines = std::vector<std::string>;

// A root without a legal move after an earlier search: the answer is
// "bestmove 0000", not a move left over from the previous search's list.
TEST(FuzzFound, MatedOrStalematedRootAfterASearchAnswersNull) {
    const Lines roots = {
        "position fen k//KR b - -",                                       // stalemate, a short FEN
        "position fen 7k/5Q2/6K1/8/8/8/8/8 b - - 0 1",                    // stalemate
        "position fen 6k1/5ppp/8/8/8/8/5PPP/3R2K1 w - - 0 1 moves d1d8",  // mate
    };
    for (const std::string earlier : {"position fen 4k/PK w - -", "position startpos"})
        for (const std::string& root : roots) {
            const auto run = runEngine({earlier, "go depth 1", "ucinewgame", root, "go depth 1"});
            EXPECT_EQ(run.status, 0) << earlier << " / " << root;
            ASSERT_FALSE(run.lines.empty());
            EXPECT_EQ(run.lines.back(), "bestmove 0000") << earlier << " / " << root;
        }
}

// "ucinewgame" ends a four-thread search, a second one starts on the same
// workers, and "quit" comes during it. The fuzz build, where the end of the
// process is an exception, left the workers of the second search running
// into the next input, which reset the tables and slots under them; the
// target now stops them as the driver does after every search. The engine
// itself ends at once: the first search answers, the second does not.
TEST(FuzzFound, QuitDuringAThreadedSearchAfterANewGameEndsAtOnce) {
    const auto run = runEngine({"setoption name TitanicCPUsSizings value 4", "setoption name TitanicMode value true",
                                "position fen r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq - 0 1",
                                "go infinite", "ucinewgame",
                                "position fen r4rk1/1pp1qppp/p1np1n2/2b1p1B1/2B1P1b1/P1NP1N2/1PP1QPPP/R4RK1 w - - 0 10",
                                "go infinite", "isready", "quit"});
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.errors, "");  // a sanitizer build reports there
    int answers = 0;
    for (const std::string& l : run.lines) answers += l.rfind("bestmove", 0) == 0;
    EXPECT_EQ(answers, 1);
    ASSERT_FALSE(run.lines.empty());
    EXPECT_EQ(run.lines.back(), "readyok");
}
