// What interfaces parse, through the whole engine process: the score of the
// principal-variation lines with its bound word, the selective depth, the
// null move at a root without a legal move, "go perft" with its stop, and
// move text in upper case.
#include <gtest/gtest.h>

#include <chrono>
#include <map>
#include <regex>
#include <string>
#include <vector>

#include "support/run_engine.h"
#include "support/test_helpers.h"

using testsupport::runEngine;
using Lines = std::vector<std::string>;

namespace {

const char* const Kiwipete = "r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq - 0 1";

// A principal-variation line as interfaces read it: "score", the value, the
// bound word only for a bound, then depth, seldepth and the moves.
const std::regex PvLine(
    "info time [0-9]+ nodes [0-9]+ nps [0-9]+ hashfull [0-9]+ (multipv [0-9]+ )?score (cp|mate) (-?[0-9]+)"
    "( (lowerbound|upperbound))? depth ([0-9]+) seldepth ([0-9]+) pv [a-h][1-8][a-h][1-8][nbrq]?"
    "( [a-h][1-8][a-h][1-8][nbrq]?)*");

struct PvReport {
    std::string bound;  // "", "lowerbound" or "upperbound"
    int depth = 0;
    int seldepth = 0;
};

// Every line that carries a score, each held to PvLine.
std::vector<PvReport> pvReports(const Lines& lines) {
    std::vector<PvReport> out;
    for (const std::string& l : lines) {
        if (l.find(" score ") == std::string::npos && l.find("bound") == std::string::npos) continue;
        std::smatch m;
        EXPECT_TRUE(std::regex_match(l, m, PvLine)) << l;
        if (m.empty()) continue;
        out.push_back({m[5], std::stoi(m[6]), std::stoi(m[7])});
    }
    return out;
}

using testsupport::countPrefix;

// "go perft" output: the "<move>: <count>" lines, and the total (-1 when
// there is no total line).
struct PerftOutput {
    std::map<std::string, long long> moves;
    long long total = -1;
};

PerftOutput perftOutput(const Lines& lines) {
    PerftOutput out;
    const std::regex moveLine("([a-h][1-8][a-h][1-8][nbrq]?): ([0-9]+)");
    for (std::size_t i = 0; i < lines.size(); ++i) {
        std::smatch m;
        if (std::regex_match(lines[i], m, moveLine)) out.moves[m[1]] = std::stoll(m[2]);
        if (lines[i].rfind("Nodes searched: ", 0) == 0) {
            out.total = std::stoll(lines[i].substr(16));
            // The total follows a blank line.
            EXPECT_TRUE(i > 0 && lines[i - 1].empty()) << "no blank line before the total";
        }
    }
    return out;
}

// The divide lines of the perft tool ("<move> <count>").
std::map<std::string, long long> toolDivide(const std::string& fen, int depth, bool chess960) {
    std::vector<std::string> args = {fen, std::to_string(depth), "divide"};
    if (chess960) args.push_back("chess960");
    const auto run = runEngine({}, "tarvosk-perft", args);
    EXPECT_EQ(run.status, 0);
    std::map<std::string, long long> out;
    for (const std::string& l : run.lines)
        if (!l.empty() && l.rfind("nodes ", 0) != 0) out[l.substr(0, l.find(' '))] = std::stoll(l.substr(l.find(' ')));
    return out;
}

// The engine with its input kept open while it counts (the end of input
// would stop a count, and a command that comes during one is dropped): each
// line is written once the count before it has printed its total, and the
// input is closed after the last count's total.
testsupport::EngineRun runCounting(const Lines& input) {
    testsupport::EngineSession engine;
    for (const std::string& line : input) {
        engine.send(line);
        if (line.rfind("go perft ", 0) == 0) {
            EXPECT_TRUE(engine.waitFor("Nodes searched", std::chrono::seconds(testsupport::ProcessSeconds)))
                << engine.transcript();
        }
    }
    testsupport::EngineRun run;
    run.status = engine.finish();
    run.lines = engine.lines();
    return run;
}

double secondsSince(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

}  // namespace

// Bounds carry the keyword "score" and their bound word after the value;
// exact scores no bound word. A depth-9 search fails high or low at least
// once in its aspiration windows (the search is the same on every run).
TEST(ReportLines, ScoreKeywordAndBoundWordAfterTheValue) {
    for (const char* fen : {"startpos", Kiwipete}) {
        const std::string position =
            std::string(fen) == "startpos" ? "position startpos" : std::string("position fen ") + fen;
        const auto run = runEngine({position, "go depth 9"});
        EXPECT_EQ(run.status, 0);
        const auto reports = pvReports(run.lines);
        ASSERT_GE(reports.size(), 9u) << fen;
        int bounds = 0;
        for (const auto& r : reports) bounds += !r.bound.empty();
        EXPECT_GT(bounds, 0) << fen;
        EXPECT_TRUE(reports.back().bound.empty()) << fen;  // the final report has the whole window
    }
}

// The selective depth is the greatest height reached in the iteration: never
// below the depth, above it where the quiescence search goes on, the depth
// itself where nothing can be captured or checked, and measured afresh in
// every iteration (it drops below the last iteration's somewhere). With
// several threads every thread's heights count.
TEST(ReportLines, SelectiveDepthOfTheIteration) {
    for (const char* threads : {"1", "4"}) {
        const auto run = runEngine({std::string("setoption name Threads value ") + threads,
                                    std::string("position fen ") + Kiwipete, "go depth 9"});
        EXPECT_EQ(run.status, 0);
        const auto reports = pvReports(run.lines);
        ASSERT_FALSE(reports.empty());
        bool deeper = false, dropped = false;
        for (std::size_t i = 0; i < reports.size(); ++i) {
            EXPECT_GE(reports[i].seldepth, reports[i].depth) << threads;
            EXPECT_LE(reports[i].seldepth, 200) << threads;
            deeper |= reports[i].seldepth > reports[i].depth;
            if (i > 0 && reports[i].depth > reports[i - 1].depth)
                dropped |= reports[i].seldepth < reports[i - 1].seldepth;
        }
        EXPECT_TRUE(deeper) << threads;
        if (std::string(threads) == "1") {
            EXPECT_TRUE(dropped);
        }
    }
    // Kings and blocked pawns: no capture, no check, no extension.
    const auto run = runEngine({"position fen 7k/8/8/p1p1p1p1/P1P1P1P1/8/8/K7 w - - 0 1", "go depth 6"});
    const auto reports = pvReports(run.lines);
    ASSERT_GE(reports.size(), 6u);
    for (const auto& r : reports) EXPECT_EQ(r.seldepth, r.depth);
}

// Mate and stalemate at the root: one answer, the null move, and a last
// report without a pv token; the same when the search waits for "stop" and
// with several threads.
TEST(ReportLines, NullMoveWithoutALegalMove) {
    const struct {
        const char* fen;
        const char* score;
    } roots[] = {
        {"7k/6Q1/6K1/8/8/8/8/8 b - - 0 1", "mate 0"},
        {"7k/5Q2/6K1/8/8/8/8/8 b - - 0 1", "cp 0"},
        {"6k1/5ppp/8/8/8/8/5PPP/3R2K1 w - - 0 1 moves d1d8", "mate 0"},
    };
    const std::vector<Lines> ways = {{"go depth 3"},
                                     {"go infinite", "isready", "stop"},
                                     {"go ponder", "ponderhit", "stop"},
                                     {"go wtime 1000 btime 1000"},
                                     {"setoption name Threads value 4", "go depth 5"}};
    for (const auto& root : roots)
        for (const Lines& way : ways) {
            Lines input = {std::string("position fen ") + root.fen};
            input.insert(input.end(), way.begin(), way.end());
            const auto run = runEngine(input);
            EXPECT_EQ(run.status, 0) << root.fen << " / " << way[0];
            ASSERT_GE(run.lines.size(), 2u);
            EXPECT_EQ(run.lines.back(), "bestmove 0000") << root.fen << " / " << way[0];
            EXPECT_EQ(countPrefix(run.lines, "bestmove"), 1) << root.fen;
            std::string report;
            for (const auto& l : run.lines)
                if (l.find(" score ") != std::string::npos) report = l;
            EXPECT_TRUE(std::regex_match(
                report, std::regex(std::string("info time [0-9]+ nodes [0-9]+ nps [0-9]+ hashfull [0-9]+ score ") +
                                   root.score + " depth 0 seldepth 0")))
                << report;
        }
}

// "go perft N": a line per root move and the total, against the published
// counts and the perft tool's division; castling written in the mode of
// UCI_Chess960; the position unchanged afterwards.
TEST(GoPerft, CountsEveryRootMove) {
    const struct {
        const char* fen;
        int depth;
        long long nodes;
        bool chess960;
        std::vector<std::string> moves;  // some of the root moves as written
    } cases[] = {
        {"rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1", 4, 197281, false, {"e2e4", "g1f3"}},
        {Kiwipete, 3, 97862, false, {"e1g1", "e1c1", "d5e6"}},
        {Kiwipete, 3, 97862, true, {"e1h1", "e1a1", "d5e6"}},
        {"8/2p5/3p4/KP5r/1R3p1k/8/4P1P1/8 w - - 0 1", 4, 43238, false, {"b4b1", "e2e4"}},
        {"1r4kr/8/8/8/8/8/8/1R4KR w HBhb - 0 1", 3, 10954, true, {"g1h1", "g1b1"}},
        {"r3k1r1/8/8/8/3pP3/8/8/R3K1R1 b GAga e3 0 1", 2, 602, true, {"e8a8", "e8e7", "d4e3"}},
    };
    for (const auto& c : cases) {
        const std::string chess960 = c.chess960 ? "true" : "false";
        const auto run =
            runCounting({"setoption name UCI_Chess960 value " + chess960, std::string("position fen ") + c.fen,
                         "go perft " + std::to_string(c.depth), "go perft 1"});
        EXPECT_EQ(run.status, 0) << c.fen;
        EXPECT_EQ(countPrefix(run.lines, "bestmove"), 0) << c.fen;
        // Two counts: split them at the first total.
        std::size_t end = 0;
        while (end < run.lines.size() && run.lines[end].rfind("Nodes searched", 0) != 0) ++end;
        ASSERT_LT(end, run.lines.size()) << c.fen;
        const PerftOutput first = perftOutput(Lines(run.lines.begin(), run.lines.begin() + end + 1));
        const PerftOutput second = perftOutput(Lines(run.lines.begin() + end + 1, run.lines.end()));
        EXPECT_EQ(first.total, c.nodes) << c.fen;
        long long sum = 0;
        for (const auto& [move, count] : first.moves) sum += count;
        EXPECT_EQ(sum, c.nodes) << c.fen;
        EXPECT_EQ(first.moves, toolDivide(c.fen, c.depth, c.chess960)) << c.fen;
        for (const std::string& m : c.moves) EXPECT_EQ(first.moves.count(m), 1u) << c.fen << " " << m;
        // The count left the position as it was: depth 1 lists the same moves.
        EXPECT_EQ(second.total, static_cast<long long>(first.moves.size())) << c.fen;
        for (const auto& [move, count] : second.moves) EXPECT_EQ(first.moves.count(move), 1u) << move;
    }
}

// A long count ends at "stop", "ucinewgame", "quit" or the end of input, at
// once and without a total; "isready" is answered meanwhile, other commands
// are dropped, and the game's position is intact for the next command.
TEST(GoPerft, LongCountsStop) {
    const struct {
        Lines input;
        int status;
        std::string last;
    } cases[] = {
        {{"go perft 9", "isready", "position fen 4k3/8/8/8/8/8/8/4K3 w - - 0 1", "stop", "go perft 2"},
         0,
         "Nodes searched: 400"},
        {{"go perft 3", "stop", "go perft 1"}, 0, "Nodes searched: 20"},
        // As during a search, "ucinewgame" only ends the count: the game stays.
        {{"position startpos moves e2e4", "go perft 9", "ucinewgame", "go perft 2"}, 0, "Nodes searched: 600"},
        {{"go perft 9", "quit", "isready"}, 0, ""},
        {{"go perft 9"}, 0, ""},
    };
    for (const auto& c : cases) {
        const auto start = std::chrono::steady_clock::now();
        const auto run = runEngine(c.input);
        EXPECT_LT(secondsSince(start), 20.0) << c.input[0];
        EXPECT_EQ(run.status, c.status);
        EXPECT_EQ(countPrefix(run.lines, "Nodes searched"), c.last.empty() ? 0 : 1) << c.input.back();
        if (!c.last.empty()) {
            ASSERT_FALSE(run.lines.empty());
            EXPECT_EQ(run.lines.back(), c.last);
        } else {
            ASSERT_EQ(run.lines.size(), 2u);  // the banner alone
        }
        EXPECT_EQ(countPrefix(run.lines, "readyok"), c.input.size() > 1 && c.input[1] == "isready" ? 1 : 0);
    }
}

// Moves in upper case, or with an upper-case promotion letter, are the same
// moves: the position after them has the same perft division, and
// searchmoves reads them too.
TEST(UpperCaseMoves, ReadAsLowerCase) {
    const struct {
        const char* upper;
        const char* lower;
    } cases[] = {
        {"startpos moves E2E4 E7E5 G1F3", "startpos moves e2e4 e7e5 g1f3"},
        {"fen 8/4P3/8/8/8/8/k7/7K w - - 0 1 moves e7e8Q", "fen 8/4P3/8/8/8/8/k7/7K w - - 0 1 moves e7e8q"},
        {"fen 8/4P3/8/8/8/8/k7/7K w - - 0 1 moves E7E8N", "fen 8/4P3/8/8/8/8/k7/7K w - - 0 1 moves e7e8n"},
        {"fen r3k2r/8/8/8/8/8/8/R3K2R w KQkq - 0 1 moves E1G1 e8C8",
         "fen r3k2r/8/8/8/8/8/8/R3K2R w KQkq - 0 1 moves e1g1 e8c8"},
    };
    for (const auto& c : cases) {
        const auto upper = runCounting({std::string("position ") + c.upper, "go perft 2"});
        const auto lower = runCounting({std::string("position ") + c.lower, "go perft 2"});
        EXPECT_EQ(upper.status, 0) << c.upper;
        EXPECT_EQ(upper.lines, lower.lines) << c.upper;
        EXPECT_GT(perftOutput(upper.lines).total, 0) << c.upper;
    }
    // A knight is not a queen.
    const auto knight = runCounting({"position fen 8/4P3/8/8/8/8/k7/7K w - - 0 1 moves e7e8N", "go perft 2"});
    const auto queen = runCounting({"position fen 8/4P3/8/8/8/8/k7/7K w - - 0 1 moves e7e8Q", "go perft 2"});
    EXPECT_NE(perftOutput(knight.lines).total, perftOutput(queen.lines).total);

    const auto run = runEngine({"position startpos", "go depth 2 searchmoves H2H3"});
    EXPECT_EQ(run.status, 0);
    ASSERT_FALSE(run.lines.empty());
    EXPECT_EQ(run.lines.back().rfind("bestmove h2h3", 0), 0u) << run.lines.back();
}
