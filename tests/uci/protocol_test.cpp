// The engine as a whole process: lines in, lines out, exit status.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "board/fen.h"
#include "eval/pawntable.h"
#include "search/transtable.h"
#include "support/run_engine.h"
#include "support/test_helpers.h"
#include "support/test_position.h"
#include "uci/commands.h"
#include "uci/state.h"
#include "uci/strength.h"
#include "uci/timecontrol.h"

using testsupport::runEngine;
using Lines = std::vector<std::string>;

namespace {

const Lines Banner = {"Tarvosk verzione " TARVOSK_VERSION, "Capitalist multicore mode compiled"};

using testsupport::replies;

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
        // The standard names after the engine's own, in the usual order of
        // their fields.
        "option name Hash type spin default 32 min 1 max 16384",
        "option name Threads type spin default 1 min 1 max 256",
        "option name Ponder type check default false",
        "option name Clear Hash type button",
        "option name Move Overhead type spin default 100 min 0 max 5000",
        "option name Skill Level type spin default 20 min 0 max 20",
        "option name UCI_LimitStrength type check default false",
        "option name UCI_Elo type spin default 1350 min 1350 max 2850",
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

// Commands are matched in their own case; option names only whole (the
// engine's own also by their leading words), a value only after "value".
TEST(Protocol, UnknownInputIsSilent) {
    const auto run = runEngine({"",
                                " \t ",
                                "hello",
                                "uci now",
                                "ISREADY",
                                "is ready",
                                "stop",
                                "ponderhit",
                                "setoption name MultiPV",
                                "setoption nam MultiPV value 3",
                                "setoption name TitanicMode value true",
                                "setoption name TitanicMode value maybe",
                                "setoption name Hashes value 64",
                                "setoption name Hash",
                                "setoption name Hash 64",
                                "SETOPTION name Hash value 64",
                                "setoption name Move value 5",
                                "setoption name Overhead value 5",
                                "setoption name Clear",
                                "setoption name Clear Hashes",
                                "setoption name Ponder value on",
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

// Every echo of an option value, in one table: the engine's own names (long
// and short), "Hash" for the same table with the same rounding and cap
// (whichever of the two came last holds), and the line options.
TEST(Protocol, OptionEchoesAndClamping) {
    const std::string most = std::to_string(std::min(16384, search::transTableLimit()));
    const struct {
        const char* line;
        std::string echo;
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
        {"setoption name MultiPV value 0", "Optional MultiPV 1"},
        {"setoption name MultiPV value 7", "Optional MultiPV 7"},
        {"setoption name MultiPV value 251", "Optional MultiPV 250"},
        {"setoption name MultiPV value", "Optional MultiPV 1"},
        {"setoption name MultiCentiPawnPV value 99999999999999999999", "Optional MultiCentiPawnPV 32767"},
        {"setoption name MultiCentiPawnPV value -3", "Optional MultiCentiPawnPV 1"},
        {"setoption name TitanicCPUsSizings value 16", "Optional TitanicCPUsSizings (Capitalist!) 4"},
        {"setoption name TitanicCPUsSizings value 0", "Optional TitanicCPUsSizings (Capitalist!) 1"},
        {"setoption name TitanicCPUsSizings (Capitalist!) value 3", "Optional TitanicCPUsSizings (Capitalist!) 3"},
        {"setoption name Hash value 100", "Optional TranspositionalTabularSizing 64"},
        {"setoption name hash value 1", "Optional TranspositionalTabularSizing 1"},
        {"setoption name HASH value 0", "Optional TranspositionalTabularSizing 1"},
        {"setoption name Hash value -7", "Optional TranspositionalTabularSizing 1"},
        {"setoption name Hash value 3", "Optional TranspositionalTabularSizing 2"},
        {"setoption name Hash value 99999", "Optional TranspositionalTabularSizing " + most},
        {"setoption name Hash value 16", "Optional TranspositionalTabularSizing 16"},
        {"setoption name TranspositionalTabularSizing value 4", "Optional TranspositionalTabularSizing 4"},
        {"setoption name Hash value 8", "Optional TranspositionalTabularSizing 8"},
        {"setoption name MultiPV value 3", "Optional MultiPV 3"},
        {"setoption name MultiCentiPawnPV value 50", "Optional MultiCentiPawnPV 50"},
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
// announces, and send it back that way, in any case: every announced name,
// sent back whole, must reach its option. Each sets a value that differs
// from its default and is read back from its echo and the engine's state.
TEST(Protocol, EveryAnnouncedOptionNameIsAcceptedWhole) {
    struct Case {
        const char* value;  // nullptr: a button
        const char* echo;   // nullptr: no echo
        std::function<bool()> took;
    };
    const std::map<std::string, Case> cases = {
        {"TranspositionalTabularSizing (Zobrist) in MegaBytes. Note: Only dyadic powers suffice terminally!",
         {"1", "Optional TranspositionalTabularSizing 1", [] { return search::transEntryCount == 65536; }}},
        {"PawnsZobrist in MegaBytes. Note: Only dyadic powers suffice terminally!",
         {"1", "Optional PawnsZobrist 1", [] { return eval::pawnEntryCount == 32768; }}},
        {"TitanicMode (Capitalist!)", {"true", nullptr, [] { return uci::session.multiThreadMode; }}},
        {"TitanicCPUsSizings (Capitalist!)",
         {"3", "Optional TitanicCPUsSizings (Capitalist!) 3", [] { return uci::session.threadCount == 3; }}},
        {"MultiPV", {"7", "Optional MultiPV 7", [] { return uci::session.multiPV == 7; }}},
        {"MultiCentiPawnPV", {"9", "Optional MultiCentiPawnPV 9", [] { return uci::session.multiCentiPawnPV == 9; }}},
        {"Hash", {"2", "Optional TranspositionalTabularSizing 2", [] { return search::transEntryCount == 131072; }}},
        {"Threads", {"2", nullptr, [] { return uci::session.threadCount == 2 && uci::session.multiThreadMode; }}},
        {"Ponder", {"true", nullptr, [] { return uci::session.ponderOption; }}},
        {"Clear Hash", {nullptr, nullptr, [] { return search::TransTable[0].flags == 0; }}},
        {"Move Overhead", {"0", nullptr, [] { return uci::session.moveOverhead == 0; }}},
        {"Skill Level", {"5", nullptr, [] { return uci::session.skillLevel == 5; }}},
        {"UCI_LimitStrength", {"true", nullptr, [] { return uci::session.limitStrength; }}},
        {"UCI_Elo", {"2000", nullptr, [] { return uci::session.elo == 2000; }}},
        {"UCI_Chess960", {"true", nullptr, [] { return board::chess960; }}},
    };
    const auto announced = runEngine({"uci", "quit"});
    std::vector<std::string> names;
    for (const auto& l : announced.lines) {
        if (l.rfind("option name ", 0) != 0) continue;
        const std::size_t type = l.find(" type ");
        ASSERT_NE(type, std::string::npos) << l;
        names.push_back(l.substr(12, type - 12));
    }
    ASSERT_EQ(names.size(), cases.size());

    testsupport::initEngineTables();
    for (const bool upper : {false, true}) {
        for (const std::string& name : names) {
            SCOPED_TRACE(name);
            ASSERT_TRUE(cases.count(name));
            const Case& c = cases.at(name);
            uci::newGameReset();
            uci::session.multiThreadMode = false;
            search::TransTable[0].flags = search::HasLower;
            std::string sent = name + (c.value ? std::string(" value ") + c.value : "");
            // Names and the words true and false in capitals ("value" stays).
            if (upper)
                for (char& ch : sent) ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
            if (upper && c.value) sent.replace(sent.rfind(" VALUE "), 7, " value ");
            const std::string line = "setoption name " + sent;
            testing::internal::CaptureStdout();
            uci::dispatchCommand(line.c_str());
            const std::string out = testing::internal::GetCapturedStdout();
            EXPECT_EQ(out, c.echo ? std::string(c.echo) + "\n" : "");
            EXPECT_TRUE(c.took());
        }
    }
    // Back to the defaults for the tests that follow in this process.
    uci::setOption("Hash value 32");
    uci::setOption("PawnsZobrist value 2");
    uci::session = uci::Session{};
    board::chess960 = false;
    uci::newGameReset();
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
