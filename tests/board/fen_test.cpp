// FEN set-up and move text.
#include <gtest/gtest.h>

#include "board/fen.h"
#include "board/keys.h"
#include "board/makemove.h"
#include "eval/material.h"
#include "support/test_position.h"
#include "uci/state.h"

namespace {

using namespace board;
using testsupport::makePosition;

// Checks how position text becomes a Position and how moves pass between text and code.
// makePosition builds each position; the tests then compare its ply record, board and key history
// with values worked out by hand or recomputed by computeKey and computePawnKey. Reading a
// castling field or a castling move depends on the global board::chess960, so it must be set
// before the call that reads and put back afterwards. Squares run along the files first, then up
// the ranks: sq turns "e4" into file 4, rank 3, that is 3 * 8 + 4 = 28, without checking its text.
constexpr Square sq(const char* s) { return makeSquare(s[0] - 'a', s[1] - '1'); }

TEST(Fen, StartposAfterE2E4) {
    auto t = makePosition("startpos moves e2e4");
    const Position& p = t->pos;
    // 0 means Black to move; makeMove flips the field between 0 and 1.
    EXPECT_EQ(p.sideToMove, 0);
    // No Black pawn stands on d4 or f4, so the double step leaves no en-passant square. 0 can mean
    // "none" because a1 is never such a square.
    EXPECT_EQ(p.current->epSquare, 0);
    EXPECT_EQ(p.current->rule50, 0);
    // A move of the position command takes a new ply record and a new key, yet height stays 0: it
    // counts from the position the search starts at, not from the start of the game.
    EXPECT_EQ(p.current - p.stateStack, 1);
    EXPECT_EQ(p.height, 0);
    // keyCount is the index of the present position's key, not the number of keys: after one move
    // it is 1 and entries 0 and 1 are filled.
    EXPECT_EQ(p.keyCount, 1u);
    EXPECT_EQ(p.keyHistory[0], p.stateStack[0].key);
    EXPECT_EQ(p.keyHistory[1], p.current->key);
    EXPECT_EQ(p.board[sq("e4")], WhitePawn);
    EXPECT_TRUE(uci::session.positionReady);
}

TEST(Fen, SetUpComputesEveryDerivedField) {
    auto t = makePosition("r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq - 3 7");
    const Position& p = t->pos;
    const PlyState& st = *p.current;
    EXPECT_EQ(st.key, computeKey(p));
    EXPECT_EQ(st.pawnKey, computePawnKey(p));
    // One bit for each right: 1 and 2 for White's king and queen side, 4 and 8 for Black's,
    // together 15.
    EXPECT_EQ(st.castling, 15);
    EXPECT_EQ(st.rule50, 3);
    EXPECT_EQ(p.whiteKingSquare, sq("e1"));
    EXPECT_EQ(p.blackKingSquare, sq("e8"));
    // Bishops have a piece code for each square colour, which the FEN letter does not tell; set-up
    // has to derive it from the square. File plus rank, both from 0, is even on a dark square: d2
    // gives 3 + 1 = 4, e2 gives 4 + 1 = 5.
    EXPECT_EQ(p.board[sq("d2")], WhiteDarkBishop);
    EXPECT_EQ(p.board[sq("e2")], WhiteLightBishop);
    EXPECT_EQ(p.board[sq("a6")], BlackLightBishop);
    EXPECT_EQ(p.board[sq("g7")], BlackDarkBishop);
    std::uint32_t material = 0;
    PackedScore psq = 0;
    // Empty squares are summed too, so this counts on the table entries for an empty square adding
    // nothing.
    for (Square s = 0; s < 64; ++s) {
        material += eval::materialIncrement[p.board[s]];
        psq += eval::PieceSquareTable[p.board[s]][s];
    }
    EXPECT_EQ(st.material, material);
    EXPECT_EQ(st.psqScore, psq);
    // A position set up without moves has its own key at entry 0, ready for the first move to
    // write entry 1.
    EXPECT_EQ(p.keyCount, 0u);
    EXPECT_EQ(p.keyHistory[0], st.key);
}

TEST(Fen, SideToMoveDiffersBySideKeyOnly) {
    auto w = makePosition("rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1");
    auto b = makePosition("rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR b KQkq - 0 1");
    // Board, rights and en-passant state are equal, so everything but the side key cancels in the
    // XOR. The pawn key does not contain the side at all.
    EXPECT_EQ(w->pos.current->key ^ b->pos.current->key, sideKey);
    EXPECT_EQ(w->pos.current->pawnKey, b->pos.current->pawnKey);
    // The side field counts by its first letter.
    auto white = makePosition("rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR white KQkq - 0 1");
    EXPECT_EQ(white->pos.current->key, w->pos.current->key);
}

TEST(Fen, ThreeKnightsAreAcceptedOutsideTheMaterialTable) {
    auto t = makePosition("4k3/8/8/8/8/8/8/NNN1K3 w - - 0 1");
    // Three knights exceed the two a side may have in the material table. The flag records that in
    // the ply record while the position itself is still built; two knights are the limit and leave
    // it clear.
    EXPECT_NE(t->pos.current->material & eval::MaterialOutOfRange, 0u);
    auto two = makePosition("4k3/8/8/8/8/8/8/NN2K3 w - - 0 1");
    EXPECT_EQ(two->pos.current->material & eval::MaterialOutOfRange, 0u);
}

TEST(Fen, EnPassantFieldKeptOnlyWhenACaptureIsPossible) {
    // An ep of 0 means the field of the FEN was dropped. It is kept when the pawn that made the
    // double step stands behind the square and an enemy pawn stands beside that pawn: for d6 with
    // White to move, a Black pawn on d5 and a White one on c5 or e5.
    struct Case {
        const char* fen;
        int ep;
    } cases[] = {
        {"4k3/8/8/3pP3/8/8/8/4K3 w - d6 0 1", sq("d6")},
        {"4k3/8/8/3Pp3/8/8/8/4K3 w - e6 0 1", sq("e6")},
        {"4k3/8/8/8/3pP3/8/8/4K3 b - e3 0 1", sq("e3")},
        {"4k3/8/8/8/pP6/8/8/4K3 b - b3 0 1", sq("b3")},
        {"4k3/8/8/8/6Pp/8/8/4K3 b - g3 0 1", sq("g3")},
        {"4k3/8/8/3p4/8/8/8/4K3 w - d6 0 1", 0},    // no pawn to capture with
        {"4k3/8/8/3p3P/8/8/8/4K3 w - d6 0 1", 0},   // a pawn, but not beside
        {"4k3/8/8/8/3pP3/8/8/4K3 w - e3 0 1", 0},   // the side to move made the double step
        {"4k3/8/8/4P3/8/8/8/4K3 w - d6 0 1", 0},    // no pawn that has just made a double step
        {"4k3/8/3p4/4P3/8/8/8/4K3 w - d6 0 1", 0},  // the square itself is occupied
        {"4k3/8/8/8/8/8/8/4K3 w - a1 0 1", 0},
        {"4k3/8/8/8/8/8/8/4K3 b - h8 0 1", 0},
    };
    for (const Case& c : cases) {
        auto t = makePosition(c.fen);
        EXPECT_EQ(t->pos.current->epSquare, c.ep) << c.fen;
        // The en-passant file is part of the key, so a dropped square must leave no trace there
        // either; otherwise equal positions would get different keys.
        EXPECT_EQ(t->pos.current->key, computeKey(t->pos)) << c.fen;
    }
}

TEST(Fen, ShortFenStopsAtTheEndOfTheText) {
    auto noCounters = makePosition("4k3/8/8/8/8/8/8/4K2R w K -");
    // Fields missing at the end take their defaults: no counters means a count of 0, while the
    // castling field before them still counts.
    EXPECT_EQ(noCounters->pos.current->rule50, 0);
    EXPECT_EQ(noCounters->pos.current->castling, 1);
    auto halfMoves = makePosition("4k3/8/8/8/8/8/8/4K2R w K - 17");
    EXPECT_EQ(halfMoves->pos.current->rule50, 17);
    // A count beyond the byte stays at its ceiling.
    auto big = makePosition("4k3/8/8/8/8/8/8/4K2R w K - 300 1");
    // The ceiling matters because a plain cut to a byte would turn 300 into 300 - 256 = 44, a
    // count that looks valid.
    EXPECT_EQ(big->pos.current->rule50, 255);
    // Counters left out before the move list: the moves still apply.
    auto moves = makePosition("fen 4k3/8/8/8/8/8/8/4K2R w K - moves e1g1");
    // The word "moves" must not be swallowed as a counter. The rook on f1 shows that e1g1 was read
    // and played as castling.
    EXPECT_EQ(moves->pos.board[sq("f1")], WhiteRook);
    auto oneCounter = makePosition("fen 4k3/8/8/8/8/8/8/4K2R w K - 5 moves e1g1 e8e7");
    // With one counter given, the second is absent just the same; the Black king on e7 shows that
    // both moves after it were played.
    EXPECT_EQ(oneCounter->pos.board[sq("e7")], BlackKing);
}

TEST(MoveText, WritesCoordinatesAndPromotionLetters) {
    // The text is built from the move code alone, without a position. Promotion letters are small
    // for both colours, and castling is written as the king's two squares.
    struct Case {
        Move move;
        const char* text;
    } cases[] = {
        {0, "0000"},
        {makeMoveCode(sq("g7"), sq("g8"), MovePromoteKnight), "g7g8n"},
        {makeMoveCode(sq("e7"), sq("e8"), MovePromoteQueen), "e7e8q"},
        {makeMoveCode(sq("b2"), sq("a1"), MovePromoteBishop), "b2a1b"},
        {makeMoveCode(sq("h2"), sq("h1"), MovePromoteRook), "h2h1r"},
        {makeMoveCode(sq("e1"), sq("g1"), MoveCastling), "e1g1"},
        {makeMoveCode(sq("e8"), sq("c8"), MoveCastling), "e8c8"},
        {makeMoveCode(sq("e5"), sq("d6"), MoveEnPassant), "e5d6"},
        {makeMoveCode(sq("a1"), sq("h8")), "a1h8"},
        {makeMoveCode(sq("h8"), sq("a1")), "h8a1"},
    };
    for (const Case& c : cases) {
        // The longest text is five characters and the closing zero, as in "e7e8q", so 8 bytes are
        // enough.
        char buffer[8];
        EXPECT_STREQ(moveToText(c.move, buffer), c.text);
    }
}

TEST(MoveText, ReadsKindsFromTheBoard) {
    auto t = makePosition("r3k2r/1P6/8/3pP3/8/8/8/R3K2R w KQkq d6 0 1");
    const Position& p = t->pos;
    // Text carries no move kind, so it comes from the board: a king going two squares castles, and
    // a pawn going to the en-passant square captures that way. Legality is not judged, as e8g8 is
    // converted with White to move. A missing or unknown promotion letter gives a plain move;
    // equal squares, squares off the board and short text give 0.
    struct Case {
        const char* text;
        Move move;
    } cases[] = {
        {"e1g1", makeMoveCode(sq("e1"), sq("g1"), MoveCastling)},
        {"e1c1", makeMoveCode(sq("e1"), sq("c1"), MoveCastling)},
        {"e8g8", makeMoveCode(sq("e8"), sq("g8"), MoveCastling)},
        {"e1f1", makeMoveCode(sq("e1"), sq("f1"))},
        {"a1c1", makeMoveCode(sq("a1"), sq("c1"))},  // a rook two squares: no castling
        {"e5d6", makeMoveCode(sq("e5"), sq("d6"), MoveEnPassant)},
        {"b7b8q", makeMoveCode(sq("b7"), sq("b8"), MovePromoteQueen)},
        {"b7a8n", makeMoveCode(sq("b7"), sq("a8"), MovePromoteKnight)},
        {"b7b8", makeMoveCode(sq("b7"), sq("b8"))},
        {"b7b8x", makeMoveCode(sq("b7"), sq("b8"))},
        {"b7b8r d7d5", makeMoveCode(sq("b7"), sq("b8"), MovePromoteRook)},  // the fifth character whatever follows
        {"e5e6 b7b8", makeMoveCode(sq("e5"), sq("e6"))},
        {"a1a1", 0},
        {"i1a3", 0},
        {"a0a3", 0},
        {"e2", 0},
        {"", 0},
    };
    for (const Case& c : cases) EXPECT_EQ(textToMove(c.text, p), c.move) << c.text;
}

// ---- Chess960.

// The castling field gives each right its rook: KQkq the outermost rook on
// that side of the king, a file letter that rook (an inner one too); with the
// option off only the standard squares, HAha standing for KQkq.
TEST(Fen, CastlingFieldsGiveEachRightItsRook) {
    // rooks[i] belongs to the right with bit 1 << i, so "Ha" gives 1 + 8 = 9. A "-" marks a right
    // that is absent, whose rook square is not compared. The side follows from the king: with the
    // king on b1, the rook on c1 is the king-side one.
    struct Case {
        const char* fen;
        bool chess960;
        int rights;
        const char* rooks[4];  // White king side, White queen side, Black king side, Black queen side
    } cases[] = {
        {"r3k2r/8/8/8/8/8/8/R3K2R w HAha - 0 1", false, 15, {"h1", "a1", "h8", "a8"}},
        {"r3k2r/8/8/8/8/8/8/R3K2R w Ha - 0 1", false, 9, {"h1", "-", "-", "a8"}},
        {"r3k2r/8/8/8/8/8/8/R3K2R w KQkq - 0 1", true, 15, {"h1", "a1", "h8", "a8"}},
        {"r3k2r/8/8/8/8/8/8/R3K2R w qkQK - 0 1", true, 15, {"h1", "a1", "h8", "a8"}},
        {"2r1k2r/8/8/8/8/8/8/R1R1K2R w KCkq - 0 1", true, 15, {"h1", "c1", "h8", "c8"}},
        {"2r1k2r/8/8/8/8/8/8/R1R1K2R w KQkq - 0 1", true, 15, {"h1", "a1", "h8", "c8"}},
        {"rkr5/8/8/8/8/8/8/RKR5 b ACac - 0 1", true, 15, {"c1", "a1", "c8", "a8"}},
        {"rkr5/8/8/8/8/8/8/RKR5 b KQkq - 0 1", true, 15, {"c1", "a1", "c8", "a8"}},
        {"4k2r/8/8/8/8/8/8/4K1RR w G - 0 1", true, 1, {"g1", "-", "-", "-"}},
        {"4k2r/8/8/8/8/8/8/4K1RR w K - 0 1", true, 1, {"h1", "-", "-", "-"}},
        {"1r4kr/8/8/8/8/8/8/1R4KR w - - 0 1", true, 0, {"-", "-", "-", "-"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.fen);
        // The option is on only while the FEN is read. The key checks below run with it off, so
        // computeKey has to reach the same key from what the Position holds.
        board::chess960 = c.chess960;
        auto t = makePosition(c.fen);
        board::chess960 = false;
        const Position& p = t->pos;
        EXPECT_EQ(p.current->castling, c.rights);
        for (int i = 0; i < 4; ++i)
            if (c.rooks[i][0] != '-') {
                EXPECT_EQ(p.castlingLayout.rookSquare[i], sq(c.rooks[i])) << i;
            }
        EXPECT_EQ(p.current->key, computeKey(p));
        EXPECT_EQ(p.current->pawnKey, computePawnKey(p));
    }
}

// The key tells which rooks may castle; one position in two notations has one
// key, and standard positions keep their keys with the option on.
TEST(Fen, KeyCoversTheCastlingRooks) {
    // Each call sets the option, builds a position of its own and switches the option off again,
    // so calls can stand in one expression in either order.
    auto key = [](const char* fen, bool chess960) {
        board::chess960 = chess960;
        auto t = makePosition(fen);
        board::chess960 = false;
        return t->pos.current->key;
    };
    const char* const outer = "2r1k2r/8/8/8/8/8/8/R1R1K2R w KQkq - 0 1";
    const char* const inner = "2r1k2r/8/8/8/8/8/8/R1R1K2R w KCkq - 0 1";
    // Board and rights are the same; only White's queen-side rook differs, a1 against c1. Sharing
    // a key would mix up positions with different castling moves.
    EXPECT_NE(key(outer, true), key(inner, true));
    EXPECT_EQ(key(inner, true), key("2r1k2r/8/8/8/8/8/8/R1R1K2R w HChc - 0 1", true));
    EXPECT_EQ(key(outer, true), key("2r1k2r/8/8/8/8/8/8/R1R1K2R w HAhc - 0 1", true));
    EXPECT_NE(key("4k2r/8/8/8/8/8/8/4K1RR w G - 0 1", true), key("4k2r/8/8/8/8/8/8/4K1RR w H - 0 1", true));
    // Positions with standard king and rook squares must not depend on the option, also when only
    // some of the rights are left, as in the last line.
    EXPECT_EQ(key("startpos", true), key("startpos", false));
    EXPECT_EQ(key("r3k2r/8/8/8/8/8/8/R3K2R w KQkq - 0 1", true), key("r3k2r/8/8/8/8/8/8/R3K2R w HAha - 0 1", false));
    EXPECT_EQ(key("r3k2r/8/8/8/8/8/8/R3K2R w Kq - 0 1", true), key("r3k2r/8/8/8/8/8/8/R3K2R w Kq - 0 1", false));
}

// With the option on, castling is the king taking its own rook, both ways;
// a king taking an enemy rook or making two steps is no castling.
TEST(MoveText, Chess960CastlingIsTheKingTakingItsRook) {
    testsupport::Chess960On on;
    // The text names the rook's square but the code holds the king's destination: "g1b1" becomes
    // g1 to c1. For "g1h1" the king stays, so from and to are both g1 and only the castling kind
    // tells it from no move.
    struct Case {
        const char* fen;
        const char* text;
        Move move;
    } cases[] = {
        {"1r4kr/8/8/8/8/8/8/1R4KR w HBhb - 0 1", "g1h1", makeMoveCode(sq("g1"), sq("g1"), MoveCastling)},
        {"1r4kr/8/8/8/8/8/8/1R4KR w HBhb - 0 1", "g1b1", makeMoveCode(sq("g1"), sq("c1"), MoveCastling)},
        {"1r4kr/8/8/8/8/8/8/1R4KR b HBhb - 0 1", "g8b8", makeMoveCode(sq("g8"), sq("c8"), MoveCastling)},
        {"rkr5/8/8/8/8/8/8/RKR5 b ACac - 0 1", "b8c8", makeMoveCode(sq("b8"), sq("g8"), MoveCastling)},
        {"rkr5/8/8/8/8/8/8/RKR5 w ACac - 0 1", "b1a1", makeMoveCode(sq("b1"), sq("c1"), MoveCastling)},
        {"2rk3r/8/8/8/8/8/8/2RK3R w HChc - 0 1", "d1c1", makeMoveCode(sq("d1"), sq("c1"), MoveCastling)},
        {"r3k2r/8/8/8/8/8/8/R3K2R w KQkq - 0 1", "e1h1", makeMoveCode(sq("e1"), sq("g1"), MoveCastling)},
        {"r3k2r/8/8/8/8/8/8/R3K2R w KQkq - 0 1", "e1g1", makeMoveCode(sq("e1"), sq("g1"))},
        {"4k3/8/8/8/8/8/8/3rK3 w - - 0 1", "e1d1", makeMoveCode(sq("e1"), sq("d1"))},
    };
    for (const Case& c : cases) {
        auto t = makePosition(c.fen);
        EXPECT_EQ(textToMove(c.text, t->pos), c.move) << c.fen << " " << c.text;
        // Only castling is written differently with the option on, so plain moves need no check of
        // the way back.
        if (moveKind(c.move) != MoveCastling) continue;
        char buffer[8];
        // Writing needs the position here, since the rook's square is not in the move code.
        EXPECT_STREQ(moveToText(c.move, buffer, t->pos), c.text) << c.fen;
        board::chess960 = false;
        EXPECT_STREQ(moveToText(c.move, buffer, t->pos), moveToText(c.move, buffer)) << c.fen;
        // The next round reads its FEN and move with the option on again.
        board::chess960 = true;
    }
}

}  // namespace
