// What interfaces and testing frameworks do by themselves: the standard
// option names, names in any case, blanks and tabs around a command's words,
// the brief reports of searches that cannot last a second, and a bestmove
// line without a ponder move when there is none.
#include <gtest/gtest.h>

#include <algorithm>
#include <regex>
#include <string>
#include <vector>

#include "base/output.h"
#include "board/makemove.h"
#include "search/transtable.h"
#include "support/run_engine.h"
#include "support/test_helpers.h"
#include "support/test_position.h"
#include "uci/commands.h"
#include "uci/report.h"
#include "uci/state.h"
#include "uci/timecontrol.h"

using testsupport::runEngine;
using Lines = std::vector<std::string>;

namespace {

using testsupport::replies;

const std::regex SearchLine(
    "info time [0-9]+ nodes [0-9]+ nps [0-9]+ hashfull ([0-9]+) score (cp|mate) -?[0-9]+( lowerbound| upperbound)? "
    "depth [0-9]+ seldepth [0-9]+ pv [a-h][1-8][a-h][1-8][nbrq]?( [a-h][1-8][a-h][1-8][nbrq]?)*");

std::vector<int> hashfullOfSearchLines(const Lines& lines) {
    std::vector<int> values;
    for (const auto& l : lines) {
        std::smatch m;
        if (l.rfind("info time ", 0) == 0 && l.find(" pv ") != std::string::npos) {
            EXPECT_TRUE(std::regex_match(l, m, SearchLine)) << l;
            if (!m.empty()) values.push_back(std::stoi(m[1]));
        }
    }
    return values;
}

}  // namespace

// "Hash" sizes the table of "TranspositionalTabularSizing": its echoes are
// in the option-echo table of protocol_test.

// Blanks and tabs before, after and between the words of any command count
// as one blank; option names and true/false match in any case; commands
// keep their own case.
TEST(InterfaceOptions, BlanksTabsAndCase) {
    const auto run = runEngine({
        "\tisready",
        "isready ",
        "  isready \t ",
        "ISREADY",
        "setoption  name\tHash   value  8 ",
        "setoption name pawnszobrist value 4",
        "setoption name MULTIPV value 3",
        "setoption name multicentipawnpv\tvalue 50",
        "setoption name titaniccpussizings (capitalist!) value 2",
        // A mate in one after the moves: the move list was read whole.
        "position  startpos\tmoves e2e4  e7e5 d1h5\t\tb8c6 f1c4 g8f6  ",
        "go\tdepth  2 ",
    });
    EXPECT_EQ(run.status, 0);
    const Lines out = replies(run);
    ASSERT_GE(out.size(), 8u);
    EXPECT_EQ(Lines(out.begin(), out.begin() + 7),
              (Lines{"readyok", "readyok", "readyok", "Optional TranspositionalTabularSizing 8",
                     "Optional PawnsZobrist 4", "Optional MultiPV 3", "Optional MultiCentiPawnPV 50"}));
    EXPECT_EQ(out[7], "Optional TitanicCPUsSizings (Capitalist!) 2");
    EXPECT_EQ(out.back(), "bestmove h5f7");
    const auto quit = runEngine({" quit\t", "isready"});
    EXPECT_EQ(quit.status, 0);
    EXPECT_EQ(replies(quit), Lines{});

    // "TitanicMode" and "Ponder" take TRUE and False as well.
    uci::session.multiThreadMode = false;
    uci::dispatchCommand("setoption name titanicmode value TRUE");
    EXPECT_TRUE(uci::session.multiThreadMode);
    uci::dispatchCommand("setoption\tname TitanicMode  value False ");
    EXPECT_FALSE(uci::session.multiThreadMode);
    uci::dispatchCommand("setoption name ponder value True");
    EXPECT_TRUE(uci::session.ponderOption);
    uci::dispatchCommand("setoption name Ponder value maybe");
    EXPECT_TRUE(uci::session.ponderOption);
    uci::dispatchCommand("setoption name PONDER value false");
    EXPECT_FALSE(uci::session.ponderOption);
}

// "Ponder" only tells the interface that the engine ponders: "go ponder"
// waits for its "ponderhit" whatever its value.
TEST(InterfaceOptions, GoPonderWorksWhateverThePonderOption) {
    for (const char* value : {"true", "false"}) {
        const auto run = runEngine({"setoption name Ponder value " + std::string(value), "position startpos moves e2e4",
                                    "go ponder", "isready", "ponderhit", "isready"});
        EXPECT_EQ(run.status, 0) << value;
        // Both isready lines come during the search; after "ponderhit" it
        // has no limit, and the end of input ends it.
        const Lines out = replies(run);
        ASSERT_GE(out.size(), 3u);
        EXPECT_EQ(out.back().rfind("bestmove ", 0), 0u) << out.back();
        EXPECT_EQ(std::count(out.begin(), out.end(), "readyok"), 2);
        EXPECT_EQ(std::count(out.begin(), out.end(), "Idle with go ponder"), 0);
    }
}

// The final line of a search with a best line of one move (mate in one) is
// "bestmove <move>" alone, for either side and however the search ends.
TEST(InterfaceOptions, NoPonderMoveWhenTheLineEndsAtTheBestMove) {
    const struct {
        const char* position;
        const char* answer;
    } cases[] = {
        {"position fen 6k1/5ppp/8/8/8/8/5PPP/3R2K1 w - - 0 1", "bestmove d1d8"},
        {"position fen 3r2k1/5ppp/8/8/8/8/5PPP/6K1 b - - 0 1", "bestmove d8d1"},
        {"position startpos moves f2f3 e7e5 g2g4", "bestmove d8h4"},
    };
    for (const auto& c : cases)
        for (const Lines& go : {Lines{"go depth 5"}, Lines{"go movetime 100"}, Lines{"go wtime 2000 btime 2000"},
                                Lines{"go infinite", "stop"}}) {
            Lines input = {c.position};
            input.insert(input.end(), go.begin(), go.end());
            const auto run = runEngine(input);
            EXPECT_EQ(run.status, 0);
            ASSERT_FALSE(run.lines.empty());
            EXPECT_EQ(run.lines.back(), c.answer) << c.position << " " << go[0];
        }
}

// A clock or movetime search whose hard limit is under a second prints only
// its final line before "bestmove"; every other search every line, with the
// table's fill in each principal-variation line.
TEST(InterfaceOptions, BriefReportsOnlyWhereASearchCannotLastASecond) {
    for (const char* go : {"go movetime 200", "go wtime 1500 btime 1500 winc 10 binc 10", "go wtime 9 btime 9"}) {
        const auto run = runEngine({"position startpos moves e2e4", go});
        EXPECT_EQ(run.status, 0) << go;
        const Lines out = replies(run);
        ASSERT_EQ(out.size(), 2u) << go;
        EXPECT_TRUE(std::regex_match(out[0], SearchLine)) << out[0];
        EXPECT_NE(out[0].find(" score "), std::string::npos) << out[0];
        EXPECT_EQ(out[1].rfind("bestmove ", 0), 0u) << out[1];
    }
    for (const Lines& go : {Lines{"go depth 6"}, Lines{"go wtime 3000 btime 3000"}, Lines{"go infinite", "stop"},
                            Lines{"go ponder movetime 50", "ponderhit"}, Lines{"go nodes 20000"}}) {
        Lines input = {"position startpos moves e2e4"};
        input.insert(input.end(), go.begin(), go.end());
        const auto run = runEngine(input);
        const Lines out = replies(run);
        ASSERT_FALSE(out.empty()) << go[0];
        EXPECT_EQ(out[0], "info depth 1") << go[0];
        EXPECT_GE(hashfullOfSearchLines(out).size(), 3u) << go[0];
    }
}

TEST(InterfaceOptions, HashfullInEveryPrincipalVariationLine) {
    // A 1 MB table after a deep search is well filled; the next search
    // starts a new age, and its first lines count only its own entries.
    const auto run = runEngine({"setoption name Hash value 1", "position startpos", "go depth 12"});
    const std::vector<int> filled = hashfullOfSearchLines(replies(run));
    ASSERT_GE(filled.size(), 10u);
    EXPECT_EQ(filled.front(), 0);
    EXPECT_GT(filled.back(), 100);
    EXPECT_LE(filled.back(), 1000);
}

namespace {

// A search in this process with the output off and no input read.
class SearchMemory : public testing::Test {
protected:
    void SetUp() override {
        testsupport::beginQuietSearches();
        uci::setOption("Hash value 32");
        uci::newGameReset();
    }
    void TearDown() override { testsupport::endQuietSearches(); }
    static std::uint64_t search(const char* position) {
        uci::dispatchCommand(position);
        uci::dispatchCommand("go depth 9");
        return uci::totalNodes();
    }
};

const char* const Italian = "position fen r1bqkb1r/pppp1ppp/2n2n2/4p3/2B1P3/5N2/PPPP1PPP/RNBQK2R w KQkq - 4 4";

}  // namespace

// "Clear Hash" forgets everything a search leaves for the next one: the same
// search again from scratch takes as many nodes as in a fresh engine, and it
// keeps the game's position.
TEST_F(SearchMemory, ClearHashSearchesAgainFromScratch) {
    const long long fresh = testsupport::finalNodes(runEngine({Italian, "go depth 9"}).lines);
    ASSERT_GT(fresh, 10000);
    EXPECT_EQ(static_cast<long long>(search(Italian)), fresh);
    EXPECT_NE(static_cast<long long>(search(Italian)), fresh);  // the tables remembered it
    uci::dispatchCommand("setoption name Clear Hash");
    EXPECT_EQ(static_cast<long long>(search(Italian)), fresh);

    const std::uint64_t key = uci::mainPosition.current->key;
    uci::dispatchCommand("setoption name clear hash");
    EXPECT_EQ(uci::mainPosition.current->key, key);
    EXPECT_EQ(search::transTableFullness(), 0);
}
