// The new-game reset: the start position at the bottom of the game's stack,
// with its key worked out from scratch, the key history holding it alone,
// and the flags of a new game whose position is ready.
#include <gtest/gtest.h>

#include <cstring>

#include "board/keys.h"
#include "support/test_position.h"
#include "uci/commands.h"
#include "uci/state.h"

TEST(Startup, NewGameResetEqualsStartFen) {
    uci::buildTables();
    uci::newGameReset();
    const auto fen = testsupport::makePosition("startpos");
    const board::Position& a = uci::mainPosition;
    const board::Position& b = fen->pos;
    EXPECT_EQ(std::memcmp(a.board, b.board, sizeof a.board), 0);
    EXPECT_EQ(std::memcmp(a.pieces, b.pieces, sizeof a.pieces), 0);
    EXPECT_EQ(a.occupied, b.occupied);
    EXPECT_EQ(a.occupiedFileMajor, b.occupiedFileMajor);
    EXPECT_EQ(a.occupiedA8H1, b.occupiedA8H1);
    EXPECT_EQ(a.occupiedA1H8, b.occupiedA1H8);
    EXPECT_EQ(a.sideToMove, b.sideToMove);
    EXPECT_EQ(a.whiteKingSquare, b.whiteKingSquare);
    EXPECT_EQ(a.blackKingSquare, b.blackKingSquare);
    EXPECT_EQ(a.current, uci::mainStateStack);
    EXPECT_EQ(std::memcmp(a.current, b.current, sizeof(board::PlyState)), 0);
    EXPECT_EQ(a.current->key, board::computeKey(a));
    EXPECT_EQ(a.current->castling, 15);
    EXPECT_TRUE(uci::session.positionReady);
    EXPECT_TRUE(uci::session.newGamePending);
    EXPECT_EQ(a.keyCount, 0u);
}
