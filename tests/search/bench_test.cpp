// tarvosk-bench and `tarvosk bench`: one line per position, the total last,
// and with one thread the same node counts on every run and from both.
#include <gtest/gtest.h>

#include <regex>
#include <string>
#include <vector>

#include "support/run_engine.h"
#include "support/test_helpers.h"
#include "uci/bench.h"

TEST(Bench, LinesAndRepeatableNodeCounts) {
    const auto first = testsupport::runEngine({}, "tarvosk-bench", {"2", "1", "16"});
    EXPECT_EQ(first.status, 0) << first.errors;
    ASSERT_GE(first.lines.size(), 31u);
    const std::regex line("([0-9]+) ([0-9]+) ([a-h][1-8][a-h][1-8][nbrq]?|0000)");
    unsigned long long sum = 0;
    for (std::size_t i = 0; i + 1 < first.lines.size(); ++i) {
        std::smatch m;
        ASSERT_TRUE(std::regex_match(first.lines[i], m, line)) << first.lines[i];
        EXPECT_EQ(std::stoul(m[1]), i + 1);
        sum += std::stoull(m[2]);
    }
    std::smatch m;
    ASSERT_TRUE(std::regex_match(first.lines.back(), m, std::regex("nodes ([0-9]+) nps ([0-9]+)")));
    EXPECT_EQ(std::stoull(m[1]), sum);

    // Input is never read and the engine's own lines stay silent.
    const auto second = testsupport::runEngine({"stop", "quit"}, "tarvosk-bench", {"2", "1", "16"});
    EXPECT_EQ(second.status, 0);
    ASSERT_EQ(second.lines.size(), first.lines.size());
    EXPECT_EQ(std::vector<std::string>(second.lines.begin(), second.lines.end() - 1),
              std::vector<std::string>(first.lines.begin(), first.lines.end() - 1));
}

namespace {
// The lines of a bench without the speed at the end of the last one.
std::vector<std::string> withoutSpeed(std::vector<std::string> lines) {
    if (!lines.empty()) lines.back() = lines.back().substr(0, lines.back().find(" nps "));
    return lines;
}
}  // namespace

// The engine benches by itself with the tool's positions and arguments, reads
// no input and prints nothing else; with any other argument, or none, it is
// the engine of the protocol.
TEST(Bench, TheEngineRunsTheSameBench) {
    const auto tool = testsupport::runEngine({}, "tarvosk-bench", {"4"});
    const auto engine = testsupport::runEngine({"uci", "isready", "quit"}, "tarvosk", {"bench", "4"});
    EXPECT_EQ(engine.status, 0) << engine.errors;
    EXPECT_EQ(withoutSpeed(engine.lines), withoutSpeed(tool.lines));
    ASSERT_FALSE(engine.lines.empty());
    EXPECT_TRUE(std::regex_match(engine.lines.back(), std::regex("nodes [0-9]+ nps [0-9]+"))) << engine.lines.back();

    // Threads and table size as the tool takes them. Several threads do not
    // repeat their node counts, but every line is still the position's
    // number, its nodes and a legal move of it (by the table-free model),
    // and the total is their sum.
    const auto threaded = testsupport::runEngine({}, "tarvosk", {"bench", "3", "2", "8"});
    EXPECT_EQ(threaded.status, 0);
    ASSERT_EQ(threaded.lines.size(), static_cast<std::size_t>(uci::BenchPositionCount) + 1);
    unsigned long long sum = 0;
    for (int i = 0; i < uci::BenchPositionCount; ++i) {
        const std::string& l = threaded.lines[i];
        std::smatch m;
        ASSERT_TRUE(std::regex_match(l, m, std::regex("([0-9]+) ([0-9]+) (\\S+)"))) << l;
        EXPECT_EQ(std::stoi(m[1]), i + 1) << l;
        sum += std::stoull(m[2]);
        const auto legal = testsupport::legalTexts(uci::BenchPositions[i]);
        if (legal.empty()) {  // mated or stalemated: no move
            EXPECT_TRUE(m[3] == "NULL" || m[3] == "0000") << l;
            continue;
        }
        EXPECT_GT(std::stoull(m[2]), 0u) << l;
        EXPECT_TRUE(testsupport::contains(legal, m[3].str())) << uci::BenchPositions[i] << ": " << l;
    }
    std::smatch total;
    ASSERT_TRUE(std::regex_match(threaded.lines.back(), total, std::regex("nodes ([0-9]+) nps [0-9]+")));
    EXPECT_EQ(std::stoull(total[1]), sum);

    const auto other = testsupport::runEngine({"isready", "quit"}, "tarvosk", {"benchmark"});
    EXPECT_EQ(other.status, 0);
    ASSERT_EQ(other.lines.size(), 3u);
    EXPECT_EQ(other.lines.back(), "readyok");
}
