// The front end around a running search: limits, the input poll, commands
// that arrive during a search or while a finished one waits, the end of
// input, and the reports. A stand-in search takes the place of the real one
// in "go": it iterates for ever, making moves of the main thread (whose
// make-move drives the periodic check) and calling the check after each
// iteration, until the time control or a command ends it.
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <string>
#include <vector>

#include "base/platform.h"
#include "board/fen.h"
#include "board/makemove.h"
#include "eval/evaluate.h"
#include "search/root.h"
#include "search/transtable.h"
#include "support/run_engine.h"
#include "support/test_helpers.h"
#include "support/test_position.h"
#include "uci/commands.h"
#include "uci/report.h"
#include "uci/state.h"
#include "uci/timecontrol.h"

using Lines = std::vector<std::string>;

namespace {

int iterationsDone;        // iterations the stand-in completed
int mateFromIteration;     // from this iteration on the score is a mate in 5 (0: never)
bool searchReturnedAlone;  // it ran to its ceiling without a jump

void standInSearch(board::Position& p) {
    using namespace board;
    uci::session.newGamePending = false;
    uci::startClocks();
    p.nodes = 0;
    globalNodeCount = 0;
    search::rootResults.bestMove = textToMove("e2e4", p);
    search::rootResults.score = 0;
    search::rootResults.depth = 0;
    iterationsDone = 0;
    searchReturnedAlone = false;
    const Move there = textToMove("g1f3", p), back = textToMove("f3g1", p);
    const Move blackThere = textToMove("g8f6", p);
    PlyState* const root = p.current;
    search::searching = true;
    try {
        for (int d = 1; d <= 250; ++d) {
            // 10000 nodes times the depth, 2500 times the depth of them White
            // moves: a knight shuffle of both sides.
            for (int k = 0; k < 1250 * d; ++k) {
                makeMove<White>(p, there);
                makeMove<Black>(p, blackThere);
                unmakeMove<Black>(p, blackThere);
                makeMove<Black>(p, blackThere);
                makeMove<White>(p, back);
                unmakeMove<White>(p, back);
                unmakeMove<Black>(p, blackThere);
                unmakeMove<White>(p, there);
            }
            search::rootResults.depth = 2 * d;
            if (mateFromIteration && d >= mateFromIteration) search::rootResults.score = 29991;  // mate in 5
            iterationsDone = d;
            uci::periodicCheck(d);
        }
        searchReturnedAlone = true;
    } catch (const search::SearchJump&) {
    }
    search::searching = false;
    while (p.current != root) unmakeLastMove(p, p.current->move);
    uci::finishSearch(p);
}

void standInGo(const char* line) {
    uci::parseGo(line, uci::mainPosition);
    if (uci::session.positionReady) standInSearch(uci::mainPosition);
}

class SearchControl : public testing::Test {
protected:
    void SetUp() override {
        testsupport::initEngineTables();
        uci::installPeriodicCheck();
        uci::newGameReset();
        savedGo = uci::goHook;
        uci::goHook = standInGo;
        mateFromIteration = 0;
    }
    void TearDown() override {
        uci::goHook = savedGo;
        uci::session = uci::Session{};
        base::setInputDescriptor(0);
        board::periodicCheckHook = nullptr;
    }

    // Feeds the lines (then the end of input) and lets the command loop read
    // `commands` of them; returns what the engine printed.
    Lines run(const Lines& input, int commands = 1) {
        std::string text;
        for (const auto& l : input) text += l + "\n";
        int fds[2];
        EXPECT_EQ(pipe(fds), 0);
        EXPECT_EQ(write(fds[1], text.data(), text.size()), static_cast<ssize_t>(text.size()));
        close(fds[1]);
        base::setInputDescriptor(fds[0]);
        testing::internal::CaptureStdout();
        {
            const testsupport::Watchdog dog(std::chrono::seconds(10 * testsupport::SlowBuildFactor),
                                            "the command loop on: " + text);
            for (int i = 0; i < commands; ++i) uci::readCommand();
        }
        const std::string out = testing::internal::GetCapturedStdout();
        close(fds[0]);
        Lines lines;
        testsupport::splitLines(out, lines);
        return lines;
    }

    void (*savedGo)(const char*) = nullptr;
};

using testsupport::countPrefix;

}  // namespace

// During a search only quit, stop, isready, ponderhit and ucinewgame act;
// the others are read and dropped, also the last one polled before the
// search ends (it must not be carried out when the "go" dispatch resumes).
TEST_F(SearchControl, CommandsDuringASearch) {
    const std::uint64_t key = uci::mainPosition.current->key;
    Lines out = run({"go depth 3", "isready", "position startpos moves e2e4", "go infinite",
                     "setoption name MultiPV value 5", "uci"});
    EXPECT_EQ(iterationsDone, 3);
    EXPECT_EQ(countPrefix(out, "readyok"), 1);
    EXPECT_EQ(countPrefix(out, "uciok"), 0);
    EXPECT_EQ(countPrefix(out, "Optional"), 0);
    EXPECT_EQ(countPrefix(out, "bestmove"), 1);
    EXPECT_EQ(out.back(), "bestmove e2e4");
    EXPECT_EQ(uci::mainPosition.current->key, key);
    EXPECT_EQ(uci::session.multiPV, 1);

    // "ucinewgame" ends the search like "stop" and does not reset the game.
    out = run({"go infinite", "isready", "ucinewgame", "isready"});
    EXPECT_LT(iterationsDone, 3);
    EXPECT_FALSE(uci::session.newGamePending);
    EXPECT_EQ(countPrefix(out, "Idle"), 0);
    EXPECT_EQ(out.back(), "bestmove e2e4");
    EXPECT_EQ(countPrefix(out, "readyok"), 1);  // the second is for the command loop
    out = run({"isready"});
    EXPECT_EQ(out, Lines{"readyok"});
}

// A finished infinite search waits; meanwhile every command acts except
// "go", and the answer stays the one the search found.
TEST_F(SearchControl, InfiniteSearchWaitsForStop) {
    // The first iteration ends before the first poll of the make-move.
    const Lines out = run({"go infinite depth 1", "position startpos moves e2e4", "go depth 1", "isready", "stop"});
    EXPECT_EQ(iterationsDone, 1);
    ASSERT_GE(out.size(), 4u);
    EXPECT_EQ(out[out.size() - 3], "Idle with go infinite");
    EXPECT_EQ(out[out.size() - 2], "readyok");
    EXPECT_EQ(out.back(), "bestmove e2e4");
    EXPECT_EQ(countPrefix(out, "bestmove"), 1);
    const auto afterE4 = testsupport::makePosition("startpos moves e2e4");
    EXPECT_EQ(uci::mainPosition.current->key, afterE4->pos.current->key);
}

TEST_F(SearchControl, PonderSearchWaitsForPonderhit) {
    Lines out = run({"go ponder depth 1", "ponderhit"});  // no poll before the first iteration ends
    EXPECT_EQ(iterationsDone, 1);
    EXPECT_EQ(out[out.size() - 2], "Idle with go ponder");
    EXPECT_EQ(out.back(), "bestmove e2e4");

    // A ponderhit during the search makes its limits apply.
    const auto start = std::chrono::steady_clock::now();
    out = run({"go ponder movetime 30", "ponderhit"});
    const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start);
    EXPECT_FALSE(searchReturnedAlone);
    EXPECT_EQ(countPrefix(out, "Idle"), 0);
    EXPECT_EQ(out.back(), "bestmove e2e4");
    EXPECT_GE(ms.count(), 30);
}

TEST_F(SearchControl, MovetimeStopsAtTheFirstPollAfterIt) {
    const auto start = std::chrono::steady_clock::now();
    const Lines out = run({"go movetime 40"});
    const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start);
    EXPECT_FALSE(searchReturnedAlone);
    EXPECT_GE(ms.count(), 40);
    EXPECT_LT(ms.count(), 1000);
    EXPECT_EQ(out.back(), "bestmove e2e4");
}

TEST_F(SearchControl, NodeLimit) {
    for (const long long n : {1LL, 1000LL, 12345LL, 60000LL}) {
        const Lines out = run({"go nodes " + std::to_string(n)});
        const long long nodes = testsupport::finalNodes(out);
        EXPECT_GE(nodes, n);
        EXPECT_LT(nodes, n + 1100) << n;
        EXPECT_EQ(out.back(), "bestmove e2e4");
    }
    run({"go depth 2"});
    EXPECT_EQ(board::pollMask, board::DefaultPollMask);
}

TEST_F(SearchControl, MateLimit) {
    mateFromIteration = 3;
    Lines out = run({"go mate 5"});
    EXPECT_EQ(iterationsDone, 3);
    EXPECT_NE(out[out.size() - 2].find(" score mate 5 depth 3 "), std::string::npos) << out[out.size() - 2];
    run({"go mate 4"});
    EXPECT_EQ(iterationsDone, 8);
    run({"go mate 5 depth 2"});
    EXPECT_EQ(iterationsDone, 2);
    run({"go mate 5 nodes 5000"});
    EXPECT_EQ(iterationsDone, 1);
    mateFromIteration = 0;
    run({"go mate 2"});
    EXPECT_EQ(iterationsDone, 4);
}

// At the end of input a search with a limit runs to it; one that only a
// command could end stops at once, without waiting.
TEST_F(SearchControl, EndOfInput) {
    Lines out = run({"go depth 5"});
    EXPECT_EQ(iterationsDone, 5);
    EXPECT_EQ(out.back(), "bestmove e2e4");
    for (const char* line : {"go infinite", "go ponder", "go", "go infinite depth 200", "go depth"}) {
        out = run({line});
        EXPECT_FALSE(searchReturnedAlone) << line;
        EXPECT_LT(iterationsDone, 3) << line;
        EXPECT_EQ(countPrefix(out, "Idle"), 0) << line;
        EXPECT_EQ(out.back(), "bestmove e2e4") << line;
    }
    // A search that ended before the end of input was seen does not wait.
    out = run({"go infinite depth 1"});
    EXPECT_EQ(iterationsDone, 1);
    EXPECT_EQ(countPrefix(out, "Idle"), 0);
    EXPECT_EQ(out.back(), "bestmove e2e4");
}

TEST_F(SearchControl, NoPollWhileInputIsOff) {
    uci::session.inputPollEnabled = false;
    const Lines out = run({"go depth 4", "stop", "isready"});
    EXPECT_EQ(iterationsDone, 4);
    EXPECT_EQ(countPrefix(out, "readyok"), 0);
}

// ---- The principal variation and the ponder move, rebuilt from the tables.

namespace {

struct TablePosition {
    std::unique_ptr<testsupport::TestPosition> root;
    // Stores each move of the line as the exact result of the position before it.
    void storeLine(const std::string& start, const std::vector<std::string>& line) {
        std::string text = start;
        for (const auto& m : line) {
            auto before = testsupport::makePosition(text.c_str());
            const board::Move move = board::textToMove(m.c_str(), before->pos);
            search::storeExact(before->pos, move, 10, 0);
            text += (text.find(" moves ") == std::string::npos ? " moves " : " ") + m;
        }
    }
};

std::string pvOf(board::Position& p) {
    testing::internal::CaptureStdout();
    uci::printSearchInfo(p, 0, -32767, 0, 32767);
    const std::string out = testing::internal::GetCapturedStdout();
    // A line without a move has no pv token at all.
    if (out.find(" pv ") == std::string::npos) return "(none)";
    return out.substr(out.find(" pv ") + 4, out.size() - out.find(" pv ") - 5);
}

std::string bestOf(board::Position& p) {
    char buffer[32];
    const std::string s = uci::bestMoveText(p, buffer);
    return s.substr(0, s.size() - 1);
}

}  // namespace

TEST(Reports, PrincipalVariationFromTheTables) {
    testsupport::initEngineTables();
    search::clearTransTable();
    auto root = testsupport::makePosition("startpos");
    board::Position& p = root->pos;
    const std::uint64_t key = p.current->key;
    const board::PlyState* const current = p.current;

    search::rootResults.bestMove = 0;
    EXPECT_EQ(pvOf(p), "(none)");
    EXPECT_EQ(bestOf(p), "bestmove 0000");

    search::rootResults.bestMove = board::textToMove("e2e4", p);
    EXPECT_EQ(pvOf(p), "e2e4");
    EXPECT_EQ(bestOf(p), "bestmove e2e4");

    TablePosition t;
    t.storeLine("startpos moves e2e4", {"e7e5", "g1f3", "b8c6"});
    EXPECT_EQ(pvOf(p), "e2e4 e7e5 g1f3 b8c6");
    EXPECT_EQ(bestOf(p), "bestmove e2e4 ponder e7e5");

    // A line that comes back to a position on it ends with the move that
    // returns there, even though the table has a move for it.
    search::clearTransTable();
    t.storeLine("startpos", {"g1f3", "g8f6", "f3g1", "f6g8", "g1f3"});
    search::rootResults.bestMove = board::textToMove("g1f3", p);
    EXPECT_EQ(pvOf(p), "g1f3 g8f6 f3g1 f6g8");

    // The replay and the ponder test leave the position as they found it.
    EXPECT_EQ(p.current, current);
    EXPECT_EQ(p.current->key, key);
    EXPECT_EQ(p.nodes, 0u);
}

// A table move that is generated but leaves the mover's king attacked (the
// black rook is pinned) ends the line and is no ponder move.
TEST(Reports, IllegalTableMoveEndsTheLine) {
    testsupport::initEngineTables();
    search::clearTransTable();
    const std::string fen = "fen 4k3/4r3/8/8/8/8/8/4RK2 w - - 0 1";
    auto root = testsupport::makePosition(fen.c_str());
    board::Position& p = root->pos;
    search::rootResults.bestMove = board::textToMove("f1g1", p);
    TablePosition t;
    t.storeLine(fen + " moves f1g1", {"e7a7"});
    EXPECT_EQ(pvOf(p), "f1g1");
    EXPECT_EQ(bestOf(p), "bestmove f1g1");

    search::clearTransTable();
    t.storeLine(fen + " moves f1g1", {"e8d8", "e1e7"});
    EXPECT_EQ(pvOf(p), "f1g1 e8d8 e1e7");
    EXPECT_EQ(bestOf(p), "bestmove f1g1 ponder e8d8");
}
