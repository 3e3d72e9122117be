/*
 * Checks the capture ordering table and the exchange test against answers written out by hand. The
 * table test expands a small table by piece kind into the expected word for each pair of the 16
 * piece codes, impossible pairs included. The exchange test sends each listed position through the
 * reference parser and builder, asks exchangeIsSafe about one move, then asks again with the
 * colours exchanged. The fixture sets up the reference tables once, before either test runs.
 */
#include "movegen/exchange.h"

#include <gtest/gtest.h>

#include "movegen/reference.h"

using namespace board;
using namespace movegen;
namespace ref = reference;

namespace {

// The tables are filled per suite rather than per test, so a new test that builds positions must
// use TEST_F with this fixture.
struct Exchange : ::testing::Test {
    static void SetUpTestSuite() { ref::initTables(); }
};

// The whole ordering table, word for word: White movers against Black
// targets, both bishop codes alike, Black movers the same with the colours
// exchanged, and zero for every pair that cannot occur.
TEST_F(Exchange, CaptureOrderTableWordForWord) {
    // Columns: empty, pawn, knight, bishop, rook, queen.
    const std::uint32_t table[6][6] = {
        {0x06008000, 0xB0100000, 0xB8200000, 0xC0200000, 0xC8200000, 0xD0200000},  // pawn
        {0x05008000, 0xAF000000, 0xB7100000, 0xBF100000, 0xC7200000, 0xCF200000},  // knight
        {0x04008000, 0xAE000000, 0xB6100000, 0xBE100000, 0xC6200000, 0xCE200000},  // bishop
        {0x03008000, 0xAD000000, 0xB5000000, 0xBD000000, 0xC5100000, 0xCD200000},  // rook
        {0x02008000, 0xAC000000, 0xB4000000, 0xBC000000, 0xC4000000, 0xCC100000},  // queen
        {0x07000000, 0xAB000000, 0xB3000000, 0xBB000000, 0xC3000000, 0xCB000000},  // king
    };
    // Row or column of each kind code (0 none, 3 king, 4/5 both bishops).
    const int rowOf[8] = {-1, 0, 1, 5, 2, 2, 3, 4};
    // The king has no column because it is never a capture target; the -1 must not be reached as
    // an index.
    const int columnOf[8] = {0, 1, 2, -1, 3, 3, 4, 5};
    for (int mover = 0; mover < 16; ++mover)
        for (int target = 0; target < 16; ++target) {
            std::uint32_t expected = 0;
            const int moverKind = mover & 7, targetKind = target & 7;
            const bool quiet = target == 0;
            // Bit 8 of a code is the colour and the low three bits are the kind. Code 8 has a
            // colour but no kind, so it counts neither as an empty square nor as an enemy.
            const bool enemy = target != 0 && (target & 8) != (mover & 8) && targetKind != 0;
            // This condition also keeps both -1 entries out of the lookup. Mover 6 and target 15,
            // a rook taking an enemy queen, give row 3 and column 5, so 0xCD200000; target 7 has
            // the mover's own colour and leaves zero.
            if (moverKind != 0 && (quiet || (enemy && targetKind != King)))
                expected = table[rowOf[moverKind]][quiet ? 0 : columnOf[targetKind]];
            EXPECT_EQ(CaptureOrder[mover][target], expected) << "mover " << mover << " target " << target;
        }
}

// One case: a position, a move, the expected answer. Each is also asked of
// the colour-mirrored position with the mirrored move through the Black test.
struct Case {
    const char* fen;
    // Four characters, from-square then to-square; the second half is read at offset 2.
    const char* move;
    bool safe;
    const char* why;
};

// White is to move in each case. The answer is not plain material gain: e4d5 wins a queen for a
// pawn and is still expected false, since nothing White takes back on d5. Nor is taking last
// enough: in the case where d2d6 meets a pawn defended by a pawn, the second rook recaptures, but
// a rook has gone for two pawns. Several neighbouring cases differ by one piece or by the move
// alone, so that a failure points at one rule.
const Case cases[] = {
    {"4k3/4p3/3p4/1N6/8/8/8/K3R3 w - - 0 1", "b5d6", true, "the only defender is pinned along a file"},
    {"4k3/4p3/3pR3/1N6/8/8/8/K7 w - - 0 1", "b5d6", true, "pinned defender, pinner stays"},
    {"4k3/4p3/3pR3/1N6/8/8/8/K7 w - - 0 1", "e6d6", false, "the pinner itself moves: the pawn defends again"},
    {"4k3/3p4/8/NB4N1/8/8/8/K7 w - - 0 1", "a5c6", false, "a pinned pawn may still take along its pin"},
    {"4k3/3p4/8/NB4N1/8/8/8/K7 w - - 0 1", "g5e6", true, "a pinned pawn cannot take off its pin"},
    {"4k3/1n6/8/8/8/8/8/R3K3 w - - 0 1", "a1a5", false, "a rook onto a knight-covered square"},
    {"4k3/1n6/8/8/8/8/8/R3K3 w - - 0 1", "a1a4", true, "an unattacked square"},
    {"3r3k/8/3n4/8/8/8/3R4/3Q3K w - - 0 1", "d2d6", true, "the queen behind the rook recaptures"},
    {"3r3k/8/3n4/8/8/8/3R4/7K w - - 0 1", "d2d6", false, "no queen behind the rook"},
    {"3q3k/3r4/3n4/8/8/8/3R4/3Q3K w - - 0 1", "d2d6", false, "the Black queen behind the Black rook takes last"},
    {"8/8/8/7k/8/5n2/3n4/3BK3 w - - 0 1", "e1d2", true, "the king takes, the only defender is pinned"},
    {"8/8/8/7k/8/5n2/3n4/4K3 w - - 0 1", "e1d2", false, "the king takes a defended knight"},
    {"4k3/8/2p5/3q4/4P3/8/8/4K3 w - - 0 1", "e4d5", false, "a pawn takes a queen defended by a pawn"},
    {"4k3/8/8/8/8/8/8/3QK3 w - - 0 1", "d1d4", true, "a queen onto an unattacked square"},
    {"4k3/8/8/8/8/6b1/8/Q3K2R w - - 0 1", "a1b1", true, "the bishop does not see b1"},
    {"4k3/8/8/8/8/6b1/8/Q3K1R1 w - - 0 1", "a1e5", false, "a queen onto a bishop-covered square"},
    {"8/8/2N5/4p3/3K1k2/8/8/8 w - - 0 1", "c6e5", true, "only the Black king takes back, and our king covers it"},
    {"8/8/2N5/4p3/5k2/8/8/K7 w - - 0 1", "c6e5", false, "the Black king takes back unpunished"},
    {"4k3/8/8/3p4/8/8/8/3RK3 w - - 0 1", "d1d5", true, "an undefended pawn"},
    {"4k3/2p5/3p4/8/8/8/3R4/3RK3 w - - 0 1", "d2d6", false, "a rook takes a pawn defended by a pawn"},
    {"8/4k3/3r4/8/8/8/8/3RK3 w - - 0 1", "d1d6", false,
     "an even trade: the test never stops after the first recapture"},
    {"4k3/8/1p6/8/8/1N6/8/4K3 w - - 0 1", "b3a5", false, "a knight onto a pawn-covered square"},
    {"4k3/8/1p6/8/P7/8/8/4K3 w - - 0 1", "a4a5", false, "a pawn push onto a pawn-covered square"},
    {"4k3/8/1p6/8/PP6/8/8/4K3 w - - 0 1", "a4a5", true, "the same push backed by a pawn"},
    {"4k3/8/8/8/r2Q4/8/8/4K3 w - - 0 1", "d4e4", false,
     "a square no enemy attacks yet: the queen uncovers the rook behind it"},
    {"4k3/8/8/8/8/2Q5/8/b3K3 w - - 0 1", "c3d4", false, "the same along a diagonal"},
};

TEST_F(Exchange, SafetyCasesForBothColours) {
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.fen) + " " + c.move + ": " + c.why);
        const ref::Board b = ref::parseFen(c.fen);
        const Move m = makeMoveCode(ref::squareOf(c.move), ref::squareOf(c.move + 2));
        // One fixture serves both colours and is rebuilt in between, so the White question has to
        // be asked before the mirrored board replaces the position.
        ref::Fixture fx;
        ref::build(b, fx);
        // Bits above the move in a list entry are ignored.
        EXPECT_EQ(exchangeIsSafe<White>(m | 0xCF200000u, fx.pos), c.safe);
        ref::build(ref::mirror(b), fx);
        // The mirrored move goes in without ordering bits, so the two calls cover both forms of
        // the argument. The expected answer stays the same because only the colours have changed
        // roles.
        EXPECT_EQ(exchangeIsSafe<Black>(ref::mirrorMove(m), fx.pos), c.safe) << "mirrored";
    }
}

}  // namespace
