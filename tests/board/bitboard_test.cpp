/*
 * Checks the board's precomputed tables and hash keys against slow or hand-worked answers. Random
 * occupancies go through Occupancy, which builds the rotated words, and the table lookups on them
 * must equal slowRays, which walks the board square by square. The other table tests compare
 * single entries with short square lists, and Black's helpers with White's on a flipped board. The
 * tables are global and filled at run time, so initTables must run before a test reads them. The
 * key test replays the random generator to pin the order of its draws.
 */
#include "board/bitboard.h"

#include <gtest/gtest.h>

#include <random>

#include "board/keys.h"

using namespace board;

namespace {

// Runs initTables once before the suite's first test; the tests only read the tables afterwards.
struct Tables : ::testing::Test {
    static void SetUpTestSuite() { initTables(); }
};

// The four occupancy words of a set of squares, each under its own numbering.
struct Occupancy {
    Bitboard occupied = 0, occupiedFileMajor = 0, occupiedA8H1 = 0, occupiedA1H8 = 0;
    explicit Occupancy(Bitboard b) : occupied(b) {
        // Clearing the lowest set bit each round visits every occupied square once, provided
        // firstSquare returns that lowest bit.
        for (Bitboard t = b; t; t &= t - 1) {
            const int s = firstSquare(t);
            occupiedFileMajor |= 1ULL << fileMajorIndex[s];
            occupiedA8H1 |= 1ULL << a8h1Index[s];
            occupiedA1H8 |= 1ULL << a1h8Index[s];
        }
    }
};

// Walks each ray square by square until the edge or the first occupied square.
Bitboard slowRays(int s, Bitboard occupied, const int (*dirs)[2], int count) {
    Bitboard result = 0;
    for (int i = 0; i < count; ++i) {
        int f = fileOf(s) + dirs[i][0], r = rankOf(s) + dirs[i][1];
        // The walk starts one step away, so a piece on s itself changes nothing. A blocker is
        // added before the break and so counts as attacked: from a1 with c1 occupied, the rank
        // gives b1 and c1.
        for (; f >= 0 && f < 8 && r >= 0 && r < 8; f += dirs[i][0], r += dirs[i][1]) {
            result |= 1ULL << makeSquare(f, r);
            if (occupied >> makeSquare(f, r) & 1) break;
        }
    }
    return result;
}
// The order of the rows matters: the first pair runs along the rank and the second along the file,
// and the single-line checks pick a pair by offset. In BishopDirs the first pair is the a1-h8
// direction, the second a8-h1.
const int RookDirs[4][2] = {{1, 0}, {-1, 0}, {0, 1}, {0, -1}};
const int BishopDirs[4][2] = {{1, 1}, {-1, -1}, {1, -1}, {-1, 1}};

Bitboard sq(const char* name) { return 1ULL << makeSquare(name[0] - 'a', name[1] - '1'); }
int at(const char* name) { return makeSquare(name[0] - 'a', name[1] - '1'); }
Bitboard set(std::initializer_list<const char*> names) {
    Bitboard b = 0;
    for (auto n : names) b |= sq(n);
    return b;
}

}  // namespace

TEST_F(Tables, SliderAttacksMatchRayWalkOverRandomOccupancies) {
    std::mt19937_64 rng(12345);
    for (int trial = 0; trial < 20000; ++trial) {
        // Mix sparse and dense boards.
        Bitboard occ = rng() & rng();
        // On average a quarter of the squares are occupied, about 16; the extra AND leaves about
        // 8, the OR alone raises it to about 40.
        if (trial % 3 == 0) occ &= rng();
        if (trial % 5 == 0) occ |= rng();
        const Occupancy o(occ);
        for (int s = 0; s < 64; ++s) {
            // ASSERT ends the test at the first mismatch, so a broken table doesn't print millions
            // of lines.
            ASSERT_EQ(rookAttacksOf(o, s), slowRays(s, occ, RookDirs, 4)) << "rook " << s << " occ " << occ;
            ASSERT_EQ(bishopAttacksOf(o, s), slowRays(s, occ, BishopDirs, 4)) << "bishop " << s << " occ " << occ;
            // Each line alone, as the exchange test reads them.
            ASSERT_EQ(a8h1AttacksOf(o, s), slowRays(s, occ, BishopDirs + 2, 2)) << "a8-h1 line " << s << " occ " << occ;
            ASSERT_EQ(a1h8AttacksOf(o, s), slowRays(s, occ, BishopDirs, 2)) << "a1-h8 line " << s << " occ " << occ;
            ASSERT_EQ(rankAttacksOf(o, s), slowRays(s, occ, RookDirs, 2)) << "rank " << s << " occ " << occ;
            ASSERT_EQ(fileAttacksOf(o, s), slowRays(s, occ, RookDirs + 2, 2)) << "file " << s << " occ " << occ;
        }
    }
}

TEST_F(Tables, RotationsAreBijections) {
    for (const int* map : {fileMajorIndex, a8h1Index, a1h8Index}) {
        Bitboard seen = 0;
        // Sixty-four squares can fill all 64 bits only if no two share an index.
        for (int s = 0; s < 64; ++s) seen |= 1ULL << map[s];
        EXPECT_EQ(seen, ~0ULL);
    }
    // Lines are numbered from the a1 corner with lengths 1, 2, 3 and so on: the seven before the
    // long diagonal hold 28 squares, so a8 is 28 and h1, seven further, is 35.
    EXPECT_EQ(a8h1Index[at("a1")], 0);
    EXPECT_EQ(a8h1Index[at("a8")], 28);
    EXPECT_EQ(a8h1Index[at("h1")], 35);
    EXPECT_EQ(a8h1Index[at("h8")], 63);
    EXPECT_EQ(a1h8Index[at("h1")], 0);
    EXPECT_EQ(a1h8Index[at("a1")], 28);
    EXPECT_EQ(a1h8Index[at("h8")], 35);
    EXPECT_EQ(a1h8Index[at("a8")], 63);
}

TEST_F(Tables, SingleSquareDiagonalsAreEmptyForEveryOccupancy) {
    std::mt19937_64 rng(7);
    for (int trial = 0; trial < 200; ++trial) {
        // The first trial is the full board, the rest random.
        const Occupancy o(trial == 0 ? ~0ULL : rng());
        EXPECT_EQ(a8h1AttacksOf(o, at("a1")), 0u);
        EXPECT_EQ(a8h1AttacksOf(o, at("h8")), 0u);
        EXPECT_EQ(a1h8AttacksOf(o, at("h1")), 0u);
        EXPECT_EQ(a1h8AttacksOf(o, at("a8")), 0u);
    }
}

TEST_F(Tables, ListedLineCases) {
    // Row k of a line's occupancy k, at the square's bit in the line's word.
    EXPECT_EQ(rankAttacks[1 * 64 + at("a1")], sq("b1"));
    // File index counts from rank 8: e6 is the line's square 2, so bit 1.
    EXPECT_EQ(fileAttacks[(1 << 1) * 64 + fileMajorIndex[at("e4")]], set({"e5", "e6", "e3", "e2", "e1"}));

    const struct {
        const char *a, *b;
        int dir;
    } dirs[] = {
        {"e4", "f5", 1}, {"e4", "d5", 0}, {"e4", "f4", 2}, {"e4", "e5", 3}, {"e4", "f6", 37}, {"e4", "e4", 37},
    };
    // Codes 0 and 1 are the a8-h1 and a1-h8 directions, 2 the rank, 3 the file; 37 marks squares
    // on no common line, or the same square.
    for (auto& d : dirs) EXPECT_EQ(lineDirection[at(d.a)][at(d.b)], d.dir) << d.a << d.b;

    // The line is removed on both sides of the first square: for e4 and h7 both f5 and d3 go. An
    // adjacent second square stays in the mask, as f2 does for e1.
    EXPECT_EQ(KingEvasionMask[at("e1")][at("e8")], set({"d1", "f1", "d2", "f2"}));
    EXPECT_EQ(KingEvasionMask[at("e4")][at("h7")], set({"d4", "f4", "d5", "e5", "e3", "f3"}));
    EXPECT_EQ(KingEvasionMask[at("e1")][at("f2")], set({"d1", "f1", "d2", "e2", "f2"}));
    EXPECT_EQ(KingEvasionMask[at("e4")][at("e4")], 0u);
    EXPECT_EQ(KingEvasionMask[at("e4")][at("f6")], kingAttacks[at("e4")]);

    // Holds the squares between the two and the second square itself; with no common line only the
    // second remains.
    EXPECT_EQ(InterposeMask[at("e1")][at("e8")], set({"e2", "e3", "e4", "e5", "e6", "e7", "e8"}));
    EXPECT_EQ(InterposeMask[at("a1")][at("h8")], set({"b2", "c3", "d4", "e5", "f6", "g7", "h8"}));
    EXPECT_EQ(InterposeMask[at("e1")][at("f3")], sq("f3"));
}

TEST_F(Tables, LeapersAndPawnMasks) {
    EXPECT_EQ(popCount(knightAttacks[at("a1")]), 2);
    EXPECT_EQ(popCount(knightAttacks[at("d4")]), 8);
    EXPECT_EQ(popCount(kingAttacks[at("h8")]), 3);
    EXPECT_EQ(whitePawnAttackers[at("e4")], set({"d3", "f3"}));
    // Edge files must not wrap round to the h-file.
    EXPECT_EQ(blackPawnAttackers[at("a4")], sq("b5"));
    EXPECT_EQ(whitePassedMask[at("a7")], set({"a8", "b8"}));
    EXPECT_EQ(blackPassedMask[at("h2")], set({"g1", "h1"}));
}

TEST_F(Tables, EvaluationMasks) {
    EXPECT_EQ(squareEast[at("h4")], 0u);
    EXPECT_EQ(squareWest2[at("c4")], sq("a4"));
    EXPECT_EQ(adjacentTwoAhead[at("e4")], set({"d6", "f6"}));
    // The diagonals run towards the farther side edge: east from d4, west from e4.
    EXPECT_EQ(farDiagonals[at("d4")], set({"e5", "f6", "g7", "h8", "e3", "f2", "g1"}));
    EXPECT_EQ(farDiagonals[at("e4")], set({"d5", "c6", "b7", "a8", "d3", "c2", "b1"}));
    EXPECT_EQ(firstRanksZone[at("a2")], set({"b1", "b2"}));
    // The zone reaches two ranks down but keeps only ranks 1 and 2: e3 gets both, e4 only rank 2,
    // e5 nothing.
    EXPECT_EQ(firstRanksZone[at("e3")], set({"d1", "e1", "f1", "d2", "e2", "f2"}));
    EXPECT_EQ(firstRanksZone[at("e4")], set({"d2", "e2", "f2"}));
    EXPECT_EQ(firstRanksZone[at("e5")], 0u);
    EXPECT_EQ(lastRanksZone[at("h7")], set({"g7", "g8"}));
    EXPECT_EQ(lastRanksZone[at("e5")], set({"d7", "e7", "f7"}));
    // A White pawn on e2 counts from e3: its square is c3-g3 up to the 8th rank
    // widened by k = 4.
    EXPECT_FALSE(outsideWhitePawnSquare[at("e2")] & set({"a3", "e8", "h8", "a8"}));
    EXPECT_TRUE(outsideWhitePawnSquare[at("e2")] & sq("e2"));
    // The table stores the outside, so the complement gives the short list to compare. The tempo
    // table widens it by one file and one rank.
    EXPECT_EQ(~outsideWhitePawnSquare[at("a7")], set({"a7", "b7", "a8", "b8"}));
    EXPECT_EQ(~outsideWhitePawnSquareTempo[at("a7")], set({"a6", "b6", "c6", "a7", "b7", "c7", "a8", "b8", "c8"}));
    EXPECT_EQ(~outsideBlackPawnSquare[at("h2")], set({"g1", "h1", "g2", "h2"}));
    EXPECT_EQ(~outsideBlackPawnSquare[at("h7")], ~outsideBlackPawnSquare[at("h6")]);
}

// The colour-relative helpers: White's values on a few squares, and Black's
// on every square equal White's on the mirrored square with the board turned
// top to bottom (a byte swap).
TEST_F(Tables, ColourRelativeHelpersAreMirrorTwins) {
    EXPECT_EQ(fileAhead<White>(at("e6")), set({"e7", "e8"}));
    EXPECT_EQ(ranksAhead<White>(at("c7")), Rank1 << 56);
    EXPECT_EQ(ranksBehind<White>(at("c2")), Rank1);
    EXPECT_EQ(relativeRankMask<White>(8), 0u);
    EXPECT_EQ(relativeRanksFrom<White>(6) | relativeRanksUpTo<White>(5), ~Bitboard{0});
    EXPECT_EQ(rearmostSquare<White>(set({"b3", "g2", "a7"})), at("g2"));
    EXPECT_EQ(foremostSquare<White>(set({"b3", "g2", "a7"})), at("a7"));
    // Each byte is a rank, so swapping bytes reverses the ranks and keeps the files, matching s ^
    // 56 for a single square.
    auto flip = [](Bitboard b) { return __builtin_bswap64(b); };
    for (int s = 0; s < 64; ++s) {
        const int m = s ^ 56;
        EXPECT_EQ(fileAhead<Black>(s), flip(fileAhead<White>(m))) << s;
        EXPECT_EQ(ranksAhead<Black>(s), flip(ranksAhead<White>(m))) << s;
        EXPECT_EQ(ranksBehind<Black>(s), flip(ranksBehind<White>(m))) << s;
        // Two squares of one file (files are not mirrored, so squares of
        // one rank are not twins).
        const Bitboard pair = squareBit[s] | squareBit[(s + 24) & 63];
        // The results are squares, so they are mirrored with ^ 56, while the argument is a
        // bitboard and needs flip.
        EXPECT_EQ(rearmostSquare<Black>(pair) ^ 56, rearmostSquare<White>(flip(pair))) << s;
        EXPECT_EQ(foremostSquare<Black>(pair) ^ 56, foremostSquare<White>(flip(pair))) << s;
    }
    for (int r = 0; r <= 8; ++r) {
        EXPECT_EQ(relativeRankMask<Black>(r), flip(relativeRankMask<White>(r))) << r;
        // Rank 8, one past the board, is checked only for relativeRankMask, where it gives an
        // empty mask.
        if (r > 7) continue;
        EXPECT_EQ(relativeRanksFrom<Black>(r), flip(relativeRanksFrom<White>(r))) << r;
        EXPECT_EQ(relativeRanksUpTo<Black>(r), flip(relativeRanksUpTo<White>(r))) << r;
    }
    EXPECT_EQ(kingHome<Black>, at("e8"));
    EXPECT_EQ(kingSideKingTo<Black>, at("g8"));
    EXPECT_EQ(queenSideRookTo<Black>, at("d8"));
}

TEST_F(Tables, DistancesAndEdges) {
    // The larger of the file and rank distances: e4 to f6 is 1 and 2, so 2.
    EXPECT_EQ(kingDistance(at("a1"), at("h8")), 7);
    EXPECT_EQ(kingDistance(at("e4"), at("f6")), 2);
    EXPECT_EQ(fileDistance(at("h2"), at("b7")), 6);
    EXPECT_EQ(rankDistance(at("h2"), at("b7")), 5);
    EXPECT_TRUE(onOrNextTo(at("h8"), at("h8")));
    EXPECT_TRUE(onOrNextTo(at("g7"), at("h8")));
    EXPECT_FALSE(onOrNextTo(at("f8"), at("h8")));
    EXPECT_FALSE(nextTo(at("h8"), at("h8")));
    EXPECT_EQ(fileNextToEdge(at("a5")), fileMask(1));
    EXPECT_EQ(fileNextToEdge(at("h1")), fileMask(6));
    EXPECT_EQ(fileNextToEdge(at("b5")), 0u);
    for (int s = 0; s < 64; ++s) EXPECT_EQ(bitOf(s), squareBit[s]);
}

TEST(Keys, GeneratorAndDrawOrder) {
    RandomState r;
    EXPECT_EQ(nextRandom(r), 0x1220AB8C8D92BD3DULL);
    // This test doesn't use the fixture, so it fills the tables itself. A repeated call must
    // restart the generator, or sideKey would no longer be the first draw.
    initTables();
    EXPECT_EQ(sideKey, 0x1220AB8C8D92BD3DULL);
    RandomState again;
    nextRandom(again);
    EXPECT_EQ(castleKey[1], nextRandom(again));
    EXPECT_EQ(castleKey[0], 0u);
    // Only the four single-bit entries are drawn; the combinations are XORs of them.
    EXPECT_EQ(castleKey[15], castleKey[1] ^ castleKey[2] ^ castleKey[4] ^ castleKey[8]);
    EXPECT_EQ(castleKey[6], castleKey[2] ^ castleKey[4]);
    // Codes 0 and 8 take their draws: the last piece key is the 1024th draw
    // after the castling keys, and the en-passant keys follow it.
    RandomState walk;
    // Skips the side key and the four castling draws.
    for (int i = 0; i < 5; ++i) nextRandom(walk);
    EXPECT_EQ(pieceKey[0][0], nextRandom(walk));
    // With the draw for [0][0] already taken, 1022 more leave the 1024th (16 times 64) for
    // [15][63]. An added or reordered draw shifts the keys after it.
    for (int i = 1; i < 1023; ++i) nextRandom(walk);
    EXPECT_EQ(pieceKey[15][63], nextRandom(walk));
    EXPECT_EQ(epKey[0], nextRandom(walk));
}
