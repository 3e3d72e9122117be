#include "movegen/picker.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <functional>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "board/makemove.h"
#include "eval/attacks.h"
#include "movegen/exchange.h"
#include "movegen/generate.h"
#include "movegen/history.h"
#include "movegen/reference.h"
#include "support/test_position.h"

using namespace board;
using namespace movegen;
namespace ref = reference;

namespace {

using List = std::vector<MoveEntry>;

Move mv(const char* text, int kind = MoveOrdinary) {
    return makeMoveCode(ref::squareOf(text), ref::squareOf(text + 2), kind);
}

std::string text(const List& l) {
    std::string out;
    for (MoveEntry e : l) out += ref::moveText(entryMove(e)) + " ";
    return out;
}

bool inCheck(const Position& p) { return whiteToMove(p) ? kingAttacked<White>(p) : kingAttacked<Black>(p); }
Bitboard enemyPieces(const Position& p) { return p.pieces[whiteToMove(p) ? 8 : 0]; }
Bitboard enemyAttacks(const Position& p) { return whiteToMove(p) ? p.current->blackAttacks : p.current->whiteAttacks; }

// The generators of the side to move, each into its own list.
List run(const Position& p, const std::function<MoveEntry*(MoveEntry*)>& white,
         const std::function<MoveEntry*(MoveEntry*)>& black) {
    MoveEntry buffer[MoveListSize];
    MoveEntry* end = whiteToMove(p) ? white(buffer) : black(buffer);
    return List(buffer, end);
}
List captures(const Position& p, Bitboard targets) {
    return run(
        p, [&](MoveEntry* l) { return generateCaptures<White>(p, l, targets); },
        [&](MoveEntry* l) { return generateCaptures<Black>(p, l, targets); });
}
List quiets(const Position& p) {
    return run(
        p, [&](MoveEntry* l) { return generateQuietMoves<White>(p, l); },
        [&](MoveEntry* l) { return generateQuietMoves<Black>(p, l); });
}
List quietChecks(const Position& p, Bitboard excluded) {
    return run(
        p, [&](MoveEntry* l) { return generateQuietChecks<White>(p, l, excluded); },
        [&](MoveEntry* l) { return generateQuietChecks<Black>(p, l, excluded); });
}
List positional(const Position& p, std::int32_t threshold) {
    return run(
        p, [&](MoveEntry* l) { return generatePositionalMoves<White>(p, l, threshold); },
        [&](MoveEntry* l) { return generatePositionalMoves<Black>(p, l, threshold); });
}
List evasions(const Position& p) {
    return run(
        p, [&](MoveEntry* l) { return generateEvasions<White>(p, l, ~Bitboard{0}); },
        [&](MoveEntry* l) { return generateEvasions<Black>(p, l, ~Bitboard{0}); });
}
bool exchangeSafe(const Position& p, MoveEntry e) {
    return whiteToMove(p) ? exchangeIsSafe<White>(entryMove(e), p) : exchangeIsSafe<Black>(entryMove(e), p);
}
// The same test worked out on the table-free model's board.
ref::Board modelBoard(const Position& p) {
    ref::Board b;
    for (int s = 0; s < 64; ++s) b.sq[s] = p.board[s];
    b.whiteToMove = whiteToMove(p);
    return b;
}
bool modelExchangeSafe(const Position& p, MoveEntry e) { return ref::exchangeIsSafe(modelBoard(p), entryMove(e)); }

// Everything the picker hands out until it answers 0 (and a second 0 after).
List drain(Position& p, MovePicker& mp) {
    List out;
    for (int i = 0; i < 2 * MoveListSize + BadCaptureRoom; ++i) {
        const MoveEntry e = whiteToMove(p) ? nextMove<White>(p, mp) : nextMove<Black>(p, mp);
        if (!e) break;
        out.push_back(e);
    }
    EXPECT_EQ(whiteToMove(p) ? nextMove<White>(p, mp) : nextMove<Black>(p, mp), 0u) << "exhausted stays exhausted";
    return out;
}
List pick(Position& p, std::uint32_t stage, std::uint32_t hash, Bitboard targets = 0, std::int32_t gain = 0) {
    MovePicker mp;
    startPicker(mp, stage, static_cast<Move>(hash), targets, gain);
    mp.hashMove = hash;  // the table's word, garbage included
    return drain(p, mp);
}

// Every perft position and every position one legal move away from one (or
// the same for the Chess960 castling positions, read with the option on).
void forEachPosition(const std::function<void(Position&)>& visit, bool chess960 = false) {
    std::unique_ptr<testsupport::Chess960On> on;
    if (chess960) on = std::make_unique<testsupport::Chess960On>();
    for (const std::string& fen :
         chess960 ? testsupport::perftFens(testsupport::Perft960File) : testsupport::perftFens()) {
        auto t = testsupport::makePosition(fen.c_str());
        Position& p = t->pos;
        SCOPED_TRACE(fen);
        visit(p);
        MoveEntry list[2 * MoveListSize];
        const MoveEntry* end = whiteToMove(p) ? generateAllMoves<White>(p, list) : generateAllMoves<Black>(p, list);
        for (const MoveEntry* e = list; e != end; ++e) {
            const Move m = entryMove(*e);
            const bool white = whiteToMove(p);
            white ? makeMove<White>(p, m) : makeMove<Black>(p, m);
            eval::computeAttackInfo(p);
            if (!(white ? kingAttacked<White>(p) : kingAttacked<Black>(p))) {
                SCOPED_TRACE("after " + ref::moveText(m));
                visit(p);
            }
            unmakeLastMove(p, m);
        }
    }
}

// ----------------------------------------------------------- validity test

// The validity test accepts exactly the pseudo-legal moves of the capture and
// quiet generators, over every 16-bit value. Two kinds of generated move are
// not pseudo-legal by its rules and are left out: a king capture of a
// defended piece (the capture generator does not look at the enemy's
// attacks) and, in check, castling (the quiet generator leaves the test of
// the king's own square to the caller). In check every evasion is accepted.
void expectValidExactlyWhenGenerated(bool chess960, int minPositions, int minChecks) {
    int positions = 0, checks = 0;
    forEachPosition(
        [&](Position& p) {
            ++positions;
            const bool check = inCheck(p);
            checks += check;
            const Square king = whiteToMove(p) ? p.whiteKingSquare : p.blackKingSquare;
            std::vector<bool> expected(0x10000, false);
            List all = captures(p, enemyPieces(p));
            const List q = quiets(p);
            all.insert(all.end(), q.begin(), q.end());
            for (MoveEntry e : all) {
                const Move m = entryMove(e);
                if (moveFrom(m) == king && (enemyAttacks(p) & squareBit[moveTo(m)])) continue;
                if (check && moveKind(m) == MoveCastling) continue;
                expected[m] = true;
            }
            for (unsigned code = 0; code < 0x10000; ++code) {
                const bool valid = moveIsValidForSideToMove(p, static_cast<Move>(code));
                if (valid != expected[code]) {
                    ADD_FAILURE() << ref::moveText(code) << " (code " << code << ") valid " << valid;
                    return;
                }
            }
            if (check) {
                for (MoveEntry e : evasions(p)) EXPECT_TRUE(moveIsValidForSideToMove(p, entryMove(e))) << text({e});
            }
        },
        chess960);
    EXPECT_GT(positions, minPositions);
    EXPECT_GT(checks, minChecks);
}

TEST(MoveIsValid, AcceptsExactlyTheGeneratedMovesOfEveryCode) { expectValidExactlyWhenGenerated(false, 500, 10); }

// The same for Chess960 castling: the king landing on its own square or on
// its rook's, paths blocked or attacked.
TEST(MoveIsValid, AcceptsExactlyTheGeneratedMovesOfEveryCodeInChess960) {
    expectValidExactlyWhenGenerated(true, 400, 10);
}

// Rules that pin the test down, each case also played as its colour-mirrored
// twin by Black. epSquare, when given, overrides the position's.
TEST(MoveIsValid, CasesAndTheirMirroredTwins) {
    struct Case {
        const char* fen;
        Move move;
        bool valid;
        const char* epSquare = nullptr;
    };
    const Case cases[] = {
        // Pawn pushes: onto an occupied square, over one, absent pawn, wrong rank.
        {"4k3/8/8/8/4p3/8/4P3/4K3 w - - 0 1", mv("e2e4"), false},
        {"4k3/8/8/8/4p3/8/4P3/4K3 w - - 0 1", mv("e2e3"), true},
        {"4k3/8/8/8/8/4n3/4P3/4K3 w - - 0 1", mv("e2e4"), false},
        {"4k3/8/8/8/8/8/4P3/4K3 w - - 0 1", mv("e3e4"), false},
        {"4k3/8/8/8/8/4P3/8/4K3 w - - 0 1", mv("e3e5"), false},
        {"4k3/8/8/8/8/8/4P3/4K3 w - - 0 1", mv("e2e5"), false},
        {"4k3/8/8/8/8/8/4P3/4K3 w - - 0 1", mv("e2e2"), false},
        // Pawn captures: a neighbouring file only, never across the edge, never onto an empty square.
        {"4k3/8/8/8/8/1p6/P7/4K3 w - - 0 1", mv("a2b3"), true},
        {"4k3/8/8/8/8/8/P7/4K3 w - - 0 1", mv("a2b3"), false},
        {"4k3/8/8/8/8/8/P6p/4K3 w - - 0 1", mv("a2h2"), false},
        {"4k3/8/8/8/p7/8/7P/4K3 w - - 0 1", mv("h2a4"), false},
        {"4k3/8/8/8/8/6p1/7P/4K3 w - - 0 1", mv("h2g3"), true},
        // Promotions: exactly on the last rank, exactly by a pawn, no kind 2.
        {"4k3/P7/8/8/8/8/8/4K3 w - - 0 1", mv("a7a8"), false},
        {"4k3/P7/8/8/8/8/8/4K3 w - - 0 1", mv("a7a8", MovePromoteQueen), true},
        {"4k3/P7/8/8/8/8/8/4K3 w - - 0 1", mv("a7a8", MovePromoteKnight), true},
        {"1r2k3/P7/8/8/8/8/8/4K3 w - - 0 1", mv("a7b8", MovePromoteBishop), true},
        {"4k3/P7/8/8/8/8/8/4K3 w - - 0 1", mv("a7a8", 0x2000), false},
        {"4k3/P7/8/8/8/8/8/4K3 w - - 0 1", mv("a7a8", MoveCastling), false},
        {"4k3/8/8/8/8/8/P7/4K3 w - - 0 1", mv("a2a3", MovePromoteQueen), false},
        {"4k3/8/8/8/8/8/8/4K3 w - - 0 1", mv("e1e2", MovePromoteRook), false},
        {"4k3/8/6N1/8/8/8/8/4K3 w - - 0 1", mv("g6h4", MovePromoteQueen), false},
        {"4k3/8/6N1/8/8/8/8/4K3 w - - 0 1", mv("g6h4"), true},
        // En passant: onto the square of the pawn that has just stepped twice, by a pawn.
        {"4k3/8/8/3pP3/8/8/8/4K3 w - d6 0 1", mv("e5d6", MoveEnPassant), true},
        {"4k3/8/8/3pP3/8/8/8/4K3 w - d6 0 1", mv("e5d6"), false},
        {"4k3/8/8/3pPp2/8/8/8/4K3 w - d6 0 1", mv("e5f6", MoveEnPassant), false},
        {"4k3/8/8/3pP3/8/8/8/4K3 w - - 0 1", mv("e5d6", MoveEnPassant), false},
        {"4k3/8/8/1N1pP3/8/8/8/4K3 w - d6 0 1", mv("b5d6", MoveEnPassant), false},
        {"4k3/8/8/1N1pP3/8/8/8/4K3 w - d6 0 1", mv("b5d6"), true},
        {"4k3/8/8/4P3/8/8/8/4K3 w - - 0 1", mv("e5d6", MoveEnPassant), false, "d6"},
        {"4k3/8/8/8/8/3pP3/8/4K3 w - - 0 1", mv("e3d4", MoveEnPassant), false, "d4"},
        // Castling: the right, empty squares, the king's path and own square unattacked.
        {"r3k2r/8/8/8/8/8/8/R3K2R w KQkq - 0 1", mv("e1g1", MoveCastling), true},
        {"r3k2r/8/8/8/8/8/8/R3K2R w KQkq - 0 1", mv("e1c1", MoveCastling), true},
        {"r3k2r/8/8/8/8/8/8/R3K2R w KQkq - 0 1", mv("e1g1"), false},
        {"r3k2r/8/8/8/8/8/8/R3K2R w KQkq - 0 1", mv("e1f1", MoveCastling), false},
        {"r3k2r/8/8/8/8/8/8/R3K2R w KQkq - 0 1", mv("e1h1", MoveCastling), false},
        {"r3k2r/8/8/8/8/8/8/R3K2R w KQkq - 0 1", mv("h1f1", MoveCastling), false},
        {"r3k2r/8/8/8/8/8/8/R3K2R w KQkq - 0 1", mv("h1f1"), true},
        {"r3k2r/8/8/8/8/8/8/R3K2R w kq - 0 1", mv("e1g1", MoveCastling), false},
        {"r3k2r/8/8/8/8/8/8/R3K2R w Qkq - 0 1", mv("e1c1", MoveCastling), true},
        {"4k3/4r3/8/8/8/8/8/R3K2R w KQ - 0 1", mv("e1g1", MoveCastling), false},
        {"4k3/4r3/8/8/8/8/8/R3K2R w KQ - 0 1", mv("e1c1", MoveCastling), false},
        {"4k3/5r2/8/8/8/8/8/R3K2R w KQ - 0 1", mv("e1g1", MoveCastling), false},
        {"4k3/6r1/8/8/8/8/8/R3K2R w KQ - 0 1", mv("e1g1", MoveCastling), false},
        {"4k3/7r/8/8/8/8/8/R3K2R w KQ - 0 1", mv("e1g1", MoveCastling), true},
        {"4k3/3r4/8/8/8/8/8/R3K2R w KQ - 0 1", mv("e1c1", MoveCastling), false},
        {"4k3/1r6/8/8/8/8/8/R3K2R w KQ - 0 1", mv("e1c1", MoveCastling), true},
        {"4k3/8/8/8/8/8/8/RN2K2R w KQ - 0 1", mv("e1c1", MoveCastling), false},
        {"4k3/8/8/8/8/8/8/R3KB1R w KQ - 0 1", mv("e1g1", MoveCastling), false},
        // Kings, leapers and sliders; the mover's own pieces and the enemy king are no targets.
        {"4k3/8/8/8/8/8/3r4/4K3 w - - 0 1", mv("e1d2"), true},
        {"4k3/8/8/8/8/8/3r4/4K3 w - - 0 1", mv("e1e2"), false},
        {"4k3/8/8/8/8/8/3r4/4K3 w - - 0 1", mv("e1f1"), true},
        {"4k3/8/8/8/8/8/3r4/4K3 w - - 0 1", mv("e1e3"), false},
        {"4k3/8/8/8/8/8/4P3/4K1N1 w - - 0 1", mv("g1e2"), false},
        {"4k3/8/8/8/8/8/4P3/4K1N1 w - - 0 1", mv("g1f3"), true},
        {"4k3/8/8/8/8/8/4P3/4K1N1 w - - 0 1", mv("g1f3", MoveEnPassant), false},
        {"4k3/8/8/8/8/8/P7/R3K3 w - - 0 1", mv("a1a3"), false},
        {"4k3/8/8/8/8/8/P7/R3K3 w - - 0 1", mv("a1d1"), true},
        {"4k3/8/8/8/8/8/P7/R3K3 w - - 0 1", mv("a1e1"), false},
        {"4k3/8/8/8/8/8/8/2B1KB2 w - - 0 1", mv("c1h6"), true},
        {"4k3/8/8/8/8/8/8/2B1KB2 w - - 0 1", mv("f1a6"), true},
        {"4k3/8/8/8/8/8/8/2B1KB2 w - - 0 1", mv("f1f2"), false},
        {"4k3/8/8/8/8/8/8/3QK3 w - - 0 1", mv("d1a4"), true},
        {"4k3/8/8/8/8/8/8/3QK3 w - - 0 1", mv("d1e3"), false},
        {"3k4/8/8/8/8/8/8/3QK3 b - - 0 1", mv("d1d7"), false},
        {"4k3/8/8/8/8/8/8/4K3 w - - 0 1", 0, false},
    };
    for (const Case& c : cases) {
        for (int mirrored = 0; mirrored < 2; ++mirrored) {
            const std::string fen = mirrored ? ref::toFen(ref::mirror(ref::parseFen(c.fen))) : c.fen;
            const Move move = mirrored && c.move ? ref::mirrorMove(c.move) : c.move;
            SCOPED_TRACE(fen + " " + ref::moveText(move));
            auto t = testsupport::makePosition(fen.c_str());
            if (c.epSquare)
                t->pos.current->epSquare = static_cast<std::uint8_t>(ref::squareOf(c.epSquare) ^ (mirrored ? 56 : 0));
            EXPECT_EQ(moveIsValidForSideToMove(t->pos, move), c.valid);
        }
    }
}

// -------------------------------------------------------------- the picker

// The order the full sequence promises, built from the generators with plain
// sorts: the valid hash move; the captures by descending entry, without the
// hash move, the losing ones (exchange class 0, failing the exchange test)
// held back; the killers that fit; the quiet moves without hash move and
// killers, stably sorted by descending entry; the held-back captures.
List fullSequence(const Position& p, std::uint32_t hash, Move k1, Move k2) {
    List out;
    if (hash <= 0xFFFF && moveIsValidForSideToMove(p, static_cast<Move>(hash))) out.push_back(hash);
    List caps = captures(p, enemyPieces(p));
    std::sort(caps.begin(), caps.end(), std::greater<>());
    List bad;
    for (MoveEntry e : caps) {
        if (entryMove(e) == hash) continue;
        ((e & ExchangeClassMask) || modelExchangeSafe(p, e) ? out : bad).push_back(e);
    }
    auto killerKind = [](Move k) { return moveKind(k) == MoveOrdinary || moveKind(k) == MoveCastling; };
    for (Move k : {k1, k2}) {
        // A killer onto an occupied square comes with the captures, but a
        // castling king lands on its rook's square or its own quietly.
        const bool quietTarget = p.board[moveTo(k)] == Empty || moveKind(k) == MoveCastling;
        if (k && k != hash && killerKind(k) && quietTarget && moveIsValidForSideToMove(p, k)) out.push_back(k);
    }
    List q;
    for (MoveEntry e : quiets(p)) {
        const Move m = entryMove(e);
        if (m != hash && !((m == k1 || m == k2) && killerKind(m))) q.push_back(e);
    }
    std::stable_sort(q.begin(), q.end(), std::greater<>());
    out.insert(out.end(), q.begin(), q.end());
    out.insert(out.end(), bad.begin(), bad.end());
    return out;
}

// Captures (onto `targets`) by descending entry without the hash move, then `tail` in list order.
List capturesThen(const Position& p, std::uint32_t hash, Bitboard targets, const List& tail) {
    List out;
    if (hash <= 0xFFFF && moveIsValidForSideToMove(p, static_cast<Move>(hash))) out.push_back(hash);
    List caps = captures(p, targets);
    std::sort(caps.begin(), caps.end(), std::greater<>());
    for (MoveEntry e : caps)
        if (entryMove(e) != hash) out.push_back(e);
    out.insert(out.end(), tail.begin(), tail.end());
    return out;
}

std::vector<Move> sortedMoves(const List& l) {
    std::vector<Move> out;
    for (MoveEntry e : l) out.push_back(entryMove(e));
    std::sort(out.begin(), out.end());
    return out;
}

// Over many positions and choices of hash move and killers (generated ones,
// captures, each other, garbage), every sequence hands out what its stages
// promise, in order; the full one hands out every pseudo-legal move once.
void expectSequences(bool chess960, int minPositions) {
    std::mt19937 rng(12345);
    int positions = 0;
    forEachPosition(
        [&](Position& p) {
            if (inCheck(p)) return;  // the searches use the evasions there
            ++positions;
            const List caps = captures(p, enemyPieces(p));
            const List q = quiets(p);
            List all = caps;
            all.insert(all.end(), q.begin(), q.end());
            auto any = [&](const List& l) { return l.empty() ? Move(rng() & 0x7FFF) : entryMove(l[rng() % l.size()]); };
            struct Choice {
                std::uint32_t hash;
                Move k1, k2;
            };
            const Move quiet1 = any(q), quiet2 = any(q), capture = any(caps);
            Move castlings[2] = {0, 0};
            for (MoveEntry e : q)
                if (moveKind(e) == MoveCastling) castlings[castlings[0] != 0] = entryMove(e);
            const Choice choices[] = {
                {0, castlings[0], castlings[1]},  // castling killers (landing on a rook or staying put in Chess960)
                {0, 0, 0},
                {any(all), quiet1, capture},
                {quiet1, quiet1, quiet2},                                // a killer equal to the hash move
                {capture, capture, quiet2},                              // a killer that is a capture here
                {0x10000u | quiet1, Move(rng()), Move(rng() & 0x7FFF)},  // garbage from the tables
            };
            for (const Choice& c : choices) {
                SCOPED_TRACE("hash " + ref::moveText(c.hash) + " killers " + ref::moveText(c.k1) + " " +
                             ref::moveText(c.k2));
                p.current->killers[0] = c.k1;
                p.current->killers[1] = c.k2;
                const List got = pick(p, StageFull, c.hash);
                EXPECT_EQ(text(got), text(fullSequence(p, c.hash, c.k1, c.k2)));
                EXPECT_EQ(got, fullSequence(p, c.hash, c.k1, c.k2)) << "ordering words kept";

                // Once each: the generated moves, plus a valid hash move or
                // fitting killer that the generators do not make.
                List expected = all;
                for (std::uint32_t m : {c.hash, std::uint32_t(c.k1), std::uint32_t(c.k2)}) {
                    const bool valid = m <= 0xFFFF && moveIsValidForSideToMove(p, static_cast<Move>(m));
                    const bool generated =
                        std::any_of(all.begin(), all.end(), [&](MoveEntry e) { return entryMove(e) == m; });
                    if (m == c.hash && !valid)  // skipped among the captures as the hash move, and not pseudo-legal
                        expected.erase(std::remove_if(expected.begin(), expected.end(),
                                                      [&](MoveEntry e) { return entryMove(e) == m; }),
                                       expected.end());
                    if (valid && !generated && (m == c.hash || p.board[moveTo(m)] == Empty)) expected.push_back(m);
                }
                std::vector<Move> unique = sortedMoves(expected);
                unique.erase(std::unique(unique.begin(), unique.end()), unique.end());
                EXPECT_EQ(sortedMoves(got), unique);

                for (Bitboard targets :
                     {enemyPieces(p), enemyPieces(p) & ~p.pieces[whiteToMove(p) ? 9 : 1], Bitboard{0}})
                    EXPECT_EQ(text(pick(p, StageTargetsChecks, c.hash, targets)),
                              text(capturesThen(p, c.hash, targets, quietChecks(p, targets))));
                for (std::int32_t gain : {0, 1}) {
                    List tail = quietChecks(p, enemyPieces(p));
                    const List gainMoves = positional(p, gain);
                    tail.insert(tail.end(), gainMoves.begin(), gainMoves.end());
                    EXPECT_EQ(text(pick(p, StageCapturesChecksGain, c.hash, 0, gain)),
                              text(capturesThen(p, c.hash, enemyPieces(p), tail)));
                }
            }
            p.current->killers[0] = p.current->killers[1] = 0;
        },
        chess960);
    EXPECT_GT(positions, minPositions);
}

// The exchange test answers as the model does for every capture and every
// quiet move of the positions (the picker and the quiet-check generator ask
// it of both).
TEST(ExchangeModel, AgreesWithTheTestOverManyPositions) {
    int asked = 0, unsafe = 0;
    forEachPosition([&](Position& p) {
        List all = captures(p, enemyPieces(p));
        const List q = quiets(p);
        all.insert(all.end(), q.begin(), q.end());
        for (MoveEntry e : all) {
            if (moveKind(entryMove(e)) == MoveEnPassant || moveKind(entryMove(e)) == MoveCastling) continue;
            ++asked;
            unsafe += !modelExchangeSafe(p, e);
            EXPECT_EQ(exchangeSafe(p, e), modelExchangeSafe(p, e)) << ref::moveText(entryMove(e));
        }
    });
    EXPECT_GT(asked, 10000);
    EXPECT_GT(unsafe, 1000);
}

TEST(MovePicker, SequencesOverManyPositions) { expectSequences(false, 500); }

TEST(MovePicker, SequencesOverChess960Positions) { expectSequences(true, 400); }

TEST(MovePicker, EdgeCases) {
    // Qxe6+ wins a pawn; Qxd5 and Qxf5 lose the queen to the e6 pawn.
    auto t = testsupport::makePosition("4k3/8/4p3/3p1p2/4Q3/8/8/4K3 w - - 0 1");
    Position& p = t->pos;
    auto count = [](const List& l, Move m) {
        return std::count_if(l.begin(), l.end(), [&](MoveEntry e) { return entryMove(e) == m; });
    };

    // Losing captures come after every quiet move, in the order they were held back.
    const List plain = pick(p, StageFull, 0);
    ASSERT_GE(plain.size(), 3u);
    EXPECT_EQ(entryMove(plain[0]), mv("e4e6"));
    EXPECT_EQ(entryMove(plain[plain.size() - 2]), mv("e4f5"));
    EXPECT_EQ(entryMove(plain.back()), mv("e4d5"));

    // A killer whose destination is occupied changes nothing; one equal to the hash move comes once.
    p.current->killers[0] = mv("e4f5");
    p.current->killers[1] = mv("e4e6");
    EXPECT_EQ(pick(p, StageFull, 0), plain);
    p.current->killers[0] = mv("e1d2");
    p.current->killers[1] = 0;
    const List withKiller = pick(p, StageFull, mv("e1d2"));
    EXPECT_EQ(entryMove(withKiller[0]), mv("e1d2"));
    EXPECT_EQ(count(withKiller, mv("e1d2")), 1);
    p.current->killers[0] = 0;

    // A quiet check as hash move comes twice in the captures-and-checks sequences.
    const Move check = mv("e4a4");
    EXPECT_EQ(count(pick(p, StageFull, check), check), 1);
    EXPECT_EQ(count(pick(p, StageTargetsChecks, check, enemyPieces(p)), check), 2);
    EXPECT_EQ(count(pick(p, StageCapturesChecksGain, check, 0, INT32_MAX), check), 2);
    EXPECT_EQ(count(pick(p, StageCapturesChecksGain, check, 0, INT32_MIN), check), 3)
        << "and again among the gain moves";

    // A record at or past the last stage is exhausted.
    for (std::uint32_t stage : {std::uint32_t(StageDone), 18u, 0xFFFFFFFFu}) EXPECT_TRUE(pick(p, stage, check).empty());

    // A full deferred list: the next losing capture is handed out at once
    // instead of being held back.
    MovePicker mp;
    startPicker(mp, StageFull, 0, 0);
    mp.badCount = BadCaptureRoom - 2;
    for (std::uint32_t i = 0; i < mp.badCount; ++i) mp.badCaptures[i] = 0x100 + i;
    const List crowded = drain(p, mp);
    ASSERT_EQ(crowded.size(), plain.size() + BadCaptureRoom - 2);
    EXPECT_EQ(entryMove(crowded[1]), mv("e4d5")) << "right after the winning capture";
    for (int i = 0; i < BadCaptureRoom - 2; ++i)
        EXPECT_EQ(crowded[crowded.size() - BadCaptureRoom + 1 + i], 0x100u + i);
    EXPECT_EQ(entryMove(crowded.back()), mv("e4f5"));
}

TEST(MovePicker, QuietOrderFollowsHistoryThenCheck) {
    // All history equal: Ra8+ is the only checking quiet move and comes first.
    auto t = testsupport::makePosition("4k3/8/8/8/8/8/8/R3K3 w - - 0 1");
    Position& p = t->pos;
    resetHistoryTable();
    EXPECT_EQ(entryMove(pick(p, StageFull, 0)[0]), mv("a1a8"));
    historyGood(p, mv("e1d2"), 1);
    EXPECT_EQ(entryMove(pick(p, StageFull, 0)[0]), mv("e1d2"));
    resetHistoryTable();
}

TEST(SortQuietMoves, RemovesTableMovesAndSortsStably) {
    const Move hash = 0x0123, k1 = 0x0456, k2 = 0x0789;
    // Equal ordering words: the larger move code first, as whole entries compare.
    MoveEntry list[] = {0x00010000 | hash,   0x00020000 | 0x0111, 0x00010000 | 0x0222,
                        0x00018000 | 0x0101, 0x00020000 | k1,     0x00010000 | 0x0333,
                        0x00010000 | k2,     0x00010000 | hash,   0};
    sortQuietMoves(list, list + 8, hash, k1, k2);
    const MoveEntry expected[] = {
        0x00020000 | 0x0111, 0x00018000 | 0x0101, 0x00010000 | 0x0333, 0x00010000 | 0x0222, 0, 0, 0, 0, 0};
    EXPECT_EQ(std::vector<MoveEntry>(list, list + 9), std::vector<MoveEntry>(expected, expected + 9));

    MoveEntry onlyExcluded[] = {k2, k1, 0};
    sortQuietMoves(onlyExcluded, onlyExcluded + 2, hash, k1, k2);
    EXPECT_EQ(onlyExcluded[0], 0u);
    // An empty range writes nothing, not even over an excluded move beyond it.
    MoveEntry beyond[] = {k1, 0x00010000 | 0x0222, 0};
    sortQuietMoves(beyond, beyond, hash, k1, k2);
    EXPECT_EQ(std::vector<MoveEntry>(beyond, beyond + 3), (std::vector<MoveEntry>{k1, 0x00010000 | 0x0222, 0}));
}

TEST(SortQuietMoves, MatchesAFullSortForAnyLengthAndWord) {
    // Words on both sides of the top bit, lists across several groups of the
    // counting loop; the moves (low halves) distinct, as generated lists are.
    std::mt19937 rng(2024);
    const Move hash = 0x0123, k1 = 0x0456, k2 = 0x0789;
    for (int trial = 0; trial < 300; ++trial) {
        const int length = trial % 41;
        std::vector<MoveEntry> list, expected;
        for (int i = 0; i < length; ++i) {
            Move m = static_cast<Move>(0x1000 + i);
            if (trial % 3 == 0 && i < 3) m = i == 0 ? hash : i == 1 ? k1 : k2;
            const MoveEntry word = (static_cast<MoveEntry>(rng()) & 0xFFFF0000u) | m;
            list.push_back(word);
            if (m != hash && m != k1 && m != k2) expected.push_back(word);
        }
        std::shuffle(list.begin(), list.end(), rng);
        std::sort(expected.begin(), expected.end(), std::greater<MoveEntry>());
        expected.resize(list.size(), 0);
        sortQuietMoves(list.data(), list.data() + list.size(), hash, k1, k2);
        ASSERT_EQ(list, expected) << "trial " << trial;
    }
}

TEST(History, UpdatesInTheThreadSlice) {
    auto t = testsupport::makePosition("4k3/8/8/8/8/8/8/R3K3 w - - 0 1");
    Position& p = t->pos;
    resetHistoryTable();
    p.threadIndex = 2;
    std::uint16_t& h = HistoryTable[2][WhiteRook][ref::squareOf("a5")];
    historyGood(p, mv("a1a5"), 8);
    EXPECT_EQ(h, 2048 + (63232 * 8 >> 8));  // 4024
    historyBad(p, mv("a1a5"), 8);
    EXPECT_EQ(h, 4024 - (4024 * 8 >> 8));  // 3899
    EXPECT_EQ(HistoryTable[0][WhiteRook][ref::squareOf("a5")], HistoryStart);
    for (int i = 0; i < 100; ++i) historyGood(p, mv("a1a5"), 255);
    EXPECT_LE(h, 0xFF00);
    EXPECT_GT(h, 0xFE00);
    for (int i = 0; i < 100; ++i) historyBad(p, mv("a1a5"), 255);
    EXPECT_LT(h, 0x0100);
    resetHistoryTable();
}

TEST(Killers, NewMovePushesTheFirstDown) {
    PlyState st{};
    updateKillers(st, 0x0111);
    updateKillers(st, 0x0222);
    updateKillers(st, 0x0222);
    EXPECT_EQ(st.killers[0], 0x0222);
    EXPECT_EQ(st.killers[1], 0x0111);
}

}  // namespace
