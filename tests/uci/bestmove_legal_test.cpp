// Every bestmove and ponder move the engine prints is legal, checked against
// the table-free move model of the generator tests over every bench and
// perft position.
#include <gtest/gtest.h>

#include <fstream>
#include <set>
#include <string>
#include <vector>

#include "movegen/reference.h"
#include "support/run_engine.h"
#include "support/test_helpers.h"
#include "support/test_position.h"
#include "uci/bench.h"

namespace {

std::vector<std::string> benchFens() {
    return std::vector<std::string>(uci::BenchPositions, uci::BenchPositions + uci::BenchPositionCount);
}

using testsupport::uciText;

std::set<std::string> legalTexts(const reference::Board& b) {
    std::set<std::string> out;
    for (auto m : reference::legalMoves(b)) out.insert(uciText(m));
    return out;
}

TEST(BestMove, AlwaysLegalAndSoIsThePonderMove) {
    reference::initTables();
    std::vector<std::string> fens = benchFens();
    for (const auto& f : testsupport::perftFens()) fens.push_back(f);
    ASSERT_GE(fens.size(), 40u);
    int withPonder = 0;
    for (const std::string& fen : fens) {
        const auto run = testsupport::runEngine({"position fen " + fen, "go depth 5"});
        ASSERT_EQ(run.status, 0) << fen;
        ASSERT_FALSE(run.lines.empty()) << fen;
        const std::string& last = run.lines.back();
        const reference::Board b = reference::parseFen(fen);
        const auto legal = legalTexts(b);
        if (last == "bestmove 0000") {
            EXPECT_TRUE(legal.empty()) << fen;
            continue;
        }
        // "bestmove <move>", then " ponder <move>" only when there is one.
        char best[16] = {}, ponder[16] = {};
        const int fields = std::sscanf(last.c_str(), "bestmove %15s ponder %15s", best, ponder);
        ASSERT_TRUE(fields == 1 || fields == 2) << last;
        EXPECT_EQ(last, "bestmove " + std::string(best) + (fields == 2 ? " ponder " + std::string(ponder) : ""));
        ASSERT_TRUE(legal.count(best)) << fen << ": " << last;
        if (fields == 1) continue;
        ++withPonder;
        for (auto m : reference::legalMoves(b)) {
            if (uciText(m) == best) {
                EXPECT_TRUE(legalTexts(reference::applyMove(b, m)).count(ponder)) << fen << ": " << last;
            }
        }
    }
    EXPECT_GT(withPonder, static_cast<int>(fens.size()) / 2);
}

// The legal moves of a position in Chess960 text, as the perft tool lists
// them (its counts are held to a reference engine's by the perft tests).
std::set<std::string> chess960Texts(const std::string& position) {
    std::set<std::string> out;
    const auto run = testsupport::runEngine({}, "tarvosk-perft", {position, "1", "divide", "chess960"});
    EXPECT_EQ(run.status, 0) << position;
    for (const std::string& l : run.lines)
        if (l.rfind("nodes ", 0) != 0) out.insert(l.substr(0, l.find(' ')));
    return out;
}

// With UCI_Chess960 on, over the Chess960 castling positions and start
// positions of the match book: every move named, castling written as the
// king taking its rook, is legal where it is played.
TEST(BestMove, Chess960AlwaysLegalAndSoIsThePonderMove) {
    std::vector<std::string> fens = testsupport::perftFens(testsupport::Perft960File);
    std::ifstream book(TARVOSK_SOURCE_DIR "/tools/chess960.epd");
    std::string line;
    for (int i = 0; i < 20 && std::getline(book, line); ++i) fens.push_back(line);
    ASSERT_GE(fens.size(), 47u);
    int withPonder = 0;
    for (const std::string& fen : fens) {
        const auto run =
            testsupport::runEngine({"setoption name UCI_Chess960 value true", "position fen " + fen, "go depth 5"});
        ASSERT_EQ(run.status, 0) << fen;
        ASSERT_FALSE(run.lines.empty()) << fen;
        const std::string& last = run.lines.back();
        const auto legal = chess960Texts(fen);
        if (last == "bestmove 0000") {
            EXPECT_TRUE(legal.empty()) << fen;
            continue;
        }
        // "bestmove <move>", then " ponder <move>" only when there is one.
        char best[16] = {}, ponder[16] = {};
        const int fields = std::sscanf(last.c_str(), "bestmove %15s ponder %15s", best, ponder);
        ASSERT_TRUE(fields == 1 || fields == 2) << last;
        EXPECT_EQ(last, "bestmove " + std::string(best) + (fields == 2 ? " ponder " + std::string(ponder) : ""));
        ASSERT_TRUE(legal.count(best)) << fen << ": " << last;
        if (fields == 1) continue;
        ++withPonder;
        EXPECT_TRUE(chess960Texts(fen + " moves " + best).count(ponder)) << fen << ": " << last;
    }
    EXPECT_GT(withPonder, static_cast<int>(fens.size()) / 2);
}

}  // namespace
