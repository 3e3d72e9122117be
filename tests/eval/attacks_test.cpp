#include "eval/attacks.h"

#include <gtest/gtest.h>

#include <cstring>

#include "movegen/reference.h"

using namespace board;
namespace ref = reference;

namespace {

struct AttackInfo : ::testing::Test {
    static void SetUpTestSuite() { ref::initTables(); }
    ref::Fixture fx;
    const PlyState& st() { return *fx.pos.current; }
    void set(const char* fen) { ref::build(ref::parseFen(fen), fx); }
};

Bitboard sq(const char* name) { return 1ULL << ref::squareOf(name); }

TEST_F(AttackInfo, KingsSideBySideCheckEachOther) {
    set("8/8/8/4k3/4K3/8/8/8 w - - 0 1");
    EXPECT_EQ(st().whiteCheckers, sq("e5"));
    EXPECT_EQ(st().blackCheckers, sq("e4"));
}

TEST_F(AttackInfo, BlockersPinnersAndChecks) {
    // A lone White knight between a White rook and the Black king.
    set("4k3/8/8/8/8/4N3/8/K3R3 w - - 0 1");
    EXPECT_EQ(st().blackKingBlockers, sq("e3"));
    EXPECT_EQ(fx.pos.blackKingPinner[ref::squareOf("e3")], ref::squareOf("e1"));
    EXPECT_EQ(st().blackCheckers, 0u);

    // Two pieces between slider and king: no blocker.
    set("4k3/8/8/4n3/8/4N3/8/K3R3 w - - 0 1");
    EXPECT_EQ(st().blackKingBlockers, 0u);

    // A checking bishop records no blocker; a pinned Black piece is a blocker of its own king.
    set("4k3/8/2B5/8/8/8/8/K7 b - - 0 1");
    EXPECT_EQ(st().blackCheckers, sq("c6"));
    EXPECT_EQ(st().blackKingBlockers, 0u);
    set("4k3/3n4/8/1B6/8/8/8/K7 b - - 0 1");
    EXPECT_EQ(st().blackKingBlockers, sq("d7"));
    EXPECT_EQ(fx.pos.blackKingPinner[ref::squareOf("d7")], ref::squareOf("b5"));

    // Black sliders pin against the White king, a queen on both kinds of line.
    set("k7/8/8/q7/8/8/3P4/4K2r w - - 0 1");
    EXPECT_EQ(st().whiteKingBlockers, sq("d2"));
    EXPECT_EQ(fx.pos.whiteKingPinner[ref::squareOf("d2")], ref::squareOf("a5"));
    EXPECT_EQ(st().whiteCheckers, sq("h1"));
}

// Every field against a square-by-square computation, over many positions:
// computed at once, and in the parts the search uses (the checks, blockers
// and pinners first, each attack set when it is first read, the one left
// over by the whole-set step). Fields that a step must not write are
// scrambled before it and must come out scrambled.
TEST_F(AttackInfo, MatchesRayWalksOverRandomPositions) {
    constexpr Bitboard Scrambled = 0x5A5A5A5A5A5A5A5AULL;
    constexpr std::uint8_t NoPinner = 0xEE;
    const auto scramble = [](PlyState& s) {
        s.whiteAttacks = s.blackAttacks = Scrambled;
        s.whiteCheckers = s.blackCheckers = s.whiteKingBlockers = s.blackKingBlockers = Scrambled;
    };
    for (const ref::Board& b : ref::samplePositions(60, 3000)) {
        ref::build(b, fx);
        SCOPED_TRACE(ref::toFen(b));
        PlyState& state = *fx.pos.current;
        for (int way = 0; way < 3; ++way) {
            SCOPED_TRACE(way == 0 ? "at once" : way == 1 ? "White's set read first" : "Black's set read first");
            std::memset(fx.pos.whiteKingPinner, NoPinner, 64);
            std::memset(fx.pos.blackKingPinner, NoPinner, 64);
            scramble(state);
            if (way == 0) {
                eval::computeAttackInfo(fx.pos);
                EXPECT_FALSE(state.attackSetsPending);
            } else {
                eval::computeCheckInfo(fx.pos);
                EXPECT_EQ(state.attackSetsPending, attackSetBit<White> | attackSetBit<Black>);
                EXPECT_EQ(state.whiteAttacks, Scrambled);
                EXPECT_EQ(state.blackAttacks, Scrambled);
            }
            Bitboard blockersSeen[2] = {0, 0};
            for (int color = 0; color < 2; ++color) {
                const int king = ref::kingSquare(b, color ^ 1);
                Bitboard checkers = 0, blockers = 0;
                for (int s = 0; s < 64; ++s) {
                    const int c = b.sq[s];
                    if (!c || ref::colorOfCode(c) != color) continue;
                    if ((ref::attacksFrom(b, s) >> king) & 1) checkers |= 1ULL << s;
                    // Walk from the king toward a slider on one of its lines.
                    const int df = (s & 7) - (king & 7), dr = (s >> 3) - (king >> 3);
                    const bool straight = df == 0 || dr == 0, diagonal = df == dr || df == -dr;
                    if (s == king || !((straight && ref::movesStraight(c)) || (diagonal && ref::movesDiagonally(c))))
                        continue;
                    const int stepF = (df > 0) - (df < 0), stepR = (dr > 0) - (dr < 0);
                    int between = 0, only = -1;
                    for (int t = king + stepF + 8 * stepR; t != s; t += stepF + 8 * stepR)
                        if (b.sq[t]) ++between, only = t;
                    if (between == 1) {
                        blockers |= 1ULL << only;
                        const std::uint8_t* pinners = color == 0 ? fx.pos.blackKingPinner : fx.pos.whiteKingPinner;
                        EXPECT_EQ(pinners[only], s);
                    }
                }
                blockersSeen[color] = blockers;
                if (color == 0) {
                    EXPECT_EQ(state.blackCheckers, checkers);
                    EXPECT_EQ(state.blackKingBlockers, blockers);
                } else {
                    EXPECT_EQ(state.whiteCheckers, checkers);
                    EXPECT_EQ(state.whiteKingBlockers, blockers);
                }
            }
            // The pinner entries of other squares keep what they held.
            for (int s = 0; s < 64; ++s) {
                if (!((blockersSeen[0] >> s) & 1)) {
                    EXPECT_EQ(fx.pos.blackKingPinner[s], NoPinner) << s;
                }
                if (!((blockersSeen[1] >> s) & 1)) {
                    EXPECT_EQ(fx.pos.whiteKingPinner[s], NoPinner) << s;
                }
            }
            if (way == 1) {
                scramble(state);
                EXPECT_EQ(eval::attackSetOf<White>(fx.pos), ref::attacksBy(b, 0));
                EXPECT_EQ(state.attackSetsPending, attackSetBit<Black>);
                EXPECT_EQ(state.blackAttacks, Scrambled);
                EXPECT_EQ(eval::attackSetOf<Black>(fx.pos), ref::attacksBy(b, 1));
                EXPECT_FALSE(state.attackSetsPending);
            }
            if (way == 2) {
                scramble(state);
                EXPECT_EQ(eval::attackSetOf<Black>(fx.pos), ref::attacksBy(b, 1));
                EXPECT_EQ(state.attackSetsPending, attackSetBit<White>);
                EXPECT_EQ(state.whiteAttacks, Scrambled);
                state.blackAttacks = Scrambled;  // already computed: the whole-set step leaves it
                eval::computeAttackSets(fx.pos);
                EXPECT_FALSE(state.attackSetsPending);
                EXPECT_EQ(state.blackAttacks, Scrambled);
                state.blackAttacks = ref::attacksBy(b, 1);
            }
            if (way > 0) {
                for (Bitboard untouched :
                     {state.whiteCheckers, state.blackCheckers, state.whiteKingBlockers, state.blackKingBlockers})
                    EXPECT_EQ(untouched, Scrambled);
            }
            EXPECT_EQ(state.whiteAttacks, ref::attacksBy(b, 0));
            EXPECT_EQ(state.blackAttacks, ref::attacksBy(b, 1));
        }
        if (HasFailure()) break;
    }
}

}  // namespace
