// The engine as a whole process: lines in, lines out, exit status.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "board/fen.h"
#include "search/transtable.h"
#include "support/run_engine.h"
#include "uci/commands.h"
#include "uci/state.h"

using testsupport::runEngine;
using Lines = std::vector<std::string>;

namespace {

const Lines Banner = {"Tarvosk verzione " TARVOSK_VERSION, "Capitalist multicore mode compiled"};

// Output after the two banner lines.
Lines replies(const testsupport::EngineRun& run) {
    return run.lines.size() < 2 ? Lines{} : Lines(run.lines.begin() + 2, run.lines.end());
}

}  // namespace

TEST(Protocol, BannerAndUciReply) {
    const auto run = runEngine({"uci", "quit"});
    EXPECT_EQ(run.status, 0);
    ASSERT_GE(run.lines.size(), 2u);
    EXPECT_EQ(Lines(run.lines.begin(), run.lines.begin() + 2), Banner);
    const Lines expected = {
        "id name Tarvosk verzione " TARVOSK_VERSION,
        "id author the Tarvosk developers",
        "id copyright 2026 the Tarvosk developers",
        "id date 2026-12-22",
        "option name TranspositionalTabularSizing (Zobrist) in MegaBytes. Note: Only dyadic powers suffice "
        "terminally! type spin min 1 max 16384 default 32",
        "option name PawnsZobrist in MegaBytes. Note: Only dyadic powers suffice terminally! type spin min 1 max "
        "1024 default 2",
        "option name TitanicMode (Capitalist!) type check default false",
        "option name TitanicCPUsSizings (Capitalist!) type spin min 1 max 4 default 1",
        "option name MultiPV type spin min 1 max 250 default 1",
        "option name MultiCentiPawnPV type spin min 1 max 32767 default 32767",
        "option name UCI_Chess960 type check default false",
        "uciok",
    };
    EXPECT_EQ(replies(run), expected);
}

TEST(Protocol, QuitEndsAtOnceAndEndOfInputEndsCleanly) {
    auto run = runEngine({"isready", "quit", "isready"});
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(replies(run), Lines{"readyok"});

    run = runEngine({"isready"});  // no quit: the end of input ends the engine
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(replies(run), Lines{"readyok"});

    run = runEngine({}, "tarvosk", {}, "isready");  // last line without its newline
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(replies(run), Lines{"readyok"});
}

TEST(Protocol, UnknownInputIsSilent) {
    const auto run = runEngine({"", "hello", "uci now", "isready ", "ISREADY", "stop", "ponderhit",
                                "setoption name Hash value 64", "setoption name MultiPV", "setoption nam MultiPV value 3",
                                "setoption name TitanicMode value true", "setoption name TitanicMode value maybe",
                                "quit"});
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(replies(run), Lines{});
}

TEST(Protocol, LineEndings) {
    const auto run = runEngine({}, "tarvosk", {}, "isready\r\n\r\nisready\n");
    EXPECT_EQ(replies(run), (Lines{"readyok", "readyok"}));
}

// A line longer than the reader's 65535 characters comes in pieces, each
// handled as a line of its own; nothing overflows.
TEST(Protocol, OverlongLineIsReadInPieces) {
    const std::string filler(65535, 'x');
    auto run = runEngine({filler + "isready", std::string(200000, 'y'), "isready"});
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(replies(run), (Lines{"readyok", "readyok"}));

    // A piece boundary that cuts a command leaves both halves unknown.
    run = runEngine({std::string(65533, 'x') + "isready"});
    EXPECT_EQ(replies(run), Lines{});
}

TEST(Protocol, OptionEchoesAndClamping) {
    const struct {
        const char* line;
        const char* echo;
    } cases[] = {
        {"setoption name TranspositionalTabularSizing value 100", "Optional TranspositionalTabularSizing 64"},
        {"setoption name TranspositionalTabularSizing value 1", "Optional TranspositionalTabularSizing 1"},
        {"setoption name TranspositionalTabularSizing value 0", "Optional TranspositionalTabularSizing 1"},
        {"setoption name TranspositionalTabularSizing value -5", "Optional TranspositionalTabularSizing 1"},
        {"setoption name TranspositionalTabularSizing value 2047", "Optional TranspositionalTabularSizing 1024"},
        // The long name the GUI sees works as well as the short one.
        {"setoption name TranspositionalTabularSizing (Zobrist) in MegaBytes. Note: Only dyadic powers suffice "
         "terminally!  value 8",
         "Optional TranspositionalTabularSizing 8"},
        {"setoption name PawnsZobrist value 100", "Optional PawnsZobrist 64"},
        {"setoption name PawnsZobrist value 1024", "Optional PawnsZobrist 1024"},
        {"setoption name PawnsZobrist value 3000", "Optional PawnsZobrist 1024"},
        {"setoption name PawnsZobrist value 3", "Optional PawnsZobrist 2"},
        {"setoption name MultiPV value 0", "Optional MultiPV 1 (non_funzione)"},
        {"setoption name MultiPV value 7", "Optional MultiPV 7 (non_funzione)"},
        {"setoption name MultiPV value 251", "Optional MultiPV 250 (non_funzione)"},
        {"setoption name MultiPV value", "Optional MultiPV 1 (non_funzione)"},
        {"setoption name MultiCentiPawnPV value 99999999999999999999", "Optional MultiCentiPawnPV 32767 (non funzione)"},
        {"setoption name MultiCentiPawnPV value -3", "Optional MultiCentiPawnPV 1 (non funzione)"},
        {"setoption name TitanicCPUsSizings value 16", "Optional TitanicCPUsSizings (Capitalist!) 4"},
        {"setoption name TitanicCPUsSizings value 0", "Optional TitanicCPUsSizings (Capitalist!) 1"},
        {"setoption name TitanicCPUsSizings (Capitalist!) value 3", "Optional TitanicCPUsSizings (Capitalist!) 3"},
    };
    Lines input, expected;
    for (auto& c : cases) {
        input.push_back(c.line);
        expected.push_back(c.echo);
    }
    input.push_back("quit");
    const auto run = runEngine(input);
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(replies(run), expected);
}

// Interfaces know an option only by the whole name the "uci" reply
// announces, and send it back that way: every announced name, sent back
// whole, must reach its option. The spin options echo the value they took;
// the check option is read back from the engine's state.
TEST(Protocol, EveryAnnouncedOptionNameIsAcceptedWhole) {
    const auto announced = runEngine({"uci", "quit"});
    Lines input, expected;
    Lines checkNames;
    for (const auto& l : announced.lines) {
        if (l.rfind("option name ", 0) != 0) continue;
        const std::size_t type = l.find(" type ");
        ASSERT_NE(type, std::string::npos) << l;
        const std::string name = l.substr(12, type - 12);
        if (l.find(" type check ") != std::string::npos) {
            checkNames.push_back(name);
            continue;
        }
        ASSERT_NE(l.find(" min 1 "), std::string::npos) << l;
        input.push_back("setoption name " + name + " value 1");
        expected.push_back("Optional " + name.substr(0, name.find(' ')));
    }
    ASSERT_EQ(input.size(), 5u);
    input.push_back("quit");
    const auto run = runEngine(input);
    EXPECT_EQ(run.status, 0);
    const Lines echoes = replies(run);
    ASSERT_EQ(echoes.size(), expected.size());
    for (std::size_t i = 0; i < echoes.size(); ++i) EXPECT_EQ(echoes[i].rfind(expected[i], 0), 0u) << echoes[i];

    ASSERT_EQ(checkNames, (Lines{"TitanicMode (Capitalist!)", "UCI_Chess960"}));
    const bool savedMode = uci::multiThreadMode;
    const int savedCount = uci::threadCount;
    uci::multiThreadMode = false;
    uci::setOption((checkNames[0] + " value true").c_str());
    EXPECT_TRUE(uci::multiThreadMode);
    uci::setOption("TitanicCPUsSizings (Capitalist!) value 3");
    EXPECT_EQ(uci::threadCount, 3);
    uci::multiThreadMode = savedMode;
    uci::threadCount = savedCount;
    uci::setOption((checkNames[1] + " value true").c_str());
    EXPECT_TRUE(board::chess960);
    uci::setOption((checkNames[1] + " value yes").c_str());
    EXPECT_TRUE(board::chess960);
    uci::setOption((checkNames[1] + " value false").c_str());
    EXPECT_FALSE(board::chess960);
}

// Requests beyond what the sizing rule covers, or beyond the memory there
// is, end with the largest power of two that can be allocated.
TEST(Protocol, TranspositionTableFallsBackToWhatCanBeAllocated) {
    // No more than this machine can hold (half of the memory the engine may
    // use, the same for this process).
    const int most = search::transTableLimit();
    auto run = runEngine({"setoption name TranspositionalTabularSizing value 4096", "quit"});
    EXPECT_EQ(replies(run), Lines{"Optional TranspositionalTabularSizing " + std::to_string(std::min(4096, most))});
    run = runEngine({"setoption name TranspositionalTabularSizing value 99999", "quit"});
    EXPECT_EQ(replies(run), Lines{"Optional TranspositionalTabularSizing " + std::to_string(most)});
#ifndef TARVOSK_SANITIZED  // the sanitizers' shadow memory does not fit a small address space
    run = runEngine({"setoption name TranspositionalTabularSizing value 4096", "isready", "quit"}, "tarvosk", {}, "",
                    1536LL << 20);
    EXPECT_EQ(run.status, 0);
    ASSERT_EQ(replies(run).size(), 2u);
    const std::string echo = replies(run)[0];
    const int mb = std::stoi(echo.substr(echo.rfind(' ') + 1));
    EXPECT_GE(mb, 256);
    EXPECT_LE(mb, 1024);
    EXPECT_EQ(mb & (mb - 1), 0);
    // Half of the 1536 MB address space, rounded down to a power of two.
    EXPECT_EQ(mb, 512);
    EXPECT_EQ(replies(run)[1], "readyok");
#endif
}
