// The rules that pin the node searches down, on positions whose static value
// is set by hand: hopeless and static cut-offs, stand pat, the bound clamps,
// the fifty-move rule before everything, the null move, the undo rule and
// the exclusion search's own key.
#include <gtest/gtest.h>

#include "board/makemove.h"
#include "eval/evaluate.h"
#include "search/rules.h"
#include "search/search.h"
#include "search/transtable.h"
#include "support/test_position.h"

namespace {

using namespace board;

// A quiet middlegame position, White to move, evaluated, with the table clear.
std::unique_ptr<testsupport::TestPosition> quietPosition(const char* fen = nullptr) {
    auto t = testsupport::makePosition(fen ? fen
                                           : "fen r1bqkb1r/pppp1ppp/2n2n2/4p3/2B1P3/5N2/PPPP1PPP/RNBQK2R w KQkq - 4 4");
    search::clearTransTable();
    eval::evaluate(t->pos, eval::WidestLo, eval::WidestHi, 0);
    return t;
}

bool tableHolds(std::uint64_t key) {
    const search::TransEntry* bucket = search::transBucket(key);
    for (int i = 0; i < 4; ++i)
        if (search::loadTransEntry(bucket + i).check == static_cast<std::uint32_t>(key >> 32)) return true;
    return false;
}

TEST(SearchRules, ValuesDecidedBeforeAnyMove) {
    struct Case {
        const char* name;
        int evalOffset;  // evalScore - v
        int rule50;
        int (*search)(Position&, int v);
        int expectedOffset;  // result - v, or the exact value when absolute
        bool absolute;
    };
    const Case cases[] = {
        // Hopeless: far below the bound, v - 1 before the fifty-move test.
        {"hopeless", -1200, 100, [](Position& p, int v) { return search::searchShallow<White>(p, v, 4); }, -1, false},
        // Static cut-off: 110 above the bound at depth 4 (>= 10 * 4 + 70).
        {"static", 110, 0, [](Position& p, int v) { return search::searchShallow<White>(p, v, 4); }, 110, false},
        // Stand pat: the evaluation plus the tempo of 5.
        {"standpat", 0, 0, [](Position& p, int v) { return search::qsearch<White>(p, v, 0); }, 5, false},
        // The fifty-move rule comes before the table and the moves.
        {"fifty", 0, 100, [](Position& p, int v) { return search::qsearch<White>(p, v, 0); }, 0, true},
        {"fiftyCut", 0, 100, [](Position& p, int v) { return search::searchCut<White>(p, v, 12); }, 0, true},
    };
    for (const Case& c : cases) {
        auto t = quietPosition();
        Position& p = t->pos;
        const int v = 40;
        p.current->evalScore = v + c.evalOffset;
        p.current->rule50 = static_cast<std::uint8_t>(c.rule50);
        const int r = c.search(p, v);
        EXPECT_EQ(r, c.absolute ? c.expectedOffset : v + c.expectedOffset) << c.name;
        EXPECT_EQ(p.current, t->stack) << c.name;
    }
}

TEST(SearchRules, BoundsOutsideTheScoreRangeAreClamped) {
    auto t = quietPosition();
    EXPECT_EQ(search::qsearch<White>(t->pos, -30000, 0), -29999);
    EXPECT_EQ(search::qsearch<White>(t->pos, 30000, 0), 29999);
    EXPECT_EQ(search::searchCut<White>(t->pos, 31000, 10), 29999);
    EXPECT_EQ(search::searchPV<White>(t->pos, 30001, 30002, 10, false), 30000);
    EXPECT_EQ(search::searchPV<White>(t->pos, -30002, -30001, 10, false), -30000);
}

TEST(SearchRules, StandPatStoresNothing) {
    auto t = quietPosition();
    t->pos.current->evalScore = 100;
    EXPECT_EQ(search::qsearch<White>(t->pos, 50, 0), 105);
    EXPECT_FALSE(tableHolds(t->pos.current->key));
    // Failing low stores an upper bound of depth 1.
    EXPECT_LT(search::qsearch<White>(t->pos, 2000, 0), 2000);
    EXPECT_TRUE(tableHolds(t->pos.current->key));
}

TEST(SearchRules, NullMovePassesTheTurn) {
    auto t = quietPosition("fen rnbqkbnr/ppp1pppp/8/8/3pP3/8/PPPP1PPP/RNBQKBNR b KQkq e3 0 3");
    Position& p = t->pos;
    ASSERT_NE(p.current->epSquare, 0);
    PlyState* const parent = p.current;
    const std::uint8_t flags = parent->materialFlags;
    parent->evalScore = 37;
    search::makeNullMove(p);
    EXPECT_EQ(p.current->evalScore, -42);
    EXPECT_EQ(p.current->epSquare, 0);
    EXPECT_EQ(p.current->materialFlags & (WhiteHasPieces | BlackHasPieces), 0);  // no null move after a null move
    EXPECT_EQ(p.current->rule50, parent->rule50 + 1);
    EXPECT_EQ(p.current->key, computeKey(p));
    EXPECT_EQ(p.keyHistory[p.keyCount], p.current->key);
    search::undoNullMove(p);
    EXPECT_EQ(p.current, parent);
    EXPECT_EQ(p.current->materialFlags, flags);
    EXPECT_EQ(p.current->key, computeKey(p));
}

TEST(SearchRules, UndoingOwnMoveNeedsAPositiveBoundAndReversiblePlay) {
    // White's knight went g1-f3, Black replied; f3-g1 now undoes it.
    auto t = quietPosition("startpos moves g1f3 g8f6");
    Position& p = t->pos;
    const Move back = makeMoveCode(21, 6);  // f3 to g1
    EXPECT_TRUE(search::undoesOwnMove(p, back, 1));
    EXPECT_FALSE(search::undoesOwnMove(p, back, 0));
    EXPECT_FALSE(search::undoesOwnMove(p, makeMoveCode(21, 38), 1));  // another knight move
    p.current->rule50 = 1;
    EXPECT_FALSE(search::undoesOwnMove(p, back, 1));
    // The way back onto a square the opponent has just entered is a capture.
    auto c = quietPosition("fen 4k3/8/1b6/8/3N4/8/8/4K3 w - - 4 10 moves d4f5 b6d4");
    EXPECT_FALSE(search::undoesOwnMove(c->pos, makeMoveCode(37, 27), 1));  // f5 takes on d4
    auto q = quietPosition("fen 4k3/8/1b6/8/3N4/8/8/4K3 w - - 4 10 moves d4f5 b6c7");
    EXPECT_TRUE(search::undoesOwnMove(q->pos, makeMoveCode(37, 27), 1));  // f5 back to an empty d4
}

TEST(SearchRules, ExclusionSearchKeepsToItsOwnKey) {
    auto t = quietPosition();
    Position& p = t->pos;
    const Move castle = makeMoveCode(4, 6, MoveCastling);
    for (int v : {-500, 500}) search::searchExclude<White>(p, v, 10, castle);
    EXPECT_FALSE(tableHolds(p.current->key));
    const std::uint64_t own = p.current->key ^ pieceKey[WhiteKing][4] ^ pieceKey[BlackKing][6];
    EXPECT_TRUE(tableHolds(own));
}

}  // namespace

namespace {

// A cut node does not trust the lower bound of an all node, nor an all node
// the upper bound of a cut node; each trusts the other's plain bounds.
TEST(SearchRules, FlaggedBoundsOnlyEndTheirOwnKind) {
    const int odd = 12345;  // a value no real search gives here
    {
        auto t = quietPosition();
        search::storeAllLowerBound(t->pos, makeMoveCode(12, 28), 30, odd);
        EXPECT_EQ(search::searchAll<White>(t->pos, 100, 10), odd);
        EXPECT_NE(search::searchCut<White>(t->pos, 100, 10), odd);
    }
    {
        auto t = quietPosition();
        search::storeCutUpperBound(t->pos, 30, -odd);
        EXPECT_EQ(search::searchCut<White>(t->pos, 100, 10), -odd);
        EXPECT_NE(search::searchAll<White>(t->pos, 100, 10), -odd);
    }
    // In a pawn ending a lower bound without a move ends no cut node.
    {
        auto t = quietPosition("fen 4k3/pp6/8/8/8/8/PP6/4K3 w - - 0 1");
        search::storeLowerBound(t->pos, 0, 30, odd);
        EXPECT_NE(search::searchCut<White>(t->pos, 100, 10), odd);
        search::storeLowerBound(t->pos, makeMoveCode(8, 16), 30, odd);
        EXPECT_EQ(search::searchCut<White>(t->pos, 100, 10), odd);
    }
}

}  // namespace
