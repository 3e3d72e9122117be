// The shallow and in-check searches where the table and the mate score meet:
// a fail-high that does not beat a best value which started at the bound,
// and the hash move read from the deepest lower bound even when that bound
// has no move.
#include <gtest/gtest.h>

#include "board/makemove.h"
#include "eval/evaluate.h"
#include "search/rules.h"
#include "search/search.h"
#include "search/transtable.h"
#include "support/test_helpers.h"
#include "support/test_position.h"

namespace {

using namespace board;

std::unique_ptr<testsupport::TestPosition> evaluatedPosition(const char* fen) {
    auto t = testsupport::makePosition(fen);
    search::clearTransTable();
    eval::evaluate(t->pos, eval::WidestLo, eval::WidestHi, 0);
    return t;
}

using testsupport::entriesOf;

// One ply from the root, the in-check searches start best at the mate score
// 1 - 30000 = -29999, which is also the lowest zero-window bound. With
// v = -29999 every child answers 29999 at its bound clamp, so the first
// evasion returns exactly v: that is a fail-high, although it does not beat
// best. The node stops there, after one move, and stores a lower bound with
// that move; it must not go on through the other evasions and then store
// the fail-high value as an upper bound.
TEST(InCheckSearch, AFirstEvasionAtTheBoundFailsHighAtOnce) {
    struct Case {
        const char* name;
        int (*search)(Position&, int v);
        int storeDepth;
    };
    const Case cases[] = {
        {"shallow", [](Position& p, int v) { return search::searchShallowInCheck<White>(p, v, 4); }, 4},
        {"quiescence", [](Position& p, int v) { return search::qsearchInCheck<White>(p, v, 0); }, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The rook checks along the e-file: four king moves, all legal.
        auto t = evaluatedPosition("fen k3r3/8/8/8/8/8/8/4K3 w - - 0 1");
        Position& p = t->pos;
        ASSERT_NE(checkersOf<White>(*p.current), 0u);
        p.height = 1;
        const int v = -29999;
        const std::uint64_t nodesBefore = p.nodes;
        EXPECT_EQ(c.search(p, v), v);
        EXPECT_EQ(p.nodes - nodesBefore, 1u);
        EXPECT_EQ(p.current, t->stack);
        const auto entries = entriesOf(p.current->key);
        ASSERT_EQ(entries.size(), 1u);
        EXPECT_EQ(entries[0].flags & (search::HasLower | search::HasUpper), search::HasLower);
        EXPECT_EQ(entries[0].lowerDepth, c.storeDepth);
        EXPECT_EQ(entries[0].lowerValue, v);
        EXPECT_NE(entries[0].move, 0);
        EXPECT_EQ(entries[0].upperDepth, 0);
    }
}

// The shallow search takes its hash move from the matching entry with the
// deepest lower bound, and when that entry has no move (a null-move cut-off
// stores none) there is no hash move: a shallower entry's move does not
// stand in. Its null-move cut-off stores the hash move with its bound, which
// shows what it read.
TEST(ShallowSearch, TheDeepestLowerBoundGivesTheHashMoveEvenWithoutOne) {
    auto t = evaluatedPosition("startpos moves e2e4 e7e5");
    Position& p = t->pos;
    const std::uint64_t key = p.current->key;
    const Move shallowerMove = makeMoveCode(6, 21);  // g1f3
    auto place = [&](int slot, int lowerDepth, Move move) {
        search::TransEntry e{};
        e.check = static_cast<std::uint32_t>(key >> 32);
        e.flags = search::HasLower;
        e.age = search::searchAge;
        e.lowerDepth = static_cast<std::uint8_t>(lowerDepth);
        e.lowerValue = -1000;  // below the bound: decides nothing
        e.move = move;
        search::writeTransEntry(search::transBucket(key) + slot, e);
    };
    struct Case {
        const char* name;
        int deeperDepth;  // of the entry without a move
        Move expected;    // the hash move stored with the null-move cut-off
    };
    const Case cases[] = {
        {"deeper entry without a move", 5, 0},
        {"shallower entry without a move", 2, shallowerMove},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        search::clearTransTable();
        place(0, 3, shallowerMove);
        place(1, c.deeperDepth, 0);
        // Above the bound, not far enough for the static cut-off at depth 2:
        // the null move fails high (Black has no capture and no check).
        const int v = 0;
        p.current->evalScore = v + 50;
        EXPECT_EQ(search::searchShallow<White>(p, v, 2), v + 50);
        bool stored = false;
        for (const search::TransEntry& e : entriesOf(key))
            if (e.lowerDepth == 2 && e.lowerValue == v + 50) {
                stored = true;
                EXPECT_EQ(e.move, c.expected);
            }
        EXPECT_TRUE(stored);
    }
}

}  // namespace
