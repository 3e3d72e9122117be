// Inputs the command-loop fuzzer found to break the engine, each reduced to
// the lines that showed the fault, run through the whole process.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/run_engine.h"

using testsupport::runEngine;
using Lines = std::vector<std::string>;

// A root without a legal move after an earlier search: the answer is
// "bestmove NULL", not a move left over from the previous search's list.
TEST(FuzzFound, MatedOrStalematedRootAfterASearchAnswersNull) {
    const Lines roots = {
        "position fen k//KR b - -",                       // stalemate, a short FEN
        "position fen 7k/5Q2/6K1/8/8/8/8/8 b - - 0 1",    // stalemate
        "position fen 6k1/5ppp/8/8/8/8/5PPP/3R2K1 w - - 0 1 moves d1d8",  // mate
    };
    for (const std::string earlier : {"position fen 4k/PK w - -", "position startpos"})
        for (const std::string& root : roots) {
            const auto run = runEngine({earlier, "go depth 1", "ucinewgame", root, "go depth 1"});
            EXPECT_EQ(run.status, 0) << earlier << " / " << root;
            ASSERT_FALSE(run.lines.empty());
            EXPECT_EQ(run.lines.back(), "bestmove NULL") << earlier << " / " << root;
        }
}
