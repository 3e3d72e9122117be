// Piece, move and packed-score codes.
#include "board/position.h"

#include <gtest/gtest.h>

#include <cstdlib>

using namespace board;

// Checks the integer encodings of scores, moves and pieces by building codes from known fields and
// reading the fields back. No position is set up and the tests share no state, so they can run in
// any order. Literal values such as 0x1106 pin the bit layout itself, which a round trip alone
// would not notice changing.
TEST(PackedScore, HalvesSurvivePackingAndSums) {
    const struct {
        int opening, endgame;
    } cases[] = {
        {0, 0}, {5, 7}, {-5, 7}, {5, -7}, {-5, -7}, {0, -1}, {-1, 0}, {1200, -3000}, {-32000, 32000}, {32000, -32000},
    };
    for (const auto& a : cases) {
        const PackedScore p = packScore(a.opening, a.endgame);
        // For (5, -7) the sum is 327673, whose upper 16 bits read 4, not 5.
        EXPECT_EQ(p, a.opening * 65536 + a.endgame);
        // A negative endgame half borrows from the opening half: unpacking
        // adds the 1 back.
        EXPECT_EQ(openingOf(p), a.opening) << a.opening << "," << a.endgame;
        EXPECT_EQ(endgameOf(p), a.endgame);
        for (const auto& b : cases) {
            // Halves add and subtract independently while each stays in 16 bits.
            auto fits = [](int o, int e) { return std::abs(o) <= 32767 && std::abs(e) <= 32767; };
            // Pairs that leave the range are skipped: (-32000, 32000) less (32000, -32000) would
            // need an opening half of -64000.
            if (fits(a.opening + b.opening, a.endgame + b.endgame)) {
                const PackedScore sum = p + packScore(b.opening, b.endgame);
                EXPECT_EQ(openingOf(sum), a.opening + b.opening);
                EXPECT_EQ(endgameOf(sum), a.endgame + b.endgame);
            }
            if (fits(a.opening - b.opening, a.endgame - b.endgame)) {
                const PackedScore difference = p - packScore(b.opening, b.endgame);
                EXPECT_EQ(openingOf(difference), a.opening - b.opening);
                EXPECT_EQ(endgameOf(difference), a.endgame - b.endgame);
            }
        }
    }
}

// The second argument is the opening's weight out of 32, the endgame taking the rest: (100 * 16 +
// 20 * 16) / 32 = 60. An arithmetic shift in place of the division would round down and give -1
// for -16 / 32.
TEST(PackedScore, BlendTruncatesTowardZero) {
    EXPECT_EQ(blendScore(packScore(100, 20), 32), 100);
    EXPECT_EQ(blendScore(packScore(100, 20), 0), 20);
    EXPECT_EQ(blendScore(packScore(100, 20), 16), 60);
    EXPECT_EQ(blendScore(packScore(1, 0), 16), 0);    // 16 / 32
    EXPECT_EQ(blendScore(packScore(-1, 0), 16), 0);   // -16 / 32 truncates up
    EXPECT_EQ(blendScore(packScore(-3, -1), 8), -1);  // (-24 - 24) / 32 = -1.5
    EXPECT_EQ(blendScore(packScore(3, 1), 8), 1);
}

TEST(MoveCode, FieldsAndKinds) {
    const Move castle = makeMoveCode(4, 6, MoveCastling);
    // The from square sits above six bits of target: 4 * 64 = 0x100, plus 6, plus 0x1000 for the
    // kind.
    EXPECT_EQ(castle, 0x1106);
    EXPECT_EQ(makeMoveCode(4, 2, MoveCastling), 0x1102);
    EXPECT_EQ(moveFrom(castle), 4);
    EXPECT_EQ(moveTo(castle), 6);
    EXPECT_EQ(moveKind(castle), MoveCastling);
    EXPECT_FALSE(isPromotion(castle));
    // A special kind alone does not make a promotion; this is e5 takes d6 en passant.
    EXPECT_FALSE(isPromotion(makeMoveCode(36, 43, MoveEnPassant)));
    const struct {
        int kind, made;
    } promotions[] = {{MovePromoteKnight, Knight},
                      {MovePromoteBishop, LightBishop},
                      {MovePromoteRook, Rook},
                      {MovePromoteQueen, Queen}};
    for (const auto& p : promotions) {
        // 52 to 60 is e7 to e8, a light square, which agrees with the LightBishop row.
        const Move m = makeMoveCode(52, 60, p.kind);
        EXPECT_TRUE(isPromotion(m));
        EXPECT_EQ(promotionKind(m), p.made);
        // Bit 15 must stay clear, as entryMove keeps just the 15 bits below it.
        EXPECT_EQ(m & 0x8000, 0);
    }
    // Entries order by the whole word; the move is the low 15 bits.
    EXPECT_EQ(entryMove(0xD8000000u | makeMoveCode(52, 60, MovePromoteQueen)), makeMoveCode(52, 60, MovePromoteQueen));
}

// Bishops have one kind per square colour. Squares count as file + 8 * rank from a1 = 0, and an
// even sum of file and rank is dark: f8 is 5 + 7 = 12, c8 is 2 + 7 = 9.
TEST(PieceCode, ColourKindAndBishopSquares) {
    EXPECT_EQ(colorOf(BlackQueen), 1);
    EXPECT_EQ(kindOf(BlackQueen), Queen);
    EXPECT_EQ(pieceOf<Black>(Rook), BlackRook);
    EXPECT_EQ(bishopKindOn(0), DarkBishop);    // a1
    EXPECT_EQ(bishopKindOn(5), LightBishop);   // f1
    EXPECT_EQ(bishopKindOn(58), LightBishop);  // c8
    EXPECT_EQ(bishopKindOn(61), DarkBishop);   // f8
    EXPECT_EQ(__builtin_popcountll(DarkSquares), 32);
}
