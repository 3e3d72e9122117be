// The clock through the whole engine process: on a ladder of clocks, from
// 50 ms to ten minutes, with and without increment and moves to go, and
// with "Move Overhead" at its extremes, a real search answers well inside
// the time it has and uses a sane share of it, neither almost nothing nor
// almost all. The shares are worked out by hand: without moves to go a
// move gets about a 44th of the clock (less the overhead) plus the
// increment and never more than half the clock; with moves to go about the
// clock divided by the moves. The bands leave room for a loaded two-core
// machine. A clock that would let the search think for seconds is stopped
// after a moment instead, and must not have answered before that.
#include <gtest/gtest.h>

#include <chrono>
#include <ostream>
#include <string>

#include "support/run_engine.h"
#include "support/test_helpers.h"

namespace {

using Clock = std::chrono::steady_clock;

struct Rung {
    const char* name;
    int overheadMs;  // "Move Overhead"
    const char* go;
    // A search that ends by itself: it answers between these, in ms after
    // the "go". stopAfterMs > 0 instead: it is still searching then, and
    // answers soon after the "stop" sent at that moment.
    int minMs, maxMs;
    int stopAfterMs;
};

// White to move in an open middlegame: nothing is an easy move.
const char* const Position = "position fen r1bqkb1r/pppp1ppp/2n2n2/4p3/2B1P3/5N2/PPPP1PPP/RNBQK2R w KQkq - 4 4";

const Rung ladder[] = {
    // Almost nothing left: answer at once (after 5 and 15 ms of search),
    // before the clock runs out however busy the machine.
    {"FiftyMilliseconds", 100, "go wtime 50 btime 50", 0, 50, 0},
    {"FiftyMillisecondsNoOverhead", 0, "go wtime 50 btime 50", 0, 50, 0},
    {"TwoHundredMillisecondsAndIncrement", 100, "go wtime 200 btime 200 winc 20 binc 20", 0, 150, 0},
    // About 20 ms and 130 ms to spend, half the clock at most (440, 2940 ms).
    {"OneSecond", 100, "go wtime 1000 btime 1000", 0, 300, 0},
    {"SixSeconds", 100, "go wtime 6000 btime 6000", 30, 1000, 0},
    // The increment lifts the share up to the hard limit of 940 ms.
    {"TwoSecondsAndOneSecondIncrement", 100, "go wtime 2000 btime 2000 winc 1000 binc 1000", 350, 1300, 0},
    // The last move before the time control: 900 ms of the 1000 (a tenth kept back).
    {"OneMoveToGo", 0, "go wtime 1000 btime 1000 movestogo 1", 400, 980, 0},
    // 30 moves to go count as 25: about 156 ms, at most about 1.6 s.
    {"ThirtyMovesToGo", 100, "go wtime 4000 btime 4000 movestogo 30", 40, 1000, 0},
    // Five of the 5.5 s are the overhead's: 250 ms for two moves, 283 ms at most.
    {"LargestOverhead", 5000, "go wtime 5500 btime 5500 movestogo 2", 0, 450, 0},
    {"LargestOverheadSuddenDeath", 5000, "go wtime 6000 btime 6000", 0, 400, 0},
    // Seconds to think: still at it after 300 ms.
    {"OneMinute", 100, "go wtime 60000 btime 60000", 0, 0, 300},
    {"OneMinuteTwentyMovesToGoNoOverhead", 0, "go wtime 60000 btime 60000 movestogo 20", 0, 0, 300},
    {"TenMinutes", 100, "go wtime 600000 btime 600000", 0, 0, 300},
    {"TenMinutesAndIncrement", 100, "go wtime 600000 btime 600000 winc 5000 binc 5000", 0, 0, 300},
    {"TenMinutesFortyMovesToGo", 100, "go wtime 600000 btime 600000 movestogo 40", 0, 0, 300},
    {"TenMinutesLargestOverhead", 5000, "go wtime 600000 btime 600000", 0, 0, 300},
};

// The sanitizer builds search several times slower: wider upper bands.
constexpr int Slack = testsupport::SlowBuildFactor > 1 ? 2 : 1;

long long msSince(Clock::time_point t) {
    return std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - t).count();
}

// Test names and failure messages show the case by its name.
void PrintTo(const Rung& c, std::ostream* os) { *os << c.name; }

class ClockLadder : public testing::TestWithParam<Rung> {};

TEST_P(ClockLadder, AnswersWellInsideTheClockWithASaneShare) {
    const Rung& r = GetParam();
    testsupport::EngineSession engine;
    engine.send("setoption name Move Overhead value " + std::to_string(r.overheadMs));
    engine.send(Position);
    engine.send("isready");
    ASSERT_TRUE(engine.waitFor("readyok", std::chrono::seconds(testsupport::ProcessSeconds))) << engine.transcript();

    const Clock::time_point start = Clock::now();
    engine.send(r.go);
    if (r.stopAfterMs > 0) {
        EXPECT_FALSE(engine.waitFor("bestmove", std::chrono::milliseconds(r.stopAfterMs)))
            << "answered after " << msSince(start) << " ms\n"
            << engine.transcript();
        const Clock::time_point stop = Clock::now();
        engine.send("stop");
        ASSERT_TRUE(engine.waitFor("bestmove", std::chrono::seconds(5))) << engine.transcript();
        EXPECT_LT(msSince(stop), 300 * Slack) << engine.transcript();
    } else {
        ASSERT_TRUE(engine.waitFor("bestmove", std::chrono::seconds(10))) << engine.transcript();
        const long long ms = msSince(start);
        EXPECT_GE(ms, r.minMs) << engine.transcript();
        EXPECT_LE(ms, r.maxMs * Slack) << engine.transcript();
    }
    const std::string move = testsupport::bestMoveOf(engine.lines());
    EXPECT_TRUE(testsupport::contains(testsupport::legalTexts(std::string(Position).substr(13)), move))
        << engine.transcript();
    EXPECT_EQ(engine.finish(), 0) << engine.transcript();
}

INSTANTIATE_TEST_SUITE_P(Uci, ClockLadder, testing::ValuesIn(ladder),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
