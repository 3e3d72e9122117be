// The position command inside the process: moves that continue the game,
// the key history, the gain table of a new game, the node counter, and the
// guard that keeps long games inside the ply stack and the key history.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "board/fen.h"
#include "board/keys.h"
#include "board/long_game.h"
#include "board/makemove.h"
#include "eval/gaintable.h"
#include "support/test_position.h"
#include "uci/position_command.h"
#include "uci/state.h"

namespace {

using namespace board;
using testsupport::makePosition;
using uci::GameHistoryLimit;
using uci::positionCommand;

// Reads two characters unchecked, so it needs a lowercase file and a rank digit: "c6" gives
// makeSquare(2, 5).
constexpr Square sq(const char* s) { return makeSquare(s[0] - 'a', s[1] - '1'); }

TEST(PositionCommand, MovesAloneContinueTheCurrentGame) {
    auto t = makePosition("startpos moves e2e4 e7e5");
    positionCommand(t->pos, "moves g1f3 b8c6");
    const Position& p = t->pos;
    // Two plies from the setup and two from the continuation. Record 0 is the start position, so
    // the index of the current record equals the plies played.
    EXPECT_EQ(p.current - p.stateStack, 4);
    EXPECT_EQ(p.keyCount, 4u);
    EXPECT_EQ(p.board[sq("c6")], BlackKnight);
    // e7e5 set the count back to 0, and the two knight moves after it bring it to 2.
    EXPECT_EQ(p.current->rule50, 2);
    EXPECT_EQ(p.current->key, computeKey(p));
    // Without any trimming the two arrays run in parallel: four plies leave five entries, the
    // start position included.
    for (int i = 0; i <= 4; ++i) EXPECT_EQ(p.keyHistory[i], p.stateStack[i].key);
}

TEST(PositionCommand, RepeatedCommandsDoNotGrowTheKeyHistory) {
    auto t = makePosition("startpos");
    for (int i = 0; i < 20; ++i) {
        // Both knights go out and back twice, eight plies, and e2e4 is the ninth. A key count
        // carried over between commands would reach 18 on the second pass.
        positionCommand(t->pos, "startpos moves g1f3 g8f6 f3g1 f6g8 g1f3 g8f6 f3g1 f6g8 e2e4");
        EXPECT_EQ(t->pos.keyCount, 9u);
        EXPECT_EQ(t->pos.keyHistory[9], t->pos.current->key);
    }
    // The start position recurs after plies 4 and 8, so entries 0, 4 and 8 must hold one key.
    EXPECT_EQ(t->pos.keyHistory[0], t->pos.keyHistory[4]);
    EXPECT_EQ(t->pos.keyHistory[8], t->pos.keyHistory[4]);
}

TEST(PositionCommand, NewGamePendingClearsTheGainTable) {
    auto t = makePosition("startpos");
    // The entry is indexed by from-square times 64 plus to-square. It belongs to a move that
    // neither command below plays, so the marker shows whether the table was cleared.
    eval::GainTable[0][WhiteKnight][sq("g1") * 64 + sq("f3")] = 55;
    // The session is shared by the tests of this process, so the flag is set explicitly for both
    // cases and left false at the end.
    uci::session.newGamePending = false;
    positionCommand(t->pos, "startpos moves e2e4");
    EXPECT_EQ(eval::GainTable[0][WhiteKnight][sq("g1") * 64 + sq("f3")], 55);
    uci::session.newGamePending = true;
    positionCommand(t->pos, "startpos moves e2e4");
    EXPECT_EQ(eval::GainTable[0][WhiteKnight][sq("g1") * 64 + sq("f3")], 0);
    uci::session.newGamePending = false;
}

TEST(PositionCommand, PositionCommandResetsHeightAndTheNodeCounter) {
    auto t = makePosition("startpos");
    t->pos.height = 9;
    globalNodeCount = 1234;
    positionCommand(t->pos, "startpos moves d2d4 d7d5");
    EXPECT_EQ(t->pos.height, 0);
    EXPECT_LT(globalNodeCount, 4096u);
    EXPECT_EQ(t->pos.nodes, 0u);
}

// ---- The history guard for long games.

struct LongGameTest : ::testing::Test {
    boardtest::LongGame game = boardtest::standardLongGame();
    // A zero-based index into game.moves; fens[LastPawnMove + 1] is the position right after that
    // move.
    static constexpr std::size_t LastPawnMove = 1303;  // the last reset of the fifty-move count

    // Expects p to hold the game's final position with its repetition history:
    // the records and keys since the last pawn move, as a replay from that
    // point alone gives them.
    void expectFinalPosition(const Position& p) {
        auto expected = makePosition(("fen " + game.fens.back()).c_str());
        const Position& e = expected->pos;
        EXPECT_EQ(std::memcmp(p.board, e.board, sizeof p.board), 0);
        EXPECT_EQ(std::memcmp(p.pieces, e.pieces, sizeof p.pieces), 0);
        EXPECT_EQ(p.occupiedFileMajor, e.occupiedFileMajor);
        EXPECT_EQ(p.sideToMove, e.sideToMove);
        EXPECT_EQ(p.current->key, e.current->key);
        EXPECT_EQ(p.current->pawnKey, e.current->pawnKey);
        EXPECT_EQ(p.current->material, e.current->material);
        EXPECT_EQ(p.current->psqScore, e.current->psqScore);
        EXPECT_EQ(p.current->castling, 15);
        // Counts the moves after the pawn move: a game of 1500 moves would give 1500 - 1303 - 1 =
        // 196.
        EXPECT_EQ(p.current->rule50, game.moves.size() - LastPawnMove - 1);

        auto tail = makePosition(("fen " + game.fens[LastPawnMove + 1] + " moves " +
                                  boardtest::joinMoves(game, LastPawnMove + 1, game.moves.size()))
                                     .c_str());
        const Position& r = tail->pos;
        const std::size_t reversible = p.current->rule50;
        // These assertions come before the loop because it steps back that many records and keys;
        // with fewer present it would read before the start of the arrays.
        ASSERT_EQ(static_cast<std::size_t>(r.current - r.stateStack), reversible);
        ASSERT_GE(static_cast<std::size_t>(p.current - p.stateStack), reversible);
        ASSERT_GE(p.keyCount, reversible);
        // Entries are matched by distance from the newest one, since p may also hold plies from
        // before the pawn move and its absolute indexes then differ from r's.
        for (std::size_t i = 0; i <= reversible; ++i) {
            EXPECT_EQ(std::memcmp(p.current - i, r.current - i, CarriedBytes), 0) << i;
            // The oldest record is left out: r begins there from a FEN, with no move leading to
            // it, while p reached it by the pawn move, which is checked after the loop.
            if (i < reversible) {
                EXPECT_EQ((p.current - i)->move, (r.current - i)->move) << i;
            }
            EXPECT_EQ(p.keyHistory[p.keyCount - i], r.keyHistory[r.keyCount - i]) << i;
        }
        // The cast comes before the minus sign because negating the unsigned count would wrap
        // around.
        EXPECT_EQ(p.current[-static_cast<std::ptrdiff_t>(reversible)].move,
                  textToMove(game.moves[LastPawnMove].c_str(), p));
    }
};

TEST_F(LongGameTest, FifteenHundredPliesStayInsideTheStack) {
    auto t = makePosition(("startpos moves " + boardtest::joinMoves(game, 0, game.moves.size())).c_str());
    const Position& p = t->pos;
    EXPECT_LE(p.current - p.stateStack, GameHistoryLimit);
    EXPECT_LE(p.keyCount, static_cast<std::uint64_t>(GameHistoryLimit));
    expectFinalPosition(p);
}

TEST_F(LongGameTest, SaturatedCountKeepsTheLast256Positions) {
    // 350 plies without a pawn move pass the limit with the count at 255.
    const std::size_t plies = 512 + 40;
    auto t = makePosition(("startpos moves " + boardtest::joinMoves(game, 0, plies)).c_str());
    const Position& p = t->pos;
    EXPECT_EQ(p.current->rule50, 255);
    // Untrimmed, the index would be 552. Keeping 256 positions at ply 512 puts the current record
    // at index 255, and the remaining 40 plies bring it to 295.
    EXPECT_EQ(p.current - p.stateStack, 255 + 40);
    EXPECT_EQ(p.keyCount, 255u + 40);
    // Stack and keys must be trimmed by the same amount here, or their entries would no longer
    // pair up.
    for (std::size_t i = 0; i <= p.keyCount; ++i) EXPECT_EQ(p.keyHistory[i], p.stateStack[i].key) << i;
    auto direct = makePosition(("fen " + game.fens[plies]).c_str());
    EXPECT_EQ(p.current->key, direct->pos.current->key);
}

TEST_F(LongGameTest, KeyHistoryLongerThanTheStackAfterASearch) {
    // The shape a search leaves behind: the game's keys in the history, the
    // present record second on a cleared stack.
    const std::size_t first = 1150;
    // Ply 1150 lies before the last pawn move, so the history that expectFinalPosition compares is
    // built entirely after the stack has been cleared.
    auto t = makePosition(("startpos moves " + boardtest::joinMoves(game, 0, first)).c_str());
    Position& p = t->pos;
    const std::uint64_t top = static_cast<std::uint64_t>(p.current - p.stateStack);
    for (std::uint64_t i = 0; i <= top; ++i) p.keyHistory[i] = p.stateStack[i].key;
    p.keyCount = top;
    // The current record is copied before the clearing, which could otherwise wipe it if it lies
    // among the records zeroed below.
    p.stateStack[1] = *p.current;
    std::memset(&p.stateStack[0], 0, sizeof(PlyState));
    // Clears records 2 to 255 and leaves the copy in record 1 alone.
    std::memset(&p.stateStack[2], 0, 254 * sizeof(PlyState));
    // From here the stack index is 1 while keyCount is still top, so the command cannot use one
    // offset for both arrays.
    p.current = p.stateStack + 1;

    positionCommand(p, ("moves " + boardtest::joinMoves(game, first, game.moves.size())).c_str());
    EXPECT_LE(p.current - p.stateStack, GameHistoryLimit);
    EXPECT_LE(p.keyCount, static_cast<std::uint64_t>(GameHistoryLimit));
    expectFinalPosition(p);
}

}  // namespace
