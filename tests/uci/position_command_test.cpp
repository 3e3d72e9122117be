// The position command through the whole engine process: every rejection
// ends the process with status 1 and exactly its two lines; accepted games,
// castling, promotion and en-passant texts, and a game of 1500 plies.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "board/long_game.h"
#include "support/run_engine.h"
#include "support/test_helpers.h"

namespace {

using Lines = std::vector<std::string>;

using testsupport::replies;

struct Rejection {
    const char* command;
    const char* header;
    const char* message;
};

const char* const FenErr = "*** FEN ERR ***";
const char* const Errore = "*** ERRORE ***";

const Rejection rejections[] = {
    // Placement.
    {"fen rnbqkbnr/pppppppp/9/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1", FenErr,
     "FEN rnbqkbnr/pppppppp/9/8/8/8/PPPPPPPP/RNBQKBNR col: 9 tra: 5"},
    {"fen 8/8/8/8/8/8/8/7/K w - - 0 1", FenErr, "FEN 8/8/8/8/8/8/8/7/K col: 0 tra: -1"},
    {"fen rnbqkbnrr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1", FenErr,
     "FEN rnbqkbnrr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR col: 8 tra: 7 pez: 114"},
    {"fen rnbqkbnr/ppppxppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1", FenErr,
     "FEN rnbqkbnr/ppppxppp/8/8/8/8/PPPPPPPP/RNBQKBNR col:4 tra:6 pez:120"},
    // Side, castling, en passant.
    {"fen rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR x KQkq - 0 1", FenErr, "FEN wb x"},
    {"fen 4k3/8/8/8/8/8/8/4K3", FenErr, "FEN wb "},
    {"fen rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w kqKQ - 0 1", FenErr, "FEN oo kqKQ"},
    {"fen rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq", FenErr, "FEN ep "},
    {"fen rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq e9 0 1", FenErr, "FEN ep e9"},
    {"fen rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq i3 0 1", FenErr, "FEN ep i3"},
    {"fen rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq e", FenErr, "FEN ep e"},
    // Validation, in the order the checks run.
    {"fen 4k3/8/8/8/8/8/8/8 w - - 0 1", Errore, "errore posizionale: re bianco != 1"},
    {"fen 4k3/8/8/8/8/8/8/K6K b - - 0 1", Errore, "errore posizionale: re bianco != 1"},
    {"fen k6k/8/8/8/8/8/8/4K3 w - - 0 1", Errore, "errore posizionale: re nero != 1"},
    {"fen QQQQQQQQ/QQ6/8/8/8/8/8/K6k w - - 0 1", Errore, "errore posizionale: donna bianca > 9"},
    {"fen qqqqqqqq/qq6/8/8/8/8/8/K6k w - - 0 1", Errore, "errore posizionale: donna nera > 9"},
    {"fen RRRRRRRR/RRR5/8/8/8/8/8/K6k w - - 0 1", Errore, "errore posizionale: torre bianco > 10"},
    {"fen rrrrrrrr/rrr5/8/8/8/8/8/K6k w - - 0 1", Errore, "errore posizionale: torre nero > 10"},
    {"fen B1B1B1B1/1B1B1B1B/B1B5/8/8/8/8/K6k w - - 0 1", Errore, "errore posizionale: chiaro bianco > 9"},
    {"fen b1b1b1b1/1b1b1b1b/b1b5/8/8/8/8/K6k w - - 0 1", Errore, "errore posizionale: chiaro nero > 9"},
    {"fen 1B1B1B1B/B1B1B1B1/1B1B4/8/8/8/8/K6k w - - 0 1", Errore, "errore posizionale: scuro bianco > 9"},
    {"fen 1b1b1b1b/b1b1b1b1/1b1b4/8/8/8/8/K6k w - - 0 1", Errore, "errore posizionale: scuro nero > 9"},
    {"fen BBBBBBBB/BBB5/8/8/8/8/8/K6k w - - 0 1", Errore, "errore posizionale: alfiere bianco > 10"},
    {"fen bbbbbbbb/bbb5/8/8/8/8/8/K6k w - - 0 1", Errore, "errore posizionale: alfiere nero > 10"},
    {"fen NNNNNNNN/NNN5/8/8/8/8/8/K6k w - - 0 1", Errore, "errore posizionale: cavallo bianco > 10"},
    {"fen nnnnnnnn/nnn5/8/8/8/8/8/K6k w - - 0 1", Errore, "errore posizionale: cavallo nero > 10"},
    {"fen 4k3/8/8/8/8/P7/PPPPPPPP/4K3 w - - 0 1", Errore, "errore posizionale: pedone bianco > 8"},
    {"fen 4k3/pppppppp/p7/8/8/8/8/4K3 w - - 0 1", Errore, "errore posizionale: pedone nero > 8"},
    {"fen NNNNNNNN/8/8/8/8/8/PPPPPPPP/4K2k w - - 0 1", Errore, "errore posizionale: pezzo bianco > 16"},
    {"fen nnnnnnnn/pppppppp/8/8/8/8/8/K6k w - - 0 1", Errore, "errore posizionale: pezzo nero > 16"},
    {"fen P3k3/8/8/8/8/8/8/4K3 w - - 0 1", Errore, "errore posizionale: pedone traversa prima o ottava"},
    {"fen 4k3/8/8/8/8/8/8/p3K3 w - - 0 1", Errore, "errore posizionale: pedone traversa prima o ottava"},
    {"fen 4k3/8/8/8/8/8/8/4K1R1 w K - 0 1", Errore, "errore posizionale: arrocco illegale"},
    {"fen 1r2k3/8/8/8/8/8/8/4K3 w q - 0 1", Errore, "errore posizionale: arrocco illegale"},
    {"fen 4k2r/8/8/8/8/8/8/4K3 w q - 0 1", Errore, "errore posizionale: arrocco illegale"},
    {"fen 3k3r/8/8/8/8/8/8/4K3 w k - 0 1", Errore, "errore posizionale: arrocco illegale"},
    {"fen 4k3/8/8/8/8/8/8/4R1K1 w - - 0 1", Errore, "errore posizionale: bianco cattura re"},
    {"fen 8/8/8/8/8/8/3k4/4K3 w - - 0 1", Errore, "errore posizionale: bianco cattura re"},
    {"fen 4r1k1/8/8/8/8/8/8/4K3 b - - 0 1", Errore, "errore posizionale: nero catture re"},
    // Moves.
    {"fen 7k/4P3/8/8/8/8/8/4K3 w - - 0 1 moves e7e8", Errore, "moves? e7e8"},
    {"startpos moves e2e5", Errore, "moves? e2e5"},
    {"startpos moves e2e4 e7e5 e1g1", Errore, "moves? e1g1"},
    {"startpos moves e2e4 e7e5 xx", Errore, "moves? xx"},
    {"startpos moves i1a3", Errore, "moves? i1a3"},
    {"startpos moves e7e5", Errore, "moves? e7e5"},
    {"fen 4k3/4r3/8/8/8/8/4N3/4K3 w - - 0 1 moves e2c3", Errore, "moves? e2c3"},  // pinned knight
    {"fen 4k3/8/8/8/8/8/3r4/4K3 w - - 0 1 moves e1e2", Errore, "moves? e1e2"},
    // Without UCI_Chess960 only the standard rook squares castle, and castling
    // is the king's two-square move.
    {"fen 1r4kr/8/8/8/8/8/8/1R4KR w HBhb - 0 1", FenErr, "FEN oo HBhb"},
    {"fen rk5r/8/8/8/8/8/8/RK5R w KQkq - 0 1", Errore, "errore posizionale: arrocco illegale"},
    {"fen r3k2r/8/8/8/8/8/8/R3K2R w HAha - 0 1 moves e1h1", Errore, "moves? e1h1"},
};

void PrintTo(const Rejection& r, std::ostream* out) { *out << r.command; }

class PositionCommandRejects : public ::testing::TestWithParam<Rejection> {};

TEST_P(PositionCommandRejects, WithStatus1AndTwoLines) {
    const Rejection& r = GetParam();
    const auto run = testsupport::runEngine({std::string("position ") + r.command, "isready", "quit"});
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(replies(run), (Lines{r.header, r.message})) << r.command;
}

INSTANTIATE_TEST_SUITE_P(PositionCommand, PositionCommandRejects, ::testing::ValuesIn(rejections));

// Each game is followed by a move that is only legal if the game was read
// right, and then by one that is only illegal if it was.
struct Continuation {
    const char* game;
    const char* legal;
    const char* illegal;
};

const Continuation continuations[] = {
    // Castling moves the rook: f1 and d8 hold rooks, h1 and a8 are empty.
    {"fen r3k2r/8/8/8/8/8/8/R3K2R w KQkq - 0 1 moves e1g1 e8c8", "f1f8", "h1h7"},
    {"fen r3k2r/8/8/8/8/8/8/R3K2R w KQkq - 0 1 moves e1c1 e8g8", "d1d7", "a1a7"},
    {"fen r3k2r/8/8/8/8/8/8/R3K2R w KQkq - 0 1 moves e1c1 e8g8 d1d7", "f8f1", "h8h1"},
    // Promotion letters make the named piece.
    {"fen 4k3/P7/8/8/8/8/8/4K3 w - - 0 1 moves a7a8n e8d7", "a8b6", "a8a1"},
    {"fen 4k3/P7/8/8/8/8/8/4K3 w - - 0 1 moves a7a8q e8d7", "a8a1", "a8b6"},
    {"fen 4k3/P7/8/8/8/8/8/4K3 w - - 0 1 moves a7a8r e8d7", "a8a1", "a8b7"},
    {"fen 4k3/P7/8/8/8/8/8/4K3 w - - 0 1 moves a7a8b e8d7", "a8c6", "a8a1"},
    {"fen 4k3/8/8/8/8/8/1p6/R3K3 b Q - 0 1 moves b2a1q e1e2", "a1h8", "a1c2"},
    {"fen 4k3/8/8/8/8/8/1p6/R3K3 b Q - 0 1 moves b2b1n e1e2", "b1c3", "b1b8"},
    // En passant takes the pawn behind the square.
    {"startpos moves d2d4 a7a6 d4d5 e7e5 d5e6", "d7e6 a2a3", "e5e4"},
    {"startpos moves e2e4 a7a6 e4e5 d7d5", "e5d6", "d5d4"},
    // A command of moves alone continues the game already set up.
    {"startpos moves e2e4 e7e5", "g1f3", "e2e4"},
};

void PrintTo(const Continuation& c, std::ostream* out) { *out << c.game; }

class PositionCommandContinues : public ::testing::TestWithParam<Continuation> {};

TEST_P(PositionCommandContinues, OnlyFromTheRightPosition) {
    const Continuation& c = GetParam();
    const auto run =
        testsupport::runEngine({std::string("position ") + c.game, std::string("position moves ") + c.legal, "isready",
                                std::string("position moves ") + c.illegal, "quit"});
    EXPECT_EQ(run.status, 1) << c.game;
    EXPECT_EQ(replies(run), (Lines{"readyok", Errore, std::string("moves? ") + c.illegal})) << c.game;
}

INSTANTIATE_TEST_SUITE_P(PositionCommand, PositionCommandContinues, ::testing::ValuesIn(continuations));

// ---- With UCI_Chess960 on.

const std::string Chess960On = "setoption name UCI_Chess960 value true";

const Rejection chess960Rejections[] = {
    {"fen 4k3/8/8/8/8/8/8/4K3 w K - 0 1", Errore, "errore posizionale: arrocco illegale"},     // no rook that side
    {"fen 4k3/8/8/8/8/8/8/R3K1R1 w H - 0 1", Errore, "errore posizionale: arrocco illegale"},  // none on h1
    {"fen 4k3/8/8/8/8/8/8/R3K2R w E - 0 1", Errore, "errore posizionale: arrocco illegale"},   // the king's file
    {"fen 4k3/8/8/8/8/8/4K3/R6R w A - 0 1", Errore, "errore posizionale: arrocco illegale"},   // king off its rank
    {"fen 4k3/8/8/8/8/8/8/R3K2R w h - 0 1", Errore, "errore posizionale: arrocco illegale"},
    {"fen 8/8/8/8/8/8/8/R3K2R w K - 0 1", Errore, "errore posizionale: re nero != 1"},  // the counts come first
    {"fen 4k3/8/8/8/8/8/8/R3K2R w KK - 0 1", FenErr, "FEN oo KK"},
    {"fen 4k3/8/8/8/8/8/8/R3K2R w HK - 0 1", FenErr, "FEN oo HK"},  // one right named twice
    {"fen 4k3/8/8/8/8/8/8/R3K2R w Kx - 0 1", FenErr, "FEN oo Kx"},
    {"fen 4k3/8/8/8/8/8/8/R3K2R w K1 - 0 1", FenErr, "FEN oo K1"},
    // The king crosses f8, which the rook on f1 attacks; the castling rook
    // shields the king's destination from the queen behind it.
    {"fen 1r4kr/8/8/8/8/8/8/1R4KR w HBhb - 0 1 moves g1h1 g8b8", Errore, "moves? g8b8"},
    {"fen 3k4/8/8/8/8/8/8/qR1K4 w B - 0 1 moves d1b1", Errore, "moves? d1b1"},
    {"fen 4k3/8/8/8/8/8/8/4K1Rq w G - 0 1 moves e1g1", Errore, "moves? e1g1"},
    // Castling is the king taking its rook: the two-square move is not.
    {"fen r3k2r/8/8/8/8/8/8/R3K2R w KQkq - 0 1 moves e1g1", Errore, "moves? e1g1"},
};

class Chess960PositionCommandRejects : public ::testing::TestWithParam<Rejection> {};

TEST_P(Chess960PositionCommandRejects, WithStatus1AndTwoLines) {
    const Rejection& r = GetParam();
    const auto run = testsupport::runEngine({Chess960On, std::string("position ") + r.command, "isready", "quit"});
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(replies(run), (Lines{r.header, r.message})) << r.command;
}

INSTANTIATE_TEST_SUITE_P(PositionCommand, Chess960PositionCommandRejects, ::testing::ValuesIn(chess960Rejections));

const Continuation chess960Continuations[] = {
    // The king stays on g1, the rook goes to f1; then Black's king stays on
    // g8 and its rook goes to f8, which the rook on f1 attacks.
    {"fen 1r4kr/8/8/8/8/8/8/1R4KR w HBhb - 0 1 moves g1h1", "g8h8", "h1h7"},
    // The king lands on its rook's square.
    {"fen 4k1r1/pp4pp/8/8/8/8/PP3PPP/4K1R1 w Gg - 0 1 moves e1g1", "e8g8", "e1e2"},
    // The king stays on c1 (c8), the rook goes to d1 (d8).
    {"fen r1k4r/8/8/8/8/8/8/R1K4R w HAha - 0 1 moves c1a1", "c8a8", "a1a7"},
    // X-FEN: C names the inner rook; q the outermost one, on c8.
    {"fen 2r1k2r/pppppppp/8/8/8/8/PPPPPPPP/R1R1K2R w KCkq - 0 1 moves e1c1", "e8c8", "e1f1"},
    // The standard position reads the same in the option's notation.
    {"fen r3k2r/8/8/8/8/8/8/R3K2R w KQkq - 0 1 moves e1h1 e8a8", "f1f8", "a8a1"},
};

class Chess960PositionCommandContinues : public ::testing::TestWithParam<Continuation> {};

TEST_P(Chess960PositionCommandContinues, OnlyFromTheRightPosition) {
    const Continuation& c = GetParam();
    const auto run =
        testsupport::runEngine({Chess960On, std::string("position ") + c.game, std::string("position moves ") + c.legal,
                                "isready", std::string("position moves ") + c.illegal, "quit"});
    EXPECT_EQ(run.status, 1) << c.game;
    EXPECT_EQ(replies(run), (Lines{"readyok", Errore, std::string("moves? ") + c.illegal})) << c.game;
}

INSTANTIATE_TEST_SUITE_P(PositionCommand, Chess960PositionCommandContinues, ::testing::ValuesIn(chess960Continuations));

TEST(PositionCommand, AcceptedCommandsPrintNothing) {
    const auto run = testsupport::runEngine({
        "position startpos", "position startpos moves", "position", "position fen 4k3/8/8/8/8/8/8/4K2R w K -",
        "position fen rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1 moves e2e4   e7e5  g1f3 ",
        "position fen 8/8/8/8/8/8/8/8/8 w - - 0 1 extra text",  // never reached: this one fails
    });
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(replies(run), (Lines{Errore, "errore posizionale: re bianco != 1"}));
}

TEST(PositionCommand, GameOf1500PliesIsReplayedWithItsHistory) {
    const boardtest::LongGame game = boardtest::makeLongGame(1501, {20, 21, 400, 401, 1000, 1001, 1300, 1301});
    const std::string next = game.moves.back();
    const std::string wrong = next == "g1f3" ? "f3g1" : "g1f3";
    const auto run = testsupport::runEngine(
        {"position startpos moves " + boardtest::joinMoves(game, 0, 1500), "isready", "position moves " + next,
         "isready", "position startpos moves " + boardtest::joinMoves(game, 0, 1500) + " " + wrong});
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(replies(run), (Lines{"readyok", "readyok", Errore, "moves? " + wrong}));
}

}  // namespace
