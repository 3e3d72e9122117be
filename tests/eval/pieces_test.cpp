// Piece activity, threats and king safety: exact piece scores of small
// positions, and the attack information the piece pass leaves behind.
#include <gtest/gtest.h>

#include "eval/pieces.h"
#include "eval_support.h"

namespace {

using namespace board;
using evaltest::setUp;

// The attack information of the piece pass equals that of computeAttackInfo,
// pinner squares included, over the perft positions and their trees.
TEST(PieceTerms, LeaveTheAttackInformationOfComputeAttackInfo) {
    int compared = 0;
    for (const std::string& fen : evaltest::perftFens()) {
        Position& p = setUp(fen);
        eval::evaluate(p, eval::WidestLo, eval::WidestHi, 0);
        evaltest::walkTree(p, 2, [&](Position& q) {
            PlyState& st = *q.current;
            eval::PawnEntry pawns;
            eval::findPawnEntry(q, pawns);
            std::memset(q.whiteKingPinner, 0xEE, 64);
            std::memset(q.blackKingPinner, 0xEE, 64);
            st.whiteKingBlockers = st.blackKingBlockers = ~Bitboard{0};
            PackedScore score = 0;
            eval::evaluatePieces(q, pawns, score);
            const PlyState mine = st;
            std::uint8_t whitePinner[64], blackPinner[64];
            std::memcpy(whitePinner, q.whiteKingPinner, 64);
            std::memcpy(blackPinner, q.blackKingPinner, 64);
            eval::computeAttackInfo(q);
            ASSERT_EQ(mine.whiteAttacks, st.whiteAttacks) << evaltest::toFen(q);
            ASSERT_EQ(mine.blackAttacks, st.blackAttacks) << evaltest::toFen(q);
            ASSERT_EQ(mine.whiteKingBlockers, st.whiteKingBlockers) << evaltest::toFen(q);
            ASSERT_EQ(mine.blackKingBlockers, st.blackKingBlockers) << evaltest::toFen(q);
            ASSERT_EQ(mine.whiteCheckers, st.whiteCheckers) << evaltest::toFen(q);
            ASSERT_EQ(mine.blackCheckers, st.blackCheckers) << evaltest::toFen(q);
            for (Bitboard b = st.whiteKingBlockers; b; b &= b - 1)
                ASSERT_EQ(whitePinner[firstSquare(b)], q.whiteKingPinner[firstSquare(b)]) << evaltest::toFen(q);
            for (Bitboard b = st.blackKingBlockers; b; b &= b - 1)
                ASSERT_EQ(blackPinner[firstSquare(b)], q.blackKingPinner[firstSquare(b)]) << evaltest::toFen(q);
            ++compared;
        });
    }
    EXPECT_GT(compared, 10000);
}

struct PieceCase {
    const char* what;
    const char* fen;
    int whiteShelter, blackShelter;  // opening penalties put into the pawn entry
    int opening, endgame;            // the expected piece score
};

// Piece scores worked out by hand, term by term, with a pawn entry whose
// colour counts are zero and whose shelters are given.
const PieceCase pieceCases[] = {
    // Bishop a7: mobility b8 (5,5), undefended pawn b6 (3,4), an undefended enemy
    // pawn below on the bishop's colour (0,2), trapped by b6 (-40,-40).
    {"bishop trapped by one pawn", "7k/B7/1p6/8/8/8/8/7K w - - 0 1", 0, 0, -32, -29},
    // b6 is now defended by c7 and no longer undefended; trapped twice (-80,-80).
    {"bishop trapped by two pawns", "7k/B1p5/1p6/8/8/8/8/7K w - - 0 1", 0, 0, -75, -75},
    // Black's shelter 30 scaled by White's one minor piece: 30/8 = 3 for White;
    // White's shelter 30 scaled by Black's zero pieces: nothing.
    {"king danger without a queen", "7k/B7/1p6/8/8/8/8/7K w - - 0 1", 30, 30, -29, -29},
    // Rook e1 checking along the open file: next to own king (3,1), 14 squares
    // (28,42), open file (3,6) + (20,10) + king on the file (15,0).
    {"rook on the open file of the king", "4k3/8/8/8/8/8/8/4R2K b - - 0 1", 0, 0, 69, 59},
    // Bishop b5 pins the knight d7: x-ray (2,5), 3 squares above (15,15), undefended
    // knight (5,5); knight d7: next to own king (4,2), 4 squares (24,32), subtracted.
    {"bishop pinning a knight", "4k3/3n4/8/1B6/8/8/8/7K w - - 0 1", 0, 0, -6, -9},
    // Own knight between bishop and king: x-ray (3,5); bishop 2 squares (10,10);
    // knight 2 squares (12,16); Black's danger: 2 attackers of weight 15 each,
    // 30 * 4 / 8 = 15, scaled by White's two minor pieces: 15 * 2 / 8 = 3.
    {"own knight in front of the bishop", "4k3/3N4/8/1B6/8/8/8/7K w - - 0 1", 0, 0, 28, 31},
    // Bishop f4: next to own king (2,1), 3 squares (15,15), undefended pawn (3,4),
    // attacked (-5,-7); knight d4: 4 squares (24,32), attacked (-5,-7); two White
    // pieces threatened (-15,-25).
    {"two pieces attacked by pawns", "k7/8/8/4p3/3N1B2/8/8/7K w - - 0 1", 0, 0, 19, 13},
    // Rook c4 attacked by the pawn d5: 13 squares, e4 left out (26,39), open file
    // (3,6) + (20,10), attacked (-7,-10).
    {"rook attacked by a pawn", "7k/8/8/3p4/2R5/8/8/K7 w - - 0 1", 0, 0, 42, 45},
    // The queen e4 joins it, both attacked by d5. Rook: 10 squares (20,30), open
    // file (23,16), attacked (-7,-10). Queen: 21 squares, c4 left out (42,42), next
    // to own king (5,2), undefended pawn d5 (4,4), attacked (-8,-12). Two White
    // pieces threatened (-15,-25); Black's danger 40 / 8 = 5 (5,0).
    {"rook and queen attacked by a pawn", "7k/8/8/3p4/2R1Q3/8/8/K7 w - - 0 1", 0, 0, 69, 47},
    // Queen e4 giving check: next to own king (5,2), 26 squares (52,52), undefended
    // Black king (4,4); Black's danger 40 / 8 = 5, not scaled (White has a queen).
    {"queen giving check", "4k3/8/8/8/4Q3/8/8/7K b - - 0 1", 0, 0, 66, 58},
    // Knight d4 checks the king e6 defended by f7: 4 squares above including e6
    // (24,32), outpost (2,3).
    {"knight attacking a pawn-defended king", "8/5p2/4k3/8/3N4/8/8/7K b - - 0 1", 0, 0, 26, 35},
    // Rook h1 shut in by the king g1 and the pawn h2: (-50,0); rook next to own king
    // (3,1), one square (2,3).
    {"rook shut in by its king", "6k1/8/8/8/8/8/7P/6KR w - - 0 1", 0, 0, -45, 4},
    // Rook g1 beside the king h8 on the edge: next to own king (3,1), 14 squares
    // (28,42), open file (3,6) + (20,10), the king cut off (0,5) on a file
    // without pawns (5,15); Black's danger 25 / 8 = 3, scaled by the one rook
    // to nothing. And the same on the other edge, rook b1 beside the king a8.
    {"king cut off on the h file", "7k/8/8/8/8/8/8/K5R1 w - - 0 1", 0, 0, 59, 79},
    {"king cut off on the a file", "k7/8/8/8/8/8/8/1R5K w - - 0 1", 0, 0, 59, 79},
};

TEST(PieceTerms, ScoreSmallPositionsExactly) {
    for (const PieceCase& c : pieceCases) {
        Position& p = setUp(c.fen);
        eval::PawnEntry pawns{};
        pawns.whiteShelter = packScore(c.whiteShelter, 0);
        pawns.blackShelter = packScore(c.blackShelter, 0);
        PackedScore score = 0;
        eval::evaluatePieces(p, pawns, score);
        EXPECT_EQ(openingOf(score), c.opening) << c.what;
        EXPECT_EQ(endgameOf(score), c.endgame) << c.what;
    }
}

TEST(PieceTerms, RecordPinsAndDiscoveredCheckChances) {
    Position& p = setUp("4k3/3n4/8/1B6/8/8/8/7K w - - 0 1");
    eval::PawnEntry pawns{};
    PackedScore score = 0;
    eval::evaluatePieces(p, pawns, score);
    EXPECT_EQ(p.current->blackKingBlockers, squareBit[makeSquare(3, 6)]);
    EXPECT_EQ(p.blackKingPinner[makeSquare(3, 6)], makeSquare(1, 4));
    EXPECT_EQ(p.current->whiteKingBlockers, 0u);

    Position& q = setUp("4k3/3N4/8/1B6/8/8/8/7K w - - 0 1");
    eval::evaluatePieces(q, pawns, score);
    EXPECT_EQ(q.current->blackKingBlockers, squareBit[makeSquare(3, 6)]);
    EXPECT_EQ(q.blackKingPinner[makeSquare(3, 6)], makeSquare(1, 4));
}

}  // namespace
