// Play at a chosen strength, through the whole engine process: the three
// options' lines and which of them holds, nothing changed with the limit
// off, legal answers and mates in one at the rated levels, the seeded choice,
// and the search limits, lines and clock that keep their meaning with the
// limit on. The choice itself is tested in this process.
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <regex>
#include <set>
#include <string>
#include <vector>

#include "movegen/reference.h"
#include "support/run_engine.h"
#include "uci/strength.h"

using testsupport::runEngine;
using Lines = std::vector<std::string>;

namespace {

// The engine's output with the clock's figures masked.
Lines masked(const Lines& lines) {
    static const std::regex Clock("\\b(time|nps) [0-9]+");
    Lines out;
    for (const auto& l : lines) out.push_back(std::regex_replace(l, Clock, "$1 X"));
    return out;
}

// The setoption lines of a rating, the position and the search, in one run
// with the choice's seed fixed.
testsupport::EngineRun rated(const Lines& options, const std::string& position, const std::string& go,
                             const char* seed = "7") {
    setenv("TARVOSK_SEED", seed, 1);
    Lines input;
    for (const auto& o : options) input.push_back("setoption name " + o);
    input.push_back("ucinewgame");
    input.push_back(position);
    input.push_back(go);
    auto run = runEngine(input);
    unsetenv("TARVOSK_SEED");
    return run;
}

// A depth that only the level's budget ends, or a short one at the levels
// that play at full strength.
std::string deepSearch(int elo) { return uci::strength::playFor(elo).nodes ? "go depth 60" : "go depth 7"; }

Lines atElo(int elo) { return {"UCI_LimitStrength value true", "UCI_Elo value " + std::to_string(elo)}; }

std::string uciText(unsigned m) {
    std::string t = reference::moveText(m);
    return t.substr(0, t.find('('));
}

std::set<std::string> legalMoves(const std::string& fen) {
    reference::initTables();
    std::set<std::string> moves;
    for (auto m : reference::legalMoves(reference::parseFen(fen))) moves.insert(uciText(m));
    return moves;
}

// The bestmove lines of a run and the move of the last one.
std::vector<std::string> bestmoveLines(const Lines& lines) {
    std::vector<std::string> found;
    for (const auto& l : lines)
        if (l.rfind("bestmove", 0) == 0) found.push_back(l);
    return found;
}

std::string bestMove(const Lines& lines) {
    const auto found = bestmoveLines(lines);
    if (found.empty()) return "";
    const std::string& l = found.back();
    const std::size_t end = l.find(' ', 9);
    return l.substr(9, end == std::string::npos ? std::string::npos : end - 9);
}

// The value of a word of the final principal-variation line ("nodes",
// "depth"); -1 without one.
long long finalField(const Lines& lines, const std::string& word) {
    for (auto it = lines.rbegin(); it != lines.rend(); ++it)
        if (it->rfind("info time", 0) == 0 && it->find(" pv ") != std::string::npos) {
            const std::size_t at = it->find(" " + word + " ");
            return at == std::string::npos ? -1 : std::stoll(it->substr(at + word.size() + 2));
        }
    return -1;
}

const char* const Positions[] = {
    "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1",
    "r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq - 0 1",
    "r1bqk1nr/pppp1ppp/2n5/2b1p3/2B1P3/5N2/PPPP1PPP/RNBQK2R w KQkq - 4 4",
    "r1bq1rk1/ppp2ppp/2np1n2/2b1p3/2B1P3/2NP1N2/PPP2PPP/R1BQ1RK1 b - - 0 7",
    "4k3/8/8/8/8/8/4q3/4K3 w - - 0 1",  // one legal move
    "8/1P5k/8/8/8/8/8/K7 w - - 0 1",    // a promotion
    "8/8/1k6/8/8/8/1PK5/8 b - - 0 1",
    "6k1/5ppp/8/8/8/8/r4PPP/1R4K1 b - - 0 1",
};

}  // namespace

// The three options come after the other standard names and before
// UCI_Chess960, with the scale's bounds.
TEST(Strength, AnnouncesTheThreeOptions) {
    const auto run = runEngine({"uci"});
    ASSERT_EQ(run.status, 0);
    std::size_t at = 0;
    while (at < run.lines.size() && run.lines[at].rfind("option name Move Overhead", 0) != 0) ++at;
    ASSERT_LT(at + 4, run.lines.size());
    EXPECT_EQ(Lines(run.lines.begin() + at + 1, run.lines.begin() + at + 5),
              (Lines{"option name Skill Level type spin default 20 min 0 max 20",
                     "option name UCI_LimitStrength type check default false",
                     "option name UCI_Elo type spin default 1350 min 1350 max 2850",
                     "option name UCI_Chess960 type check default false"}));
}

// With the limit off the search is the full-strength one, line for line,
// whatever rating is stored; the options print nothing.
TEST(Strength, NothingChangesWithTheLimitOff) {
    const std::string position = std::string("position fen ") + Positions[2];
    const Lines plain = masked(rated({}, position, "go depth 9").lines);
    ASSERT_GT(plain.size(), 10u);
    const Lines off[] = {
        {"UCI_Elo value 2000"},
        {"UCI_LimitStrength value false", "UCI_Elo value 1350"},
        {"UCI_LimitStrength value TRUE", "UCI_Elo value 1500", "uci_limitstrength value False"},
        {"Skill Level value 20"},
        {"skill level value 99"},
        {"UCI_LimitStrength value true", "Skill Level value 20"},
        {"Skill Level value 3", "UCI_LimitStrength value false"},
        {"UCI_LimitStrength value maybe"},
    };
    for (const Lines& options : off) {
        SCOPED_TRACE(options.front());
        EXPECT_EQ(masked(rated(options, position, "go depth 9").lines), plain);
    }
}

// Whichever of Skill Level and the two rating options was set last holds;
// a level below 20 plays at its rating of the scale, names in any case. Each
// run is compared whole with the run at the rating it must stand for.
TEST(Strength, TheLastSetOptionHolds) {
    const std::string position = std::string("position fen ") + Positions[3];
    const struct {
        Lines options;
        int elo;
    } cases[] = {
        {{"Skill Level value 0"}, 1350},
        {{"Skill Level value 19"}, uci::strength::eloOfSkill(19)},
        {{"Skill Level value -4"}, 1350},
        {{"Skill Level value 10"}, uci::strength::eloOfSkill(10)},
        {{"UCI_Elo value 2400", "UCI_LimitStrength value true"}, 2400},
        {{"UCI_LimitStrength value true", "UCI_Elo value 9999"}, 2850},
        {{"UCI_LimitStrength value true", "UCI_Elo value 100"}, 1350},
        {{"UCI_LimitStrength value true", "UCI_Elo value x"}, 1350},
        {{"UCI_LimitStrength value true", "UCI_Elo value 2400", "Skill Level value 2"}, uci::strength::eloOfSkill(2)},
        {{"Skill Level value 2", "UCI_Elo value 2400"}, 0},  // the rating options hold, and the limit is off
        {{"Skill Level value 2", "UCI_LimitStrength value true", "UCI_ELO value 2400"}, 2400},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.options.back() + " -> " + std::to_string(c.elo));
        const Lines expected =
            masked(rated(c.elo ? atElo(c.elo) : Lines{"UCI_Elo value 1350"}, position, "go depth 9").lines);
        EXPECT_EQ(masked(rated(c.options, position, "go depth 9").lines), expected);
    }
    // The levels lie on the scale, rising, each below full strength.
    EXPECT_EQ(uci::strength::eloOfSkill(0), uci::strength::MinElo);
    EXPECT_GT(uci::strength::playFor(uci::strength::eloOfSkill(19)).nodes, 0u);
    for (int level = 1; level < 20; ++level)
        EXPECT_GT(uci::strength::eloOfSkill(level), uci::strength::eloOfSkill(level - 1));
}

// At every tenth of the scale, over positions of every phase (one legal
// move, a promotion, either side to move), under a depth, clock, time and
// node limit in turn: one bestmove line, the last one, with a legal move. A
// higher rating searches more.
TEST(Strength, OneLegalBestmoveAtEveryTenthLevel) {
    // About a hundred engine processes, eight seconds on a core of its own;
    // on two loaded cores beside the threaded tests it may need more than
    // the usual limit of a test.
    testsupport::allowTestSeconds(60 * testsupport::SlowBuildFactor);
    const std::string searches[] = {"", "go wtime 1000 btime 1000 winc 10 binc 10", "go movetime 100",
                                    "go nodes 50000"};
    long long previousNodes = 0;
    int level = 0;
    for (int elo = uci::strength::MinElo; elo <= uci::strength::MaxElo; elo += 150, ++level) {
        int index = 0;
        for (const char* fen : Positions) {
            const std::string& search = searches[(index++ + level) % 4];
            const std::string go = search.empty() ? deepSearch(elo) : search;
            SCOPED_TRACE(std::to_string(elo) + " " + fen + " " + go);
            const auto run = rated(atElo(elo), std::string("position fen ") + fen, go);
            ASSERT_EQ(run.status, 0);
            ASSERT_EQ(bestmoveLines(run.lines).size(), 1u);
            EXPECT_EQ(run.lines.back().rfind("bestmove ", 0), 0u);
            EXPECT_EQ(legalMoves(fen).count(bestMove(run.lines)), 1u) << run.lines.back();
        }
        if (!uci::strength::playFor(elo).nodes) continue;
        const long long nodes =
            finalField(rated(atElo(elo), std::string("position fen ") + Positions[1], "go depth 60").lines, "nodes");
        EXPECT_GT(nodes, previousNodes) << elo;
        previousNodes = nodes;
    }
}

// Above 1800 every level finds a mate in one on a game's clock, whatever the
// seed.
TEST(Strength, MateInOneAboveEighteenHundred) {
    const struct {
        const char* position;
        const char* mate;
    } cases[] = {
        {"position fen 6k1/5ppp/8/8/8/8/5PPP/3R2K1 w - - 0 1", "d1d8"},
        {"position fen 3r2k1/5ppp/8/8/8/8/5PPP/6K1 b - - 0 1", "d8d1"},
        {"position startpos moves f2f3 e7e5 g2g4", "d8h4"},
        {"position fen r1bqkb1r/pppp1ppp/2n2n2/4p2Q/2B1P3/8/PPPP1PPP/RNB1K1NR w KQkq - 4 4", "h5f7"},
        {"position fen 6rk/6pp/8/6N1/8/8/8/6K1 w - - 0 1", "g5f7"},
    };
    for (int elo = 1801; elo <= uci::strength::MaxElo; elo += elo == 1801 ? 49 : 100)
        for (const auto& c : cases) {
            const std::string seed = std::to_string(elo);
            SCOPED_TRACE(std::to_string(elo) + " " + c.position);
            const auto run = rated(atElo(elo), c.position, "go wtime 2000 btime 2000", seed.c_str());
            EXPECT_EQ(bestMove(run.lines), c.mate);
        }
}

// The same seed plays the same game: the whole output of a search at a weak
// level repeats; other seeds choose other moves somewhere in the set.
TEST(Strength, TheSeededChoiceRepeats) {
    std::set<std::vector<std::string>> choices;
    for (const char* seed : {"11", "12", "13", "14"}) {
        std::vector<std::string> moves;
        for (const char* fen : Positions) {
            SCOPED_TRACE(std::string(fen) + " seed " + seed);
            const std::string position = std::string("position fen ") + fen;
            const auto first = rated(atElo(1400), position, "go depth 60", seed);
            const auto again = rated(atElo(1400), position, "go depth 60", seed);
            EXPECT_EQ(masked(first.lines), masked(again.lines));
            moves.push_back(bestMove(first.lines));
        }
        choices.insert(moves);
    }
    EXPECT_GT(choices.size(), 1u);
}

// The limit only lowers what the search does: a lower depth or node limit
// still holds, a higher one gives way to the level's budget; an infinite
// search still waits for "stop" (the end of input here) and a pondering one
// for "ponderhit".
TEST(Strength, SearchLimitsKeepTheirMeaning) {
    const std::string position = std::string("position fen ") + Positions[1];
    const long long budget = static_cast<long long>(uci::strength::playFor(2000).nodes);
    const auto deep = rated(atElo(2000), position, "go depth 60");
    EXPECT_GE(finalField(deep.lines, "nodes"), budget);
    EXPECT_LT(finalField(deep.lines, "nodes"), budget + 1000);
    EXPECT_LE(finalField(rated(atElo(2000), position, "go depth 2").lines, "depth"), 2);
    EXPECT_LE(finalField(rated(atElo(2000), position, "go nodes 300").lines, "nodes"), 300 + 100);
    EXPECT_EQ(masked(rated(atElo(2000), position, "go nodes 100000000").lines), masked(deep.lines));

    setenv("TARVOSK_SEED", "7", 1);
    for (const Lines& go : {Lines{"go infinite"}, Lines{"go ponder wtime 1000 btime 1000", "ponderhit"}}) {
        SCOPED_TRACE(go[0]);
        Lines input = {"setoption name UCI_LimitStrength value true", "setoption name UCI_Elo value 2000", position};
        input.insert(input.end(), go.begin(), go.end());
        const auto run = runEngine(input);
        EXPECT_EQ(run.status, 0);
        EXPECT_LT(finalField(run.lines, "nodes"), budget + 1000);
        EXPECT_EQ(bestmoveLines(run.lines).size(), 1u);
    }
    unsetenv("TARVOSK_SEED");
}

// With MultiPV 1 the limited search reports one line, as a one-line search
// does; with more it shows every line it chose from (at least the level's
// own number), and plays one of them.
TEST(Strength, ShowsTheLinesItChoseFrom) {
    const std::string position = std::string("position fen ") + Positions[3];
    const auto single = rated(atElo(1500), position, "go depth 60");
    for (const auto& l : single.lines) EXPECT_EQ(l.find("multipv"), std::string::npos) << l;

    const int own = uci::strength::playFor(1500).lines;
    ASSERT_GT(own, 2);
    for (int asked : {2, own + 2}) {
        SCOPED_TRACE(asked);
        const auto run =
            rated({"UCI_LimitStrength value true", "UCI_Elo value 1500", "MultiPV value " + std::to_string(asked)},
                  position, "go depth 60");
        // The last iteration that reported all its lines.
        std::vector<std::string> block, last;
        for (const auto& l : run.lines) {
            const std::size_t at = l.find(" multipv ");
            if (at == std::string::npos) continue;
            if (std::stoi(l.substr(at + 9)) == 1) {
                if (block.size() > 1) last = block;
                block.clear();
            }
            block.push_back(l.substr(l.find(" pv ") + 4, 4));
        }
        if (block.size() > 1) last = block;
        EXPECT_EQ(static_cast<int>(last.size()), std::max(asked, own));
        const std::string played = bestMove(run.lines);
        EXPECT_NE(std::find(last.begin(), last.end(), played), last.end()) << played;
    }
}

namespace {

// Wall time of one run, in milliseconds.
template <class F>
long long millisecondsOf(F f) {
    const auto start = std::chrono::steady_clock::now();
    f();
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start).count();
}

// The engine fed by a shell that waits before its last lines.
long long pipedRun(const std::string& lines, std::string& last) {
    const std::string command = "(" + lines + ") | TARVOSK_SEED=3 " + testsupport::buildPath("tarvosk");
    return millisecondsOf([&] {
        FILE* out = popen(command.c_str(), "r");
        ASSERT_NE(out, nullptr);
        char buffer[4096];
        while (std::fgets(buffer, sizeof buffer, out)) last = buffer;
        pclose(out);
    });
}

}  // namespace

// On a clock a weak level answers at a human pace, not at once, yet never
// later than the full-strength search on the same clock; "stop" ends the
// wait, and a time limit is not waited for.
TEST(Strength, PacedByTheClockNeverSlower) {
    const std::string position = "position startpos moves e2e4 e7e5";
    const std::string clock = "go wtime 60000 btime 60000";
    long long full = 0, weak = 0;
    for (int round = 0; round < 2; ++round) {
        full += millisecondsOf([&] { rated({}, position, clock); });
        weak += millisecondsOf([&] { rated(atElo(1350), position, clock); });
    }
    EXPECT_GE(weak, 2 * 200);
    EXPECT_LE(weak, full + 2 * 50);

    EXPECT_LT(millisecondsOf([&] { rated(atElo(1350), position, "go movetime 5000"); }), 1000);

    std::string last;
    const std::string options =
        "echo setoption name UCI_LimitStrength value true; echo setoption name UCI_Elo value 1350; echo " + position;
    const long long stopped = pipedRun(options + "; echo go wtime 600000 btime 600000; sleep 0.3; echo stop", last);
    EXPECT_LT(stopped, 1500);
    EXPECT_EQ(last.rfind("bestmove ", 0), 0u) << last;
    // A "stop" that ends the search before its budget is spent is not waited after.
    EXPECT_LT(millisecondsOf([&] {
                  const auto run =
                      runEngine({"setoption name UCI_LimitStrength value true", "setoption name UCI_Elo value 2300",
                                 position, "go wtime 600000 btime 600000", "stop"});
                  EXPECT_EQ(bestmoveLines(run.lines).size(), 1u);
              }),
              1500);
}

// The choice: the best line always at no weakness; never a line beyond the
// margin; a line `weakness` centipawns below another is played e^-1 times
// as often; the game's seed replays its draws.
TEST(Strength, TheChoiceFollowsTheWeakness) {
    using uci::strength::chooseLine;
    using uci::strength::Play;
    uci::strength::fixSeed(5);
    uci::strength::newGame();
    const int close[] = {10, 0, -5, -10};
    EXPECT_EQ(chooseLine(close, 4, Play{1000, 4, 0, 100}), 0);

    const int spread[] = {100, 0, -201, -2000};  // line 3 is just beyond the margin
    const Play weak{1000, 4, 100, 300};
    int counts[4] = {};
    constexpr int Draws = 20000;
    for (int i = 0; i < Draws; ++i) ++counts[chooseLine(spread, 4, weak)];
    EXPECT_EQ(counts[2] + counts[3], 0);
    EXPECT_NEAR(static_cast<double>(counts[1]) / Draws, std::exp(-1.0) / (1 + std::exp(-1.0)), 0.015);

    auto draws = [&](std::uint64_t seed) {
        uci::strength::fixSeed(seed);
        uci::strength::newGame();
        std::vector<int> picks;
        const int even[] = {0, 0, 0, 0};
        for (int i = 0; i < 64; ++i) picks.push_back(chooseLine(even, 4, weak));
        return picks;
    };
    EXPECT_EQ(draws(9), draws(9));
    EXPECT_NE(draws(9), draws(10));
}
