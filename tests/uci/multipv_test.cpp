// Several lines (MultiPV) through the whole engine process: the best N root
// moves ranked by score, each line legal move by move by the table-free
// move model, never more lines than legal moves, the margin of
// MultiCentiPawnPV and the parallel search.
#include <gtest/gtest.h>

#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "movegen/reference.h"
#include "support/run_engine.h"
#include "support/test_helpers.h"

namespace {

struct Line {
    int index = 0;  // the multipv number
    int depth = 0;
    std::string bound;      // "score", "lowerbound" or "upperbound"
    std::string scoreKind;  // "cp" or "mate"
    int score = 0;
    std::vector<std::string> pv;
};

// The principal-variation lines that carry a "multipv" index.
std::vector<Line> multipvLines(const std::vector<std::string>& output) {
    std::vector<Line> lines;
    for (const std::string& text : output) {
        if (text.rfind("info ", 0) != 0 || text.find(" multipv ") == std::string::npos) continue;
        std::istringstream in(text);
        Line l;
        std::string word;
        while (in >> word) {
            if (word == "multipv")
                in >> l.index;
            else if (word == "depth")
                in >> l.depth;
            else if (word == "score" || word == "lowerbound" || word == "upperbound") {
                l.bound = word;
                in >> l.scoreKind >> l.score;
            } else if (word == "pv") {
                while (in >> word) l.pv.push_back(word);
            }
        }
        lines.push_back(l);
    }
    return lines;
}

// The lines of the deepest iteration that reported all of its lines, in the
// order printed: the iteration's block ends where the next "multipv 1" starts.
std::vector<Line> lastIteration(const std::vector<Line>& lines) {
    std::vector<std::vector<Line>> blocks;
    for (const Line& l : lines) {
        if (l.index == 1) blocks.emplace_back();
        if (!blocks.empty()) blocks.back().push_back(l);
    }
    // The final report repeats line 1 alone.
    while (!blocks.empty() && blocks.back().size() == 1 && blocks.size() > 1) blocks.pop_back();
    return blocks.empty() ? std::vector<Line>{} : blocks.back();
}

using testsupport::uciText;

// Every move of the line is legal in turn from the position.
bool lineIsLegal(const std::string& fen, const std::vector<std::string>& pv) {
    reference::Board b = reference::parseFen(fen);
    for (const std::string& text : pv) {
        bool found = false;
        for (auto m : reference::legalMoves(b))
            if (uciText(m) == text) {
                b = reference::applyMove(b, m);
                found = true;
                break;
            }
        if (!found) return false;
    }
    return true;
}

int scoreValue(const Line& l) {
    if (l.scoreKind == "cp") return l.score;
    return l.score > 0 ? 30000 - l.score : -30000 - l.score;
}

// A capture of the queen, one of the rook and one of a pawn, each safe: at
// depth 1 the three lead, in that order.
const char* const Captures = "7k/6pp/r7/3q4/4p3/1PNP3P/1BP2PP1/R5K1 w - - 0 1";

TEST(MultiPV, RanksTheBestMovesByScoreWithTheirOwnLines) {
    const auto run = testsupport::runEngine(
        {"setoption name MultiPV value 3", std::string("position fen ") + Captures, "go depth 1"});
    ASSERT_EQ(run.status, 0);
    const auto lines = lastIteration(multipvLines(run.lines));
    ASSERT_EQ(lines.size(), 3u);
    const char* const expected[] = {"c3d5", "a1a6", "d3e4"};
    for (int k = 0; k < 3; ++k) {
        SCOPED_TRACE(k);
        EXPECT_EQ(lines[k].index, k + 1);
        ASSERT_FALSE(lines[k].pv.empty());
        EXPECT_EQ(lines[k].pv[0], expected[k]);
        EXPECT_EQ(lines[k].bound, "score");
    }
    EXPECT_GT(scoreValue(lines[0]), scoreValue(lines[1]));
    EXPECT_GT(scoreValue(lines[1]), scoreValue(lines[2]));
    EXPECT_EQ(run.lines.back().rfind("bestmove c3d5", 0), 0u) << run.lines.back();
}

// Deeper searches of several positions, on one thread and on four: in every
// iteration the lines are distinct first moves, ordered by score, and every
// line is legal move by move; bestmove is line 1's move.
TEST(MultiPV, EveryLineIsLegalAndTheLinesAreOrdered) {
    reference::initTables();
    const char* const fens[] = {
        "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1",
        "r1bqkb1r/pppp1ppp/2n2n2/4p3/2B1P3/5N2/PPPP1PPP/RNBQK2R w KQkq - 4 4",
        "r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq - 0 1",
        "8/8/1k6/8/8/8/1PK5/8 b - - 0 1",
        Captures,
    };
    for (const char* threads : {"1", "4"})
        for (const char* fen : fens) {
            SCOPED_TRACE(std::string(fen) + " / threads " + threads);
            const auto run = testsupport::runEngine({std::string("setoption name Threads value ") + threads,
                                                     "setoption name MultiPV value 4",
                                                     std::string("position fen ") + fen, "go depth 8"});
            ASSERT_EQ(run.status, 0);
            const auto all = multipvLines(run.lines);
            ASSERT_FALSE(all.empty());
            int lastIndex = 0;
            std::set<std::string> firstMoves;
            int previous = 0;
            for (const Line& l : all) {
                ASSERT_FALSE(l.pv.empty());
                EXPECT_TRUE(lineIsLegal(fen, l.pv)) << l.index << ": " << l.pv[0];
                if (l.index == 1) {
                    firstMoves.clear();
                } else {
                    EXPECT_EQ(l.index, lastIndex + 1);
                    EXPECT_LE(scoreValue(l), previous);
                }
                EXPECT_TRUE(firstMoves.insert(l.pv[0]).second) << "line " << l.index << " repeats " << l.pv[0];
                lastIndex = l.index;
                previous = scoreValue(l);
            }
            const auto last = lastIteration(all);
            EXPECT_EQ(last.size(), 4u);
            EXPECT_EQ(run.lines.back().rfind("bestmove " + last[0].pv[0], 0), 0u) << run.lines.back();
        }
}

// More lines asked than the root has moves: each legal move once.
TEST(MultiPV, NeverMoreLinesThanLegalMoves) {
    reference::initTables();
    const char* const fen = "7k/8/8/8/8/8/8/K7 w - - 0 1";  // three king moves
    const auto run =
        testsupport::runEngine({"setoption name MultiPV value 10", std::string("position fen ") + fen, "go depth 6"});
    ASSERT_EQ(run.status, 0);
    const auto last = lastIteration(multipvLines(run.lines));
    std::set<std::string> moves;
    for (const Line& l : last) moves.insert(l.pv.at(0));
    std::set<std::string> legal;
    for (auto m : reference::legalMoves(reference::parseFen(fen))) legal.insert(uciText(m));
    EXPECT_EQ(last.size(), legal.size());
    EXPECT_EQ(moves, legal);
}

// MultiCentiPawnPV reports only the lines within its margin of the best one.
TEST(MultiPV, TheMarginCutsTheLinesBelowIt) {
    struct Case {
        const char* margin;
        std::size_t lines;
    };
    for (const Case& c : {Case{"32767", 3}, Case{"600", 2}, Case{"100", 1}}) {
        SCOPED_TRACE(c.margin);
        const auto run = testsupport::runEngine({"setoption name MultiPV value 3",
                                                 std::string("setoption name MultiCentiPawnPV value ") + c.margin,
                                                 std::string("position fen ") + Captures, "go depth 1"});
        ASSERT_EQ(run.status, 0);
        std::map<int, int> perIndex;
        for (const Line& l : multipvLines(run.lines)) ++perIndex[l.index];
        EXPECT_EQ(perIndex.size(), c.lines);
    }
}

// The echoes of the two options are in the option-echo table of protocol_test.

}  // namespace
