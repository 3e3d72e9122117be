// The search on several threads: the same forced mates with the same exact
// scores as one thread, the tree of a one-thread search unchanged in
// multi-thread mode, thread-count and mode changes between searches, stops
// from any depth and by every command, and many short searches on random
// positions ended every way a search can end, the split bookkeeping on many
// threads and the fixed rules of the Titanic options. Four to 32 threads are
// used whatever the machine has: the tests hold on two cores too, only more
// slowly.
//
// TARVOSK_STRESS=<n> runs the stress test with n searches (1000 for the
// full run) instead of its short version.
#include <dirent.h>
#include <gtest/gtest.h>
#include <sched.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <memory>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "base/output.h"
#include "base/platform.h"
#include "board/fen.h"
#include "board/keys.h"
#include "board/makemove.h"
#include "eval/evaluate.h"
#include "movegen/generate.h"
#include "search/busymoves.h"
#include "search/parallel_debug.h"
#include "search/root.h"
#include "search/search_support.h"
#include "search/transtable.h"
#include "support/run_engine.h"
#include "support/test_helpers.h"
#include "support/test_position.h"
#include "support/watchdog.h"
#include "uci/commands.h"
#include "uci/position_command.h"
#include "uci/report.h"
#include "uci/state.h"
#include "uci/timecontrol.h"

using testsupport::moveText;

namespace {

using Clock = std::chrono::steady_clock;

// A search of these tests still running after this ends the test program
// with what it searched: a search that never ends fails in seconds.
const std::chrono::milliseconds SearchLimit(10000 * testsupport::SlowBuildFactor);

long long millisecondsSince(Clock::time_point t) {
    return std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - t).count();
}

using testsupport::contains;
using testsupport::entriesOf;
using testsupport::legalMoves;

std::uint64_t helperNodes() {
    std::uint64_t n = 0;
    for (int k = 1; k < base::MaxThreads; ++k) n += search::threadNodesOf(k);
    return n;
}

struct Outcome {
    board::Move move;
    int score;
    std::uint64_t nodes;
};

class ParallelSearch : public testing::Test {
protected:
    void SetUp() override {
        testsupport::beginQuietSearches();
        uci::newGameReset();
    }
    void TearDown() override { testsupport::endQuietSearches(); }

    // threads 0: "TitanicMode" off; otherwise on with that many threads.
    static Outcome run(const std::string& position, const std::string& go, int threads) {
        uci::session.multiThreadMode = threads > 0;
        uci::session.threadCount = threads > 0 ? threads : 1;
        const testsupport::Watchdog dog(SearchLimit, position + " / " + go + " / threads " + std::to_string(threads));
        const auto r = testsupport::runSearch(position, go);
        return {r.move, r.score, uci::totalNodes()};
    }
};

// With one thread multi-thread mode searches the same tree on the main
// thread's slot: the same node count, move and score.
TEST_F(ParallelSearch, OneThreadSearchesTheSameTree) {
    const std::string position = "fen r1bqkb1r/pppp1ppp/2n2n2/4p3/2B1P3/5N2/PPPP1PPP/RNBQK2R w KQkq - 4 4";
    const Outcome off = run(position, "go depth 10", 0);
    const Outcome on = run(position, "go depth 10", 1);
    EXPECT_EQ(on.nodes, off.nodes);
    EXPECT_EQ(on.move, off.move);
    EXPECT_EQ(on.score, off.score);
    EXPECT_EQ(helperNodes(), 0u);
    EXPECT_GT(off.nodes, 10000u);
}

// A larger thread count after the first multi-threaded search creates the
// missing workers, a smaller one leaves the others out, and a search with
// the mode off (or with one thread) afterwards is the one-thread search.
TEST_F(ParallelSearch, ThreadCountAndModeChangeBetweenSearches) {
    const std::string position = "fen r2q1rk1/pp2bppp/2n1bn2/3p4/3P4/2NBBN2/PP3PPP/R2Q1RK1 w - - 0 11";
    auto p = testsupport::makePosition(position.c_str());
    const std::vector<board::Move> legal = legalMoves(p->pos);
    const Outcome reference = run(position, "go depth 8", 0);
    for (int threads : {2, 4, 3, 0, 4, 1, 0}) {
        SCOPED_TRACE(threads);
        // Every helper of the count searches, though a loaded machine may
        // leave one unscheduled for all of a short search: up to five tries.
        const auto everyHelperSearched = [&] {
            for (int k = 1; k < threads; ++k)
                if (search::threadNodesOf(k) == 0) return false;
            return true;
        };
        Outcome o = run(position, threads >= 2 ? "go depth 10" : "go depth 8", threads);
        for (int attempt = 1; attempt < 5 && !everyHelperSearched(); ++attempt) {
            EXPECT_TRUE(contains(legal, o.move));
            for (int k = threads > 1 ? threads : 1; k < base::MaxThreads; ++k)
                EXPECT_EQ(search::threadNodesOf(k), 0u) << "thread " << k;
            o = run(position, "go depth 10", threads);
        }
        EXPECT_TRUE(contains(legal, o.move));
        if (threads <= 1) {
            EXPECT_EQ(o.nodes, reference.nodes);
            EXPECT_EQ(o.move, reference.move);
            EXPECT_EQ(o.score, reference.score);
        }
        if (threads >= 1)
            for (int k = 1; k < base::MaxThreads; ++k) {
                if (k < threads)
                    EXPECT_GT(search::threadNodesOf(k), 0u) << "thread " << k;
                else
                    EXPECT_EQ(search::threadNodesOf(k), 0u) << "thread " << k;
            }
    }
}

// The option "Threads" sets the thread count and the mode together, and
// whichever of it and the two thread options came last holds: "Threads"
// chooses the split rules that scale, up to 256 threads, the Titanic options
// the fixed ones, capped at four; a search then runs on exactly that many
// threads.
TEST_F(ParallelSearch, ThreadsOptionSetsTheThreadsInUse) {
    const struct {
        std::vector<const char*> options;
        bool mode;
        int count;
        bool scaling;
    } cases[] = {
        {{"Threads value 3"}, true, 3, true},
        {{"Threads value 3", "Threads value 1"}, false, 1, true},
        {{"threads value 9"}, true, 9, true},
        {{"Threads value 256"}, true, 256, true},
        {{"Threads value 1000"}, true, 256, true},
        {{"Threads value 0"}, false, 1, true},
        {{"Threads value 4", "TitanicMode value false"}, false, 4, false},
        {{"TitanicMode value true", "TitanicCPUsSizings value 2", "Threads value 1"}, false, 1, true},
        {{"Threads value 2", "TitanicCPUsSizings value 3"}, true, 3, false},
        {{"Threads value 8", "TitanicCPUsSizings value 9"}, true, 4, false},
        {{"Threads value 1", "TitanicMode value true"}, true, 1, false},
        {{"TitanicMode value true", "TitanicCPUsSizings value 4", "Threads value 12"}, true, 12, true},
    };
    for (const auto& c : cases) {
        uci::session.multiThreadMode = false;
        uci::session.threadCount = 1;
        uci::session.scalingThreads = false;
        for (const char* o : c.options) uci::setOption(o);
        EXPECT_EQ(uci::session.multiThreadMode, c.mode) << c.options.back();
        EXPECT_EQ(uci::session.threadCount, c.count) << c.options.back();
        EXPECT_EQ(uci::session.scalingThreads, c.scaling) << c.options.back();
    }

    const std::string position = "fen r2q1rk1/pp2bppp/2n1bn2/3p4/3P4/2NBBN2/PP3PPP/R2Q1RK1 w - - 0 11";
    uci::setOption("Threads value 1");
    const auto reference = testsupport::runSearch(position, "go depth 8");
    for (int threads : {3, 6, 2, 1}) {
        SCOPED_TRACE(threads);
        uci::setOption(("Threads value " + std::to_string(threads)).c_str());
        const auto r = testsupport::runSearch(position, threads > 1 ? "go depth 10" : "go depth 8");
        if (threads == 1) {
            EXPECT_EQ(r.nodes, reference.nodes);
            EXPECT_EQ(r.move, reference.move);
            continue;
        }
        // The threads beyond the count never search; of those within it at
        // least one helper does (on a loaded machine a helper may not be
        // scheduled before so short a search ends, so not every one must).
        int helpersThatSearched = 0;
        for (int k = 1; k < base::MaxThreads; ++k) {
            if (k < threads)
                helpersThatSearched += search::threadNodesOf(k) > 0;
            else
                EXPECT_EQ(search::threadNodesOf(k), 0u) << "thread " << k;
        }
        EXPECT_GT(helpersThatSearched, 0);
    }
}

// A stop from deep inside (the main thread's make-move or its wait at a
// split point) leaves the game's position as it was, and a move is played.
int pollsBeforeStop = 0;
void stopAfterPolls(int) {
    if (search::searching && --pollsBeforeStop <= 0) {
        uci::session.stopRequested = true;
        throw search::SearchJump{};
    }
}

// On one thread (the mode off) and on four.
TEST_F(ParallelSearch, StoppedFromAnyDepthLeavesThePositionIntact) {
    const std::string position = "fen r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq - 0 1";
    auto t = testsupport::makePosition(position.c_str());
    const std::vector<board::Move> legal = legalMoves(t->pos);
    const struct {
        int threads;  // 0: "TitanicMode" off
        std::vector<int> polls;
    } cases[] = {{0, {1, 3, 17}}, {4, {1, 2, 5, 17, 60}}};
    for (const auto& c : cases)
        for (int polls : c.polls) {
            SCOPED_TRACE("threads " + std::to_string(c.threads) + ", polls " + std::to_string(polls));
            uci::session.multiThreadMode = c.threads > 0;
            uci::session.threadCount = c.threads > 0 ? c.threads : 1;
            uci::newGameReset();
            uci::positionCommand(uci::mainPosition, position.c_str());
            uci::parseGo("go depth 40", uci::mainPosition);
            board::Position& p = uci::mainPosition;
            std::uint8_t boardBefore[64];
            std::memcpy(boardBefore, p.board, sizeof boardBefore);
            board::Bitboard piecesBefore[16];
            std::memcpy(piecesBefore, p.pieces, sizeof piecesBefore);
            const std::uint64_t keyBefore = p.current->key;

            pollsBeforeStop = polls;
            board::periodicCheckHook = stopAfterPolls;
            {
                const testsupport::Watchdog dog(SearchLimit, "a search stopped after " + std::to_string(polls) +
                                                                 " polls on " + std::to_string(c.threads) + " threads");
                search::startSearch(p);
            }
            board::periodicCheckHook = nullptr;

            EXPECT_EQ(std::memcmp(boardBefore, p.board, sizeof boardBefore), 0);
            EXPECT_EQ(std::memcmp(piecesBefore, p.pieces, sizeof piecesBefore), 0);
            EXPECT_EQ(p.current, p.stateStack + 1);
            EXPECT_EQ(p.height, 0);
            EXPECT_EQ(p.current->key, keyBefore);
            EXPECT_EQ(board::computeKey(p), keyBefore);
            // A legal move is always played when there is one.
            EXPECT_TRUE(contains(legal, search::rootResults.bestMove));
        }
    // The engine searches normally afterwards.
    const Outcome after = run("fen 6k1/5ppp/8/8/8/8/8/R5K1 w - - 0 1", "go depth 12", 4);
    EXPECT_EQ(after.score, 29999);
}

// The main thread's periodic check ends the search while the main thread
// searches a slot at a split point where another thread is still busy: the
// helper must not finish that split point as if it were complete. Its bound
// (a store under the splitting node's key) and its value (handed to a
// caller that goes on) would be built without the main thread's move. The
// main thread, once it has handed its slot back, waits there until the
// split point has no slot left searching, so a late helper shows.
struct LeaveAtSplit {
    bool thrown = false;
    bool waited = false;
    bool settled = false;
    std::uint64_t key = 0;
    std::vector<search::TransEntry> bucket;  // the key's entries when the search was left
};
LeaveAtSplit leaveAtSplit;

bool sameEntries(const std::vector<search::TransEntry>& a, const std::vector<search::TransEntry>& b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (std::memcmp(&a[i], &b[i], sizeof a[i]) != 0) return false;
    return true;
}

void leaveWhileSharingASplitPoint(int depth) {
    std::uint64_t key;
    if (!leaveAtSplit.thrown && search::searching && search::mainThreadSharesSplitPoint(key)) {
        leaveAtSplit.thrown = true;
        leaveAtSplit.key = key;
        leaveAtSplit.bucket = entriesOf(key);
        uci::session.stopRequested = true;
        throw search::SearchJump{};
    }
    uci::periodicCheck(depth);
}

std::thread::id mainThreadId;
void holdTheLeavingMainThread() {
    if (std::this_thread::get_id() != mainThreadId || !leaveAtSplit.thrown || leaveAtSplit.waited) return;
    leaveAtSplit.waited = true;
    leaveAtSplit.settled = search::waitForAbandonedSplit(std::chrono::milliseconds(20000));
}

TEST_F(ParallelSearch, ASplitPointLeftByTheMainThreadNeitherStoresNorReturns) {
    const char* positions[] = {
        "fen r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq - 0 1",
        "fen r1bqkb1r/pppp1ppp/2n2n2/4p3/2B1P3/5N2/PPPP1PPP/RNBQK2R w KQkq - 4 4",
        "fen r2q1rk1/pp2bppp/2n1bn2/3p4/3P4/2NBBN2/PP3PPP/R2Q1RK1 w - - 0 11",
    };
    uci::session.multiThreadMode = true;
    uci::session.threadCount = 4;
    mainThreadId = std::this_thread::get_id();
    int left = 0;
    for (const char* position : positions) {
        SCOPED_TRACE(position);
        leaveAtSplit = LeaveAtSplit{};
        uci::newGameReset();
        uci::positionCommand(uci::mainPosition, position);
        uci::parseGo("go depth 30", uci::mainPosition);
        const search::SplitAudit before = search::splitAudit();
        board::periodicCheckHook = leaveWhileSharingASplitPoint;
        search::slotAbandonedHook = holdTheLeavingMainThread;
        {
            const testsupport::Watchdog dog(SearchLimit + std::chrono::milliseconds(20000),
                                            std::string("a search left at a split point: ") + position);
            search::startSearch(uci::mainPosition);
        }
        board::periodicCheckHook = nullptr;
        search::slotAbandonedHook = nullptr;
        if (!leaveAtSplit.thrown) continue;  // the search never shared a split point with the main thread
        ++left;
        const search::SplitAudit after = search::splitAudit();
        EXPECT_TRUE(leaveAtSplit.waited);
        EXPECT_TRUE(leaveAtSplit.settled);
        EXPECT_GT(after.abandoned, before.abandoned);
        EXPECT_EQ(after.faults, before.faults);
        EXPECT_TRUE(sameEntries(entriesOf(leaveAtSplit.key), leaveAtSplit.bucket));
    }
    EXPECT_GT(left, 0);
}

// After every search on more threads than four, ended by its depth or
// stopped from any depth, every slot and split point was handed back and no
// position still counts workers; the deep one used most of the threads.
TEST_F(ParallelSearch, SplitPointsAndSlotsAreHandedBackAfterEverySearch) {
    const testsupport::ParallelSchemeScope scheme(search::ParallelScheme::Split);
    const std::string position = "fen r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq - 0 1";
    auto t = testsupport::makePosition(position.c_str());
    const std::vector<board::Move> legal = legalMoves(t->pos);
    // The sanitizer builds search shallower and stop sooner: on two cores a
    // depth-12 search of eight threads there takes 15 to 25 seconds; depth 9
    // still splits at the root and below it.
    const bool slow = testsupport::SlowBuildFactor > 1;
    testsupport::allowTestSeconds(60 * testsupport::SlowBuildFactor);
    for (int threads : {8, 32}) {
        uci::setOption(("Threads value " + std::to_string(threads)).c_str());
        // 0 polls: the search ends by its depth.
        for (int polls : {0, 1, 3, 20, 0, slow ? 40 : 90}) {
            SCOPED_TRACE("threads " + std::to_string(threads) + ", polls " + std::to_string(polls));
            uci::newGameReset();
            uci::positionCommand(uci::mainPosition, position.c_str());
            uci::parseGo(polls ? "go depth 40" : slow ? "go depth 9" : "go depth 12", uci::mainPosition);
            pollsBeforeStop = polls;
            if (polls) board::periodicCheckHook = stopAfterPolls;
            search::startSearch(uci::mainPosition);
            board::periodicCheckHook = nullptr;
            const search::SplitCounters c = search::splitCounters();
            EXPECT_EQ(c.threads, threads);
            EXPECT_EQ(c.slotsLeft, 0);
            EXPECT_EQ(c.splitPointsLeft, 0);
            EXPECT_TRUE(search::splitBookkeepingClean());
            EXPECT_TRUE(contains(legal, search::rootResults.bestMove));
            if (polls == 0) {
                EXPECT_GT(c.splits, 0u);
                if (threads == 8) {
                    // Most of the eight search (a loaded machine may leave one
                    // unscheduled for so short a search).
                    int searched = 0;
                    for (int k = 0; k < threads; ++k) searched += search::threadNodesOf(k) > 0;
                    EXPECT_GE(searched, threads / 2);
                }
            }
        }
    }
}

// A slot of the scaling split search starts with the killers of the
// splitting position's records above the split node, each at the same
// height, as far as that position's stack reaches, and nothing beyond.
TEST(SplitSlots, StartWithTheKillersAboveTheSplitNode) {
    constexpr int Size = board::StateStackSize;
    std::vector<board::PlyState> from(Size), to(Size);
    auto P = std::make_unique<board::Position>();
    auto S = std::make_unique<board::Position>();
    P->stateStack = from.data();
    S->stateStack = to.data();
    const auto killerAt = [](int record, int which) { return static_cast<board::Move>(record * 2 + which + 1); };
    for (int i = 0; i < Size; ++i)
        for (int w = 0; w < 2; ++w) from[i].killers[w] = killerAt(i, w);
    // Split nodes high in the stack and at its very end: the slot's records
    // from its second on are the ones above the node.
    for (const int at : {1, 40, Size - 1 - search::KillerPliesCopied, Size - 6, Size - 1}) {
        SCOPED_TRACE("split node at record " + std::to_string(at));
        for (board::PlyState& r : to) r.killers[0] = r.killers[1] = 0;
        P->current = P->stateStack + at;
        S->current = S->stateStack + 1;
        search::copyKillersAbove(*S, *P);
        const int copied = std::min(search::KillerPliesCopied, Size - 1 - at);
        EXPECT_EQ(to[1].killers[0], 0) << "the current record is the slot's own copy";
        for (int i = 1; i <= copied; ++i) {
            EXPECT_EQ(to[1 + i].killers[0], killerAt(at + i, 0)) << i;
            EXPECT_EQ(to[1 + i].killers[1], killerAt(at + i, 1)) << i;
        }
        for (int i = copied + 2; i < Size; ++i) ASSERT_EQ(to[i].killers[0] | to[i].killers[1], 0) << i;
    }
}

// The Titanic options keep their fixed search whatever "Threads" said
// before: at most four threads, splits only from 14 half plies left (16 at a
// cut node), no thread joining an open split point, at most 16 split points,
// a single split try a node and no killers copied to the slots;
// "Threads" then runs the rules that scale, splitting shallower.
TEST_F(ParallelSearch, TitanicOptionsKeepFourThreadsAndTheirSplitDepths) {
    const testsupport::ParallelSchemeScope scheme(search::ParallelScheme::Split);
    const std::string position = "fen r2q1rk1/pp2bppp/2n1bn2/3p4/3P4/2NBBN2/PP3PPP/R2Q1RK1 w - - 0 11";
    // Seven deep searches, each on four or eight threads: on two cores of a
    // sanitizer build about a minute in all.
    testsupport::allowTestSeconds(60 * testsupport::SlowBuildFactor);
    const auto search = [&](std::vector<const char*> options) {
        for (const char* o : options) uci::setOption(o);
        // Shallower in the sanitizer builds, where the many splits of
        // "Threads" on eight threads cost most; both depths split under
        // every rule.
        testsupport::runSearch(position, testsupport::SlowBuildFactor > 1 ? "go depth 12" : "go depth 14");
        return search::splitCounters();
    };
    const search::SplitCounters eight = search({"Threads value 8"});
    EXPECT_EQ(eight.threads, 8);
    int leastScaling = 1 << 20;
    for (int kind = 1; kind <= 3; ++kind)
        if (eight.leastDepth[kind]) leastScaling = std::min(leastScaling, eight.leastDepth[kind]);
    // "Threads" splits from 10 half plies left (12 at a cut node).
    EXPECT_LT(leastScaling, 12);
    EXPECT_GE(leastScaling, 10);
    EXPECT_TRUE(eight.leastDepth[3] == 0 || eight.leastDepth[3] >= 12) << eight.leastDepth[3];
    // The root's move loop splits too, and on eight threads some node finds
    // only splitting threads waiting elsewhere and tries again later.
    EXPECT_GT(eight.rootSplits, 0u);
    EXPECT_GT(eight.retries, 0u);
    for (int k = 0; k < 8; ++k) EXPECT_GT(search::threadNodesOf(k), 0u) << "thread " << k;

    const std::vector<const char*> titanic[] = {
        {"TitanicMode value true", "TitanicCPUsSizings value 4"},
        {"Threads value 8", "TitanicCPUsSizings value 9", "TitanicMode value true"},
        {"TitanicCPUsSizings value 6", "Threads value 6", "TitanicMode value true"},
    };
    for (const auto& options : titanic) {
        SCOPED_TRACE(options.back());
        const search::SplitCounters c = search(options);
        EXPECT_EQ(c.threads, 4);
        EXPECT_GT(c.splits, 0u);
        EXPECT_EQ(c.joins, 0u);
        EXPECT_EQ(c.rootSplits, 0u);
        // A node tries to split once, and its slots start from the two
        // records they copy.
        EXPECT_EQ(c.retries, 0u);
        EXPECT_FALSE(search::splitRulesFor(4, false, 4).copyKillers);
        EXPECT_LE(c.mostSplitPointsInUse, 16);
        EXPECT_TRUE(c.leastDepth[1] == 0 || c.leastDepth[1] >= 14) << c.leastDepth[1];
        EXPECT_TRUE(c.leastDepth[2] == 0 || c.leastDepth[2] >= 14) << c.leastDepth[2];
        EXPECT_TRUE(c.leastDepth[3] == 0 || c.leastDepth[3] >= 16) << c.leastDepth[3];
        for (int k = 4; k < 8; ++k) EXPECT_EQ(search::threadNodesOf(k), 0u) << "thread " << k;
        EXPECT_TRUE(search::splitBookkeepingClean());
    }
}

// Each iteration searches first the move the last one ended with: the root
// list's order and the root's results agree, on one thread and when the
// root's move loop is split, whichever thread found the best move. Checked
// from depth 12 on, where a search without a clock shows each root move.
struct IterationStarts {
    board::Move lastBest = 0;
    int checked = 0;
    int wrong = 0;
};
IterationStarts iterationStarts;
void checkFirstRootMove(board::Position&, board::Move m, int number) {
    if (number != 1 || !iterationStarts.lastBest) return;
    ++iterationStarts.checked;
    if (m != iterationStarts.lastBest) ++iterationStarts.wrong;
}
void noteIterationBest(board::Position&, int alpha, int score, int beta) {
    if (score > alpha && score < beta) {
        EXPECT_EQ(score, search::rootResults.score);
    }
    iterationStarts.lastBest = search::rootResults.bestMove;
}

TEST_F(ParallelSearch, EachIterationStartsWithTheLastOnesBestMove) {
    const testsupport::ParallelSchemeScope scheme(search::ParallelScheme::Split);
    const char* const positions[] = {
        "fen r1bq1rk1/pp2bppp/2n1pn2/2pp4/3P4/2PBPN2/PP1N1PPP/R1BQ1RK1 w - - 0 8",
        "fen r2q1rk1/1b2bppp/p2ppn2/1p6/3NP3/1BN5/PPP2PPP/R2Q1RK1 w - - 0 12",
        "fen 3r1rk1/pp3ppp/2n1b3/q1pp4/8/P1PBPN2/2Q2PPP/R4RK1 w - - 0 15",
        "fen r3k2r/pbpnqppp/1p1ppn2/8/2PP4/P1Q1PN2/1P1NBPPP/R3K2R w KQkq - 2 11",
    };
    // Eight deep searches: on two loaded cores more than the usual time of a test.
    testsupport::allowTestSeconds(100 * testsupport::SlowBuildFactor);
    const search::SearchHooks saved = search::hooks;
    std::uint64_t rootSplits = 0;
    for (int threads : {1, 4}) {
        uci::setOption(("Threads value " + std::to_string(threads)).c_str());
        for (const char* position : positions) {
            SCOPED_TRACE(std::string(position) + ", threads " + std::to_string(threads));
            iterationStarts = {};
            search::hooks.currentMove = checkFirstRootMove;
            search::hooks.iterationEnded = noteIterationBest;
            // Deep searches: on two loaded cores one may take several times
            // the usual limit, which is there for hangs.
            const testsupport::Watchdog dog(4 * SearchLimit, position);
            // One thread only shows that the order holds without a split;
            // the sanitizer builds search two of the positions, shallower
            // (depth 13 still checks two iterations).
            if (testsupport::SlowBuildFactor > 1 && position != positions[0] && position != positions[1]) continue;
            const int depth = testsupport::SlowBuildFactor > 1 ? 13 : (threads > 1 ? 16 : 14);
            testsupport::runSearch(position, "go depth " + std::to_string(depth));
            search::hooks = saved;
            EXPECT_GE(iterationStarts.checked, 2);
            EXPECT_EQ(iterationStarts.wrong, 0);
            if (threads > 1) rootSplits += search::splitCounters().rootSplits;
        }
    }
    EXPECT_GT(rootSplits, 0u);
}

// Several lines keep the root's move loop on the main thread: the lines
// are the best moves by score, each once, while the nodes below split.
TEST_F(ParallelSearch, SeveralLinesKeepTheRootUnsplit) {
    const testsupport::ParallelSchemeScope scheme(search::ParallelScheme::Split);
    const std::string position = "fen r2q1rk1/pp2bppp/2n1bn2/3p4/3P4/2NBBN2/PP3PPP/R2Q1RK1 w - - 0 11";
    auto t = testsupport::makePosition(position.c_str());
    const std::vector<board::Move> legal = legalMoves(t->pos);
    uci::setOption("Threads value 4");
    uci::setOption("MultiPV value 3");
    testsupport::runSearch(position, testsupport::SlowBuildFactor > 1 ? "go depth 10" : "go depth 12");
    uci::setOption("MultiPV value 1");
    const search::SplitCounters c = search::splitCounters();
    EXPECT_GT(c.splits, 0u);
    EXPECT_EQ(c.rootSplits, 0u);
    const search::RootResults& r = search::rootResults;
    ASSERT_EQ(r.lineCount, 3);
    EXPECT_EQ(r.bestMove, r.lines[0].move);
    EXPECT_EQ(r.score, r.lines[0].score);
    for (int k = 0; k < 3; ++k) {
        EXPECT_TRUE(contains(legal, r.lines[k].move)) << k;
        if (k > 0) {
            EXPECT_NE(r.lines[k].move, r.lines[k - 1].move);
            EXPECT_LE(r.lines[k].score, r.lines[k - 1].score);
        }
    }
    EXPECT_NE(r.lines[0].move, r.lines[2].move);
    EXPECT_TRUE(search::splitBookkeepingClean());
}

// The main thread keeps running the periodic check while it waits for its
// helpers, whether it watches for work (every thread on a core of its own)
// or sleeps (more threads than cores): otherwise "stop" and the clock wait
// for the helpers' moves.
std::atomic<int> pollsWhileWaiting{0};
void countPollWhileWaiting(int) {
    if (search::mainThreadWaits()) ++pollsWhileWaiting;
}

TEST_F(ParallelSearch, TheMainThreadPollsWhileItWaitsForItsHelpers) {
    // Waiting for helpers belongs to the split search, at every count.
    const testsupport::ParallelSchemeScope scheme(search::ParallelScheme::Split);
    const int cores = search::availableCores();
    for (int threads : {std::max(2, std::min(8, cores)), 2 * cores + 2}) {
        SCOPED_TRACE("threads " + std::to_string(threads) + " on " + std::to_string(cores) + " cores");
        uci::setOption(("Threads value " + std::to_string(threads)).c_str());
        pollsWhileWaiting = 0;
        board::periodicCheckHook = countPollWhileWaiting;
        // A wait long enough for a poll depends on the scheduler: two threads
        // on two busy cores may go through a whole search without one, so
        // searches are repeated, over a few positions, for up to 20 seconds.
        const char* positions[] = {
            "fen r2q1rk1/pp2bppp/2n1bn2/3p4/3P4/2NBBN2/PP3PPP/R2Q1RK1 w - - 0 11",
            "fen r1bq1rk1/pp2ppbp/2np1np1/8/3NP3/2N1BP2/PPPQ2PP/R3KB1R w KQ - 3 9",
            "fen 2rq1rk1/pb1nbppp/1p2pn2/2pp4/2PP4/1PN1PN2/PB1QBPPP/2RR2K1 b - - 5 13",
        };
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(cores >= 4 ? 20 : 0);
        for (int i = 0; i == 0 || (pollsWhileWaiting.load() == 0 && std::chrono::steady_clock::now() < until); ++i) {
            testsupport::runSearch(positions[i % 3], testsupport::SlowBuildFactor > 1 ? "go depth 10" : "go depth 13");
            EXPECT_TRUE(search::splitBookkeepingClean());
        }
        board::periodicCheckHook = nullptr;
        // On two or three cores the main thread helps below its helpers'
        // moves nearly all the time, watching or sleeping, and its waits stay
        // shorter than a poll's interval (fresh checkouts on two loaded cores
        // saw none in 20 seconds of searches at either count): the poll is
        // required from four cores on.
        if (cores >= 4) {
            EXPECT_GT(pollsWhileWaiting.load(), 0);
        }
    }
}

// Feeds command lines to the engine's input through a pipe.
class InputPipe {
public:
    InputPipe() {
        EXPECT_EQ(pipe(fds_), 0);
        base::setInputDescriptor(fds_[0]);
    }
    ~InputPipe() {
        base::setInputDescriptor(0);
        close(fds_[0]);
        close(fds_[1]);
    }
    void send(const std::string& line) {
        const std::string text = line + "\n";
        EXPECT_EQ(write(fds_[1], text.data(), text.size()), static_cast<ssize_t>(text.size()));
    }

private:
    int fds_[2];
};

// "stop", "ucinewgame", "ponderhit" past the time limit and a time limit end
// a four-thread search as promptly as a one-thread one: the main thread,
// even while it waits for its helpers, polls every few milliseconds.
TEST_F(ParallelSearch, CommandsAndTimeLimitsEndTheSearchPromptly) {
    struct Ending {
        const char* go;
        const char* command;  // sent after the search has run a while; nullptr: the time limit ends it
    };
    const Ending endings[] = {
        {"go infinite", "stop"},
        {"go infinite", "ucinewgame"},
        {"go ponder wtime 60 btime 60", "ponderhit"},
        {"go movetime 150", nullptr},
    };
    uci::session.inputPollEnabled = true;
    for (int threads : {1, 4})
        for (const Ending& e : endings) {
            SCOPED_TRACE(std::string(e.go) + " / " + (e.command ? e.command : "time") + " / threads " +
                         std::to_string(threads));
            uci::session.multiThreadMode = true;
            uci::session.threadCount = threads;
            InputPipe input;
            input.send("ucinewgame");
            input.send("position fen r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq - 0 1");
            input.send(e.go);
            for (int i = 0; i < 2; ++i) uci::readCommand();
            std::atomic<long long> sentAt{-1};
            std::atomic<bool> ended{false};
            const Clock::time_point start = Clock::now();
            // Sends the command after a while; a search still running two
            // seconds later is stopped, so that it fails as late instead of
            // hanging the test.
            std::thread sender([&] {
                std::this_thread::sleep_for(std::chrono::milliseconds(150));
                if (e.command) {
                    sentAt = millisecondsSince(start);
                    input.send(e.command);
                }
                for (int i = 0; i < 200 && !ended; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
                if (!ended) input.send("stop");
            });
            {
                const testsupport::Watchdog dog(SearchLimit, std::string(e.go) + " ended by " +
                                                                 (e.command ? e.command : "its time") + " on " +
                                                                 std::to_string(threads) + " threads");
                uci::readCommand();  // the "go": returns after "bestmove"
            }
            const long long endedAt = millisecondsSince(start);
            ended = true;
            sender.join();
            const long long lateBy = endedAt - (e.command ? sentAt.load() : 150);
            EXPECT_GE(lateBy, 0);
            EXPECT_LT(lateBy, 400);
            EXPECT_NE(search::rootResults.bestMove, 0);
        }
}

TEST_F(ParallelSearch, QuitEndsAFourThreadSearchAtOnce) {
    const Clock::time_point start = Clock::now();
    const auto run =
        testsupport::runEngine({"setoption name TitanicMode value true", "setoption name TitanicCPUsSizings value 4",
                                "position startpos", "go infinite", "isready", "quit"});
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.errors, "");  // a sanitizer build reports there
    EXPECT_LT(millisecondsSince(start), 5000);
    ASSERT_FALSE(run.lines.empty());
    EXPECT_EQ(run.lines.back(), "readyok");
    for (const auto& l : run.lines) EXPECT_NE(l.rfind("bestmove", 0), 0u) << l;
}

// The whole engine on 8 and 32 threads, on the split search and on the
// shared-table one, fed by a shell that waits a random time between
// commands: every search ended by "stop", by "ucinewgame", by its own limit
// or by the end of input prints exactly one "bestmove", with a legal move of
// its position; "quit" during a search ends the process at once without one.
TEST(ParallelSearchEngine, EveryEndingGivesExactlyOneLegalBestmove) {
    testsupport::initEngineTables();
    std::mt19937 rng(20261226);
    auto below = [&](int n) { return static_cast<int>(rng() % static_cast<unsigned>(n)); };
    const char* gos[] = {"go infinite", "go depth 40", "go movetime 30", "go nodes 200000", "go wtime 300 btime 300"};
    const char* endings[] = {"stop", "ucinewgame"};
    for (const char* scheme : {"split", "shared"})
        for (int threads : {8, 32})
            for (const bool quit : {true, false}) {
                SCOPED_TRACE(std::string(scheme) + ", threads " + std::to_string(threads) +
                             (quit ? ", quit" : ", end of input"));
                std::string script = "( echo 'setoption name Threads value " + std::to_string(threads) + "'";
                std::vector<std::vector<board::Move>> legal;  // of each search that prints a bestmove
                for (int round = 0; round < 6; ++round) {
                    auto t = testsupport::makePosition("startpos");
                    std::string position = "position startpos moves";
                    for (int ply = 1 + below(40); ply > 0; --ply) {
                        const std::vector<board::Move> moves = legalMoves(t->pos);
                        if (moves.empty()) break;
                        const board::Move m = moves[below(static_cast<int>(moves.size()))];
                        position += ' ' + moveText(m);
                        board::makeMoveUncounted(t->pos, m);
                    }
                    legal.push_back(legalMoves(t->pos));
                    if (legal.back().empty()) {
                        legal.pop_back();
                        continue;
                    }
                    // Every search gets its ending, before or after its own limit
                    // ends it: a "position" or "go" that comes during a search is
                    // dropped.
                    script += "; echo '" + position + "'; echo '" + gos[below(5)] + "'; sleep 0.0" +
                              std::to_string(below(8)) + std::to_string(below(10)) + "; echo " + endings[below(2)];
                }
                // The last search: "quit" ends it without a bestmove, the end of
                // input with one.
                script += "; echo 'position startpos'; echo 'go infinite'; sleep 0.0" + std::to_string(below(8));
                if (quit)
                    script += "; echo quit; sleep 1";
                else
                    legal.push_back(legalMoves(testsupport::makePosition("startpos")->pos));
                script +=
                    ") | TARVOSK_PARALLEL=" + std::string(scheme) + " '" + testsupport::buildPath("tarvosk") + "'";

                const Clock::time_point start = Clock::now();
                const auto run = testsupport::runEngine({}, "/bin/sh", {"-c", script});
                EXPECT_EQ(run.status, 0);
                EXPECT_EQ(run.errors, "");  // a sanitizer build reports there
                EXPECT_LT(millisecondsSince(start), 20000);
                std::vector<std::string> bestmoves;
                for (const auto& l : run.lines)
                    if (l.rfind("bestmove ", 0) == 0) bestmoves.push_back(l.substr(9, l.find(' ', 9) - 9));
                ASSERT_EQ(bestmoves.size(), legal.size()) << script;
                for (std::size_t i = 0; i < legal.size(); ++i) {
                    bool found = false;
                    for (board::Move m : legal[i]) found = found || moveText(m) == bestmoves[i];
                    EXPECT_TRUE(found) << "search " << i << ": " << bestmoves[i];
                }
            }
}

// The other threads of this process: how many are runnable now, and the
// processor time (clock ticks) they have used.
struct OtherThreads {
    int running = 0;
    long long ticks = 0;
};
OtherThreads otherThreads() {
    OtherThreads o;
    const long self = syscall(SYS_gettid);
    DIR* dir = opendir("/proc/self/task");
    if (!dir) return o;
    while (const dirent* d = readdir(dir)) {
        if (d->d_name[0] == '.' || std::atol(d->d_name) == self) continue;
        std::ifstream in(std::string("/proc/self/task/") + d->d_name + "/stat");
        std::string stat((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        // After the name in parentheses: the state, then 10 fields before
        // the user and system times.
        const std::size_t close = stat.rfind(')');
        if (close == std::string::npos) continue;
        char state = 0;
        long long user = 0, system = 0;
        if (std::sscanf(stat.c_str() + close + 1, " %c %*s %*s %*s %*s %*s %*s %*s %*s %*s %*s %lld %lld", &state,
                        &user, &system) != 3)
            continue;
        o.running += state == 'R';
        o.ticks += user + system;
    }
    closedir(dir);
    return o;
}

// "Threads" takes the shared-table search from nine threads on only while
// every thread has a core of its own: with more threads than cores the main
// thread would wait for its turn and check the clock too late (games lost on
// time with 16 threads on two cores), so the split search, whose idle threads
// sleep, keeps those counts.
TEST_F(ParallelSearch, SharedTableSearchOnlyWithACoreForEveryThread) {
    cpu_set_t before;
    ASSERT_EQ(sched_getaffinity(0, sizeof before, &before), 0);
    const int cores = search::availableCores();
    for (int threads : {1, 4, 7, 8, 9, 16, 256})
        EXPECT_EQ(search::sharedTableFor(threads), threads >= 9 && threads <= cores) << threads << " threads";
    cpu_set_t two;
    CPU_ZERO(&two);
    int kept = 0;
    for (int c = 0; c < CPU_SETSIZE && kept < 2; ++c)
        if (CPU_ISSET(c, &before)) {
            CPU_SET(c, &two);
            ++kept;
        }
    ASSERT_EQ(sched_setaffinity(0, sizeof two, &two), 0);
    EXPECT_EQ(search::availableCores(), kept);
    for (int threads : {9, 16, 256}) EXPECT_FALSE(search::sharedTableFor(threads)) << threads << " on two cores";
    {
        const testsupport::ParallelSchemeScope scheme(search::ParallelScheme::Shared);
        EXPECT_TRUE(search::sharedTableFor(16));  // the developer switch still forces it
    }
    ASSERT_EQ(sched_setaffinity(0, sizeof before, &before), 0);
}

// The periodic check of a shared-table search that notes the most moves it
// saw marked busy, then stops as stopAfterPolls does.
int mostBusyMarks = 0;
void noteBusyMarksThenStop(int depth) {
    mostBusyMarks = std::max(mostBusyMarks, search::busy::marksSet());
    stopAfterPolls(depth);
}

// The shared-table search of "Threads" on 8 and 32 threads: every helper
// searches from the root, none splits, and each ending of the main thread's
// search (its depth, a node limit, a stop from deep inside) stops every
// helper with it: a legal move, the position intact, no helper's count
// moving afterwards, and between searches no thread runnable or using the
// processor (after a mated root too, where the helpers are done first). A
// node limit counts the helpers' nodes: the search stops soon after the sum
// of all threads reaches it.
TEST_F(ParallelSearch, SharedTableHelpersStopWithTheMainThread) {
    const testsupport::ParallelSchemeScope scheme(search::ParallelScheme::Shared);
    const std::string position = "fen r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq - 0 1";
    auto t = testsupport::makePosition(position.c_str());
    const std::vector<board::Move> legal = legalMoves(t->pos);
    // The sanitizer builds search shallower and stop sooner: there a
    // depth-11 search of 32 threads on two cores takes half a minute, and
    // each poll of the main thread, one thread among 32, about half a second.
    const bool slow = testsupport::SlowBuildFactor > 1;
    testsupport::allowTestSeconds(60 * testsupport::SlowBuildFactor);
    for (int threads : {8, 32}) {
        uci::setOption(("Threads value " + std::to_string(threads)).c_str());
        // 0 polls: the search ends by its depth or by its node limit.
        for (int polls : {0, 1, 3, 20, slow ? 30 : 90, -1}) {
            SCOPED_TRACE("threads " + std::to_string(threads) + ", polls " + std::to_string(polls));
            // With more busy threads than cores the main thread has only its
            // share of one: the limit grows with the ratio.
            const int oversubscribed = std::max(1, threads / std::max(1, search::availableCores()));
            const testsupport::Watchdog dog(SearchLimit * oversubscribed,
                                            position + " / threads " + std::to_string(threads));
            uci::newGameReset();
            uci::positionCommand(uci::mainPosition, position.c_str());
            constexpr std::uint64_t NodeLimit = 400000;
            uci::parseGo(polls > 0    ? "go depth 40"
                         : polls == 0 ? (slow ? "go depth 8" : "go depth 11")
                                      : "go nodes 400000",
                         uci::mainPosition);
            ASSERT_TRUE(search::limits.sharedTable);
            pollsBeforeStop = polls;
            mostBusyMarks = 0;
            if (polls > 0) board::periodicCheckHook = noteBusyMarksThenStop;
            search::startSearch(uci::mainPosition);
            uci::installPeriodicCheck();
            // The threads mark the moves they are inside while they search;
            // however the search ended, no mark is left after it.
            if (polls >= 20) {
                EXPECT_GT(mostBusyMarks, 0);
            }
            EXPECT_EQ(search::busy::marksSet(), 0);
            EXPECT_TRUE(contains(legal, search::rootResults.bestMove));
            EXPECT_EQ(uci::mainPosition.current, uci::mainPosition.stateStack + 1);
            EXPECT_EQ(board::computeKey(uci::mainPosition), t->pos.current->key);
            EXPECT_FALSE(search::workersRunning());
            EXPECT_EQ(search::splitCounters().splits, 0u);
            EXPECT_TRUE(search::splitBookkeepingClean());

            const std::uint64_t helpers = helperNodes(), total = search::threadNodesOf(0) + helpers;
            EXPECT_EQ(uci::totalNodes(), total);
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
            EXPECT_EQ(helperNodes(), helpers);
            if (polls == 0) {
                int searched = 0;
                for (int k = 1; k < threads; ++k) searched += search::threadNodesOf(k) > 0;
                EXPECT_GE(searched, threads / 2);
            }
            if (polls < 0) {
                EXPECT_GE(total, NodeLimit);
                // Past the limit only by what the others search between
                // two polls of the main thread: a few thousand nodes, more
                // with many threads on few cores, where the main thread
                // waits for its turn, the longer the more threads share a
                // core. Counting the main thread's nodes alone would go on
                // about as many times as far as there are threads.
                EXPECT_LT(total, static_cast<std::uint64_t>(1 + oversubscribed) * NodeLimit);
                EXPECT_GT(helpers, NodeLimit / 4);
            }
        }
    }
    // A mated root: the helpers' searches end at once, before the main
    // thread's has begun, and they wait to be stopped with it.
    {
        const testsupport::Watchdog dog(SearchLimit, "a mated root on the shared-table search");
        const auto mated = testsupport::runSearch("fen 7k/6Q1/6K1/8/8/8/8/8 b - - 0 1", "go depth 5");
        EXPECT_EQ(mated.move, 0);
        EXPECT_FALSE(search::workersRunning());
    }
    const OtherThreads before = otherThreads();
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    const OtherThreads after = otherThreads();
    EXPECT_EQ(after.running, 0);
    EXPECT_LE(after.ticks - before.ticks, 2);
}

// The vote of the shared-table search's threads on the move to play: the
// move whose threads weigh most (depth times the score above the lowest,
// plus a floor), the main thread's own result whenever it chose that move,
// otherwise the deepest (then best-scoring, then first) thread that did.
TEST(SharedTableVote, TheMoveWithTheMostWeightWins) {
    using search::ThreadResult;
    constexpr board::Move A = 100, B = 200, C = 300;
    struct Case {
        const char* what;
        std::vector<ThreadResult> results;
        int chosen;
    };
    const Case cases[] = {
        {"no thread has a move", {{0, 0, 0}, {0, 0, 0}}, -1},
        {"every thread agrees", {{A, 20, 16}, {A, 25, 18}, {A, 20, 16}}, 0},
        {"three helpers outweigh the main thread", {{A, 20, 16}, {B, 20, 16}, {B, 20, 16}, {B, 20, 16}}, 1},
        {"the deepest of the winning move's threads reports", {{A, 20, 16}, {B, 20, 16}, {B, 20, 18}, {B, 20, 16}}, 2},
        {"at equal depth the best score reports", {{A, 20, 16}, {B, 20, 16}, {B, 22, 16}, {B, 21, 16}}, 2},
        // Weights (score - lowest + 14) * depth: A 64 * 20 = 1280, B 2 * 14 * 18 = 504.
        {"a deeper, better main thread outweighs two helpers", {{A, 60, 20}, {B, 10, 18}, {B, 10, 18}}, 0},
        {"a tie between moves keeps the main thread's", {{A, 20, 16}, {B, 20, 16}}, 0},
        {"a tie between helpers' moves goes to the first", {{0, 0, 0}, {C, 20, 16}, {B, 20, 16}}, 1},
        {"a main thread without a move is outvoted", {{0, 0, 0}, {B, 10, 12}, {C, 30, 12}}, 2},
        {"the main thread's move wins with a helper's weight", {{A, 20, 12}, {B, 20, 16}, {A, 20, 16}}, 0},
        {"a mate found by one helper", {{A, 20, 16}, {B, search::MateScore - 9, 14}, {A, 20, 16}}, 1},
    };
    for (const Case& c : cases)
        EXPECT_EQ(search::votedThread(c.results.data(), static_cast<int>(c.results.size())), c.chosen) << c.what;
}

// A shared-table search plays and reports a result of its own: after a deep
// search, a mated root, where no thread finds a move, gives none (a helper's
// result left from the search before would win the vote with its depth and
// play a move of another position). On the whole process, the final
// report's line starts with the move played.
TEST_F(ParallelSearch, SharedTableSearchPlaysAResultOfItsOwnAndReportsIt) {
    const testsupport::ParallelSchemeScope scheme(search::ParallelScheme::Shared);
    uci::setOption("Threads value 8");
    const std::string deep = "fen r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq - 0 1";
    {
        const testsupport::Watchdog dog(SearchLimit, "a mated root after a deep search on the shared-table search");
        // Shallower in the sanitizer builds: there eight threads on two
        // cores take 15 to 25 seconds to depth 12, twice that beside another
        // test; depth 9 has the helpers publish results as well.
        EXPECT_NE(testsupport::runSearch(deep, testsupport::SlowBuildFactor > 1 ? "go depth 9" : "go depth 12").move,
                  0);
        EXPECT_EQ(testsupport::runSearch("fen 7k/6Q1/6K1/8/8/8/8/8 b - - 0 1", "go depth 5").move, 0);
    }

    ::setenv("TARVOSK_PARALLEL", "shared", 1);
    testsupport::EngineSession engine;
    ::unsetenv("TARVOSK_PARALLEL");
    engine.send("setoption name Threads value 8");
    const char* positions[] = {"startpos moves e2e4 e7e5 g1f3 b8c6 f1b5 a7a6", deep.c_str(),
                               "fen 8/2p5/3p4/KP5r/1R3p1k/8/4P1P1/8 w - - 0 1",
                               "fen r1bq1rk1/pp2ppbp/2np1np1/8/3NP3/2N1BP2/PPPQ2PP/R3KB1R w KQ - 0 1"};
    for (const char* position : positions) {
        engine.send(std::string("position ") + position);
        engine.send("go wtime 3000 btime 3000 winc 30 binc 30");
        ASSERT_TRUE(engine.waitFor("bestmove", std::chrono::seconds(10))) << engine.transcript();
    }
    engine.send("quit");
    EXPECT_EQ(engine.finish(), 0);
    std::string lastLine;
    int searches = 0;
    for (const std::string& l : engine.lines()) {
        if (l.rfind("bestmove ", 0) == 0) {
            ++searches;
            const std::string move = l.substr(9, l.find(' ', 9) - 9);
            const std::size_t pv = lastLine.find(" pv ");
            ASSERT_NE(pv, std::string::npos) << engine.transcript();
            EXPECT_EQ(lastLine.substr(pv + 4, lastLine.find(' ', pv + 4) - (pv + 4)), move) << engine.transcript();
        }
        if (l.find(" pv ") != std::string::npos) lastLine = l;
    }
    EXPECT_EQ(searches, 4);
}

// Many short searches on 4, 8 and 32 threads (the split and the shared-table
// search in turn) on positions reached by random play, each ended by its
// depth, by "stop" or "ucinewgame" at a random moment, or by a tiny
// movetime: none hangs or crashes, every bestmove is a legal move of the
// position, which the search leaves as it found it, and every slot and split
// point is handed back.
TEST_F(ParallelSearch, StressRandomSearchesEndWell) {
    const char* env = std::getenv("TARVOSK_STRESS");
    const int searches = env && std::atoi(env) > 0 ? std::atoi(env) : 40;
    if (searches > 40) testsupport::allowTestSeconds((30 + searches) * testsupport::SlowBuildFactor);
    std::mt19937 rng(20261222);
    auto below = [&](int n) { return static_cast<int>(rng() % static_cast<unsigned>(n)); };

    uci::session.inputPollEnabled = true;
    InputPipe input;

    for (int i = 0; i < searches; ++i) {
        // A position after up to 80 random plies.
        auto t = testsupport::makePosition("startpos");
        std::string position = "position startpos moves";
        for (int ply = below(81); ply > 0; --ply) {
            const std::vector<board::Move> moves = legalMoves(t->pos);
            if (moves.empty()) break;
            const board::Move m = moves[below(static_cast<int>(moves.size()))];
            position += ' ';
            position += moveText(m);
            board::makeMoveUncounted(t->pos, m);
        }
        const std::vector<board::Move> legal = legalMoves(t->pos);

        // The searches take turns: the Titanic options on four threads,
        // "Threads" on 8, and every fifth on 32.
        const char* threads = i % 5 == 4 ? "Threads value 32" : i % 2 ? "Threads value 8" : nullptr;
        // "Threads" on either search, in turn.
        const testsupport::ParallelSchemeScope scheme(i % 4 < 2 ? search::ParallelScheme::Split
                                                                : search::ParallelScheme::Shared);
        if (threads) {
            uci::setOption(threads);
        } else {
            uci::setOption("TitanicCPUsSizings value 4");
            uci::setOption("TitanicMode value true");
        }

        const int kind = below(4);
        std::string go;
        const char* command = nullptr;
        if (kind == 0)
            go = "go depth " + std::to_string(1 + below(10));
        else if (kind == 1)
            go = "go movetime " + std::to_string(1 + below(10));
        else
            go = "go infinite", command = kind == 2 ? "stop" : "ucinewgame";
        std::string current = position + " / " + go + " / " + (threads ? threads : "Titanic 4");
        if (command) current += std::string(" / ") + command;
        SCOPED_TRACE(current);

        input.send(position);
        input.send(go);
        uci::readCommand();
        std::thread sender;
        if (command) {
            const int delay = below(30000);
            sender = std::thread([&input, command, delay] {
                std::this_thread::sleep_for(std::chrono::microseconds(delay));
                input.send(command);
            });
        }
        {
            // A search that never ends fails the test instead of hanging it.
            const testsupport::Watchdog dog(SearchLimit, current);
            uci::readCommand();
        }
        if (sender.joinable()) sender.join();

        board::Position& p = uci::mainPosition;
        if (legal.empty()) {
            // The search ended at once and waited for the command, which a
            // "ucinewgame" then carried out.
            EXPECT_EQ(search::rootResults.bestMove, 0);
            continue;
        }
        EXPECT_TRUE(contains(legal, search::rootResults.bestMove)) << moveText(search::rootResults.bestMove);
        EXPECT_EQ(p.current, p.stateStack + 1);
        EXPECT_EQ(board::computeKey(p), t->pos.current->key);
        EXPECT_EQ(std::memcmp(p.board, t->pos.board, sizeof p.board), 0);
        EXPECT_TRUE(search::splitBookkeepingClean());
        if (testing::Test::HasFailure()) break;
    }
}

}  // namespace
