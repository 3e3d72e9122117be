// Whole searches with exact answers: forced mates with their mate scores on
// one thread and on four, draws, tactics only the quiescence search sees,
// determinism, the instant move and the height guard.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <tuple>

#include "base/output.h"
#include "board/fen.h"
#include "board/keys.h"
#include "board/makemove.h"
#include "eval/evaluate.h"
#include "search/busymoves.h"
#include "search/root.h"
#include "search/rules.h"
#include "search/search.h"
#include "search/search_support.h"
#include "search/transtable.h"
#include "support/test_helpers.h"
#include "support/test_position.h"
#include "support/watchdog.h"
#include "uci/commands.h"
#include "uci/position_command.h"
#include "uci/state.h"
#include "uci/timecontrol.h"

using testsupport::moveText;
using testsupport::runSearch;

namespace {

struct MateCase {
    const char* name;
    const char* fen;
    int depth;         // plies on one thread (several threads search 12)
    const char* move;  // the mating line's first move, when it is the only one
    int score;         // 30000 - plies to mate
};

// Mate in n moves scores 30000 - (2n - 1) for the side that mates.
const MateCase mates[] = {
    {"BackRank", "6k1/5ppp/8/8/8/8/8/R5K1 w - - 0 1", 3, "a1a8", 29999},
    {"KnightUnderpromotion", "8/5KPp/7k/6pp/8/8/8/8 w - - 0 1", 3, "g7g8n", 29999},
    {"CaptureOfTheChecker", "R1r4k/6pp/8/8/8/8/8/2K5 w - - 0 1", 3, "a8c8", 29999},
    {"QuietQueenMove", "2k5/8/1K6/8/8/8/8/1Q6 w - - 0 1", 5, nullptr, 29997},
    {"QuietKingMove", "7k/8/5K2/8/8/8/8/6R1 w - - 0 1", 5, "f6f7", 29997},
    {"BlackSacrifice", "r1b1kb1r/pppp1ppp/5q2/4n3/3KP3/2N3PN/PPP4P/R1BQ1B1R b kq - 0 1", 7, "f8c5", 29995},
    {"QueenAgainstKing", "8/8/8/8/8/k7/8/KQ6 w - - 0 1", 11, nullptr, 29991},
};

// Test names and failure messages show the case by its name.
void PrintTo(const MateCase& c, std::ostream* os) { *os << c.name; }

// The thread-count column: 0 is one thread with "TitanicMode" off, 1 one
// thread on which every move counts as busy on another thread, so that
// every deep node searches its first move, defers all the others and
// searches them at the end of its loop (12 plies at least, deep enough for
// nodes far from the leaves: a deferred move left out, a defence above all,
// changes the mate's score), 4 the
// Titanic split search, 5 "Threads" on the split search (the root's move
// loop split too), 8 "Threads" on the shared-table search, where every
// thread searches from the root and the main thread reads the helpers'
// results from the table (there a mate is found, no longer than the exact
// one, with its first move when that is the only one). The threaded cases search at least 12 plies, deep
// enough for the larger trees to split (that every helper joins is checked
// with the thread counts in parallel_test). Their names end in
// ParallelSearch, which the thread-sanitizer run selects.
class ForcedMate : public testing::TestWithParam<std::tuple<MateCase, int>> {
protected:
    void SetUp() override { testsupport::beginQuietSearches(); }
    void TearDown() override { testsupport::endQuietSearches(); }
};

TEST_P(ForcedMate, FoundWithItsExactScore) {
    const auto& [c, threads] = GetParam();
    const testsupport::ParallelSchemeScope scheme(threads == 5 ? search::ParallelScheme::Split
                                                               : search::ParallelScheme::Shared);
    const bool everyMoveBusy = threads == 1;
    uci::session.multiThreadMode = threads > 1;
    uci::session.threadCount = threads > 1 ? threads : 1;
    uci::session.scalingThreads = threads >= 5;
    search::busy::table.everyMoveBusy = everyMoveBusy;
    const std::string go = "go depth " + std::to_string(threads > 0 ? std::max(c.depth, 12) : c.depth);
    const testsupport::Watchdog dog(std::chrono::seconds(10 * testsupport::SlowBuildFactor),
                                    std::string(c.fen) + " / " + go + " / threads " + std::to_string(threads));
    const auto r = runSearch(std::string("fen ") + c.fen, go);
    search::busy::table.everyMoveBusy = false;
    EXPECT_EQ(search::busy::marksSet(), 0);
    if (threads == 8) {
        // The table keeps mate scores as distances from the root, so a mate
        // that a helper found through a transposition at a smaller height
        // may come back a move or two short: never longer, never lost.
        EXPECT_GE(r.score, c.score);
        EXPECT_LE(r.score, 29999);
    } else {
        EXPECT_EQ(r.score, c.score);
    }
    if (c.move) {
        EXPECT_EQ(moveText(r.move), c.move);
    }
    auto p = testsupport::makePosition((std::string("fen ") + c.fen).c_str());
    EXPECT_TRUE(testsupport::contains(testsupport::legalMoves(p->pos), r.move));
}

INSTANTIATE_TEST_SUITE_P(Search, ForcedMate, testing::Combine(testing::ValuesIn(mates), testing::Values(0, 1, 4, 5, 8)),
                         [](const auto& info) {
                             const int threads = std::get<1>(info.param);
                             return std::string(std::get<0>(info.param).name) +
                                    (threads == 1   ? "_EveryMoveDeferred"
                                     : threads == 4 ? "_ParallelSearch"
                                     : threads == 5 ? "_ScalingParallelSearch"
                                     : threads == 8 ? "_SharedTableParallelSearch"
                                                    : "");
                         });

TEST(Search, MatedAndStalematedRootsHaveNoMove) {
    // After a search whose root list was full, so that an empty list cannot
    // borrow its moves.
    runSearch("startpos", "go depth 4");
    // Black is mated (fool's mate) and has no move: score -30000, no move.
    auto mated = runSearch("startpos moves f2f3 e7e5 g2g4 d8h4", "go depth 4");
    EXPECT_EQ(mated.move, 0);
    EXPECT_EQ(mated.score, -30000);
    // White to move, stalemated.
    auto stalemate = runSearch("fen 7k/5Q2/6K1/8/8/8/8/8 b - - 0 1", "go depth 4");
    EXPECT_EQ(stalemate.move, 0);
    EXPECT_EQ(stalemate.score, 0);
}

TEST(Search, FiftyMoveRuleAndStalemateTrapAreRespected) {
    // Every quiet move reaches the hundredth reversible ply: a draw, although
    // the queen mates in five.
    auto fifty = runSearch("fen 8/8/8/8/8/k7/8/KQ6 w - - 99 120", "go depth 6");
    EXPECT_EQ(fifty.score, 0);
    EXPECT_NE(fifty.move, 0);
    // Qf7 would stalemate; Qf8 mates.
    auto trap = runSearch("fen 7k/8/6K1/8/8/8/8/5Q2 w - - 0 1", "go depth 6");
    EXPECT_EQ(moveText(trap.move), "f1f8");
    EXPECT_EQ(trap.score, 29999);
}

TEST(Search, ExchangeSeenOnlyByTheQuiescenceSearch) {
    // The queen, attacked by the bishop, takes it; taking the pawn on d5
    // instead would lose her to the same bishop.
    auto r = runSearch("fen 4k3/8/8/3p4/8/5b2/8/3QK3 w - - 0 1", "go depth 1");
    EXPECT_EQ(moveText(r.move), "d1f3");
    // A hanging queen is taken at once.
    auto take = runSearch("fen 4k3/8/8/3q4/8/8/8/3RK3 w - - 0 1", "go depth 1");
    EXPECT_EQ(moveText(take.move), "d1d5");
}

TEST(Search, SameSearchAfterANewGameIsIdentical) {
    const char* pos = "fen r1bqkb1r/pppp1ppp/2n2n2/4p3/2B1P3/5N2/PPPP1PPP/RNBQK2R w KQkq - 4 4";
    const auto a = runSearch(pos, "go depth 8");
    const auto b = runSearch(pos, "go depth 8");
    EXPECT_EQ(a.move, b.move);
    EXPECT_EQ(a.score, b.score);
    EXPECT_EQ(a.nodes, b.nodes);
    EXPECT_GT(a.nodes, 1000u);
}

// A node that defers moves another thread is busy with still searches each
// of them, at the end of its loop: on one thread with every move busy
// elsewhere, where every deep node defers all its moves but the first, the
// search sees about as many nodes as without (the moves come in the same
// order; only the history that sorts the quiet ones has seen less by then),
// and leaves no mark. Leaving the deferred moves out searches a fifth of it.
TEST(Search, DeferredMovesAreStillSearched) {
    testsupport::beginQuietSearches();
    const char* positions[] = {
        "startpos moves e2e4 e7e5 g1f3 b8c6 f1b5 a7a6",
        "fen r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq - 0 1",
        "fen 8/2p5/3p4/KP5r/1R3p1k/8/4P1P1/8 w - - 0 1",
        "fen r1bq1rk1/pp2ppbp/2np1np1/8/3NP3/2N1BP2/PPPQ2PP/R3KB1R w KQ - 0 1",
    };
    // The sanitizer builds search shallower (there depth 11 takes half a
    // minute); nodes deep enough to defer are plenty at either depth.
    const char* go = testsupport::SlowBuildFactor > 1 ? "go depth 9" : "go depth 11";
    for (const char* position : positions) {
        const auto plain = runSearch(position, go);
        search::busy::table.everyMoveBusy = true;
        const auto deferred = runSearch(position, go);
        search::busy::table.everyMoveBusy = false;
        EXPECT_EQ(search::busy::marksSet(), 0) << position;
        EXPECT_GT(deferred.nodes, plain.nodes * 2 / 3) << position;
        EXPECT_LT(deferred.nodes, plain.nodes * 2) << position;
        auto p = testsupport::makePosition(position);
        EXPECT_TRUE(testsupport::contains(testsupport::legalMoves(p->pos), deferred.move)) << position;
    }
    testsupport::endQuietSearches();
}

// The root reads its hash move from the matching entry with the deepest
// lower bound, like the shallow search, even when that entry has no move;
// the instant move needs the exact entry's move to be that hash move. So a
// deep exact result is played at once only while no deeper lower bound
// without a move stands beside it.
TEST(Search, InstantMoveNeedsTheExactMoveToBeTheDeepestLowerBounds) {
    struct Case {
        const char* name;
        int otherDepth;  // lower-bound depth of the entry without a move
        bool instant;
    };
    const Case cases[] = {
        {"shallower entry without a move", 30, true},
        {"deeper entry without a move", 50, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        testsupport::initEngineTables();
        uci::newGameReset();
        uci::positionCommand(uci::mainPosition, "startpos");
        uci::parseGo("go wtime 3000 btime 3000", uci::mainPosition);
        const std::uint64_t key = uci::mainPosition.current->key;
        const board::Move e2e4 = board::makeMoveCode(12, 28);
        search::TransEntry exact{};
        exact.check = static_cast<std::uint32_t>(key >> 32);
        exact.flags = search::ExactResult | search::HasLower | search::HasUpper;
        exact.lowerDepth = exact.upperDepth = 40;
        exact.lowerValue = exact.upperValue = 2000;  // no other move comes near
        exact.move = e2e4;
        search::TransEntry other = exact;
        other.flags = search::HasLower;
        other.lowerDepth = static_cast<std::uint8_t>(c.otherDepth);
        other.upperDepth = 0;
        other.lowerValue = -5000;
        other.move = 0;
        search::writeTransEntry(search::transBucket(key), exact);
        search::writeTransEntry(search::transBucket(key) + 1, other);
        search::previousDepth = 20;
        search::instantMoveAllowed = true;
        search::startSearch(uci::mainPosition);
        EXPECT_EQ(search::rootResults.depth == 40, c.instant) << search::rootResults.depth;
        if (c.instant) {
            EXPECT_EQ(search::rootResults.bestMove, e2e4);
            EXPECT_EQ(search::rootResults.score, 2000);
        }
    }
}

// Beyond the deepest searched ply a node answers with its static value: a
// search started there neither crashes nor runs past the ply stack, and a
// search started just above it still sees a mate in one, scored from the
// height where it falls.
TEST(Search, HeightGuardStopsLinesAtTheStackLimit) {
    auto t = testsupport::makePosition("fen 6k1/5ppp/8/8/8/8/5PPP/3QR1K1 w - - 0 1");
    board::Position& p = t->pos;
    eval::evaluate(p, eval::WidestLo, eval::WidestHi, 0);
    for (int height : {search::MaxSearchHeight - 3, search::MaxSearchHeight}) {
        p.height = static_cast<std::uint8_t>(height);
        board::PlyState* const before = p.current;
        const int open = search::searchPV<board::White>(p, -30000, 30000, 20, false);
        const int zero = search::searchCut<board::White>(p, 0, 20);
        // Three plies below the limit the back-rank mate is still seen, one
        // ply further down; at the limit the node answers its static value.
        const int expected = height < search::MaxSearchHeight ? 30000 - (height + 1) : p.current->evalScore;
        EXPECT_EQ(open, expected) << height;
        EXPECT_EQ(zero, expected) << height;
        EXPECT_EQ(p.current, before);
        EXPECT_EQ(p.height, height);
    }
}

}  // namespace
