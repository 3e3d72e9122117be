// "go ... searchmoves" through the whole engine process: in a search without
// a clock the best move and the first move of every reported line are
// listed moves, on one thread and on four, with several lines and with
// fewer listed moves than lines; the one good listed move is found; listed
// moves that are not legal are passed over, and a list without any legal
// move leaves no move to play.
#include <gtest/gtest.h>

#include <map>
#include <ostream>
#include <set>
#include <sstream>
#include <string>

#include "support/run_engine.h"
#include "support/test_helpers.h"

namespace {

using testsupport::Lines;

const char* const Italian = "fen r1bqkb1r/pppp1ppp/2n2n2/4p3/2B1P3/5N2/PPPP1PPP/RNBQK2R w KQkq - 4 4";

struct ListCase {
    const char* name;
    int threads;
    int lines;  // MultiPV
    const char* position;
    const char* go;        // ends with the list
    std::size_t reported;  // lines of the last iteration: min(lines, listed legal moves)
};

const ListCase lists[] = {
    {"OneThread", 1, 1, "startpos", "go depth 6 searchmoves a2a3 h2h3", 1},
    {"FourThreads", 4, 1, Italian, "go depth 9 searchmoves a2a3 b1c3 h2h3", 1},
    {"SeveralLines", 1, 3, Italian, "go depth 6 searchmoves a2a3 b1c3 h2h3 e1g1 d2d4", 3},
    {"SeveralLinesOnFourThreads", 4, 3, Italian, "go depth 8 searchmoves a2a3 b1c3 h2h3 e1g1 d2d4", 3},
    {"FewerListedMovesThanLines", 1, 4, "startpos", "go depth 6 searchmoves a2a3 h2h3", 2},
    {"FewerListedMovesThanLinesOnFourThreads", 4, 4, Italian, "go depth 8 searchmoves c4b5 f3g5", 2},
};

// Test names and failure messages show the case by its name.
void PrintTo(const ListCase& c, std::ostream* os) { *os << c.name; }

class SearchMoves : public testing::TestWithParam<ListCase> {};

TEST_P(SearchMoves, EveryLineStartsWithAListedMove) {
    const ListCase& c = GetParam();
    const std::string go = c.go;
    std::set<std::string> listed;
    std::istringstream words(go.substr(go.find("searchmoves") + 11));
    for (std::string w; words >> w;) listed.insert(w);

    const Lines input = {"setoption name Threads value " + std::to_string(c.threads),
                         "setoption name MultiPV value " + std::to_string(c.lines),
                         std::string("position ") + c.position, go};
    const auto run = testsupport::runEngine(input);
    const std::string transcript = testsupport::transcript(input, run.lines);
    ASSERT_EQ(run.status, 0) << transcript;
    EXPECT_TRUE(listed.count(testsupport::bestMoveOf(run.lines))) << transcript;
    const Lines firsts = testsupport::pvFirstMoves(run.lines);
    ASSERT_FALSE(firsts.empty()) << transcript;
    for (const std::string& m : firsts) EXPECT_TRUE(listed.count(m)) << m << "\n" << transcript;

    // The lines of the last iteration (the final report repeats line 1
    // alone): one per multipv index, distinct moves.
    std::map<int, std::string> last, block;
    for (const std::string& l : run.lines) {
        const std::size_t at = l.find(" multipv ");
        if (!testsupport::isPvLine(l) || at == std::string::npos) continue;
        const int index = std::stoi(l.substr(at + 9));
        if (index == 1) {
            if (block.size() > 1 || last.empty()) last = block;
            block.clear();
        }
        block[index] = l.substr(l.find(" pv ") + 4, 4);
    }
    if (block.size() > 1 || last.empty()) last = block;
    if (c.lines > 1) {
        EXPECT_EQ(last.size(), c.reported) << transcript;
        std::set<std::string> distinct;
        for (const auto& [index, move] : last) distinct.insert(move);
        EXPECT_EQ(distinct.size(), last.size()) << transcript;
    }
}

INSTANTIATE_TEST_SUITE_P(Uci, SearchMoves, testing::ValuesIn(lists),
                         [](const auto& info) { return std::string(info.param.name); });

// The list decides what is searched: the mate in one when it is listed
// among bad moves, no mate when it is left out; listed moves that are not
// legal (a pawn three squares, castling through the own pieces) are passed
// over, and text that is no move at all is skipped; a list that holds no
// legal move restricts nothing, since the answer must be a legal move when
// the position has one.
TEST(SearchMoves, TheListDecidesTheAnswer) {
    const char* const BackRank = "fen 6k1/5ppp/8/8/8/8/8/R5K1 w - - 0 1";
    const struct {
        const char* position;
        const char* go;
        const char* answers;  // the allowed bestmove texts; "*": any legal move
        const char* score;    // nullptr: any but a mate
    } cases[] = {
        {BackRank, "go depth 4 searchmoves a1a2 g1f1 a1a8 a1b1", "a1a8", "mate 1"},
        {BackRank, "go depth 4 searchmoves a1a7 g1f1", "a1a7 g1f1", nullptr},
        {"startpos", "go depth 4 searchmoves e2e5 g1f3", "g1f3", nullptr},
        {"startpos", "go depth 4 searchmoves e1g1 h2h3", "h2h3", nullptr},
        {"startpos", "go depth 4 searchmoves zz9 h2h3 a1a1", "h2h3", nullptr},
        {BackRank, "go depth 4 searchmoves zz9 a1a8 xyz", "a1a8", "mate 1"},
        {"startpos", "go depth 4 searchmoves zz9", "*", nullptr},
        {"startpos", "go depth 4 searchmoves e2e5 e1g1", "*", nullptr},
        {"startpos", "go depth 4 searchmoves", "*", nullptr},
        {BackRank, "go depth 4 searchmoves a8a1", "*", "mate 1"},
    };
    for (const auto& c : cases) {
        const Lines input = {std::string("position ") + c.position, c.go};
        const auto run = testsupport::runEngine(input);
        const std::string transcript = testsupport::transcript(input, run.lines);
        ASSERT_EQ(run.status, 0) << transcript;
        std::set<std::string> answers;
        std::istringstream words(c.answers);
        for (std::string w; words >> w;) answers.insert(w);
        if (answers.count("*")) {
            const std::string fen = std::string(c.position) == "startpos"
                                        ? "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1"
                                        : std::string(c.position).substr(4);
            for (const std::string& m : testsupport::legalTexts(fen)) answers.insert(m);
        }
        EXPECT_TRUE(answers.count(testsupport::bestMoveOf(run.lines))) << transcript;
        // Every report names a listed move, or no move when there is none.
        std::set<std::string> allowed = answers;
        const std::string go = c.go;
        std::istringstream listed(go.substr(go.find("searchmoves") + 11));
        for (std::string w; listed >> w;) allowed.insert(w);
        for (const std::string& m : testsupport::pvFirstMoves(run.lines))
            EXPECT_TRUE(allowed.count(m)) << m << "\n" << transcript;
        const std::string score = testsupport::finalScore(run.lines);
        if (c.score) {
            EXPECT_EQ(score, c.score) << transcript;
        } else {
            EXPECT_EQ(score.rfind("mate", 0), std::string::npos) << transcript;
        }
    }
}

}  // namespace
