// Make and unmake: round trips over whole move trees, incremental fields
// against values recomputed from scratch, and the rules of special moves.
#include <gtest/gtest.h>

#include <cstddef>
#include <cstring>
#include <memory>
#include <sstream>
#include <string>

#include "board/fen.h"
#include "board/keys.h"
#include "board/makemove.h"
#include "board/move_tree.h"
#include "eval/material.h"
#include "support/test_position.h"

namespace {

using namespace board;

// Every field of the Position but the node count, and the key history up to
// the present position.
bool samePosition(const Position& a, const Position& b) {
    // The order matters: keyCount is compared and held below KeyHistorySize before it sets the
    // length of the second memcmp. Later history entries are left out, as a move made and taken
    // back may leave its key there. Comparing raw bytes, padding included, works because the other
    // Position is a memcpy of this one.
    return std::memcmp(&a, &b, offsetof(Position, keyHistory)) == 0 && a.keyCount == b.keyCount &&
           a.keyCount < KeyHistorySize &&
           std::memcmp(a.keyHistory, b.keyHistory, (a.keyCount + 1) * sizeof(std::uint64_t)) == 0 &&
           a.threadIndex == b.threadIndex &&
           std::memcmp(&a.stop, &b.stop, sizeof(Position) - offsetof(Position, stop)) == 0;
}

bool outsideMaterialTable(const Position& p) {
    // Piece codes of Black are those of White plus 8. The limits for one side are one queen, two
    // rooks, two knights and one bishop on each square colour.
    for (int side = 0; side <= 8; side += 8)
        if (popCount(p.pieces[side + Queen]) > 1 || popCount(p.pieces[side + Rook]) > 2 ||
            popCount(p.pieces[side + Knight]) > 2 || popCount(p.pieces[side + LightBishop]) > 1 ||
            popCount(p.pieces[side + DarkBishop]) > 1)
            return true;
    return false;
}

// The board-derived fields of p recomputed from its board array; empty text
// when they all agree.
std::string boardFaults(const Position& p) {
    std::ostringstream out;
    // Kinds start at 1, so indices 0 and 8 are free to hold all pieces of White and of Black.
    Bitboard pieces[16] = {};
    std::uint32_t material = 0;
    PackedScore psq = 0;
    for (Square s = 0; s < 64; ++s) {
        const int c = p.board[s];
        // An empty square has code 0; without the skip it would be entered in White's set at index
        // 0.
        if (!c) continue;
        pieces[c] |= squareBit[s];
        // c & 8 is 0 for a White piece and 8 for a Black one, the index of that side's whole set.
        pieces[c & 8] |= squareBit[s];
        material += eval::materialIncrement[c];
        psq += eval::PieceSquareTable[c][s];
    }
    for (int c = 0; c < 16; ++c)
        if (pieces[c] != p.pieces[c]) out << " pieces[" << c << "]";
    const Bitboard occupied = pieces[0] | pieces[8];
    Bitboard fileMajor = 0, a8h1 = 0, a1h8 = 0;
    // b &= b - 1 clears the lowest set bit, so each round handles one occupied square. The three
    // rotated boards hold the same squares under other numberings and are rebuilt here from the
    // tables for single squares.
    for (Bitboard b = occupied; b; b &= b - 1) {
        fileMajor |= fileMajorSet[firstSquare(b)];
        a8h1 |= a8h1Set[firstSquare(b)];
        a1h8 |= a1h8Set[firstSquare(b)];
    }
    if (occupied != p.occupied) out << " occupied";
    if (fileMajor != p.occupiedFileMajor || a8h1 != p.occupiedA8H1 || a1h8 != p.occupiedA1H8) out << " rotated";
    // The set is tested first, so firstSquare is not asked about an empty one.
    if (!pieces[WhiteKing] || firstSquare(pieces[WhiteKing]) != p.whiteKingSquare) out << " whiteKingSquare";
    if (!pieces[BlackKing] || firstSquare(pieces[BlackKing]) != p.blackKingSquare) out << " blackKingSquare";
    const PlyState& st = *p.current;
    if (st.key != computeKey(p)) out << " key";
    if (st.pawnKey != computePawnKey(p)) out << " pawnKey";
    if (st.psqScore != psq) out << " psqScore";
    // Bit 31 is a flag and not part of the sum, so it is masked out here and checked by itself
    // below.
    if ((st.material & ~eval::MaterialOutOfRange) != material) out << " material";
    // Checked one way only: the bit must be set when a side exceeds the limits, but a set bit with
    // the counts inside them is no fault. Promotions may set it early, and a later capture can
    // bring the counts back.
    if (outsideMaterialTable(p) && !(st.material & eval::MaterialOutOfRange)) out << " material bit 31";
    if (p.keyHistory[p.keyCount] != st.key) out << " keyHistory";
    return out.str();
}

// Run at every move of a tree: the move text converts back to the move; the
// move made updates every incremental field as a recomputation gives; taking
// it back restores the Position and the previous ply record exactly.
struct RoundTrip {
    std::unique_ptr<Position> before = std::make_unique<Position>();
    // A copy of its own is needed because before->current, copied as a pointer, still points at
    // the live record and not at a saved one.
    PlyState beforeState{};
    std::uint64_t moves = 0;
    std::uint64_t faults = 0;
    std::string firstFault;

    void fault(const Position& p, Move m, const std::string& what) {
        // Only the first fault is written out, since one error tends to cause many more in the
        // tree; the rest are just counted. The key is that of p at the time of the call, so a
        // fault found before the unmake shows the key after the move.
        if (faults++ == 0) {
            char text[8];
            firstFault = std::string(moveToText(m, text, p)) + " key " + std::to_string(p.current->key) + ":" + what;
        }
    }

    // Makes and unmakes the move itself and leaves p as it found it, so the tree walk can go on
    // from the same position.
    void atMove(Position& p, Move m) {
        ++moves;
        char text[8];
        if (textToMove(moveToText(m, text, p), p) != m) fault(p, m, " move text");
        std::memcpy(before.get(), &p, sizeof(Position));
        beforeState = *p.current;
        // Piece and target must be read now; once the move is made, the origin is empty and the
        // destination holds the mover.
        const Square o = moveFrom(m), t = moveTo(m);
        const int piece = kindOf(p.board[o]);
        const int target = p.board[t];
        // Both forecasts need the position before the move, and the template argument must name
        // the side about to move.
        const std::uint64_t hint = whiteToMove(p) ? keyAfter<White>(p, m) : keyAfter<Black>(p, m);
        const std::uint64_t pawnHint = whiteToMove(p) ? pawnKeyAfter<White>(p, m) : pawnKeyAfter<Black>(p, m);

        if (whiteToMove(p))
            makeMove<White>(p, m);
        else
            makeMove<Black>(p, m);

        const PlyState& st = *p.current;
        std::string faultsHere = boardFaults(p);
        // The key worked out ahead is exact for a move that changes neither
        // the castling rights nor the en-passant square and is no special move.
        if (moveKind(m) != MoveCastling && moveKind(m) != MoveEnPassant && !isPromotion(m) &&
            st.castling == beforeState.castling && st.epSquare == 0 && st.key != hint)
            faultsHere += " key worked out ahead";
        // No condition on the en-passant square here: it is not part of the pawn key, so the
        // forecast must hold for double steps as well.
        if (moveKind(m) != MoveCastling && moveKind(m) != MoveEnPassant && !isPromotion(m) &&
            st.castling == beforeState.castling && st.pawnKey != pawnHint)
            faultsHere += " pawn key worked out ahead";
        // before->current holds an address in the live stack, so the new record must lie exactly
        // one past it. The side flips with ^ 1.
        if (p.current != before->current + 1 || p.keyCount != before->keyCount + 1 || p.height != before->height + 1 ||
            p.sideToMove != (before->sideToMove ^ 1) || st.move != m || p.nodes != before->nodes + 1)
            faultsHere += " counters";
        // The record below the new one must stay untouched, as unmake goes back to it instead of
        // computing the old values again.
        if (std::memcmp(p.current - 1, &beforeState, sizeof(PlyState)) != 0) faultsHere += " previous record";
        // A castling king takes nothing, also where its rook stood.
        if (st.captured != (moveKind(m) == MoveEnPassant || moveKind(m) == MoveCastling ? 0 : target))
            faultsHere += " captured";
        // Captures and pawn moves restart the count, and so does castling in this engine. An
        // en-passant capture has an empty target but is covered as a pawn move.
        const bool resets = target || piece == Pawn || moveKind(m) == MoveCastling;
        // The count stops at 255: 254 becomes 255, and 255 stays there instead of wrapping to 0.
        const int rule50 = resets ? 0 : beforeState.rule50 < 255 ? beforeState.rule50 + 1 : 255;
        if (st.rule50 != rule50) faultsHere += " rule50";
        Square ep = 0;
        // For a pawn, from ^ to equals 16 only for a double step: e2-e4 gives 12 ^ 28 = 16, while
        // e2-e3 gives 12 ^ 20 = 24. The square passed over is the mean, (12 + 28) / 2 = 20, e3.
        if (piece == Pawn && (o ^ t) == 16) {
            const int enemyPawn = p.board[t] ^ 8;
            // The file tests keep the neighbour on the same rank: for a4, square 24, t - 1 would
            // be 23, which is h3.
            if ((fileOf(t) > 0 && p.board[t - 1] == enemyPawn) || (fileOf(t) < 7 && p.board[t + 1] == enemyPawn))
                ep = (o + t) / 2;
        }
        if (st.epSquare != ep) faultsHere += " epSquare";
        // Without a promotion no side gains a piece, so a move of another kind has no reason to
        // set the bit.
        if ((st.material & eval::MaterialOutOfRange) && !(beforeState.material & eval::MaterialOutOfRange) &&
            !isPromotion(m))
            faultsHere += " material bit 31 without promotion";
        if (!faultsHere.empty()) fault(p, m, faultsHere);

        // The side has already flipped, so White to move means Black made the move; unmakeMove
        // takes the side that moved.
        if (whiteToMove(p))
            unmakeMove<Black>(p, m);
        else
            unmakeMove<White>(p, m);

        // Unmake leaves the node count raised, because it counts moves made. It is put back by
        // hand on the next line, so that it does not disturb the comparison or the next move.
        if (p.nodes != before->nodes + 1) fault(p, m, " nodes after unmake");
        p.nodes = before->nodes;
        if (!samePosition(p, *before)) fault(p, m, " position after unmake");
        if (std::memcmp(p.current, &beforeState, sizeof(PlyState)) != 0) fault(p, m, " record after unmake");
    }
};

struct TreeCase {
    const char* fen;
    int depth;
    bool chess960 = false;  // read and written with UCI_Chess960 on
};
// googletest finds this by argument-dependent lookup, so it must stay in the namespace of
// TreeCase; a failing case then shows its FEN and depth instead of raw bytes.
void PrintTo(const TreeCase& c, std::ostream* out) { *out << c.fen << " depth " << c.depth; }

class MakeMoveRoundTrip : public ::testing::TestWithParam<TreeCase> {};

TEST_P(MakeMoveRoundTrip, EveryMoveOfTheTree) {
    // Held by pointer so that the option can be switched on for some cases only and still last to
    // the end of the test. It has to come before makePosition, which reads the castling field
    // under it.
    std::unique_ptr<testsupport::Chess960On> on;
    if (GetParam().chess960) on = std::make_unique<testsupport::Chess960On>();
    auto t = testsupport::makePosition(GetParam().fen);
    RoundTrip checks;
    boardtest::perft(t->pos, GetParam().depth, checks);
    // Guards against passing without having checked anything, as a tree that came out empty would
    // show no faults.
    EXPECT_GT(checks.moves, 1000u);
    EXPECT_EQ(checks.faults, 0u) << checks.firstFault;
}

// The case with "b - d3" starts with an en-passant square already pending, so its first ply covers
// both taking that way and letting the chance lapse.
INSTANTIATE_TEST_SUITE_P(
    MakeMoveTrees, MakeMoveRoundTrip,
    ::testing::Values(TreeCase{"startpos", 3},
                      TreeCase{"r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq - 0 1", 3},
                      TreeCase{"8/2p5/3p4/KP5r/1R3p1k/8/4P1P1/8 w - - 0 1", 4},
                      TreeCase{"r3k2r/Pppp1ppp/1b3nbN/nP6/BBP1P3/q4N2/Pp1P2PP/R2Q1RK1 w kq - 0 1", 3},
                      TreeCase{"r2q1rk1/pP1p2pp/Q4n2/bbp1p3/Np6/1B3NBn/pPPP1PPP/R3K2R b KQ - 0 1", 3},
                      TreeCase{"rnbq1k1r/pp1Pbppp/2p5/8/2B5/8/PPP1NnPP/RNBQK2R w KQ - 1 8", 3},
                      TreeCase{"n1n5/PPPk4/8/8/8/8/4Kppp/5N1N b - - 0 1", 3},
                      TreeCase{"8/8/1k6/2b5/2pP4/8/5K2/8 b - d3 0 1", 4},
                      // Promotions onto a second rook or queen, rook captures on the corners.
                      TreeCase{"r3k2r/PP4PP/8/3q4/2Q5/8/pp4pp/R3K2R w KQkq - 0 1", 3},
                      // The fifty-move count reaching its ceiling.
                      TreeCase{"4k3/8/8/8/8/8/8/R3K2R w KQ - 254 200", 3},
                      // Chess960 castling: the king or the rook staying where it is, the
                      // rook on the king's destination and the king on the rook's, inner
                      // rooks, rooks taken on their squares.
                      TreeCase{"1r4kr/8/8/8/8/8/8/1R4KR w HBhb - 0 1", 3, true},
                      TreeCase{"r1k4r/8/8/8/8/8/8/R1K4R w HAha - 0 1", 3, true},
                      TreeCase{"2rk3r/8/8/8/8/8/8/2RK3R w HChc - 0 1", 3, true},
                      TreeCase{"4kr2/8/8/8/8/8/8/3RKR2 w FDf - 0 1", 3, true},
                      TreeCase{"rkr5/8/8/8/8/8/8/RKR5 b ACac - 0 1", 3, true},
                      TreeCase{"2r1k2r/8/8/8/8/8/8/R1R1K2R w KCkq - 0 1", 3, true},
                      TreeCase{"1r2k2r/8/8/4B3/8/8/8/1R2K2R w HBhb - 0 1", 3, true},
                      TreeCase{"bqnb1rkr/pp3ppp/3ppn2/2p5/5P2/P2P4/NPP1P1PP/BQ1BNRKR w HFhf - 2 9", 3, true}));

// ---- Single moves and their rules.

struct Played {
    // Owns the position; what after() returns is valid only while this lives.
    std::unique_ptr<testsupport::TestPosition> t;
    PlyState before;
    // Looks up the current record on each call, so after a further move it gives the record of
    // that move.
    PlyState& after() { return *t->pos.current; }
};

// Sets up `fen` and makes the one move `text` (which must be a move of that
// position).
Played play(const char* fen, const char* text) {
    Played r{testsupport::makePosition(fen), {}};
    Position& p = r.t->pos;
    // Copied before the move, so that the tests can state the new keys and material as a change to
    // the old ones.
    r.before = *p.current;
    const Move m = textToMove(text, p);
    if (whiteToMove(p))
        makeMove<White>(p, m);
    else
        makeMove<Black>(p, m);
    return r;
}

TEST(MakeMove, DoubleStepSetsEnPassantOnlyBesideAnEnemyPawn) {
    auto quiet = play("startpos", "e2e4");
    EXPECT_EQ(quiet.after().epSquare, 0);
    auto beside = play("rnbqkbnr/ppp1pppp/8/8/3p4/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1", "e2e4");
    EXPECT_EQ(beside.after().epSquare, 20);  // e3
    EXPECT_EQ(beside.after().key, computeKey(beside.t->pos));
    // Without its en-passant key for file 4, the e-file, the position differs from the quiet one
    // just by the Black pawn on d4 (27) instead of d7 (51). XORing both pawn keys makes up for
    // that.
    EXPECT_EQ(beside.after().key ^ epKey[4], quiet.after().key ^ pieceKey[BlackPawn][51] ^ pieceKey[BlackPawn][27]);
    // The next move clears it, whatever it is.
    Position& p = beside.t->pos;
    // The Black pawn could take on e3 but the knight moves instead, so the right has to lapse and
    // its key must leave the position key.
    makeMove<Black>(p, textToMove("g8f6", p));
    EXPECT_EQ(p.current->epSquare, 0);
    EXPECT_EQ(p.current->key, computeKey(p));
}

TEST(MakeMove, KingMoveDropsBothRightsWithOneKey) {
    auto r = play("r3k2r/8/8/8/8/8/8/R3K2R w KQkq - 0 1", "e1e2");
    const std::uint64_t kingKeys = pieceKey[WhiteKing][4] ^ pieceKey[WhiteKing][12];
    // 15 without White's bits 1 and 2 leaves 12, Black's two rights.
    EXPECT_EQ(r.after().castling, 12);
    // castleKey is indexed by the set of rights lost, here 1 | 2 = 3, so two rights go with one
    // XOR. The pawn key takes the same king and castling keys but not the side key.
    EXPECT_EQ(r.after().key, r.before.key ^ kingKeys ^ sideKey ^ castleKey[3]);
    EXPECT_EQ(r.after().pawnKey, r.before.pawnKey ^ kingKeys ^ castleKey[3]);
    // A rook taking on h8 removes the Black king-side right.
    auto capture = play("r3k2r/8/8/8/8/8/8/R3K2R w KQkq - 0 1", "h1h8");
    // Two rights go at once: the rook leaves h1, which costs White bit 1, and takes on h8, which
    // costs Black bit 4. 15 - 1 - 4 = 10, that is 2 | 8.
    EXPECT_EQ(capture.after().castling, 2 | 8);
    EXPECT_EQ(capture.after().captured, BlackRook);
    EXPECT_EQ(capture.after().rule50, 0);
}

TEST(MakeMove, EnPassantCaptureTakesThePawnBehind) {
    auto r = play("4k3/8/8/3pP3/8/8/8/4K3 w - d6 7 30", "e5d6");
    const Position& p = r.t->pos;
    EXPECT_EQ(r.before.epSquare, 43);
    // Nothing stood on d6 (43), so the record names no captured piece. The pawn taken stood one
    // rank behind, on 43 - 8 = 35, and unmake has to learn of it from the move kind.
    EXPECT_EQ(r.after().captured, 0);
    EXPECT_EQ(p.board[35], Empty);  // d5
    EXPECT_EQ(p.board[43], WhitePawn);
    EXPECT_EQ(r.after().rule50, 0);
    // The captured field stays empty, but the material still has to lose one Black pawn.
    EXPECT_EQ(r.after().material, r.before.material - eval::materialIncrement[BlackPawn]);
    EXPECT_EQ(boardFaults(p), "");
}

TEST(MakeMove, PromotionBishopCodeFollowsTheSquareAndBit31MarksASecondPiece) {
    // Text says only "b"; the bishop code comes from the promotion square. b8 has file 1 plus rank
    // 7 = 8, even and dark; a8 has 0 + 7 = 7, odd and light.
    struct Case {
        const char* fen;
        const char* move;
        int made;
        bool outOfTable;
    } cases[] = {
        {"4k3/1P6/8/8/8/8/8/N3K3 w - - 0 1", "b7b8n", WhiteKnight, true},  // a knight already on a1
        {"4k3/1P6/8/8/8/8/8/4K3 w - - 0 1", "b7b8q", WhiteQueen, false},   // the first queen
        {"4k3/1P6/8/8/8/8/8/4K3 w - - 0 1", "b7b8b", WhiteDarkBishop, false},
        {"4k3/P7/8/8/8/8/8/4K3 w - - 0 1", "a7a8b", WhiteLightBishop, false},
        {"4k3/2P5/8/8/8/8/8/4K3 w - - 0 1", "c7c8b", WhiteLightBishop, false},
        {"k7/3P4/8/8/8/8/8/4K3 w - - 0 1", "d7d8b", WhiteDarkBishop, false},
        {"4k3/8/8/8/8/8/6p1/4K3 b - - 0 1", "g2g1b", BlackDarkBishop, false},
        {"4k3/8/8/8/8/8/5p2/7K b - - 0 1", "f2f1b", BlackLightBishop, false},
        {"1q2k3/8/8/8/8/8/5p2/7K b - - 0 1", "f2f1q", BlackQueen, true},
    };
    for (const Case& c : cases) {
        auto r = play(c.fen, c.move);
        const Position& p = r.t->pos;
        // The move has been made, so the text is converted on a board where the pawn is gone. Only
        // the destination is used, which does not depend on the board.
        EXPECT_EQ(p.board[moveTo(textToMove(c.move, p))], c.made) << c.move;
        // A promotion to a second knight sets the bit, although a FEN with two knights leaves it
        // clear. The mark is thus wider than the real limits, which boardFaults accepts.
        EXPECT_EQ((r.after().material & eval::MaterialOutOfRange) != 0, c.outOfTable) << c.fen;
        EXPECT_EQ(boardFaults(p), "") << c.fen;
    }
}

// Chess960: the king lands on the g- or c-file and the rook on the f- or
// d-file from wherever they stood, also onto each other's squares or where
// they stood already; the mover's rights go with one key, the count resets.
TEST(MakeMove, Chess960CastlingLandsOnTheStandardFiles) {
    // Must come before play, which reads both the castling field and the move text under the
    // option.
    testsupport::Chess960On on;
    struct Case {
        const char* fen;
        const char* move;
        const char* king;
        const char* rook;
        const char* emptied;  // squares left empty ("-": none)
    } cases[] = {
        {"1r4kr/8/8/8/8/8/8/1R4KR w HBhb - 0 1", "g1h1", "g1", "f1", "h1"},
        {"1r4kr/8/8/8/8/8/8/1R4KR w HBhb - 0 1", "g1b1", "c1", "d1", "b1"},
        {"4k1r1/pp4pp/8/8/8/8/PP4PP/4K1R1 w Gg - 0 1", "e1g1", "g1", "f1", "e1"},
        {"2rk3r/8/8/8/8/8/8/2RK3R w HChc - 0 1", "d1c1", "c1", "d1", "-"},
        {"5k1r/8/8/8/8/8/8/5K1R w Hh - 0 1", "f1h1", "g1", "f1", "h1"},
        {"4kr2/8/8/8/8/8/8/3RKR2 w FDf - 0 1", "e1f1", "g1", "f1", "e1"},
        {"4kr2/8/8/8/8/8/8/3RKR2 w FDf - 0 1", "e1d1", "c1", "d1", "e1"},
        {"rkr5/8/8/8/8/8/8/RKR5 b ACac - 0 1", "b8c8", "g8", "f8", "b8"},
        {"r2k4/8/8/8/8/8/8/R2K4 b Aa - 0 1", "d8a8", "c8", "d8", "a8"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.fen) + " " + c.move);
        auto r = play(c.fen, c.move);
        const Position& p = r.t->pos;
        // The king's destination tells the colour, since White castles on rank 1 and Black on rank
        // 8.
        const bool white = c.king[1] == '1';
        const Square king = makeSquare(c.king[0] - 'a', c.king[1] - '1');
        const Square rook = makeSquare(c.rook[0] - 'a', c.rook[1] - '1');
        EXPECT_EQ(p.board[king], white ? WhiteKing : BlackKing);
        EXPECT_EQ(p.board[rook], white ? WhiteRook : BlackRook);
        // "-" is for king and rook changing places: after d1c1 both squares are occupied again.
        if (c.emptied[0] != '-') {
            EXPECT_EQ(p.board[makeSquare(c.emptied[0] - 'a', c.emptied[1] - '1')], Empty);
        }
        // Keeps the other side's rights only: & 12 leaves Black's bits, & 3 leaves White's.
        EXPECT_EQ(r.after().castling, r.before.castling & (white ? 12 : 3));
        EXPECT_EQ(r.after().rule50, 0);
        // The text names the rook's square, but the own rook there is moved and must not be
        // recorded as a capture, or unmake would have a piece too many to put back.
        EXPECT_EQ(r.after().captured, Empty);
        EXPECT_EQ(boardFaults(p), "");
    }
}

TEST(MakeMove, CastlingMovesTheRookAndResetsTheCount) {
    for (const char* move : {"e1g1", "e1c1"}) {
        auto r = play("r3k2r/8/8/8/8/8/8/R3K2R w KQkq - 9 20", move);
        const Position& p = r.t->pos;
        const bool kingSide = move[2] == 'g';
        // On rank 1 the square number is the file: the rook goes from h1 (7) to f1 (5) or from a1
        // (0) to d1 (3).
        EXPECT_EQ(p.board[kingSide ? 5 : 3], WhiteRook);
        EXPECT_EQ(p.board[kingSide ? 7 : 0], Empty);
        EXPECT_EQ(r.after().rule50, 0);
        const Square to = kingSide ? 6 : 2;
        // The pawn key sees the king and the lost rights but not the rook.
        EXPECT_EQ(r.after().pawnKey,
                  r.before.pawnKey ^ pieceKey[WhiteKing][4] ^ pieceKey[WhiteKing][to] ^ castleKey[3]);
        EXPECT_EQ(boardFaults(p), "");
        Position& q = r.t->pos;
        // The king has left e1, so the text no longer converts to castling; the kind is added by
        // hand, or unmake would not bring the rook back.
        unmakeMove<White>(q, textToMove(move, q) | MoveCastling);
        EXPECT_EQ(q.board[kingSide ? 7 : 0], WhiteRook);
        EXPECT_EQ(boardFaults(q), "");
    }
}

int periodicCalls = 0;
// -1 differs from the depth 0 expected later, so a hook that never ran would show.
int lastPeriodicDepth = -1;
void countPeriodic(int depth) {
    ++periodicCalls;
    lastPeriodicDepth = depth;
}

struct PeriodicHook : ::testing::Test {
    void SetUp() override {
        periodicCalls = 0;
        // The hook is a plain function pointer without context, which is why the counts are kept
        // in globals.
        periodicCheckHook = countPeriodic;
    }
    // Cleared after each test, since moves made by other tests would otherwise still run the
    // counter.
    void TearDown() override { periodicCheckHook = nullptr; }
};

TEST_F(PeriodicHook, RunsEvery4096WhiteMovesOfTheMainThread) {
    auto t = testsupport::makePosition("startpos");
    auto b = testsupport::makePosition("fen rnbqkbnr/pppppppp/8/8/8/5N2/PPPPPPPP/RNBQKB1R b KQkq - 1 1");
    Position& p = t->pos;
    // Converted once and used in every round, as unmake brings the same position back each time.
    const Move white = textToMove("g1f3", p);
    // Starting from 0, the hook is due at 4096, 8192 and 12288, which makes three calls in 3 *
    // 4096 moves.
    globalNodeCount = 0;
    for (int i = 0; i < 3 * 4096; ++i) {
        makeMove<White>(p, white);
        unmakeMove<White>(p, white);
    }
    EXPECT_EQ(periodicCalls, 3);
    EXPECT_EQ(lastPeriodicDepth, 0);
    EXPECT_EQ(globalNodeCount, 3u * 4096);
    EXPECT_EQ(p.nodes, 3u * 4096);

    // Black moves and other threads' moves leave the count alone.
    const Move black = textToMove("g8f6", b->pos);
    // 5000 moves are more than one period, so the hook would run at least once if these were
    // counted.
    for (int i = 0; i < 5000; ++i) {
        makeMove<Black>(b->pos, black);
        unmakeMove<Black>(b->pos, black);
    }
    // Any index but 0 takes the position off the main thread; the same White move then no longer
    // raises the shared count.
    p.threadIndex = 1;
    for (int i = 0; i < 5000; ++i) {
        makeMove<White>(p, white);
        unmakeMove<White>(p, white);
    }
    EXPECT_EQ(periodicCalls, 3);
    EXPECT_EQ(globalNodeCount, 3u * 4096);
}

TEST_F(PeriodicHook, UncountedMoveNeverRunsItAndLeavesNodes) {
    auto t = testsupport::makePosition("startpos");
    Position& p = t->pos;
    const Move m = textToMove("e2e4", p);
    // From 4095 and 8191 a counted move would reach a multiple of 4096 and run the hook; 4096
    // already is one; 1 is an ordinary value.
    for (std::uint64_t start : {4095ull, 8191ull, 4096ull, 1ull}) {
        globalNodeCount = start;
        p.nodes = 77;
        makeMoveUncounted(p, m);
        unmakeMove<White>(p, m);
        EXPECT_EQ(p.nodes, 77u);
        // Only the low 12 bits decide when the hook runs. They must stay as they were, 4095 for a
        // start of 8191, except that 0 becomes 1: a start of 4096 ends with 1.
        EXPECT_EQ(globalNodeCount & 4095, (start & 4095) ? start & 4095 : 1) << start;
    }
    EXPECT_EQ(periodicCalls, 0);
    // The count is global and outlives the test, so it is set back for whatever runs next.
    globalNodeCount = 0;
}

}  // namespace
