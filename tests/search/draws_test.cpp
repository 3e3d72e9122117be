// Draws that decide the move, through the whole engine process: a lost side
// that takes a perpetual check or steps back into a game position, a
// winning side that steers around one, the game positions that count with
// and without a clock, and the fifty-move rule one ply either side of its
// edge. The expected moves and scores are worked out by hand: a draw is
// exactly 0, a mate in n exactly "mate n".
#include <gtest/gtest.h>

#include <ostream>
#include <string>

#include "support/run_engine.h"
#include "support/test_helpers.h"

namespace {

using testsupport::Lines;

enum class Outcome {
    Exact,  // the final score is `score`
    Lost,   // below -300: no draw was found
    Mates,  // a mate for the side to move
};

struct DrawCase {
    const char* name;
    const char* position;
    const char* go;
    const char* move;  // the answer; with a leading '!' a move it must not be; nullptr: any
    Outcome outcome;
    const char* score;  // for Exact: "cp 0", "mate 2"
};

// White, a queen against two rooks that threaten mate, checks for ever:
// Qh5+ Kg8 Qe8+ Kh7 Qh5+ comes back to the position after the first check,
// and Black has no other move on the way. Only the repetition test turns
// the checks into a draw: without it the line scores as lost (the rule
// against taking back one's own last move does not decide it). The Black
// twin is the same board mirrored.
const char* const Perpetual = "fen 1nn5/6pk/8/8/8/8/rr6/3Q3K w - - 0 1";
const char* const PerpetualBlack = "fen 3q3k/RR6/8/8/8/8/6PK/1NN5 b - - 0 1";

// A queen down, White has played Nf3 and back while Black's king went a7
// and back: Nf3 again repeats the position after White's first move.
const char* const Shuffled = "fen kq6/8/8/8/8/8/6PP/6NK w - - 0 1 moves g1f3 a8a7 f3g1 a7a8";
const char* const ShuffledTwice = "fen kq6/8/8/8/8/8/6PP/6NK w - - 0 1 moves g1f3 a8a7 f3g1 a7a8 g1f3 a8a7 f3g1 a7a8";
const char* const ShuffledBlack = "fen 6nk/6pp/8/8/8/8/8/KQ6 b - - 0 1 moves g8f6 a1a2 f6g8 a2a1";

// The queen mates the bare king, but Qb6, the quickest way when the game
// has no history, now repeats the position after White's first move.
const char* const MateAround = "fen 8/8/8/8/8/k7/8/KQ6 w - - 0 1 moves b1b6 a3a4 b6b1 a4a3";
const char* const MateAroundTwice = "fen 8/8/8/8/8/k7/8/KQ6 w - - 0 1 moves b1b6 a3a4 b6b1 a4a3 b1b6 a3a4 b6b1 a4a3";

const DrawCase cases[] = {
    {"PerpetualCheckOfTheLostSide", Perpetual, "go depth 10", "d1h5", Outcome::Exact, "cp 0"},
    {"PerpetualCheckOfTheLostSideBlack", PerpetualBlack, "go depth 10", "d8h4", Outcome::Exact, "cp 0"},
    {"PerpetualCheckWithAClock", Perpetual, "go wtime 2000 btime 2000", "d1h5", Outcome::Exact, "cp 0"},

    // With a clock one earlier occurrence makes a draw; without one it
    // takes two.
    {"LostSideRepeatsAGamePositionWithAClock", Shuffled, "go wtime 2000 btime 2000", "g1f3", Outcome::Exact, "cp 0"},
    {"LostSideRepeatsAGamePositionBlack", ShuffledBlack, "go wtime 2000 btime 2000", "g8f6", Outcome::Exact, "cp 0"},
    {"OneOccurrenceIsNoDrawWithoutAClock", Shuffled, "go depth 8", nullptr, Outcome::Lost, nullptr},
    {"TwoOccurrencesAreADrawWithoutAClock", ShuffledTwice, "go depth 8", "g1f3", Outcome::Exact, "cp 0"},
    {"WinningSideAvoidsAGamePositionWithAClock", MateAround, "go wtime 3000 btime 3000", "!b1b6", Outcome::Mates,
     nullptr},
    {"WinningSideAvoidsAGamePositionSeenTwice", MateAroundTwice, "go depth 11", "!b1b6", Outcome::Mates, nullptr},

    // The fifty-move rule: a position after the hundredth reversible ply is
    // a draw, mate or not; the ply before it still counts; a capture starts
    // the count again.
    {"MateOnTheNinetyNinthPly", "fen 6k1/5ppp/8/8/8/8/8/R5K1 w - - 98 1", "go depth 3", "a1a8", Outcome::Exact,
     "mate 1"},
    {"MateOnTheHundredthPlyIsADraw", "fen 6k1/5ppp/8/8/8/8/8/R5K1 w - - 99 1", "go depth 3", nullptr, Outcome::Exact,
     "cp 0"},
    {"RootBeyondTheEdge", "fen 6k1/5ppp/8/8/8/8/8/R5K1 w - - 100 1", "go depth 3", nullptr, Outcome::Exact, "cp 0"},
    {"MatingCaptureStartsTheCountAgain", "fen R1r4k/6pp/8/8/8/8/8/2K5 w - - 99 1", "go depth 3", "a8c8", Outcome::Exact,
     "mate 1"},
    {"MateInTwoEndingOnTheNinetyNinthPly", "fen 7k/8/5K2/8/8/8/8/6R1 w - - 96 1", "go depth 5", "f6f7", Outcome::Exact,
     "mate 2"},
    {"MateInTwoEndingOnTheHundredthPly", "fen 7k/8/5K2/8/8/8/8/6R1 w - - 97 1", "go depth 5", nullptr, Outcome::Exact,
     "cp 0"},
};

// Test names and failure messages show the case by its name.
void PrintTo(const DrawCase& c, std::ostream* os) { *os << c.name; }

class Draws : public testing::TestWithParam<DrawCase> {};

TEST_P(Draws, DecideTheMove) {
    const DrawCase& c = GetParam();
    const Lines input = {std::string("position ") + c.position, c.go};
    const auto run = testsupport::runEngine(input);
    const std::string transcript = testsupport::transcript(input, run.lines);
    ASSERT_EQ(run.status, 0) << transcript;
    const std::string move = testsupport::bestMoveOf(run.lines);
    const std::string score = testsupport::finalScore(run.lines);
    if (c.move && c.move[0] == '!') {
        EXPECT_NE(move, c.move + 1) << transcript;
    } else if (c.move) {
        EXPECT_EQ(move, c.move) << transcript;
    }
    switch (c.outcome) {
        case Outcome::Exact:
            EXPECT_EQ(score, c.score) << transcript;
            break;
        case Outcome::Lost:
            ASSERT_EQ(score.rfind("cp ", 0), 0u) << transcript;
            EXPECT_LT(std::stoi(score.substr(3)), -300) << transcript;
            break;
        case Outcome::Mates:
            ASSERT_EQ(score.rfind("mate ", 0), 0u) << transcript;
            EXPECT_GT(std::stoi(score.substr(5)), 0) << transcript;
            break;
    }
}

INSTANTIATE_TEST_SUITE_P(Search, Draws, testing::ValuesIn(cases),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
