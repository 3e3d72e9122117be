// Passed-pawn terms with pieces on the board, and the pawn-ending evaluator:
// exact values, the race and square rules, the rook-pawn draws, the KPK
// verdicts, and colour symmetry.
#include "eval/passed.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "eval/eval_support.h"
#include "eval/kpk.h"

namespace {

using namespace board;
using eval::PawnEntry;

Bitboard flipped(Bitboard b) { return __builtin_bswap64(b); }

// Passed-pawn terms of a position with pieces, from White's point of view,
// with the attack sets the piece pass would leave.
PackedScore passedTermsOf(const std::string& fen, int slot = 0) {
    Position& p = evaltest::setUp(fen, slot);
    eval::lookupMaterial(p);
    eval::computeAttackInfo(p);
    PawnEntry pawns;
    eval::computePawnEntry(p, pawns);
    PackedScore score = 0;
    eval::passedPawnTerms(p, pawns, score);
    return score;
}

// The pawn-ending evaluation of a position (side to move's point of view),
// handed a pawn entry of some other structure so that it computes its own.
Position& pawnEnding(const std::string& fen, int slot = 0) {
    Position& p = evaltest::setUp(fen, slot);
    const eval::MaterialLookup m = eval::lookupMaterial(p);
    PawnEntry stale{};
    stale.check = p.current->pawnKey ^ 1;
    p.current->evalScore = 12345;
    eval::evaluatePawnEnding(p, m.value, m.evalScale, stale);
    return p;
}

// The scaled material and positional base of a pawn ending before its
// special rules, side to move's point of view.
int pawnEndingBase(const std::string& fen) {
    Position& p = evaltest::setUp(fen);
    const eval::MaterialLookup m = eval::lookupMaterial(p);
    PawnEntry pawns;
    eval::computePawnEntry(p, pawns);
    const int v = endgameOf(pawns.pawnScore) + endgameOf(p.current->psqScore);
    const int white = (m.value + v) * m.evalScale / 128;
    return whiteToMove(p) ? white : -white;
}

class PassedPawns : public ::testing::Test {
protected:
    static void SetUpTestSuite() { evaltest::initEvaluation(); }
};

TEST_F(PassedPawns, PathTermsByRankAndBlockers) {
    struct Case {
        const char* fen;
        int opening, endgame;
    };
    const Case cases[] = {
        // One knight each, kings far away: every column of the table, by rank.
        {"k6n/3P4/8/8/8/8/8/N6K w - - 0 1", 55, 110},
        {"k6n/8/3P4/8/8/8/8/N6K w - - 0 1", 31, 60},
        {"k6n/8/8/3P4/8/8/8/N6K w - - 0 1", 12, 23},
        {"k6n/8/8/8/3P4/8/8/N6K w - - 0 1", 1, 2},
        {"k6n/8/8/8/8/3P4/8/N6K w - - 0 1", 0, 0},
        // A Black knight controlling the path; a White knight taking the control back.
        {"k4n2/8/3P4/8/8/8/8/N6K w - - 0 1", 21, 40},
        {"k4n2/8/3P1N2/8/8/8/8/7K w - - 0 1", 31, 60},
        // An enemy piece, then an own piece, ahead of the pawn.
        {"k2n4/8/3P4/8/8/8/8/N6K w - - 0 1", 16, 30},
        {"k2N4/8/3P4/8/8/8/8/n6K w - - 0 1", 28, 55},
        // A blocked front square.
        {"k6n/3n4/3P4/8/8/8/8/N6K w - - 0 1", 13, 25},
    };
    for (const Case& c : cases) {
        const PackedScore s = passedTermsOf(c.fen);
        EXPECT_EQ(openingOf(s), c.opening) << c.fen;
        EXPECT_EQ(endgameOf(s), c.endgame) << c.fen;
    }
}

TEST_F(PassedPawns, RookAndQueenEndings) {
    struct Case {
        const char* fen;
        int opening, endgame;
    };
    const Case cases[] = {
        // A rook in front of its seventh-rank pawn costs (100, 100).
        {"R7/P5k1/8/8/8/8/6K1/r7 w - - 0 1", -55, -10},
        // Sixth rank: (25, 25).
        {"6k1/R7/P7/8/8/8/6K1/r7 w - - 0 1", -25 + 15 + 10, -25 + 30 + 20},
        // The king in front of its pawn, cut off on the a file by a rook on b: 2^(5-1) off the endgame.
        {"K7/8/P7/4k3/8/8/1r6/7R w - - 0 1", 3 + 15 + 10, -16 + 5 + 30 + 20},
        // The same king without the cutting rook.
        {"K7/8/P7/4k3/8/8/2r5/7R w - - 0 1", 3 + 15 + 10, 5 + 30 + 20},
        // Queen ending: the queen on the promotion square, then the queen-ending bonus.
        {"Q7/P5k1/8/8/8/8/6K1/q7 w - - 0 1", 75, 120},
    };
    for (const Case& c : cases) {
        const PackedScore s = passedTermsOf(c.fen);
        EXPECT_EQ(openingOf(s), c.opening) << c.fen;
        EXPECT_EQ(endgameOf(s), c.endgame) << c.fen;
    }
}

// Black's terms are White's mirrored and subtracted.
TEST_F(PassedPawns, MirroredTwinsScoreOpposite) {
    std::vector<std::string> fens = evaltest::perftFens();
    for (const char* extra :
         {"K7/8/P7/4k3/8/8/1r6/7R w - - 0 1", "Q7/P5k1/8/8/8/8/6K1/q7 w - - 0 1", "6k1/R7/P7/8/8/8/6K1/r7 w - - 0 1",
          "k2n4/8/3P4/8/8/8/8/N6K w - - 0 1", "8/1p4k1/2r5/P2p4/1P1R2P1/5K2/8/8 b - - 0 1",
          "4q1k1/1P3ppp/8/3p4/8/8/5PPP/2Q3K1 w - - 0 1"})
        fens.push_back(extra);
    int nonZero = 0;
    for (const std::string& fen : fens) {
        Position& root = evaltest::setUp(fen);
        evaltest::walkTree(root, 1, [&](Position& p) {
            const std::string here = evaltest::toFen(p), twin = evaltest::toFen(p, true);
            const PackedScore a = passedTermsOf(here, 1);
            const PackedScore b = passedTermsOf(twin, 1);
            ASSERT_EQ(a, -b) << here;
            nonZero += a != 0;
        });
    }
    EXPECT_GT(nonZero, 50);
}

class PawnEnding : public ::testing::Test {
protected:
    static void SetUpTestSuite() { evaltest::initEvaluation(); }
};

// Race bonuses on top of the scaled base, side to move's point of view.
TEST_F(PawnEnding, UnstoppablePawnsAndTheRace) {
    struct Case {
        const char* fen;
        int race;
    };
    const Case cases[] = {
        // e5 runs, the Black king on a1 is outside its square either way.
        {"8/8/8/4P3/8/8/P7/k6K w - - 0 1", 350},
        {"8/8/8/4P3/8/8/P7/k6K b - - 0 1", -350},
        // From a5 the Black king catches e5 only when it has the move.
        {"8/8/8/k3P3/8/8/7P/7K w - - 0 1", 350},
        {"8/8/8/k3P3/8/8/7P/7K b - - 0 1", 0},
        // Escorted by its own king (d7 is an escort square of e5, c7 is not).
        {"6k1/3K4/8/4P3/8/8/7P/8 w - - 0 1", 350},
        {"6k1/2K5/8/4P3/8/8/7P/8 w - - 0 1", 0},
        {"1K6/P7/8/8/4k3/8/7P/8 w - - 0 1", 450},
        // A Black pawn close to promotion spoils the race: below the fifth rank
        // it does, on the fifth it does not.
        {"8/8/8/4P3/8/7p/P7/k6K w - - 0 1", 0},
        {"8/8/8/4P3/7p/8/P7/k6K w - - 0 1", 0},
        {"8/8/8/4P2p/8/8/P7/k6K w - - 0 1", 350},
        // Equal runners: no bonus for either side, whoever moves.
        {"7K/8/8/1P6/6p1/8/8/k7 w - - 0 1", 0},
        {"7K/8/8/1P6/6p1/8/8/k7 b - - 0 1", 0},
        // Black's runner two ranks ahead wins the race even against White's move;
        // one rank ahead is enough with Black to move.
        {"7K/8/8/1P6/8/8/6p1/k7 w - - 0 1", -450},
        {"7K/8/8/1P6/8/8/6p1/k7 b - - 0 1", 450},
        {"7K/8/8/1P6/8/6p1/8/k7 w - - 0 1", 0},
        {"7K/8/8/1P6/8/6p1/8/k7 b - - 0 1", 400},
    };
    for (const Case& c : cases) {
        const int base = pawnEndingBase(c.fen);
        EXPECT_EQ(pawnEnding(c.fen).current->evalScore, base + c.race) << c.fen << " base " << base;
    }
}

TEST_F(PawnEnding, RookPawnsAgainstTheCornerAreDrawn) {
    for (const char* fen :
         {"6k1/8/8/7P/7P/8/8/K7 w - - 0 1", "7k/8/8/7P/7P/7P/8/K7 b - - 0 1", "8/7k/7P/7P/8/8/8/K7 w - - 0 1",
          "8/6k1/8/8/7P/7P/p7/1K6 w - - 0 1", "1k6/8/8/P7/P7/8/8/7K w - - 0 1", "k7/8/8/8/7p/7p/8/6K1 b - - 0 1",
          "k7/8/8/8/p7/p7/8/1K6 w - - 0 1"}) {
        EXPECT_EQ(pawnEnding(fen).current->evalScore, 0) << fen;
    }
    // The same pawns with the defending king away from the corner win.
    EXPECT_GT(pawnEnding("4k3/8/8/7P/7P/8/8/K7 w - - 0 1").current->evalScore, 0);
    EXPECT_LT(pawnEnding("4k3/8/8/7P/7P/8/8/K7 b - - 0 1").current->evalScore, 0);
    EXPECT_LT(pawnEnding("k7/8/8/8/7p/7p/8/4K3 w - - 0 1").current->evalScore, 0);
}

// King and pawn against king: the bitbase decides, the piece-square value of
// the position and the pawn's rank set the size of a win.
TEST_F(PawnEnding, SinglePawnFollowsTheBitbase) {
    struct Case {
        const char* fen;
        int sign;  // +1 win for the side to move, -1 loss, 0 draw
        int pawnRank;
    };
    const Case cases[] = {
        {"4k3/8/4K3/4P3/8/8/8/8 w - - 0 1", 1, 4}, {"4k3/8/4K3/4P3/8/8/8/8 b - - 0 1", -1, 4},
        {"8/3k4/8/3K4/3P4/8/8/8 w - - 0 1", 0, 3}, {"8/3k4/8/3K4/3P4/8/8/8 b - - 0 1", -1, 3},
        {"8/8/8/3p4/3k4/8/3K4/8 b - - 0 1", 0, 3}, {"8/8/8/3p4/3k4/8/3K4/8 w - - 0 1", -1, 3},
        {"4k3/4P3/4K3/8/8/8/8/8 w - - 0 1", 1, 6}, {"4k3/4P3/4K3/8/8/8/8/8 b - - 0 1", 0, 6},  // stalemate
        {"7k/8/6K1/7P/8/8/8/8 w - - 0 1", 0, 4},
    };
    for (const Case& c : cases) {
        Position& p = pawnEnding(c.fen);
        const int psq = endgameOf(p.current->psqScore) * (whiteToMove(p) ? 1 : -1);
        const int size = 75 * c.pawnRank + 250;
        const int expected = c.sign == 0 ? 0 : psq + c.sign * size;
        EXPECT_EQ(p.current->evalScore, expected) << c.fen;
    }
}

// Over a spread of king and pawn against king positions, both sides to move,
// the bitbase alone decides between the size of a win and 0 (rook pawns with
// the defender in the corner included: the lookup comes after that rule).
TEST_F(PawnEnding, SinglePawnSweepFollowsTheBitbase) {
    std::uint64_t seed = 12345;
    auto next = [&seed](int n) {
        seed = seed * 6364136223846793005ULL + 1442695040888963407ULL;
        return static_cast<int>((seed >> 33) % n);
    };
    int checked = 0, wins = 0, draws = 0;
    while (checked < 3000) {
        const Square K = next(64), k = next(64), pawn = 8 + next(48);
        const bool white = next(2) == 0;
        if (K == k || K == pawn || k == pawn || (kingAttacks[K] & squareBit[k])) continue;
        if (white && (blackPawnAttackers[pawn] & squareBit[k])) continue;  // defender in check
        std::string rows[8];
        for (auto& row : rows) row = "........";
        rows[K >> 3][K & 7] = 'K';
        rows[k >> 3][k & 7] = 'k';
        rows[pawn >> 3][pawn & 7] = 'P';
        std::string fen;
        for (int r = 7; r >= 0; --r) {
            int empty = 0;
            for (char ch : rows[r]) {
                if (ch == '.') {
                    ++empty;
                    continue;
                }
                if (empty) fen += char('0' + empty);
                empty = 0;
                fen += ch;
            }
            if (empty) fen += char('0' + empty);
            if (r) fen += '/';
        }
        fen += white ? " w - - 0 1" : " b - - 0 1";
        // The sign rules come first; the race can only widen a lead here.
        const int base = pawnEndingBase(fen);
        if (white ? base <= 0 : base >= 0) continue;
        Position& p = pawnEnding(fen);
        const bool win = white ? eval::kpkMoverWins(K, k, pawn) : eval::kpkWaiterWins(K, k, pawn);
        const int size = endgameOf(p.current->psqScore) + 75 * (pawn >> 3) + 250;
        ASSERT_EQ(p.current->evalScore, win ? (white ? size : -size) : 0) << fen;
        ++checked;
        wins += win;
        draws += !win;
    }
    EXPECT_GT(wins, 500);
    EXPECT_GT(draws, 300);
}

TEST_F(PawnEnding, AttackInformationOfPawnsAndKings) {
    // The White pawn on f6 attacks the Black king on g7: a checker; the
    // kings stand apart.
    Position& p = pawnEnding("8/6k1/5P2/8/8/3p4/8/3K4 b - - 0 1");
    const PlyState& st = *p.current;
    auto sq = [](const char* n) { return squareBit[(n[0] - 'a') + 8 * (n[1] - '1')]; };
    EXPECT_EQ(st.blackCheckers, sq("f6"));
    EXPECT_EQ(st.whiteCheckers, 0u);
    EXPECT_EQ(st.whiteAttacks, kingAttacks[3] | sq("e7") | sq("g7"));
    EXPECT_EQ(st.blackAttacks, kingAttacks[54] | sq("c2") | sq("e2"));
    EXPECT_EQ(st.whiteKingBlockers | st.blackKingBlockers, 0u);
    // Pawns on the edge files attack inwards only.
    Position& e = pawnEnding("7k/8/8/p6p/P6P/8/8/K7 w - - 0 1");
    EXPECT_EQ(e.current->whiteAttacks, kingAttacks[0] | sq("b5") | sq("g5"));
    EXPECT_EQ(e.current->blackAttacks, kingAttacks[63] | sq("b4") | sq("g4"));
    // Kings side by side look like checks of each other (the king has just
    // stepped next to the other one).
    Position& q = evaltest::setUp("8/8/8/8/3k4/2p2K2/3P4/8 w - - 0 1");
    makeMove<White>(q, makeMoveCode(21, 20));
    PawnEntry stale{};
    eval::evaluatePawnEnding(q, 0, 128, stale);
    EXPECT_EQ(q.current->whiteCheckers, sq("d4"));
    EXPECT_EQ(q.current->blackCheckers, sq("e3"));
    // A Black pawn checks the White king.
    Position& r = pawnEnding("8/8/8/5k2/8/3p4/4K3/8 w - - 0 1");
    EXPECT_EQ(r.current->whiteCheckers, sq("d3"));
}

// A pawn ending and its colour-mirrored twin get the same score for the side
// to move and mirrored attack information, over whole trees of positions.
TEST_F(PawnEnding, MirroredTwinsAgree) {
    const char* roots[] = {
        "8/8/8/4P3/8/8/P7/k6K w - - 0 1",
        "8/8/8/k3P3/8/8/7P/7K b - - 0 1",
        "7K/8/8/1P6/8/8/6p1/k7 w - - 0 1",
        "7K/8/8/1P6/8/6p1/8/k7 b - - 0 1",
        "6k1/8/8/7P/7P/8/8/K7 w - - 0 1",
        "8/3k4/8/3K4/3P4/8/8/8 w - - 0 1",
        "8/pp3k2/2p3p1/3p3p/3P3P/2P3P1/PP3K2/8 w - - 0 1",
        "8/5pk1/6p1/1p5p/1P3P1P/6P1/6K1/8 b - - 0 1",
        "8/2k5/1p6/1P1K4/8/8/8/8 w - - 0 1",
        "1K6/P7/8/8/4k3/8/7P/8 w - - 0 1",
    };
    int positions = 0, nonZero = 0;
    for (const char* fen : roots) {
        Position& root = evaltest::setUp(fen);
        evaltest::walkTree(root, 3, [&](Position& p) {
            if (eval::materialPhaseOf(p.current->material) != 0) return;  // after a promotion
            const std::string here = evaltest::toFen(p), twin = evaltest::toFen(p, true);
            const PlyState a = *pawnEnding(here, 1).current;
            const PlyState b = *pawnEnding(twin, 1).current;
            ASSERT_EQ(a.evalScore, b.evalScore) << here;
            ASSERT_EQ(a.whiteAttacks, flipped(b.blackAttacks)) << here;
            ASSERT_EQ(a.blackAttacks, flipped(b.whiteAttacks)) << here;
            ASSERT_EQ(a.whiteCheckers, flipped(b.blackCheckers)) << here;
            ASSERT_EQ(a.blackCheckers, flipped(b.whiteCheckers)) << here;
            ++positions;
            nonZero += a.evalScore != 0;
        });
    }
    EXPECT_GT(positions, 1000);
    EXPECT_GT(nonZero, positions / 2);
}

// The driver hands pawn endings to this evaluator: same score through evaluate.
TEST_F(PawnEnding, TheDriverUsesIt) {
    for (const char* fen : {"4k3/8/4K3/4P3/8/8/8/8 b - - 0 1", "7K/8/8/1P6/8/8/6p1/k7 w - - 0 1"}) {
        const int direct = pawnEnding(fen).current->evalScore;
        Position& p = evaltest::setUp(fen);
        eval::clearEvalCache();
        eval::evaluate(p, eval::WidestLo, eval::WidestHi, 0);
        EXPECT_EQ(p.current->evalScore, direct) << fen;
    }
}

}  // namespace
