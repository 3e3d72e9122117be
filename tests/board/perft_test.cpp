// Move-path counts of the reference positions, through the engine's make,
// unmake, attack information and generators, and through the perft tool.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "board/move_tree.h"
#include "support/run_engine.h"
#include "support/test_position.h"

namespace {

// Compares the engine's move-path counts with reference numbers by two routes. The file-driven
// tests read positions and counts from text files, set each position up and count its tree with
// boardtest::perft at growing depths. The tool tests run tarvosk-perft as a separate program and
// check its output lines and exit status. Each file is read once into a static list, and a test
// parameter is an index into that list, so the fixed ranges must match the file sizes.
struct PerftCase {
    std::string fen;
    std::vector<std::uint64_t> counts;  // counts[d - 1] for depth d
};

// A line such as "<fen> ;D1 20 ;D2 400" gives the text before " ;" as FEN and {20, 400} as counts.
// The digit after D is not read, so a line must list its depths in order from 1 without gaps. An
// unreadable file gives an empty list, which the size checks report.
std::vector<PerftCase> loadPerftFile(const char* file) {
    std::vector<PerftCase> cases;
    std::ifstream in(file);
    std::string line;
    while (std::getline(in, line)) {
        const std::size_t semi = line.find(" ;");
        if (semi == std::string::npos) continue;
        PerftCase c{line.substr(0, semi), {}};
        // The search resumes at at + 1, since starting at the marker itself would find it again
        // forever.
        for (std::size_t at = line.find(";D", semi); at != std::string::npos; at = line.find(";D", at + 1)) {
            const std::size_t blank = line.find(' ', at);
            // stoull stops at the first character that is not a digit, so the rest of the line may
            // follow the number.
            c.counts.push_back(std::stoull(line.substr(blank + 1)));
        }
        cases.push_back(c);
    }
    return cases;
}

const std::vector<PerftCase>& perftCases() {
    static const std::vector<PerftCase> cases = loadPerftFile(testsupport::PerftFile);
    return cases;
}

const std::vector<PerftCase>& perft960Cases() {
    static const std::vector<PerftCase> cases = loadPerftFile(testsupport::Perft960File);
    return cases;
}

// Exactly "1" turns the full run on; an unset variable or another value keeps the quick one.
bool fullPerft() {
    const char* full = std::getenv("TARVOSK_PERFT_FULL");
    return full && std::string(full) == "1";
}

// Without the full run each position is counted at every depth up to the
// last whose count stays within this many paths.
constexpr std::uint64_t QuickPathLimit = 200000;

class PerftFile : public ::testing::TestWithParam<int> {};

// The size must equal the end of the range below: a line added to the file without widening it
// would never be counted.
TEST(PerftFileFormat, EveryLineHasCounts) {
    ASSERT_EQ(perftCases().size(), 28u);
    for (const PerftCase& c : perftCases()) EXPECT_GE(c.counts.size(), 4u) << c.fen;
}

// One position serves every depth, because perft takes back each move it makes.
void expectCounts(const PerftCase& c) {
    auto t = testsupport::makePosition(c.fen.c_str());
    for (std::size_t d = 1; d <= c.counts.size(); ++d) {
        // Depth 1 is counted whatever its size. With the start position's counts 20, 400, 8902,
        // 197281 and 4865609, the quick run stops after depth 4.
        if (!fullPerft() && d > 1 && c.counts[d - 1] > QuickPathLimit) break;
        EXPECT_EQ(boardtest::perft(t->pos, static_cast<int>(d)), c.counts[d - 1]) << c.fen << " depth " << d;
    }
}

TEST_P(PerftFile, CountsMatchReference) { expectCounts(perftCases().at(GetParam())); }

INSTANTIATE_TEST_SUITE_P(Perft, PerftFile, ::testing::Range(0, 28));

// Chess960 castling, with the option on: the king and rook from any squares
// of the back rank, counted to depth 4 and beyond.
class Perft960File : public ::testing::TestWithParam<int> {};

TEST(Perft960FileFormat, EveryLineHasCountsToDepthFour) {
    ASSERT_EQ(perft960Cases().size(), 27u);
    for (const PerftCase& c : perft960Cases()) EXPECT_GE(c.counts.size(), 4u) << c.fen;
}

TEST_P(Perft960File, CountsMatchReference) {
    // Declared before the position is set up, so that it lives through both set-up and counting.
    testsupport::Chess960On on;
    expectCounts(perft960Cases().at(GetParam()));
}

INSTANTIATE_TEST_SUITE_P(Perft960, Perft960File, ::testing::Range(0, 27));

TEST(PerftTool, DivideListsEveryRootMoveThenTheTotal) {
    const auto run =
        testsupport::runEngine({}, "tarvosk-perft", {"r3k2r/8/8/8/8/8/8/R3K2R w KQkq - 0 1", "2", "divide"});
    ASSERT_EQ(run.status, 0) << run.errors;
    // 26 root moves and the total line.
    ASSERT_EQ(run.lines.size(), 27u);
    EXPECT_EQ(run.lines.back(), "nodes 568");
    std::uint64_t sum = 0;
    bool castles = false;
    // The bound leaves out the last line, whose number is the total and would double the sum.
    for (std::size_t i = 0; i + 1 < run.lines.size(); ++i) {
        const std::string& l = run.lines[i];
        sum += std::stoull(l.substr(l.find(' ') + 1));
        // rfind with position 0 matches only at the start of the line, so this is a prefix test.
        if (l.rfind("e1g1 ", 0) == 0 || l.rfind("e1c1 ", 0) == 0) castles = true;
    }
    EXPECT_EQ(sum, 568u);
    EXPECT_TRUE(castles);
    EXPECT_NE(run.errors.find("nps "), std::string::npos);
}

TEST(PerftTool, StartposAndMoveList) {
    auto run = testsupport::runEngine({}, "tarvosk-perft", {"startpos", "3"});
    ASSERT_EQ(run.status, 0);
    EXPECT_EQ(run.lines, std::vector<std::string>{"nodes 8902"});
    run = testsupport::runEngine({}, "tarvosk-perft", {"startpos moves e2e4 d7d5", "1"});
    // The 31 are 16 pawn moves with exd5 included, 5 knight, 5 bishop, 4 queen moves and Ke2.
    EXPECT_EQ(run.lines, std::vector<std::string>{"nodes 31"});
}

// The tool reads the Chess960 castling fields without being told; with
// "chess960" it writes castling as the king taking its rook.
TEST(PerftTool, ReadsChess960FieldsAndWritesTheKingTakingItsRook) {
    const char* const fen = "1r4kr/8/8/8/8/8/8/1R4KR w HBhb - 0 1";
    auto run = testsupport::runEngine({}, "tarvosk-perft", {fen, "1", "divide", "chess960"});
    ASSERT_EQ(run.status, 0) << run.errors;
    // The rooks have 12 and 7 moves, the king 3 steps (h2 is covered by the h8 rook) and 2
    // castlings: 24, plus the total line.
    ASSERT_EQ(run.lines.size(), 25u);
    EXPECT_EQ(run.lines.back(), "nodes 24");
    EXPECT_EQ(std::count(run.lines.begin(), run.lines.end(), "g1h1 1"), 1);
    EXPECT_EQ(std::count(run.lines.begin(), run.lines.end(), "g1b1 1"), 1);
    run = testsupport::runEngine({}, "tarvosk-perft", {fen, "1", "divide"});
    // Castling toward h1 ends with the king on g1, where it already stands, so king-target
    // notation gives the same square twice.
    EXPECT_EQ(std::count(run.lines.begin(), run.lines.end(), "g1g1 1"), 1);
    EXPECT_EQ(std::count(run.lines.begin(), run.lines.end(), "g1c1 1"), 1);
    // HAha names the rooks' files; with rooks on a and h it means the same rights as KQkq, hence
    // the same 568.
    run = testsupport::runEngine({}, "tarvosk-perft", {"r3k2r/8/8/8/8/8/8/R3K2R w HAha - 0 1", "2"});
    EXPECT_EQ(run.lines, std::vector<std::string>{"nodes 568"});
}

// The board has no kings at all; the white king's message is the one expected, among the output
// lines.
TEST(PerftTool, BadFenEndsLikeTheEngine) {
    const auto run = testsupport::runEngine({}, "tarvosk-perft", {"8/8/8/8/8/8/8/8 w - - 0 1", "1"});
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.lines, (std::vector<std::string>{"*** ERRORE ***", "errore posizionale: re bianco != 1"}));
}

}  // namespace
