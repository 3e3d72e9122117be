// The evaluation of a position equals that of its colour-mirrored twin (board
// flipped top to bottom, colours, side to move, castling and en passant
// mirrored), over the perft positions and the positions of their trees.
#include <gtest/gtest.h>

#include "eval_support.h"

namespace {

using namespace board;
using evaltest::setUp;
using evaltest::toFen;

Bitboard flip(Bitboard b) { return __builtin_bswap64(b); }

// The rook shut in by its own king is the lowest such rook for White and the
// highest for Black. Files are not mirrored, so when two rooks stand on the
// same rank of those squares (a1 and b1 beside a king on c1, say) the twins
// judge different rooks and may differ by design.
bool shutInRookDependsOnFileOrder(const Position& p) {
    const auto sq = [](int f, int r) { return makeSquare(f, r); };
    const auto both = [&](Bitboard rooks, Square a, Square b) {
        return (rooks & squareBit[a]) && (rooks & squareBit[b]);
    };
    const Bitboard wr = p.pieces[WhiteRook], br = p.pieces[BlackRook];
    for (int r : {0, 1}) {
        if (p.whiteKingSquare == sq(2, 0) && both(wr, sq(0, r), sq(1, r))) return true;
        if (p.whiteKingSquare == sq(5, 0) && both(wr, sq(6, r), sq(7, r))) return true;
        if (p.blackKingSquare == sq(2, 7) && both(br, sq(0, 7 - r), sq(1, 7 - r))) return true;
        if (p.blackKingSquare == sq(5, 7) && both(br, sq(6, 7 - r), sq(7, 7 - r))) return true;
    }
    return false;
}

struct Mismatch {
    std::string fen;
    int score, twinScore;
};

// Evaluates the twin of p from scratch and compares everything the
// evaluation leaves in the ply record.
void compareWithTwin(Position& p, std::vector<Mismatch>& bad, int& compared, int* explained = nullptr) {
    const PlyState& st = *p.current;
    Position& twin = setUp(toFen(p, true), 1);
    eval::evaluate(twin, eval::WidestLo, eval::WidestHi, 0);
    const PlyState& tw = *twin.current;
    ++compared;
    if (st.evalScore != tw.evalScore) {
        if (explained && shutInRookDependsOnFileOrder(p))
            ++*explained;
        else
            bad.push_back({toFen(p), st.evalScore, tw.evalScore});
    }
    // Attack information is exact and must mirror whatever the score does.
    ASSERT_EQ(flip(st.whiteAttacks), tw.blackAttacks) << toFen(p);
    ASSERT_EQ(flip(st.blackAttacks), tw.whiteAttacks) << toFen(p);
    ASSERT_EQ(flip(st.whiteKingBlockers), tw.blackKingBlockers) << toFen(p);
    ASSERT_EQ(flip(st.blackKingBlockers), tw.whiteKingBlockers) << toFen(p);
    ASSERT_EQ(flip(st.whiteCheckers), tw.blackCheckers) << toFen(p);
    ASSERT_EQ(flip(st.blackCheckers), tw.whiteCheckers) << toFen(p);
    ASSERT_EQ(st.materialFlags & 3, ((tw.materialFlags & 1) << 1) | ((tw.materialFlags >> 1) & 1)) << toFen(p);
}

TEST(EvaluationSymmetry, PerftPositionsAndTheirTreesMatchTheirMirroredTwins) {
    std::vector<Mismatch> bad;
    int compared = 0;
    int index = 0;
    for (const std::string& fen : evaltest::perftFens()) {
        Position& p = setUp(fen);
        eval::evaluate(p, eval::WidestLo, eval::WidestHi, 0);
        // Deeper trees for a few positions, shallower for the rest.
        const int depth = index++ < 6 ? 3 : 2;
        evaltest::walkTree(p, depth, [&](Position& q) { compareWithTwin(q, bad, compared); });
    }
    EXPECT_GT(compared, 100000);
    for (std::size_t i = 0; i < bad.size() && i < 40; ++i)
        ADD_FAILURE() << bad[i].fen << " scores " << bad[i].score << ", its twin " << bad[i].twinScore;
    EXPECT_TRUE(bad.empty()) << bad.size() << " of " << compared << " positions differ from their twins";
}

// Hand-picked positions that reach the rarer terms: pawn endings, lone minor
// pieces, bishop and knight against king, rook endings, trapped bishops,
// shut-in rooks, outposts, seventh-rank pieces.
TEST(EvaluationSymmetry, SpecialPositionsMatchTheirMirroredTwins) {
    const char* fens[] = {
        "8/8/8/4k3/8/8/4P3/4K3 w - - 0 1",
        "8/8/4k3/8/4P3/4K3/8/8 b - - 0 1",
        "7k/8/8/8/8/8/P6P/K7 w - - 0 1",
        "k7/P7/8/8/8/8/8/K1N5 w - - 0 1",
        "1k6/P7/8/8/8/8/8/K1N5 b - - 0 1",
        "6k1/8/8/8/7P/8/7P/K3B3 w - - 0 1",
        "6k1/8/8/8/7P/8/7P/K3B2B w - - 0 1",
        "8/8/8/8/3k4/8/8/KBN5 w - - 0 1",
        "8/8/8/8/3k4/8/8/KBN5 b - - 0 1",
        "8/8/8/8/3K4/8/8/kbn5 b - - 0 1",
        "1r4k1/5ppp/8/8/8/8/1R3PPP/6K1 w - - 0 1",
        "r4rk1/B1p2ppp/1p6/8/8/8/5PPP/5RK1 w - - 0 1",
        "rnbq1rk1/pppp1ppp/4pn2/8/1bPP4/2N5/PPQ1PPPP/R1B1KBNR w KQ - 2 5",
        "6k1/1R3ppp/8/3N4/2P5/8/5PPP/6K1 b - - 0 1",
        "r1bq1rk1/pp2nppp/2n1p3/3pP3/3P4/P1PB1N2/2Q2PPP/R1B1K2R w KQ - 1 11",
        "2kr3r/ppp2ppp/8/8/8/8/PPP2PPP/2KR3R w - - 0 1",
        "k7/1R6/8/8/8/8/8/6K1 w - - 0 1",
        "7k/2p3pp/1p6/1P1p4/3P4/5R2/6PP/6K1 w - - 70 60",
        "7k/8/6KP/8/8/8/8/8 b - - 0 1",
        "8/8/8/3k4/8/3Q4/8/3K4 b - - 0 1",
        "4k3/8/8/8/8/8/8/RN2K3 w Q - 0 1",
        "r3k2r/8/8/8/8/8/8/R3K2R b KQkq - 0 1",
        "rnbqkb1r/ppp1pppp/5n2/3pP3/8/8/PPPP1PPP/RNBQKBNR w KQkq d6 0 3",
        "8/8/8/8/8/8/8/NN2K2k w - - 0 1",
        "6k1/8/8/8/8/8/8/QQQQK3 w - - 0 1",
        "4k3/8/8/2PPP3/8/8/8/4K3 w - - 0 1",
        "4k3/8/2P1P3/3P4/8/8/8/R3K3 w - - 0 1",
        "4k3/8/8/2PPPP2/8/8/8/4K3 w - - 0 1",
        "4k3/8/1P1P4/2P1P3/8/8/8/R3K3 w - - 0 1",
        "r3k3/8/8/8/1pppp3/8/8/4K3 b - - 0 1",
        "2k5/8/8/8/8/1P6/P7/RRK5 w - - 0 1",
    };
    std::vector<Mismatch> bad;
    int compared = 0, explained = 0;
    for (const char* fen : fens) {
        Position& p = setUp(fen);
        eval::evaluate(p, eval::WidestLo, eval::WidestHi, 0);
        evaltest::walkTree(p, 2, [&](Position& q) { compareWithTwin(q, bad, compared, &explained); });
    }
    // The rooks on a1 and b1 beside the king on c1 do differ from their twins.
    EXPECT_GT(explained, 0);
    for (std::size_t i = 0; i < bad.size() && i < 40; ++i)
        ADD_FAILURE() << bad[i].fen << " scores " << bad[i].score << ", its twin " << bad[i].twinScore;
    EXPECT_TRUE(bad.empty()) << bad.size() << " of " << compared << " positions differ from their twins";
}

}  // namespace
