// The evaluation driver: cache, pawn endings, the lazy estimate and its
// margins, the combination steps, the draw rules and the gain update.
#include <gtest/gtest.h>

#include "eval/pieces.h"
#include "eval_support.h"
#include "support/run_engine.h"

namespace {

using namespace board;
using evaltest::setUp;

constexpr int Lo = eval::WidestLo, Hi = eval::WidestHi;

Move play(Position& p, const char* text) {
    const Move m = textToMove(text, p);
    if (whiteToMove(p))
        makeMove<White>(p, m);
    else
        makeMove<Black>(p, m);
    return m;
}

void takeBack(Position& p, Move m) { unmakeLastMove(p, m); }

// Full evaluation of a freshly set-up position, as the set-up computes it.
int scoreOf(const std::string& fen) {
    eval::clearEvalCache();
    return setUp(fen).current->evalScore;
}

int whiteView(const Position& p) { return whiteToMove(p) ? p.current->evalScore : -p.current->evalScore; }

TEST(Evaluation, SecondEvaluationOfAPositionComesFromTheCache) {
    eval::clearEvalCache();
    Position& p = setUp("r1bq1rk1/pp2nppp/2n1p3/3pP3/3P4/P1PB1N2/2Q2PPP/R1B1K2R b KQ - 1 11");
    const int first = p.current->evalScore;
    const int material = eval::lookupMaterial(p).value;
    EXPECT_EQ(p.current->positionalScore, -first - material);
    eval::evaluate(p, Lo, Hi, 0);
    EXPECT_EQ(p.current->evalScore, first);
    EXPECT_EQ(p.current->lazyEvalCount, 0);

    // A different value planted in the entry comes back, with its positional part.
    eval::EvalCacheEntry& e = eval::EvalCache[p.current->key & 0x7FFF];
    e.word0 = (e.word0 & 0xFFFF0000u) | static_cast<std::uint16_t>(first + 7);
    eval::evaluate(p, Lo, Hi, 0);
    EXPECT_EQ(p.current->evalScore, first + 7);
    EXPECT_EQ(p.current->positionalScore, -(first + 7) - material);
    // A key differing in bits 16-31 misses.
    e.word0 ^= 0x00010000u;
    eval::evaluate(p, Lo, Hi, 0);
    EXPECT_EQ(p.current->evalScore, first);
}

TEST(Evaluation, PawnEndingsAreEvaluatedInFullAndCached) {
    eval::clearEvalCache();
    Position& p = setUp("8/8/4k3/8/8/8/4PK2/8 w - - 0 1");
    EXPECT_EQ(p.current->lazyEvalCount, 1);
    EXPECT_EQ(p.current->positionalScore, 0);
    const int v = p.current->evalScore;
    eval::evaluate(p, Lo, Hi, 0);
    EXPECT_EQ(p.current->evalScore, v);
    EXPECT_EQ(p.current->lazyEvalCount, 0);  // answered by the cache
}

TEST(Evaluation, WidestWindowNeverEstimatesLazily) {
    for (const std::string& fen : evaltest::perftFens()) {
        Position& p = setUp(fen);
        evaltest::walkTree(p, 2, [&](Position& q) {
            const int phase = eval::materialPhaseOf(q.current->material);
            ASSERT_LE(q.current->lazyEvalCount, phase == 0 ? 1 : 0) << evaltest::toFen(q);
        });
    }
}

// The estimate is the previous positional score plus the move's blended
// piece-square change plus the material value. From the start (positional
// score 0, equal material, the opening half alone at full phase) it is
// worked out by hand from the piece-square rules: a pawn on e2 counts
// 5 - 3 = 2, on e4 5 - 1 = 4, so 1. e4 is estimated at 2; Black's mirrored
// 1... e5 cancels it (0); after 1. d4 d5 (the same, 0) a knight from g1
// (-10 - 32 = -42) to f3 (1 + 6 = 7) adds 49.
constexpr int EstimateAfterE4 = 2, EstimateAfterE4E5 = 0, EstimateAfterD4D5Nf3 = 49;

TEST(Evaluation, LazyEstimateOutsideTheWindowWithGrowingMargins) {
    eval::clearEvalCache();
    Position& p = setUp(StartFen);
    // White's move, Black to move; the window (White's view) lies far above.
    const Move m1 = play(p, "e2e4");
    eval::evaluate(p, 1000, 1001, m1);
    ASSERT_EQ(p.current->lazyEvalCount, 1);
    const int e1 = EstimateAfterE4;
    EXPECT_EQ(p.current->evalScore, -e1);
    EXPECT_EQ(p.current->positionalScore, e1);
    PlyState fresh = *p.current;
    eval::computeAttackInfo(p);
    EXPECT_EQ(fresh.whiteAttacks, p.current->whiteAttacks);
    EXPECT_EQ(fresh.blackCheckers, p.current->blackCheckers);

    // Black's move, White to move; the window is Black's view. The estimate
    // E2 exceeds -lo by 10, less than the margin of 16 after one lazy ply.
    const Move m2 = play(p, "e7e5");
    const int e2 = EstimateAfterE4E5;
    eval::evaluate(p, 20 - e2, 20 - e2, m2);  // 20 beyond the window: lazy
    EXPECT_EQ(p.current->lazyEvalCount, 2);
    EXPECT_EQ(p.current->evalScore, e2);
    eval::evaluate(p, 10 - e2, 10 - e2, m2);  // inside the margin: full
    EXPECT_EQ(p.current->lazyEvalCount, 0);

    // Margin 32 after two lazy plies.
    takeBack(p, m2);
    takeBack(p, m1);
    eval::clearEvalCache();
    eval::evaluate(p, Lo, Hi, 0);
    const Move n1 = play(p, "d2d4");
    eval::evaluate(p, 1000, 1001, n1);
    const Move n2 = play(p, "d7d5");
    eval::evaluate(p, -2000, -1999, n2);
    ASSERT_EQ(p.current->lazyEvalCount, 2);
    const Move n3 = play(p, "g1f3");
    const int e3 = EstimateAfterD4D5Nf3;
    eval::evaluate(p, e3 - 30, e3 - 30, n3);  // Black to move: E > hi + 30 < 32
    EXPECT_EQ(p.current->lazyEvalCount, 0);
    takeBack(p, n3);
    eval::clearEvalCache();
    play(p, "g1f3");
    eval::evaluate(p, e3 - 40, e3 - 40, n3);
    EXPECT_EQ(p.current->lazyEvalCount, 3);
    EXPECT_EQ(p.current->evalScore, -e3);
}

TEST(Evaluation, LoneMinorWithOnePawnFileIsNeverEstimated) {
    // Each side's lone minor, with a window far from the drawn score.
    const struct {
        const char* fen;
        const char* move;
    } cases[] = {{"k7/P7/8/8/8/8/8/K1N5 w - - 0 1", "a1b2"}, {"k1n5/8/8/8/8/8/p7/K7 b - - 0 1", "a8b7"}};
    for (const auto& c : cases) {
        eval::clearEvalCache();
        Position& p = setUp(c.fen);
        const Move m = play(p, c.move);
        eval::evaluate(p, 5000, 5001, m);
        EXPECT_EQ(p.current->lazyEvalCount, 0) << c.fen;
        EXPECT_EQ(p.current->evalScore, 0) << c.fen;
    }
}

TEST(Evaluation, FiftyMoveFade) {
    const std::string board = "r1bq1rk1/pp2nppp/2n1p3/3pP3/3P4/P1PB1N2/2Q2PPP/R1B1K2R w KQ - ";
    const int base = scoreOf(board + "0 11");
    ASSERT_NE(base, 0);
    EXPECT_EQ(scoreOf(board + "50 11"), base);
    EXPECT_EQ(scoreOf(board + "51 11"), base * 63 / 64);
    EXPECT_EQ(scoreOf(board + "100 11"), base * 14 / 64);
    EXPECT_EQ(scoreOf(board + "114 11"), 0);
    // Counts past 114 (a FEN may give them) fade to zero instead of flipping the sign.
    EXPECT_EQ(scoreOf(board + "200 11"), 0);
}

TEST(Evaluation, DrawRules) {
    struct Case {
        const char* what;
        const char* fen;
        bool drawn;
    };
    const Case cases[] = {
        {"knight and a7 pawn, king in the corner", "k7/P7/8/8/8/8/8/K1N5 w - - 0 1", true},
        {"knight and a7 pawn, king on b8", "1k6/P7/8/8/8/8/8/K1N5 b - - 0 1", true},
        {"knight and b7 pawn", "k7/1P6/8/8/8/8/8/K1N5 b - - 0 1", false},
        {"knight and h2 pawn for Black, king on g1", "8/8/k7/8/8/8/7p/1n4K1 w - - 0 1", true},
        {"light bishop and h pawns, king g8", "6k1/8/8/8/7P/8/7P/K2B4 w - - 0 1", true},
        {"dark bishop and h pawns, king g8", "6k1/8/8/8/7P/8/7P/K3B3 w - - 0 1", false},
        {"light bishop, h5 against h6 and g7", "6k1/6p1/7p/7P/8/8/8/K2B4 w - - 0 1", false},
        {"dark bishop and a pawns, king b8", "1k6/8/8/P7/8/8/P7/K3B3 w - - 0 1", true},
        {"Black's dark bishop and h pawns, king g1", "k2b4/7p/8/7p/8/8/8/6K1 b - - 0 1", true},
        {"Black's light bishop and h pawns, king g1", "k3b3/7p/8/7p/8/8/8/6K1 b - - 0 1", false},
        {"lone bishop without pawns", "4k3/8/8/8/8/8/8/2B1K3 w - - 0 1", true},
        {"Black's lone knight without pawns", "1n2k3/8/8/8/8/8/8/4K3 w - - 0 1", true},
        {"stalemated Black", "7k/7p/4Q1PP/8/8/8/8/1K6 b - - 0 1", true},
        {"the same with White to move", "7k/7p/4Q1PP/8/8/8/8/1K6 w - - 0 1", false},
        {"stalemated White", "1k6/8/8/8/8/4q1pp/7P/7K w - - 0 1", true},
    };
    for (const Case& c : cases) {
        const int v = scoreOf(c.fen);
        if (c.drawn)
            EXPECT_EQ(v, 0) << c.what;
        else
            EXPECT_NE(v, 0) << c.what;
    }
}

TEST(Evaluation, BishopAndKnightMateDrivesToTheBishopsCorner) {
    // Light-square bishop: a8 and h1 are the mating corners.
    const int right = scoreOf("k7/8/8/8/8/8/8/1B2K1N1 w - - 0 1");
    const int wrong = scoreOf("7k/8/8/8/8/8/8/1B2K1N1 w - - 0 1");
    EXPECT_GE(right - wrong, 100);
    // The same seen from Black's side with a dark-square bishop.
    EXPECT_EQ(scoreOf("1b2k1n1/8/8/8/8/8/8/K7 b - - 0 1"), right);
}

TEST(Evaluation, PassedPawnsOfEitherSideEnterTheFullEvaluation) {
    // Exact scores (side to move's view) of structures with passed pawns
    // for White alone, for Black alone and for both, each moved by its
    // passed-pawn terms.
    struct Case {
        const char* fen;
        int score;
    } cases[] = {
        {"k6n/8/3P4/8/8/8/8/N6K w - - 0 1", 72},
        {"r5k1/5ppp/8/8/1p6/8/5PPP/3R2K1 b - - 0 1", 123},
        {"6k1/5ppp/8/p2P4/8/8/5PPP/2R3K1 w - - 0 1", 639},
    };
    for (const Case& c : cases) EXPECT_EQ(scoreOf(c.fen), c.score) << c.fen;
}

TEST(Evaluation, PositionalScoreIsTheEvaluationLessMaterial) {
    for (const char* fen : {"r1bq1rk1/pp2nppp/2n1p3/3pP3/3P4/P1PB1N2/2Q2PPP/R1B1K2R b KQ - 1 11",
                            "1r4k1/5ppp/8/8/8/8/1R3PPP/6K1 w - - 0 1", StartFen}) {
        eval::clearEvalCache();
        Position& p = setUp(fen);
        EXPECT_EQ(p.current->positionalScore, whiteView(p) - eval::lookupMaterial(p).value) << fen;
        EXPECT_EQ(p.current->lazyEvalCount, 0);
    }
}

std::int16_t& gainEntry(const Position& p, Move m) {
    return eval::GainTable[p.threadIndex][p.board[moveTo(m)]][m & 0xFFF];
}

TEST(Evaluation, GainUpdateAfterQuietMovesOfFullyEvaluatedParents) {
    eval::clearEvalCache();
    eval::clearGainTable();
    Position& p = setUp(StartFen);
    const int before = p.current->positionalScore;
    Move m = play(p, "g1f3");
    gainEntry(p, m) = -1000;
    eval::evaluate(p, Lo, Hi, m);
    const int gain = p.current->positionalScore - before;  // White moved
    EXPECT_EQ(gainEntry(p, m), gain);
    // A smaller gain lowers a larger entry by one (here through the cache).
    gainEntry(p, m) = static_cast<std::int16_t>(gain + 5);
    eval::evaluate(p, Lo, Hi, m);
    EXPECT_EQ(gainEntry(p, m), gain + 4);

    // Black's move: the gain is seen from Black's side.
    const int parent = p.current->positionalScore;
    const Move b = play(p, "b8c6");
    gainEntry(p, b) = -1000;
    eval::evaluate(p, Lo, Hi, b);
    EXPECT_EQ(gainEntry(p, b), parent - p.current->positionalScore);
}

TEST(Evaluation, NoGainUpdateAfterCapturesLazyOrPawnEndingParents) {
    eval::clearEvalCache();
    eval::clearGainTable();
    // A capture.
    Position& p = setUp("rnbqkbnr/ppp1pppp/8/3p4/4P3/8/PPPP1PPP/RNBQKBNR w KQkq - 0 2");
    Move m = play(p, "e4d5");
    gainEntry(p, m) = 77;
    eval::evaluate(p, Lo, Hi, m);
    EXPECT_EQ(gainEntry(p, m), 77);
    takeBack(p, m);

    // A lazily estimated parent.
    m = play(p, "g1f3");
    eval::evaluate(p, 5000, 5001, m);
    ASSERT_EQ(p.current->lazyEvalCount, 1);
    const Move b = play(p, "b8c6");
    gainEntry(p, b) = 77;
    eval::evaluate(p, Lo, Hi, b);
    EXPECT_EQ(p.current->lazyEvalCount, 0);
    EXPECT_EQ(gainEntry(p, b), 77);

    // A pawn-ending parent; the promotion makes a full evaluation.
    Position& q = setUp("8/4P3/8/8/8/2k5/8/K7 w - - 0 1");
    ASSERT_EQ(q.current->lazyEvalCount, 1);
    const Move promo = play(q, "e7e8q");
    gainEntry(q, promo) = 77;
    eval::evaluate(q, Lo, Hi, promo);
    EXPECT_EQ(q.current->lazyEvalCount, 0);
    EXPECT_EQ(gainEntry(q, promo), 77);
}

}  // namespace

namespace {

std::vector<std::string> evalToolLines(const std::string& position) {
    const auto run = testsupport::runEngine({}, "tarvosk-eval", {position});
    EXPECT_EQ(run.status, 0) << run.errors;
    return run.lines;
}

TEST(EvaluationTool, PrintsMaterialPawnsAndTheSetUpsEvaluation) {
    auto lines = evalToolLines("startpos");
    ASSERT_GE(lines.size(), 3u);
    EXPECT_EQ(lines[0], "material 0 128 0x03");
    EXPECT_EQ(lines[1], "pawns 0 0");
    EXPECT_EQ(lines.back(), "eval 0");

    // King and pawn against king: the king on the sixth rank in front of its
    // pawn wins, scoring 250 + 75 x rank index + the endgame piece-square sum.
    const std::string kpk = "4k3/8/4K3/4P3/8/8/8/8 w - - 0 1";
    lines = evalToolLines(kpk);
    ASSERT_GE(lines.size(), 3u);
    EXPECT_EQ(lines[0], "material 125 184 0x1c");
    Position& p = setUp(kpk);
    EXPECT_EQ(lines.back(), "eval " + std::to_string(p.current->evalScore));
    const int psqEndgame = endgameOf(p.current->psqScore);
    EXPECT_EQ(p.current->evalScore, 250 + 75 * 4 + psqEndgame);

    // Through "moves", from Black's point of view after 1. e4.
    lines = evalToolLines("startpos moves e2e4");
    Position& q = setUp(StartFen);
    const Move m = play(q, "e2e4");
    eval::clearEvalCache();
    eval::evaluate(q, Lo, Hi, m);
    EXPECT_EQ(lines.back(), "eval " + std::to_string(q.current->evalScore));
    EXPECT_LT(q.current->evalScore, 0);
}

}  // namespace
