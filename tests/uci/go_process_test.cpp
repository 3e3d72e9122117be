// "go" through the whole engine process: one "bestmove" per search, the
// waits of infinite and ponder searches, commands during a search, the end
// of input. Written so that they hold whether the search ends at once or
// runs until it is told to stop.
#include <gtest/gtest.h>

#include <chrono>
#include <regex>
#include <string>
#include <vector>

#include "support/run_engine.h"
#include "support/test_helpers.h"

using testsupport::runEngine;
using Lines = std::vector<std::string>;

namespace {

using testsupport::countPrefix;
using testsupport::indexOf;

// The last line is "bestmove <move>", with " ponder <move>" when there is a
// ponder move (never a "NULL" one), and the last report before it (an idle
// notice and replies may come between) carries the full window and the best
// move first in its line.
void expectAnswer(const Lines& lines) {
    ASSERT_GE(lines.size(), 4u);
    const std::string& last = lines.back();
    EXPECT_TRUE(std::regex_match(
        last, std::regex("bestmove [a-h][1-8][a-h][1-8][nbrq]?( ponder [a-h][1-8][a-h][1-8][nbrq]?)?")))
        << last;
    EXPECT_EQ(countPrefix(lines, "bestmove"), 1);
    std::string report;
    for (const auto& l : lines)
        if (l.rfind("info time ", 0) == 0 && l.find(" pv ") != std::string::npos) report = l;
    EXPECT_EQ(report.rfind("info time ", 0), 0u) << report;
    EXPECT_NE(report.find(" nps "), std::string::npos) << report;
    EXPECT_NE(report.find(" score "), std::string::npos) << report;
    const std::string best = last.substr(9, last.find(' ', 9) - 9);
    EXPECT_TRUE(std::regex_search(report, std::regex(" seldepth [0-9]+ pv " + best + "( |$)"))) << report;
}

}  // namespace

TEST(GoProcess, DepthAnswersOnce) {
    // "isready" is read at the search's first poll (or after it): one
    // readyok wherever it falls, one bestmove, the last line but that reply.
    const auto run = runEngine({"position startpos", "go depth 3", "isready"});
    EXPECT_EQ(run.status, 0);
    ASSERT_FALSE(run.lines.empty());
    EXPECT_EQ(countPrefix(run.lines, "readyok"), 1);
    Lines rest;
    for (const auto& l : run.lines)
        if (l != "readyok") rest.push_back(l);
    expectAnswer(rest);
    EXPECT_EQ(countPrefix(run.lines, "info depth"), 3);
    EXPECT_EQ(countPrefix(run.lines, "Idle"), 0);
}

TEST(GoProcess, MovetimeAnswersInTime) {
    const auto start = std::chrono::steady_clock::now();
    const auto run = runEngine({"position startpos moves e2e4", "go movetime 100"});
    const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start);
    EXPECT_EQ(run.status, 0);
    expectAnswer(run.lines);
    EXPECT_LT(ms.count(), 2500);  // start-up, 100 ms and a poll, with room for slow builds
    // Tiny, empty and negative clocks still answer.
    for (const char* go :
         {"go wtime 0 btime 0", "go wtime 15 btime 15", "go wtime -100 btime 5000 movestogo 1", "go movetime 1"}) {
        const auto r = runEngine({go});
        EXPECT_EQ(r.status, 0) << go;
        expectAnswer(r.lines);
    }
}

TEST(GoProcess, InfiniteAndPonderWaitForTheirEnd) {
    auto run = runEngine({"go infinite", "isready", "stop", "isready"});
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.lines.back(), "readyok");
    const Lines answer(run.lines.begin(), run.lines.end() - 1);
    expectAnswer(answer);
    EXPECT_LT(indexOf(answer, "readyok"), indexOf(answer, "bestmove"));
    EXPECT_GE(indexOf(answer, "readyok"), 0);

    run = runEngine({"go ponder", "ponderhit", "stop", "isready"});
    EXPECT_EQ(run.status, 0);
    expectAnswer(Lines(run.lines.begin(), run.lines.end() - 1));

    // A depth-limited infinite search answers only after "stop".
    run = runEngine({"go infinite depth 1", "isready", "stop"});
    EXPECT_EQ(run.status, 0);
    expectAnswer(run.lines);
    EXPECT_LT(indexOf(run.lines, "readyok"), indexOf(run.lines, "bestmove"));
}

TEST(GoProcess, QuitDuringASearchEndsAtOnce) {
    for (const char* go : {"go infinite", "go ponder"}) {
        const auto run = runEngine({"position startpos", go, "quit", "isready"});
        EXPECT_EQ(run.status, 0) << go;
        EXPECT_EQ(countPrefix(run.lines, "bestmove"), 0) << go;
        EXPECT_EQ(countPrefix(run.lines, "readyok"), 0) << go;
    }
}

TEST(GoProcess, UcinewgameEndsASearch) {
    const auto run = runEngine({"position startpos moves e2e4", "go infinite", "ucinewgame", "isready"});
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.lines.back(), "readyok");
    const Lines answer(run.lines.begin(), run.lines.end() - 1);
    expectAnswer(answer);
    // The answer is a Black move of the game's position.
    const std::string move = answer.back().substr(9, 4);
    EXPECT_TRUE(move[1] == '7' || move[1] == '8') << move;
}

// Only one "bestmove" per search, whatever comes during it; "go" during a
// search or its wait starts nothing.
TEST(GoProcess, CommandsDuringASearchStartNothing) {
    const auto run = runEngine({"go infinite", "go depth 1", "position startpos moves e2e4", "go infinite",
                                "setoption name MultiPV value 3", "stop", "isready"});
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(countPrefix(run.lines, "bestmove"), 1);
    EXPECT_EQ(run.lines.back(), "readyok");
}

TEST(GoProcess, NodesAndMate) {
    auto run = runEngine({"position startpos", "go nodes 5000"});
    EXPECT_EQ(run.status, 0);
    expectAnswer(run.lines);
    const std::string& report = run.lines[run.lines.size() - 2];
    ASSERT_NE(report.find("nodes "), std::string::npos) << report;
    EXPECT_LT(std::stoll(report.substr(report.find("nodes ") + 6)), 5000 + 3000);

    // Mate in one: the search stops at its first mate score or after 2
    // plies, and answers the mate, Rd8, the only one.
    run = runEngine({"position fen 6k1/5ppp/8/8/8/8/5PPP/3R2K1 w - - 0 1", "go mate 1"});
    EXPECT_EQ(run.status, 0);
    expectAnswer(run.lines);
    EXPECT_EQ(testsupport::bestMoveOf(run.lines), "d1d8");
    EXPECT_EQ(testsupport::finalScore(run.lines), "mate 1");
    // Black's mirrored twin.
    run = runEngine({"position fen 3r2k1/5ppp/8/8/8/8/5PPP/6K1 b - - 0 1", "go mate 1"});
    EXPECT_EQ(testsupport::bestMoveOf(run.lines), "d8d1");
    EXPECT_EQ(testsupport::finalScore(run.lines), "mate 1");
}

// Chess960: castling queen side mates at once (the king steps from b1 to c1,
// the rook from a1 to d1), reported as the king taking its rook; and the
// colour-mirrored twin by Black.
TEST(GoProcess, Chess960MateByCastling) {
    struct Case {
        const char* fen;
        const char* move;
    } cases[] = {
        {"2rkr3/2p1p3/8/8/8/8/PP6/RK6 w A - 0 1", "b1a1"},
        {"rk6/pp6/8/8/8/8/2P1P3/2RKR3 b a - 0 1", "b8a8"},
    };
    for (const Case& c : cases) {
        const auto run =
            runEngine({"setoption name UCI_Chess960 value true", std::string("position fen ") + c.fen, "go depth 4"});
        EXPECT_EQ(run.status, 0);
        ASSERT_GE(run.lines.size(), 2u);
        EXPECT_EQ(run.lines.back(), std::string("bestmove ") + c.move) << c.fen;
        const std::string& report = run.lines[run.lines.size() - 2];
        EXPECT_TRUE(
            std::regex_search(report, std::regex(std::string("score mate 1 depth 4 seldepth [0-9]+ pv ") + c.move)))
            << report;
    }
}

TEST(GoProcess, KeywordWithoutValueAndUnknownTokens) {
    auto run = runEngine({"go movetime 50 depth"});
    EXPECT_EQ(run.status, 0);
    expectAnswer(run.lines);
    run = runEngine({"go depth 2 wtime"});
    EXPECT_EQ(run.status, 0);
    expectAnswer(run.lines);

    // Words that "go" does not know are skipped, wherever they stand; the
    // known ones around them still count.
    const struct {
        const char* go;
        int depth;
    } cases[] = {
        {"go foo depth 3 bar", 3},
        {"go depth 2 hash 64", 2},
        {"go nodestime 5 depth 2", 2},
        {"go Depth 9 depth 1 x y z", 1},
    };
    for (const auto& c : cases) {
        run = runEngine({"position startpos", c.go});
        EXPECT_EQ(run.status, 0) << c.go;
        expectAnswer(run.lines);
        EXPECT_GE(indexOf(run.lines, "info depth " + std::to_string(c.depth)), 0) << c.go;
        EXPECT_EQ(indexOf(run.lines, "info depth " + std::to_string(c.depth + 1)), -1) << c.go;
    }
    // An unknown word after "infinite" leaves the search infinite.
    run = runEngine({"go infinite foo", "isready", "stop"});
    EXPECT_EQ(run.status, 0);
    expectAnswer(run.lines);
    EXPECT_LT(indexOf(run.lines, "readyok"), indexOf(run.lines, "bestmove"));
}

// At the end of input a search with a limit answers in full; an infinite,
// ponder or unlimited one stops at once and answers without waiting; then
// the engine ends with status 0.
TEST(GoProcess, EndOfInput) {
    for (const char* go : {"go depth 4", "go movetime 50", "go infinite", "go ponder", "go", "go infinite depth 1",
                           "go wtime 200 btime 200"}) {
        const auto run = runEngine({"position startpos", go});
        EXPECT_EQ(run.status, 0) << go;
        expectAnswer(run.lines);
        EXPECT_EQ(countPrefix(run.lines, "Idle"), 0) << go;
    }
}
