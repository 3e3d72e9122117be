// The material table, the material increments, the material lookup and the
// piece-square table.
#include "eval/material.h"

#include <gtest/gtest.h>

#include "support/test_position.h"

#include <cstring>
#include <string>
#include <utility>

namespace {

using namespace board;
using eval::MaterialCounts;
using eval::MaterialEntry;
using eval::MaterialTable;
using eval::PieceSquareTable;

// The tests share tables that are filled once and then only read, except by the rebuild test,
// which must leave them byte for byte as they were. A new test that alters a table entry would
// therefore affect the tests that run after it.
class MaterialTest : public ::testing::Test {
protected:
    // GoogleTest calls this once before the first test of the suite, not before each test, so the
    // tables are built a single time.
    static void SetUpTestSuite() {
        eval::buildMaterialTable();
        eval::buildPieceSquareTable();
    }
};

// Counts from two piece lists, one letter per piece: Q queen, R rook,
// L light-square bishop, D dark-square bishop, N knight, P pawn.
MaterialCounts countsOf(const std::string& white, const std::string& black) {
    // Value initialisation sets the counts to zero, so an empty string stands for a side with no
    // pieces besides its king.
    MaterialCounts c{};
    // The counters are passed by reference, so one loop serves both colours.
    auto add = [](const std::string& pieces, int& q, int& r, int& l, int& d, int& n, int& p) {
        for (char ch : pieces) switch (ch) {
                case 'Q':
                    ++q;
                    break;
                case 'R':
                    ++r;
                    break;
                case 'L':
                    ++l;
                    break;
                case 'D':
                    ++d;
                    break;
                case 'N':
                    ++n;
                    break;
                case 'P':
                    ++p;
                    break;
                default:
                    // This records a failure but does not stop the loop: a mistyped letter fails
                    // the test instead of quietly standing for other material.
                    ADD_FAILURE() << "bad piece letter " << ch;
            }
    };
    // The arguments must follow the order q, r, l, d, n, p of the lambda. All are plain int
    // references, so the compiler would not notice two of them exchanged.
    add(white, c.whiteQueens, c.whiteRooks, c.whiteLightBishops, c.whiteDarkBishops, c.whiteKnights, c.whitePawns);
    add(black, c.blackQueens, c.blackRooks, c.blackLightBishops, c.blackDarkBishops, c.blackKnights, c.blackPawns);
    return c;
}

// The result refers to the live table, not to a copy. Nothing here checks the index, so the lists
// must stay within the largest set the table holds: one queen, two rooks, one bishop of each
// square colour, two knights and eight pawns a side.
const MaterialEntry& entryOf(const std::string& white, const std::string& black) {
    return MaterialTable[eval::materialIndexOfCounts(countsOf(white, black))];
}

// The material word of a set of counts, summed from the increments.
std::uint32_t wordFromIncrements(const MaterialCounts& c) {
    using eval::materialIncrement;
    // Each increment carries a share of the table index above bit 8 and a share of the phase in
    // the low byte, so the plain sum yields both at once. Kings are left out because they add
    // nothing.
    return c.whiteQueens * materialIncrement[WhiteQueen] + c.blackQueens * materialIncrement[BlackQueen] +
           c.whiteRooks * materialIncrement[WhiteRook] + c.blackRooks * materialIncrement[BlackRook] +
           c.whiteLightBishops * materialIncrement[WhiteLightBishop] +
           c.whiteDarkBishops * materialIncrement[WhiteDarkBishop] +
           c.blackLightBishops * materialIncrement[BlackLightBishop] +
           c.blackDarkBishops * materialIncrement[BlackDarkBishop] + c.whiteKnights * materialIncrement[WhiteKnight] +
           c.blackKnights * materialIncrement[BlackKnight] + c.whitePawns * materialIncrement[WhitePawn] +
           c.blackPawns * materialIncrement[BlackPawn];
}

// Marks a scale or flags column that a row leaves open. The value column has no such marker, since
// -1 could be a real value there.
constexpr int Unchecked = -1;

TEST_F(MaterialTest, KnownEntries) {
    struct Case {
        const char* white;
        const char* black;
        int value, evalScale, flags;
    };
    // The flags column can be read bit by bit. 0x02 and 0x01 say that White or Black has pieces,
    // 0x20 and 0x40 mark a lone minor of White or Black, 0x80 is bishop and knight against a bare
    // king, and 0x1C holds the ending type. So LP against D gives 0x70, which is both lone minors
    // (0x60) plus ending bits 0x10, while LP against L gives 0x6C, the same minors with ending
    // bits 0x0C.
    const Case cases[] = {
        {"", "", 0, 192, 0x00},
        {"QRRLDNNPPPPPPPP", "QRRLDNNPPPPPPPP", 0, 128, 0x03},
        {"P", "", 125, 184, 0x1C},
        {"", "P", -125, 184, 0x1C},
        {"N", "", 0, 128, 0x20},
        {"L", "", 0, 128, 0x20},
        {"D", "", 0, 128, 0x20},
        {"R", "", 591, 128, 0x02},
        {"Q", "", 1056, 128, 0x02},
        {"LN", "", 680, 128, 0x82},
        {"DN", "", 680, 128, 0x82},
        {"", "LN", -680, 128, 0x81},
        {"NN", "", 0, Unchecked, Unchecked},
        {"NN", "P", 159, Unchecked, Unchecked},
        {"P", "NN", -159, Unchecked, Unchecked},
        {"R", "L", 23, Unchecked, Unchecked},
        {"R", "N", 52, Unchecked, Unchecked},
        {"Q", "R", 322, Unchecked, Unchecked},
        {"RP", "R", 89, 98, 0x0B},
        {"LP", "D", 36, 52, 0x70},
        {"LP", "L", 36, 122, 0x6C},
        {"PPPP", "PPPP", 0, 160, 0x00},
        {"RR", "Q", 4, Unchecked, Unchecked},
        {"Q", "RR", -4, Unchecked, Unchecked},
    };
    for (const Case& c : cases) {
        // The checks below do not stop the loop, so the trace tells which row a failure belongs
        // to.
        SCOPED_TRACE(std::string("White ") + c.white + " / Black " + c.black);
        const MaterialEntry& e = entryOf(c.white, c.black);
        EXPECT_EQ(e.value, c.value);
        if (c.evalScale != Unchecked) {
            EXPECT_EQ(e.evalScale, c.evalScale);
        }
        if (c.flags != Unchecked) {
            EXPECT_EQ(e.flags, c.flags);
        }
    }
}

// One entry per ending type, the pawn counts free where the rule allows.
TEST_F(MaterialTest, EndingTypes) {
    struct Case {
        const char* white;
        const char* black;
        int ending;
    };
    // The rows with NoEnding mark the borders of the rules: two pawns are no single pawn ending,
    // an extra knight ends the queen ending, and a lone knight without an opposing piece has no
    // type. Knight against bishop is one type whichever side holds the bishop.
    const Case cases[] = {
        {"QPPP", "Q", eval::QueenEnding},
        {"R", "RPPPPP", eval::RookEnding},
        {"LPPPPPPPP", "LPP", eval::SameBishopEnding},
        {"D", "L", eval::OppositeBishopEnding},
        {"NP", "NP", eval::KnightEnding},
        {"N", "DP", eval::KnightBishopEnding},
        {"LPP", "N", eval::KnightBishopEnding},
        {"", "P", eval::SinglePawnEnding},
        {"", "", eval::NoEnding},
        {"PP", "", eval::NoEnding},
        {"QN", "Q", eval::NoEnding},
        {"RL", "RD", eval::NoEnding},
        {"N", "", eval::NoEnding},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string("White ") + c.white + " / Black " + c.black);
        EXPECT_EQ(eval::endingTypeOf(entryOf(c.white, c.black).flags), c.ending);
    }
}

// A lone minor piece counts as a piece for the search only once some side has
// more than four pawns.
TEST_F(MaterialTest, LoneMinorAndHasPieces) {
    struct Case {
        const char* white;
        const char* black;
        int flags;  // has-pieces and lone-minor bits only
    };
    // With NPPPP against PPPP neither side has five pawns, so only the lone minor bit 0x20 is set.
    // A fifth pawn on either side adds 0x02. In the fourth row Black's eight pawns do this for
    // both minors, giving 0x63. Two minors on one side count as pieces without any pawns and are
    // not a lone minor.
    const Case cases[] = {
        {"NPPPP", "PPPP", 0x20}, {"NPPPPP", "PPPP", 0x22}, {"NPPPP", "PPPPP", 0x22}, {"DPP", "LPPPPPPPP", 0x63},
        {"NN", "", 0x02},        {"LD", "R", 0x03},        {"", "Q", 0x01},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string("White ") + c.white + " / Black " + c.black);
        // The mask drops the ending type, which some of these rows also carry, such as the
        // opposite bishops of DPP against LPPPPPPPP.
        EXPECT_EQ(entryOf(c.white, c.black).flags & 0x63, c.flags);
    }
}

// Decoding and encoding must be exact inverses over the whole table, and the increments must lead
// to the same index. ASSERT stops at the first bad index, as one wrong increment would otherwise
// report thousands of failures.
TEST_F(MaterialTest, DecodeAndIncrementsAgreeForEveryIndex) {
    for (std::uint32_t i = 0; i < eval::MaterialTableSize; ++i) {
        const MaterialCounts c = eval::decodeMaterialIndex(i);
        ASSERT_EQ(eval::materialIndexOfCounts(c), i);
        // The phase weighs a queen 6, a rook 3 and a minor piece 1; pawns do not count.
        const int phase = 6 * (c.whiteQueens + c.blackQueens) + 3 * (c.whiteRooks + c.blackRooks) +
                          c.whiteLightBishops + c.whiteDarkBishops + c.blackLightBishops + c.blackDarkBishops +
                          c.whiteKnights + c.blackKnights;
        const std::uint32_t word = wordFromIncrements(c);
        // The phase has the low eight bits to itself. Its largest value within the table is 32, so
        // it cannot carry into the index above it.
        ASSERT_EQ(word, (i << 8) | static_cast<std::uint32_t>(phase)) << "index " << i;
        ASSERT_EQ(eval::materialIndexOf(word), i);
        ASSERT_EQ(eval::materialPhaseOf(word), phase);
    }
    // The full set has the last index of the table, and its phase is 2*6 + 4*3 + 4 + 4 = 32.
    const MaterialCounts full = countsOf("QRRLDNNPPPPPPPP", "QRRLDNNPPPPPPPP");
    EXPECT_EQ(eval::materialIndexOfCounts(full), static_cast<std::uint32_t>(eval::MaterialTableSize - 1));
    EXPECT_EQ(eval::materialPhaseOf(wordFromIncrements(full)), 32);
    // Codes 0 and 8 are no pieces but the slots for all White and all Black pieces, and 3 and 11
    // are the kings. Their increments must be zero so that placing a king leaves the word
    // unchanged.
    for (int c : {0, 3, 8, 11}) EXPECT_EQ(eval::materialIncrement[c], 0u);
}

// Swapping the colours of the pieces negates the value and keeps the scale;
// the White and Black flag bits trade places. Turning every bishop onto the
// other square colour (as a top-to-bottom board mirror does) changes nothing.
TEST_F(MaterialTest, ColourSwappedTwinMirrorsEveryEntry) {
    // The ending type and the bishop and knight mate bit name no side and stay put. The other bits
    // lie in neighbouring pairs, so a shift by one exchanges them: 0x82 for LN against nothing
    // becomes 0x81, and 0x20 becomes 0x40.
    auto swapFlags = [](std::uint8_t f) {
        const std::uint8_t kept = f & (eval::EndingTypeMask | eval::BishopKnightMate);
        return static_cast<std::uint8_t>(kept | ((f & BlackHasPieces) << 1) | ((f & WhiteHasPieces) >> 1) |
                                         ((f & eval::WhiteLoneMinor) << 1) | ((f & eval::BlackLoneMinor) >> 1));
    };
    for (std::uint32_t i = 0; i < eval::MaterialTableSize; ++i) {
        const MaterialCounts c = eval::decodeMaterialIndex(i);
        MaterialCounts swapped = c;
        std::swap(swapped.whiteQueens, swapped.blackQueens);
        std::swap(swapped.whiteRooks, swapped.blackRooks);
        std::swap(swapped.whiteLightBishops, swapped.blackLightBishops);
        std::swap(swapped.whiteDarkBishops, swapped.blackDarkBishops);
        std::swap(swapped.whiteKnights, swapped.blackKnights);
        std::swap(swapped.whitePawns, swapped.blackPawns);
        // Both sides must be changed together. Changing only one would turn bishops of the same
        // square colour into opposite ones, and LP against L has scale 122 where LP against D has
        // 52.
        MaterialCounts recoloured = c;
        std::swap(recoloured.whiteLightBishops, recoloured.whiteDarkBishops);
        std::swap(recoloured.blackLightBishops, recoloured.blackDarkBishops);

        const MaterialEntry& e = MaterialTable[i];
        const MaterialEntry& t = MaterialTable[eval::materialIndexOfCounts(swapped)];
        const MaterialEntry& r = MaterialTable[eval::materialIndexOfCounts(recoloured)];
        ASSERT_EQ(t.value, -e.value) << "index " << i;
        ASSERT_EQ(t.evalScale, e.evalScale) << "index " << i;
        ASSERT_EQ(t.flags, swapFlags(e.flags)) << "index " << i;
        // The whole entry is compared here, because this twin differs in no field, not even in the
        // side bits.
        ASSERT_EQ(std::memcmp(&r, &e, sizeof e), 0) << "index " << i;
    }
}

// The start-up build shares work between entries; every entry must still be
// what the rules give for its counts alone, and a second build must not
// change anything.
TEST_F(MaterialTest, BuiltTableMatchesTheRulesOnEveryIndex) {
    for (std::uint32_t i = 0; i < eval::MaterialTableSize; ++i) {
        // Computes the entry from its counts alone, without reading what the build stored for
        // other indices.
        const MaterialEntry e = eval::computeMaterialEntry(eval::decodeMaterialIndex(i));
        ASSERT_EQ(e.value, MaterialTable[i].value) << "index " << i;
        ASSERT_EQ(e.evalScale, MaterialTable[i].evalScale) << "index " << i;
        ASSERT_EQ(e.flags, MaterialTable[i].flags) << "index " << i;
    }
    // Static storage keeps a copy of the whole table off the stack.
    static MaterialEntry copy[eval::MaterialTableSize];
    std::memcpy(copy, MaterialTable, sizeof copy);
    // This build starts from a filled table instead of a fresh one, so anything it accumulated
    // rather than overwrote would show up in the comparison.
    eval::buildMaterialTable();
    EXPECT_EQ(std::memcmp(copy, MaterialTable, sizeof copy), 0);
}

// ---- The lookup, on a board built square by square.

struct Board {
    Position pos{};
    PlyState state{};
    // The position points into this same object. A copied Board would still point at the state of
    // the original, so pass it by reference.
    Board() { pos.current = &state; }
    // Keeps the square array, the bitboards and the material word in step, as the lookup and the
    // direct count may read any of them. The square must be empty beforehand. The out-of-range bit
    // is not set here; tests that need it set it themselves.
    void put(PieceCode c, Square s) {
        if (kindOf(c) == LightBishop || kindOf(c) == DarkBishop) {
            // A bishop code includes its square colour, so a bishop put on the wrong colour would
            // make the counts contradict the board.
            EXPECT_EQ(kindOf(c), bishopKindOn(s));
        }
        pos.board[s] = c;
        pos.pieces[c] |= Bitboard{1} << s;
        pos.pieces[c < 8 ? 0 : 8] |= Bitboard{1} << s;
        pos.occupied |= Bitboard{1} << s;
        state.material += eval::materialIncrement[c];
    }
    void remove(Square s) {
        // The code must be read before the square is cleared, as the remaining steps depend on it.
        const PieceCode c = pos.board[s];
        pos.board[s] = Empty;
        pos.pieces[c] &= ~(Bitboard{1} << s);
        pos.pieces[c < 8 ? 0 : 8] &= ~(Bitboard{1} << s);
        pos.occupied &= ~(Bitboard{1} << s);
        // Takes back exactly what put added. An out-of-range bit stays set, which leaves it to the
        // next lookup to find that the material fits again.
        state.material -= eval::materialIncrement[c];
    }
};

TEST_F(MaterialTest, LookupInsideTheTable) {
    Board b;
    b.put(WhiteKing, 4);
    b.put(BlackKing, 60);
    b.put(WhiteRook, 0);
    b.put(WhitePawn, 12);
    b.put(BlackRook, 63);
    // Starting with every bit set shows that the lookup replaces the stored flags and does not
    // merely add to them.
    b.state.materialFlags = 0xFF;
    const eval::MaterialLookup m = eval::lookupMaterial(b.pos);
    EXPECT_EQ(m.value, 89);
    EXPECT_EQ(m.evalScale, 98);
    EXPECT_EQ(m.flags, 0x0B);
    EXPECT_EQ(b.state.materialFlags, 0x0B);
}

TEST_F(MaterialTest, LookupOutsideTheTableUntilACaptureBringsItBack) {
    Board b;
    b.put(WhiteKing, 4);
    b.put(BlackKing, 60);
    b.put(WhiteKnight, 1);
    b.put(WhiteKnight, 6);
    b.put(WhiteKnight, 27);  // a third knight, as after a promotion
    b.put(BlackPawn, 52);
    // Three knights exceed the two the table has room for, and the increments alone do not mark
    // this.
    b.state.material |= eval::MaterialOutOfRange;

    eval::MaterialLookup m = eval::lookupMaterial(b.pos);
    // Outside the table the value is the plain count, 975 here, with the neutral scale 128 and no
    // flags beyond who has pieces.
    EXPECT_EQ(m.value, 3 * 325 - 100);
    EXPECT_EQ(m.value, eval::directMaterialValue(b.pos));
    EXPECT_EQ(m.evalScale, 128);
    EXPECT_EQ(m.flags, WhiteHasPieces);
    EXPECT_EQ(b.state.materialFlags, WhiteHasPieces);
    EXPECT_NE(b.state.material & eval::MaterialOutOfRange, 0u);

    // The word now describes two knights against a pawn, but the bit is still set until the lookup
    // below clears it.
    b.remove(27);
    m = eval::lookupMaterial(b.pos);
    EXPECT_EQ(b.state.material & eval::MaterialOutOfRange, 0u);
    const MaterialEntry& e = entryOf("NN", "P");
    // The plain count would be 2*325 - 100 = 550, so 159 proves that the value comes from the
    // table again.
    EXPECT_EQ(m.value, 159);
    EXPECT_EQ(m.value, e.value);
    EXPECT_EQ(m.evalScale, e.evalScale);
    EXPECT_EQ(m.flags, e.flags);
    EXPECT_EQ(b.state.materialFlags, e.flags);
}

// With many promoted pieces the index part of the word can point past the
// end of the table; the lookup must not read it.
TEST_F(MaterialTest, LookupWithAnIndexPastTheTable) {
    Board b;
    b.put(WhiteKing, 4);
    b.put(BlackKing, 60);
    for (Square s = 8; s < 16; ++s) b.put(WhitePawn, s);
    for (Square s = 48; s < 56; ++s) b.put(BlackPawn, s);
    // Seven knights with all sixteen pawns on the board push the index beyond the last entry.
    for (Square s : {32, 33, 34, 35, 36, 37, 38}) b.put(BlackKnight, s);
    b.state.material |= eval::MaterialOutOfRange;
    // Guards the set-up: if the index fell inside the table, the rest would no longer test what it
    // is meant to.
    ASSERT_GE(eval::materialIndexOf(b.state.material), static_cast<std::uint32_t>(eval::MaterialTableSize));

    const eval::MaterialLookup m = eval::lookupMaterial(b.pos);
    // The pawns cancel out, eight against eight, which leaves only the knights.
    EXPECT_EQ(m.value, -7 * 325);
    EXPECT_EQ(m.evalScale, 128);
    EXPECT_EQ(m.flags, BlackHasPieces);
}

TEST_F(MaterialTest, DirectMaterialValue) {
    Board b;
    b.put(WhiteKing, 4);
    b.put(BlackKing, 60);
    b.put(WhiteLightBishop, 5);
    b.put(WhiteDarkBishop, 2);
    b.put(WhiteQueen, 3);
    b.put(WhiteQueen, 27);
    b.put(BlackRook, 56);
    b.put(BlackDarkBishop, 59);
    // Two bishops on the same square colour earn no pair bonus, so only White receives the 50
    // below.
    b.put(BlackDarkBishop, 57);
    b.put(BlackPawn, 48);
    // 325 * (3*2 + (2-2) + 0) + 100 * (5*(0-1) + (0-1)) + 50 (White's pair)
    EXPECT_EQ(eval::directMaterialValue(b.pos), 325 * 6 - 600 + 50);
    // Black now has a third minor and bishops on both colours. The minor takes off 325 and Black's
    // pair cancels White's, so 1400 becomes 1025.
    b.put(BlackLightBishop, 58);
    EXPECT_EQ(eval::directMaterialValue(b.pos), 325 * 5 - 600);
}

// ---- Piece-square table.

TEST_F(MaterialTest, PieceSquareValues) {
    struct Case {
        PieceCode code;
        Square square;
        int opening, endgame;
    };
    // The Black rows follow from White's by a half turn of the board and a change of sign. The
    // pawn on d5 is square 35, its partner is 63 - 35 = 28 or e4, and so 4 and -12 become -4 and
    // 12.
    const Case cases[] = {
        {WhitePawn, 28, 4, -12},        // e4
        {WhitePawn, 48, -17, -2},       // a7
        {WhitePawn, 0, 0, 0},           // first rank
        {WhitePawn, 60, 0, 0},          // eighth rank
        {WhiteKnight, 0, -58, -22},     // a1
        {WhiteKnight, 36, 26, 10},      // e5
        {WhiteKnight, 63, -120, -15},   // h8
        {WhiteKnight, 56, -120, -15},   // a8
        {WhiteLightBishop, 27, 15, 5},  // d4
        {WhiteDarkBishop, 0, -7, 0},    // a1
        {WhiteRook, 3, 8, 0},           // d1
        {WhiteRook, 63, -4, -2},        // h8
        {WhiteQueen, 3, -7, -7},        // d1
        {WhiteKing, 6, 49, -50},        // g1
        {WhiteKing, 28, -10, 22},       // e4
        {BlackKnight, 56, 58, 22},      // a8: White's h1 turned
        {BlackKing, 62, -49, 50},       // g8: White's b1 turned
        {BlackPawn, 35, -4, 12},        // d5: White's e4 turned
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("code " + std::to_string(c.code) + " square " + std::to_string(c.square));
        const PackedScore p = PieceSquareTable[c.code][c.square];
        EXPECT_EQ(openingOf(p), c.opening);
        EXPECT_EQ(endgameOf(p), c.endgame);
        // Compares the whole packed word, not just the two halves as they are read back.
        EXPECT_EQ(p, packScore(c.opening, c.endgame));
    }
}

TEST_F(MaterialTest, BlackPieceSquareValuesAreWhiteTurnedAndNegated) {
    for (Square s = 0; s < 64; ++s) {
        // The two codes that are no pieces must score zero on every square.
        EXPECT_EQ(PieceSquareTable[Empty][s], 0);
        EXPECT_EQ(PieceSquareTable[8][s], 0);
        EXPECT_EQ(PieceSquareTable[WhiteLightBishop][s], PieceSquareTable[WhiteDarkBishop][s]);
        for (int kind = 1; kind < 8; ++kind) {
            // 63 - s reverses the files as well as the ranks, so a8 pairs with h1 and not with a1.
            // This matters wherever the two wings have different values.
            const PackedScore w = PieceSquareTable[kind][63 - s];
            const PackedScore b = PieceSquareTable[kind + 8][s];
            // Negating the packed word must negate both halves exactly, with no carry between
            // them, so that scores can be added and subtracted while packed.
            EXPECT_EQ(b, -w);
            EXPECT_EQ(openingOf(b), -openingOf(w));
            EXPECT_EQ(endgameOf(b), -endgameOf(w));
        }
    }
}

}  // namespace

// ---- The same through set-up and moves.

// A promotion to a third knight leaves the table; taking that knight back
// brings the lookup back to the table entry.
TEST_F(MaterialTest, PromotionToAThirdKnightAndItsCapture) {
    auto setUp = testsupport::makePosition("fen 4k3/8/8/8/8/8/8/NNN1K3 w - - 0 1");
    // Here the bit comes from setting up the position, without any move being played.
    EXPECT_NE(setUp->pos.current->material & eval::MaterialOutOfRange, 0u);
    EXPECT_EQ(eval::lookupMaterial(setUp->pos).value, 3 * 325);

    auto promoted = testsupport::makePosition("fen 8/kP6/8/8/8/8/8/NN2K3 w - - 0 1 moves b7b8n");
    PlyState& st = *promoted->pos.current;
    ASSERT_NE(st.material & eval::MaterialOutOfRange, 0u);
    eval::MaterialLookup m = eval::lookupMaterial(promoted->pos);
    EXPECT_EQ(m.value, 3 * 325);
    EXPECT_EQ(m.evalScale, 128);
    EXPECT_EQ(m.flags, WhiteHasPieces);
    // The lookup may clear the bit only when the material fits the table, so with three knights it
    // has to survive.
    EXPECT_NE(st.material & eval::MaterialOutOfRange, 0u);

    auto taken = testsupport::makePosition("fen 8/kP6/8/8/8/8/8/NN2K3 w - - 0 1 moves b7b8n a7b8");
    // This first lookup is made for its effect on the state: it clears the bit, so the word must
    // be read after it.
    eval::lookupMaterial(taken->pos);
    const std::uint32_t material = taken->pos.current->material;
    EXPECT_EQ(material & eval::MaterialOutOfRange, 0u);
    // Equality of the whole word shows that promotion and capture left nothing behind, neither in
    // the index nor in the phase.
    EXPECT_EQ(material, wordFromIncrements(countsOf("NN", "")));
    // This second lookup starts with the bit already clear and must give the table entry, whose
    // value is 0 for two knights against a bare king and not the plain 650.
    m = eval::lookupMaterial(taken->pos);
    const MaterialEntry& e = entryOf("NN", "");
    EXPECT_EQ(m.value, e.value);
    EXPECT_EQ(m.evalScale, e.evalScale);
    EXPECT_EQ(m.flags, e.flags);
}
