// The clock formula, the "go" tokens, and the score texts of the reports.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "board/fen.h"
#include "board/makemove.h"
#include "support/test_position.h"
#include "uci/commands.h"
#include "uci/perft.h"
#include "uci/report.h"
#include "uci/state.h"
#include "uci/timecontrol.h"

using uci::clockFormula;
using uci::ClockLimits;

namespace {

void expectLimits(const ClockLimits& l, std::int64_t hard, std::int64_t ideal, std::int64_t iteration,
                  std::int64_t easy) {
    EXPECT_EQ(l.hard, hard);
    EXPECT_EQ(l.ideal, ideal);
    EXPECT_EQ(l.iteration, iteration);
    EXPECT_EQ(l.easy, easy);
}

}  // namespace

TEST(ClockFormula, SuddenDeathAndMovesToGo) {
    // One minute each, no increment: half the clock less 10 ms, a 22nd of it.
    expectLimits(clockFormula(60000000, 0, 0), 29990000, 1363181, 1022385, 340795);
    // Ten seconds for one move: the whole clock less the 1 s reserve, and the
    // ideal time capped by the hard limit.
    expectLimits(clockFormula(10000000, 0, 1), 9000000, 9000000, 6750000, 2250000);
    // Moves to go above 25 count as 25; the increment adds to the ideal time.
    const ClockLimits a = clockFormula(100000000, 2000000, 40), b = clockFormula(100000000, 2000000, 25);
    expectLimits(a, b.hard, b.ideal, b.iteration, b.easy);
    // 100 s over 25 moves: a hard limit of 100 s x 25 / 49 = 51.020408 s less
    // the 1 s reserve, an ideal time of 4 s plus the 2 s increment.
    expectLimits(a, 50020408, 6000000, 4500000, 1500000);
}

// Tiny, empty and negative clocks give the 5 ms floor, never a wrapped
// (huge) limit.
TEST(ClockFormula, TinyAndNegativeClocksGiveTheFloor) {
    for (const std::int64_t t : {0LL, 1000LL, 19999LL, 20000LL, 25000LL, 30000LL, -1LL, -60000000LL}) {
        for (const int m : {0, -2}) {
            const ClockLimits l = clockFormula(t, 0, m);
            EXPECT_EQ(l.hard, 5000) << t << " " << m;
            EXPECT_EQ(l.ideal, 5000) << t << " " << m;
        }
    }
    for (const std::int64_t t : {0LL, 1000LL, 5000LL, -1LL, -60000000LL}) {
        for (const int m : {1, 3, 25}) {
            const ClockLimits l = clockFormula(t, 0, m);
            EXPECT_EQ(l.hard, 5000) << t << " " << m;
            EXPECT_EQ(l.ideal, 5000) << t << " " << m;
        }
    }
    expectLimits(clockFormula(40000, 0, 0), 10000, 5000, 3750, 1250);
    // A big increment cannot lift the ideal time over the hard limit.
    expectLimits(clockFormula(0, 3000000, 0), 5000, 5000, 3750, 1250);
    // Absurdly long clocks do not overflow.
    const ClockLimits l = clockFormula(INT64_MAX, INT64_MAX, 25);
    EXPECT_GT(l.hard, 0);
    EXPECT_GT(l.ideal, 0);
    EXPECT_LE(l.ideal, l.hard);
}

TEST(GoTokens, LimitsFromTheLine) {
    const auto white = testsupport::makePosition("startpos");
    const auto black = testsupport::makePosition("startpos moves e2e4");
    const board::Position& w = white->pos;

    // The clock formula runs on the clock less the lag reserve of 100 ms.
    uci::parseGo("go wtime 60100 btime 1000", w);
    EXPECT_FALSE(search::limits.noClock);
    EXPECT_EQ(search::limits.hardLimit, 29990000);
    EXPECT_EQ(search::limits.idealLimit, 1363181);
    EXPECT_EQ(search::limits.easyLimit, 340795);
    EXPECT_EQ(search::limits.iterationLimit, 1022385);
    EXPECT_EQ(search::limits.maxDepth, 255);

    // Black's clock for Black to move; a given movetime is overwritten.
    uci::parseGo("go movetime 50 wtime 1000 btime 10100 binc 0 movestogo 1", black->pos);
    EXPECT_EQ(search::limits.hardLimit, 9000000);
    EXPECT_EQ(search::limits.idealLimit, 9000000);

    // A clock within the reserve gets the floor, whatever the increment.
    uci::parseGo("go wtime 100 winc 10", w);
    EXPECT_EQ(search::limits.hardLimit, 5000);
    EXPECT_EQ(search::limits.idealLimit, 5000);
    uci::parseGo("go wtime 140 winc 10", w);  // 40 ms to budget: half of it less 10
    EXPECT_EQ(search::limits.hardLimit, 10000);

    // Without the mover's clock only movetime limits, and depth alone nothing.
    uci::parseGo("go btime 5000 movetime 1", w);
    EXPECT_TRUE(search::limits.noClock);
    EXPECT_EQ(search::limits.hardLimit, 1000);
    EXPECT_EQ(search::limits.idealLimit, search::Unlimited);
    uci::parseGo("go depth 0", w);
    EXPECT_EQ(search::limits.maxDepth, 1);
    EXPECT_EQ(search::limits.hardLimit, search::Unlimited);

    // A negative clock is an empty one.
    uci::parseGo("go wtime -300 winc -5", w);
    EXPECT_EQ(search::limits.hardLimit, 5000);
    EXPECT_EQ(search::limits.idealLimit, 5000);

    uci::session.stopRequested = true;
    uci::parseGo("go infinite ponder", w);
    EXPECT_TRUE(search::limits.infinite);
    EXPECT_TRUE(search::limits.ponder);
    EXPECT_FALSE(uci::session.stopRequested);
    EXPECT_FALSE(search::limits.searchLimited);
}

TEST(GoTokens, KeywordWithoutValueIsIgnored) {
    const auto start = testsupport::makePosition("startpos");
    for (const char* line : {"go depth", "go movetime", "go nodes", "go mate", "go movestogo", "go infinite depth"}) {
        uci::parseGo(line, start->pos);
        EXPECT_EQ(search::limits.maxDepth, 255) << line;
        EXPECT_EQ(search::limits.hardLimit, search::Unlimited) << line;
        EXPECT_EQ(search::limits.nodeLimit, 0u) << line;
        EXPECT_EQ(search::limits.mateLimit, 0) << line;
        EXPECT_TRUE(search::limits.noClock) << line;
    }
    uci::parseGo("go wtime", start->pos);
    EXPECT_TRUE(search::limits.noClock);
    // The value is the next token, whatever it is.
    uci::parseGo("go depth infinite", start->pos);
    EXPECT_EQ(search::limits.maxDepth, 1);
    EXPECT_FALSE(search::limits.infinite);
}

TEST(GoTokens, NodesMateAndSearchMoves) {
    const auto start = testsupport::makePosition("startpos");
    const board::Position& p = start->pos;
    uci::parseGo("go nodes 5000", p);
    EXPECT_EQ(search::limits.nodeLimit, 5000u);
    EXPECT_EQ(board::pollMask, uci::NodeLimitPollMask);
    uci::parseGo("go depth 7", p);
    EXPECT_EQ(search::limits.nodeLimit, 0u);
    EXPECT_EQ(board::pollMask, 4095u);
    // Budgets of a second or less are polled as finely as a node limit.
    uci::parseGo("go wtime 1500 btime 1500", p);  // hard limit 740 ms
    EXPECT_EQ(board::pollMask, uci::NodeLimitPollMask);
    uci::parseGo("go movetime 900", p);
    EXPECT_EQ(board::pollMask, uci::NodeLimitPollMask);
    uci::parseGo("go wtime 60000 btime 60000", p);
    EXPECT_EQ(board::pollMask, 4095u);

    // A mate in N needs at most 2N plies; a smaller depth still applies.
    uci::parseGo("go mate 3", p);
    EXPECT_EQ(search::limits.mateLimit, 3);
    EXPECT_EQ(search::limits.maxDepth, 6);
    uci::parseGo("go depth 4 mate 3", p);
    EXPECT_EQ(search::limits.maxDepth, 4);

    uci::parseGo("go searchmoves e2e4 g1f3 depth 3 e1g1", p);
    EXPECT_TRUE(search::limits.searchMovesGiven);
    EXPECT_EQ(search::limits.maxDepth, 3);
    char a[8], b[8], c[8];
    EXPECT_STREQ(board::moveToText(search::limits.searchMoves[0], a), "e2e4");
    EXPECT_STREQ(board::moveToText(search::limits.searchMoves[1], b), "g1f3");
    EXPECT_STREQ(board::moveToText(search::limits.searchMoves[2], c), "e1g1");
    EXPECT_EQ(search::limits.searchMoves[3], 0);
    uci::parseGo("go searchmoves", p);
    EXPECT_TRUE(search::limits.searchMovesGiven);
    EXPECT_EQ(search::limits.searchMoves[0], 0);

    // More moves than a move list holds are cut, still terminated.
    std::string many = "go searchmoves";
    for (int i = 0; i < 300; ++i) many += " e2e4";
    uci::parseGo(many.c_str(), p);
    EXPECT_EQ(search::limits.searchMoves[board::MoveListSize - 1], 0);
    EXPECT_NE(search::limits.searchMoves[board::MoveListSize - 2], 0);
    uci::parseGo("go", p);
}

// A word that is no keyword is skipped, before, between or after the known
// ones (keywords match in their own case only); "perft" takes a depth of 1
// to MaxPerftDepth, and without a value it is left out like any keyword.
TEST(GoTokens, UnknownTokensAreSkippedAndPerftTakesADepth) {
    const auto start = testsupport::makePosition("startpos");
    const struct {
        const char* line;
        int maxDepth;
        bool infinite;
        int perft;
    } cases[] = {
        {"go foo depth 3 bar", 3, false, 0},
        {"go depth 3 hash 3", 3, false, 0},
        {"go Infinite", 255, false, 0},
        {"go nodestime 5 depth 2", 2, false, 0},
        {"go infinite foo", 255, true, 0},
        {"go perft 4", 255, false, 4},
        {"go foo perft 2 bar depth 6", 6, false, 2},
        {"go perft 0", 255, false, 1},
        {"go perft x", 255, false, 1},
        {"go perft 99999999999999999999", 255, false, uci::MaxPerftDepth},
        {"go perft", 255, false, 0},
        {"go depth 5", 5, false, 0},
    };
    for (const auto& c : cases) {
        uci::parseGo(c.line, start->pos);
        EXPECT_EQ(search::limits.maxDepth, c.maxDepth) << c.line;
        EXPECT_EQ(search::limits.infinite, c.infinite) << c.line;
        EXPECT_EQ(uci::session.perftDepth, c.perft) << c.line;
        EXPECT_EQ(search::limits.hardLimit, search::Unlimited) << c.line;
        EXPECT_FALSE(search::limits.searchMovesGiven) << c.line;
    }
}

TEST(Reports, ScoreTexts) {
    const struct {
        int score;
        const char* text;
    } cases[] = {
        {29999, "mate 1"},     {29998, "mate 1"},   {29997, "mate 2"},  {28977, "mate 512"},
        {28976, "cp 28976"},   {0, "cp 0"},         {-35, "cp -35"},    {-28976, "cp -28976"},
        {-28977, "mate -511"}, {-29998, "mate -1"}, {-30000, "mate 0"},
    };
    for (const auto& c : cases) {
        char buffer[24];
        EXPECT_STREQ(uci::scoreText(c.score, buffer), c.text) << c.score;
    }
}

TEST(Reports, BoundWords) {
    EXPECT_STREQ(uci::boundWord(10, 10, 20), "upperbound");
    EXPECT_STREQ(uci::boundWord(10, 5, 20), "upperbound");
    EXPECT_STREQ(uci::boundWord(10, 20, 20), "lowerbound");
    EXPECT_STREQ(uci::boundWord(10, 25, 20), "lowerbound");
    EXPECT_STREQ(uci::boundWord(10, 11, 20), "");
    EXPECT_STREQ(uci::boundWord(-32767, 29999, 32767), "");
    EXPECT_STREQ(uci::boundWord(-32767, -30000, 32767), "");
}

// The score as interfaces read it: the keyword, the value, then the bound
// word of a bound.
TEST(Reports, ScoreFields) {
    const struct {
        int alpha, score, beta;
        const char* text;
    } cases[] = {
        {10, 12, 20, "score cp 12"},
        {10, 10, 20, "score cp 10 upperbound"},
        {10, 35, 20, "score cp 35 lowerbound"},
        {-30, -45, -20, "score cp -45 upperbound"},
        {-32767, 29997, 32767, "score mate 2"},
        {28000, 29995, 28900, "score mate 3 lowerbound"},
        {-28900, -29998, -28000, "score mate -1 upperbound"},
        {-32767, -30000, 32767, "score mate 0"},
    };
    for (const auto& c : cases) {
        char buffer[48];
        EXPECT_STREQ(uci::scoreField(c.alpha, c.score, c.beta, buffer), c.text) << c.score;
    }
}

// "Move Overhead" (0-5000 ms, 100 by default) is kept off the clock before
// the clock formula runs.
TEST(GoTokens, MoveOverheadIsKeptOffTheClock) {
    const auto white = testsupport::makePosition("startpos");
    const ClockLimits full = clockFormula(60000000, 0, 0);
    for (const int overhead : {0, 100, 750, 5000}) {
        uci::setOption(("Move Overhead value " + std::to_string(overhead)).c_str());
        EXPECT_EQ(uci::session.moveOverhead, overhead * 1000);
        uci::parseGo(("go wtime " + std::to_string(60000 + overhead) + " btime 1").c_str(), white->pos);
        EXPECT_EQ(search::limits.hardLimit, full.hard) << overhead;
        EXPECT_EQ(search::limits.idealLimit, full.ideal) << overhead;
    }
    uci::setOption("move overhead value 9000");
    EXPECT_EQ(uci::session.moveOverhead, 5000000);
    uci::setOption("Move Overhead value -3");
    EXPECT_EQ(uci::session.moveOverhead, 0);
    uci::setOption("Move Overhead");  // no value: unchanged
    EXPECT_EQ(uci::session.moveOverhead, 0);
    uci::parseGo("go wtime 4 btime 1", white->pos);
    EXPECT_EQ(search::limits.hardLimit, 5000);
    uci::setOption("Move Overhead value 100");
    EXPECT_EQ(uci::session.moveOverhead, 100000);
}

// Brief reports exactly where the hard limit is under a second and the
// search is neither infinite nor pondering.
TEST(GoTokens, BriefReportsFromTheLimits) {
    const auto white = testsupport::makePosition("startpos");
    const struct {
        const char* line;
        bool brief;
    } cases[] = {
        {"go movetime 999", true},
        {"go movetime 1000", false},
        {"go wtime 2100 btime 1", true},   // 2000 ms to budget: a hard limit of 990 ms
        {"go wtime 2121 btime 1", false},  // 1000.5 ms
        {"go wtime 60000 btime 60000", false},
        {"go wtime 100 btime 100 winc 10", true},
        {"go btime 100", false},  // no clock for White: no limit
        {"go depth 5", false},
        {"go nodes 100", false},
        {"go ponder wtime 500 btime 500", false},
        {"go infinite movetime 10", false},
    };
    for (const auto& c : cases) {
        uci::parseGo(c.line, white->pos);
        EXPECT_EQ(uci::briefReports, c.brief) << c.line;
    }
}
