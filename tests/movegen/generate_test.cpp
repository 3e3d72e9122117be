#include "movegen/generate.h"

#include <gtest/gtest.h>

#include <fstream>
#include <map>

#include "eval/attacks.h"
#include "eval/gaintable.h"
#include "movegen/reference.h"
#include "support/test_position.h"

using namespace board;
using namespace movegen;
namespace ref = reference;

namespace {

using List = std::vector<MoveEntry>;

enum class Gen { Captures, Quiet, Evasions, Checks, Positional };

// Runs one generator for the side to move and checks the list's frame: the
// returned end is the terminating zero and no entry is zero.
List generate(Gen g, const Position& p, std::int64_t arg = 0) {
    MoveEntry buffer[MoveListSize + 1];
    for (auto& e : buffer) e = 0xDEADBEEF;
    MoveEntry* end = nullptr;
    const Bitboard set = static_cast<Bitboard>(arg);
    const bool white = whiteToMove(p);
    switch (g) {
        case Gen::Captures:
            end = white ? generateCaptures<White>(p, buffer, set) : generateCaptures<Black>(p, buffer, set);
            break;
        case Gen::Quiet:
            end = white ? generateQuietMoves<White>(p, buffer) : generateQuietMoves<Black>(p, buffer);
            break;
        case Gen::Evasions:
            end = white ? generateEvasions<White>(p, buffer, set) : generateEvasions<Black>(p, buffer, set);
            break;
        case Gen::Checks:
            end = white ? generateQuietChecks<White>(p, buffer, set) : generateQuietChecks<Black>(p, buffer, set);
            break;
        case Gen::Positional: {
            const auto threshold = static_cast<std::int32_t>(arg);
            end = white ? generatePositionalMoves<White>(p, buffer, threshold)
                        : generatePositionalMoves<Black>(p, buffer, threshold);
            break;
        }
    }
    EXPECT_LT(end - buffer, MoveListSize);
    EXPECT_EQ(*end, 0u);
    List out(buffer, end);
    for (MoveEntry e : out) EXPECT_NE(entryMove(e), 0);
    return out;
}

Bitboard enemyPieces(const Position& p) { return p.pieces[whiteToMove(p) ? 8 : 0]; }
Bitboard ownCheckers(const Position& p) { return whiteToMove(p) ? p.current->whiteCheckers : p.current->blackCheckers; }

std::vector<Move> movesOf(const List& l) {
    std::vector<Move> out;
    for (MoveEntry e : l) out.push_back(entryMove(e));
    return out;
}
std::vector<Move> sorted(std::vector<Move> v) {
    std::sort(v.begin(), v.end());
    return v;
}
std::string text(const std::vector<Move>& v) {
    std::string out;
    for (Move m : v) out += ref::moveText(m) + " ";
    return out;
}

bool givesCheck(const ref::Board& b, Move m) { return ref::kingAttacked(ref::applyMove(b, m), ref::sideColor(b) ^ 1); }
bool isCapture(const ref::Board& b, Move m) { return b.sq[moveTo(m)] != 0 || moveKind(m) == MoveEnPassant; }

struct Generators : ::testing::Test {
    static void SetUpTestSuite() { ref::initTables(); }
    void SetUp() override {
        resetHistoryTable();
        eval::clearGainTable();
    }
    void TearDown() override {
        resetHistoryTable();
        eval::clearGainTable();
    }
    ref::Fixture fx;
};

// ---------------------------------------------------------------- oracles

// Out of check, captures (whole enemy as target) and quiet moves together are
// exactly the moves the model lists, each once; the split follows the kind of
// move, and knight promotions go by whether the new knight checks.
TEST_F(Generators, CapturesAndQuietMovesPartitionThePseudoLegalMoves) {
    int positions = 0;
    for (const ref::Board& b : ref::samplePositions(80, 4000)) {
        ref::build(b, fx);
        if (ownCheckers(fx.pos)) continue;
        ++positions;
        SCOPED_TRACE(ref::toFen(b));
        const List captures = generate(Gen::Captures, fx.pos, static_cast<std::int64_t>(enemyPieces(fx.pos)));
        const List quiet = generate(Gen::Quiet, fx.pos);
        std::vector<Move> all = movesOf(captures);
        const std::vector<Move> q = movesOf(quiet);
        all.insert(all.end(), q.begin(), q.end());
        EXPECT_EQ(text(sorted(all)), text(sorted(ref::pseudoLegalMoves(b))));
        for (Move m : movesOf(captures)) {
            const int kind = moveKind(m);
            if (kind == MovePromoteKnight)
                EXPECT_TRUE(givesCheck(b, m)) << ref::moveText(m);
            else if (kind >= MovePromoteKnight)
                EXPECT_EQ(kind, MovePromoteQueen) << ref::moveText(m);
            else
                EXPECT_TRUE(isCapture(b, m)) << ref::moveText(m);
        }
        for (Move m : q) {
            const int kind = moveKind(m);
            if (kind == MovePromoteKnight)
                EXPECT_FALSE(givesCheck(b, m)) << ref::moveText(m);
            else if (kind >= MovePromoteKnight)
                EXPECT_NE(kind, MovePromoteQueen) << ref::moveText(m);
            else
                EXPECT_FALSE(isCapture(b, m)) << ref::moveText(m);
        }
        if (HasFailure()) break;
    }
    EXPECT_GT(positions, 2000);
}

// In check, the evasion list holds every legal move and nothing but moves of
// the model; its king moves are exactly the legal king moves; double check
// lists only king moves; and a mask of enemy pieces keeps just the entries
// that land on it (en passant when the checker is in the mask), in the same
// order and with the same words.
TEST_F(Generators, EvasionsHoldEveryLegalMove) {
    int positions = 0;
    for (const ref::Board& b : ref::samplePositions(200, 20000, 777)) {
        ref::build(b, fx);
        const Bitboard checkers = ownCheckers(fx.pos);
        if (!checkers) continue;
        ++positions;
        SCOPED_TRACE(ref::toFen(b));
        const List evasions = generate(Gen::Evasions, fx.pos, -1);
        const std::vector<Move> listed = sorted(movesOf(evasions));
        EXPECT_EQ(std::adjacent_find(listed.begin(), listed.end()), listed.end()) << "duplicate in " << text(listed);
        const std::vector<Move> candidates = sorted(ref::pseudoLegalMoves(b, true));
        EXPECT_TRUE(std::includes(candidates.begin(), candidates.end(), listed.begin(), listed.end())) << text(listed);
        const std::vector<Move> legal = sorted(ref::legalMoves(b));
        EXPECT_TRUE(std::includes(listed.begin(), listed.end(), legal.begin(), legal.end()))
            << "listed " << text(listed) << "legal " << text(legal);
        const int king = ref::kingSquare(b, ref::sideColor(b));
        std::vector<Move> kingListed, kingLegal;
        for (Move m : listed)
            if (moveFrom(m) == king) kingListed.push_back(m);
        for (Move m : legal)
            if (moveFrom(m) == king) kingLegal.push_back(m);
        EXPECT_EQ(text(kingListed), text(kingLegal));
        if (popCount(checkers) > 1) {
            EXPECT_EQ(kingListed.size(), listed.size());
        }

        const Bitboard mask = enemyPieces(fx.pos) & (0x5A5A5A5A5A5A5A5AULL | checkers);
        List expected;
        for (MoveEntry e : evasions) {
            const Move m = entryMove(e);
            if ((mask >> moveTo(m)) & 1 || (moveKind(m) == MoveEnPassant && (mask & checkers))) expected.push_back(e);
        }
        EXPECT_EQ(generate(Gen::Evasions, fx.pos, static_cast<std::int64_t>(mask)), expected);
        if (HasFailure()) break;
    }
    EXPECT_GT(positions, 300);
}

// Quiet checks: every entry is a move of the model outside the excluded set
// with word 0 that checks (a blocking pawn taking along its own line apart);
// every discovered check by a blocking pawn, knight, bishop or rook is there;
// every direct check onto a square no enemy piece covers after the move is there.
TEST_F(Generators, QuietChecksCheckAndMissNoSafeCheck) {
    std::mt19937_64 rng(99);
    int positions = 0;
    for (const ref::Board& b : ref::samplePositions(100, 6000, 4242)) {
        ref::build(b, fx);
        if (ownCheckers(fx.pos)) continue;
        ++positions;
        SCOPED_TRACE(ref::toFen(b));
        const Position& p = fx.pos;
        const bool white = whiteToMove(p);
        const Bitboard excluded = rng() % 2 ? enemyPieces(p) : enemyPieces(p) & rng();
        const List checks = generate(Gen::Checks, p, static_cast<std::int64_t>(excluded));
        const std::vector<Move> pseudo = sorted(ref::pseudoLegalMoves(b));
        const int enemyKing = ref::kingSquare(b, ref::sideColor(b) ^ 1);
        const Bitboard blockers =
            (white ? p.current->blackKingBlockers : p.current->whiteKingBlockers) & p.pieces[white ? 0 : 8];
        const std::uint8_t* pinner = white ? p.blackKingPinner : p.whiteKingPinner;
        auto onPinLine = [&](int from, int to) {
            return lineDirection[to][pinner[from]] != NoLine &&
                   lineDirection[to][pinner[from]] == lineDirection[enemyKing][pinner[from]];
        };
        std::vector<Move> listed;
        for (MoveEntry e : checks) {
            const Move m = entryMove(e);
            listed.push_back(m);
            EXPECT_EQ(e, m) << "ordering word";
            EXPECT_TRUE(std::binary_search(pseudo.begin(), pseudo.end(), m)) << ref::moveText(m);
            EXPECT_FALSE((excluded >> moveTo(m)) & 1) << ref::moveText(m);
            EXPECT_LT(moveKind(m), MovePromoteKnight);
            EXPECT_NE(moveKind(m), MoveCastling);
            const bool blockingPawn = (blockers >> moveFrom(m)) & 1 && (b.sq[moveFrom(m)] & 7) == Pawn;
            if (!(blockingPawn && onPinLine(moveFrom(m), moveTo(m)))) {
                EXPECT_TRUE(givesCheck(b, m)) << ref::moveText(m);
            }
        }
        std::sort(listed.begin(), listed.end());
        for (Move m : pseudo) {
            const int from = moveFrom(m), to = moveTo(m), kind = b.sq[from] & 7;
            if (moveKind(m) != MoveOrdinary || ((excluded >> to) & 1) || !givesCheck(b, m)) continue;
            const bool blocker = (blockers >> from) & 1;
            const bool discovered = blocker && !onPinLine(from, to);
            bool expected = false;
            if (discovered && kind != Queen && kind != King) expected = true;
            const ref::Board after = ref::applyMove(b, m);
            const bool covered = (ref::attacksBy(after, ref::sideColor(b) ^ 1) >> to) & 1;
            if (!blocker && kind != King && kind != Pawn && !covered) expected = true;
            if (kind == Pawn && b.sq[to]) expected = true;  // a pawn capture that checks
            if (expected) {
                EXPECT_TRUE(std::binary_search(listed.begin(), listed.end(), m)) << "missing " << ref::moveText(m);
            }
        }
        if (HasFailure()) break;
    }
    EXPECT_GT(positions, 800);
}

// The gain-filtered list: exactly the quiet piece and pawn moves (no castling,
// no promotion) whose gain reaches the threshold, keyed by the gain and in
// descending order of whole entries, with the thread's own slice.
TEST_F(Generators, PositionalMovesFilterByGainAndSort) {
    std::mt19937_64 rng(5);
    for (auto& thread : eval::GainTable)
        for (auto& piece : thread)
            for (auto& g : piece) g = static_cast<std::int16_t>(static_cast<int>(rng() % 401) - 200);
    for (const ref::Board& b : ref::samplePositions(40, 1500, 31)) {
        ref::build(b, fx);
        if (ownCheckers(fx.pos)) continue;
        SCOPED_TRACE(ref::toFen(b));
        fx.pos.threadIndex = rng() % 4;
        const std::int32_t threshold = static_cast<int>(rng() % 301) - 150;
        List expected;
        for (Move m : ref::pseudoLegalMoves(b)) {
            if (moveKind(m) != MoveOrdinary || b.sq[moveTo(m)]) continue;
            const int gain = eval::GainTable[fx.pos.threadIndex][b.sq[moveFrom(m)]][m & 0xFFF];
            if (gain >= threshold) expected.push_back(static_cast<std::uint32_t>(gain) << 16 | m);
        }
        std::sort(expected.rbegin(), expected.rend());
        EXPECT_EQ(generate(Gen::Positional, fx.pos, threshold), expected);
        if (HasFailure()) break;
    }
}

// Quiet ordering words: history of the moving piece and destination in the
// upper half (the thread's own slice), bit 15 for a direct check; castling
// and under-promotions carry the history of the king's or pawn's destination.
TEST_F(Generators, QuietMovesCarryHistoryAndCheckBit) {
    std::mt19937_64 rng(8);
    for (auto& thread : HistoryTable)
        for (auto& piece : thread)
            for (auto& h : piece) h = static_cast<std::uint16_t>(rng() % 0xFF01);
    for (const ref::Board& b : ref::samplePositions(40, 1500, 55)) {
        ref::build(b, fx);
        if (ownCheckers(fx.pos)) continue;
        SCOPED_TRACE(ref::toFen(b));
        fx.pos.threadIndex = rng() % 4;
        const int enemyKing = ref::kingSquare(b, ref::sideColor(b) ^ 1);
        for (MoveEntry e : generate(Gen::Quiet, fx.pos)) {
            const Move m = entryMove(e);
            const int from = moveFrom(m), to = moveTo(m);
            const int piece = b.sq[from];
            std::uint32_t word = std::uint32_t(HistoryTable[fx.pos.threadIndex][piece][to]) << 16;
            if (moveKind(m) == MoveOrdinary && (piece & 7) != King) {
                const ref::Board after = ref::applyMove(b, m);
                if ((ref::attacksFrom(after, to) >> enemyKing) & 1) word |= 0x8000;
            }
            EXPECT_EQ(e, word | m) << ref::moveText(m);
        }
        if (HasFailure()) break;
    }
}

// Every generator of a position and of its colour-mirrored twin lists the
// mirrored moves with the same words (history and gains mirrored too; a
// mirrored bishop stands on the other square colour, so its code changes kind).
TEST_F(Generators, MirroredPositionsGiveMirroredLists) {
    std::mt19937_64 rng(21);
    for (int piece = 1; piece < 8; ++piece) {
        const int twinPiece = (piece == LightBishop ? DarkBishop : piece == DarkBishop ? LightBishop : piece) + 8;
        for (int s = 0; s < 64; ++s) {
            const auto h = static_cast<std::uint16_t>(rng() % 0xFF01);
            HistoryTable[0][piece][s] = HistoryTable[0][twinPiece][s ^ 56] = h;
            for (int t = 0; t < 64; ++t) {
                const auto g = static_cast<std::int16_t>(static_cast<int>(rng() % 201) - 100);
                eval::GainTable[0][piece][s * 64 + t] = eval::GainTable[0][twinPiece][(s ^ 56) * 64 + (t ^ 56)] = g;
            }
        }
    }
    ref::Fixture twin;
    auto mirrored = [](const List& l) {
        std::vector<std::uint32_t> out;
        for (MoveEntry e : l) out.push_back((e & ~0x7FFFu) | ref::mirrorMove(entryMove(e)));
        std::sort(out.begin(), out.end());
        return out;
    };
    auto plain = [](List l) {
        std::sort(l.begin(), l.end());
        return l;
    };
    for (const ref::Board& b : ref::samplePositions(60, 4000, 2024)) {
        ref::build(b, fx);
        ref::build(ref::mirror(b), twin);
        SCOPED_TRACE(ref::toFen(b));
        const Bitboard enemy = enemyPieces(fx.pos), twinEnemy = enemyPieces(twin.pos);
        if (ownCheckers(fx.pos)) {
            EXPECT_EQ(plain(generate(Gen::Evasions, twin.pos, -1)), mirrored(generate(Gen::Evasions, fx.pos, -1)));
            continue;
        }
        const std::int64_t e = static_cast<std::int64_t>(enemy), te = static_cast<std::int64_t>(twinEnemy);
        EXPECT_EQ(plain(generate(Gen::Captures, twin.pos, te)), mirrored(generate(Gen::Captures, fx.pos, e)));
        EXPECT_EQ(plain(generate(Gen::Quiet, twin.pos)), mirrored(generate(Gen::Quiet, fx.pos)));
        EXPECT_EQ(plain(generate(Gen::Checks, twin.pos, te)), mirrored(generate(Gen::Checks, fx.pos, e)));
        EXPECT_EQ(plain(generate(Gen::Positional, twin.pos, -20)), mirrored(generate(Gen::Positional, fx.pos, -20)));
        if (HasFailure()) break;
    }
}

// The searches' evaluation may leave the attack sets for later: every
// generator gives the same list, in the same order and with the same words,
// whether the sets are there or are built (or done without) as it reads them.
TEST_F(Generators, SameListsWithTheAttackSetsLeftForLater) {
    for (const ref::Board& b : ref::samplePositions(40, 3000, 77)) {
        ref::build(b, fx);
        SCOPED_TRACE(ref::toFen(b));
        const auto enemy = static_cast<std::int64_t>(enemyPieces(fx.pos));
        std::vector<std::pair<Gen, std::int64_t>> runs;
        if (ownCheckers(fx.pos))
            runs = {{Gen::Evasions, -1}, {Gen::Evasions, enemy}};
        else
            runs = {{Gen::Captures, enemy},
                    {Gen::Captures, -1},
                    {Gen::Quiet, 0},
                    {Gen::Checks, enemy},
                    {Gen::Positional, -20}};
        for (const auto& [g, arg] : runs) {
            const List full = generate(g, fx.pos, arg);
            eval::computeCheckInfo(fx.pos);
            EXPECT_EQ(generate(g, fx.pos, arg), full) << static_cast<int>(g);
            eval::computeAttackSets(fx.pos);
        }
        if (HasFailure()) break;
    }
}

// Move counts of the perft suite at small depths, with the generators giving
// the moves (evasions in check, captures and quiet moves otherwise) and the
// model making them and rejecting those that leave the king attacked.
std::uint64_t perft(const ref::Board& b, int depth) {
    ref::Fixture fx;
    ref::build(b, fx);
    List moves;
    if (ownCheckers(fx.pos)) {
        moves = generate(Gen::Evasions, fx.pos, -1);
    } else {
        moves = generate(Gen::Captures, fx.pos, static_cast<std::int64_t>(enemyPieces(fx.pos)));
        const List quiet = generate(Gen::Quiet, fx.pos);
        moves.insert(moves.end(), quiet.begin(), quiet.end());
    }
    std::uint64_t count = 0;
    for (MoveEntry e : moves) {
        const ref::Board after = ref::applyMove(b, entryMove(e));
        if (ref::kingAttacked(after, ref::sideColor(b))) continue;
        count += depth == 1 ? 1 : perft(after, depth - 1);
    }
    return count;
}

TEST_F(Generators, PerftSuiteAtSmallDepths) {
    std::ifstream in(testsupport::PerftFile);
    ASSERT_TRUE(in.good());
    std::string line;
    int checked = 0;
    while (std::getline(in, line)) {
        const std::string fen = line.substr(0, line.find(';'));
        std::uint64_t expected = 0;
        int depth = 0;
        for (std::size_t at = line.find(";D"); at != std::string::npos; at = line.find(";D", at + 1)) {
            const int d = std::stoi(line.substr(at + 2));
            const std::uint64_t n = std::stoull(line.substr(line.find(' ', at) + 1));
            if (n <= 30000) depth = d, expected = n;
        }
        if (!depth) continue;
        SCOPED_TRACE(fen);
        EXPECT_EQ(perft(ref::parseFen(fen), depth), expected) << "depth " << depth;
        ++checked;
    }
    EXPECT_GT(checked, 20);
}

// ------------------------------------------------------- exact lists

struct Expect {
    const char* move;  // coordinate text; "O-O" kinds are given by the kind column
    int kind;
    std::uint32_t word;
};

void expectList(const List& got, std::initializer_list<Expect> want) {
    List expected;
    for (const Expect& w : want)
        expected.push_back(w.word | makeMoveCode(ref::squareOf(w.move), ref::squareOf(w.move + 2), w.kind));
    std::vector<std::string> a, b;
    for (MoveEntry e : got) a.push_back(ref::moveText(e) + ":" + std::to_string(e >> 15));
    for (MoveEntry e : expected) b.push_back(ref::moveText(e) + ":" + std::to_string(e >> 15));
    EXPECT_EQ(a, b);
}

TEST_F(Generators, CapturesWithEmptyTargetStillPromoteAndTakeEnPassant) {
    ref::build(ref::parseFen("8/6P1/7k/3pP3/8/8/8/K7 w - d6 0 1"), fx);
    expectList(generate(Gen::Captures, fx.pos, 0), {{"e5d6", MoveEnPassant, 0xB0100000},
                                                    {"g7g8", MovePromoteQueen, 0xD8000000},
                                                    {"g7g8", MovePromoteKnight, 0xC2000000}});
}

TEST_F(Generators, PromotionsSplitBetweenCapturesAndQuietMoves) {
    ref::build(ref::parseFen("r7/1P6/1k6/8/8/8/8/7K w - - 0 1"), fx);
    expectList(generate(Gen::Captures, fx.pos, static_cast<std::int64_t>(enemyPieces(fx.pos))),
               {{"b7b8", MovePromoteQueen, 0xD8000000},
                {"b7a8", MovePromoteQueen, 0xC8200000 + 0x28000000},
                {"b7a8", MovePromoteKnight, 0xC8200000 + 0x1A000000}});
    const List quiet = generate(Gen::Quiet, fx.pos);
    ASSERT_GE(quiet.size(), 5u);
    expectList(List(quiet.end() - 5, quiet.end()), {{"b7b8", MovePromoteKnight, 0x08000000},
                                                    {"b7b8", MovePromoteRook, 0x08000000},
                                                    {"b7b8", MovePromoteBishop, 0x08000000},
                                                    {"b7a8", MovePromoteRook, 0x08000000},
                                                    {"b7a8", MovePromoteBishop, 0x08000000}});
}

TEST_F(Generators, CastlingComesFirstKingSideBeforeQueenSide) {
    struct {
        const char* fen;
        bool kingSide, queenSide;
    } cases[] = {
        {"r3k2r/8/8/8/8/8/8/R3K2R w KQkq - 0 1", true, true},
        {"r3kr2/8/8/8/8/8/8/R3K2R w KQq - 0 1", false, true},   // f1 attacked
        {"r3k1r1/8/8/8/8/8/8/R3K2R w KQq - 0 1", false, true},  // g1 attacked
        {"r2rk3/8/8/8/8/8/8/R3K2R w KQ - 0 1", true, false},    // d1 attacked
        {"1r2k3/8/8/8/8/8/8/R3K2R w KQ - 0 1", true, true},     // only b1 attacked: allowed
        {"4k3/8/8/8/8/8/8/RN2K1NR w KQ - 0 1", false, false},   // b1 and g1 occupied
        {"4k3/8/8/8/8/8/8/R3K2R w Q - 0 1", false, true},       // no king-side right
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.fen);
        ref::build(ref::parseFen(c.fen), fx);
        List castles;
        for (MoveEntry e : generate(Gen::Quiet, fx.pos))
            if (moveKind(e) == MoveCastling) castles.push_back(e);
        List expected;
        if (c.kingSide) expected.push_back(0x08000000 | 0x1106);
        if (c.queenSide) expected.push_back(0x08000000 | 0x1102);
        EXPECT_EQ(castles, expected);
        const List quiet = generate(Gen::Quiet, fx.pos);
        if (!expected.empty()) {
            EXPECT_EQ(List(quiet.begin(), quiet.begin() + expected.size()), expected);
        }
    }
}

TEST_F(Generators, QuietOrderPawnsQueensRooksBishopsKingKnights) {
    // Double push before its single push; bit 15 on direct checks.
    ref::build(ref::parseFen("8/8/3k4/8/8/N7/2P5/1Q2K1B1 w - - 0 1"), fx);
    std::vector<std::string> got;
    for (MoveEntry e : generate(Gen::Quiet, fx.pos)) got.push_back(ref::moveText(e) + ((e & 0x8000) ? "+" : ""));
    const std::vector<std::string> expected = {"c2c4",  "c2c3",  // pawn
                                               "b1a1",  "b1c1",  "b1d1+", "b1a2",  "b1b2",  "b1b3", "b1b4+",
                                               "b1b5",  "b1b6+", "b1b7",  "b1b8+",                           // queen
                                               "g1f2",  "g1h2+", "g1e3",  "g1d4",  "g1c5+", "g1b6", "g1a7",  // bishop
                                               "e1d1",  "e1f1",  "e1d2",  "e1e2",  "e1f2",                   // king
                                               "a3c4+", "a3b5+"};                                            // knight
    EXPECT_EQ(got, expected);
}

TEST_F(Generators, EvasionListsInOrder) {
    // A checking pawn that has just made its double step: king steps (the
    // step away along the pawn's diagonal included), then en passant from
    // the a-file side first.
    ref::build(ref::parseFen("4k3/8/8/2PpP3/4K3/8/8/8 w - d6 0 1"), fx);
    expectList(generate(Gen::Evasions, fx.pos, -1), {{"e4d3", 0, 0x07000000},
                                                     {"e4e3", 0, 0x07000000},
                                                     {"e4f3", 0, 0x07000000},
                                                     {"e4d4", 0, 0x07000000},
                                                     {"e4f4", 0, 0x07000000},
                                                     {"e4d5", 0, 0xAB000000},
                                                     {"e4f5", 0, 0x07000000},
                                                     {"c5d6", MoveEnPassant, 0xB0100000},
                                                     {"e5d6", MoveEnPassant, 0xB0100000}});
    // A pinned pawn still takes the checker.
    ref::build(ref::parseFen("4r1k1/8/8/8/8/5n2/4P3/4K3 w - - 0 1"), fx);
    expectList(generate(Gen::Evasions, fx.pos, -1),
               {{"e1d1", 0, 0x07000000}, {"e1f1", 0, 0x07000000}, {"e1f2", 0, 0x07000000}, {"e2f3", 0, 0xB8200000}});
    // A double step that uncovers a rook's check gives no en-passant evasion.
    ref::build(ref::parseFen("8/r6K/8/3Pp3/8/8/8/k7 w - e6 0 1"), fx);
    expectList(generate(Gen::Evasions, fx.pos, -1),
               {{"h7g6", 0, 0x07000000}, {"h7h6", 0, 0x07000000}, {"h7g8", 0, 0x07000000}, {"h7h8", 0, 0x07000000}});
    // Two pawns take the checker, the one from the a-file side first.
    ref::build(ref::parseFen("4k3/8/8/8/8/3n4/2P1P3/4K3 w - - 0 1"), fx);
    expectList(generate(Gen::Evasions, fx.pos, -1), {{"e1d1", 0, 0x07000000},
                                                     {"e1f1", 0, 0x07000000},
                                                     {"e1d2", 0, 0x07000000},
                                                     {"c2d3", 0, 0xB8200000},
                                                     {"e2d3", 0, 0xB8200000}});
    // Double check: king moves only, none along the rook's file.
    ref::build(ref::parseFen("4r1k1/8/8/8/8/3n4/2B5/4K3 w - - 0 1"), fx);
    expectList(generate(Gen::Evasions, fx.pos, -1),
               {{"e1d1", 0, 0x07000000}, {"e1f1", 0, 0x07000000}, {"e1d2", 0, 0x07000000}});
    // A rook check: no step along the file either way; interpositions by
    // pawn (with the test flag), pieces, and a promotion capture of the checker.
    ref::build(ref::parseFen("3rk3/2P5/8/8/6R1/8/1P6/1N1K4 w - - 0 1"), fx);
    expectList(generate(Gen::Evasions, fx.pos, -1), {{"d1c1", 0, 0x07000000},
                                                     {"d1e1", 0, 0x07000000},
                                                     {"d1c2", 0, 0x07000000},
                                                     {"d1e2", 0, 0x07000000},
                                                     {"c7d8", MovePromoteQueen, 0xC8200000 + 0x20000000},
                                                     {"c7d8", MovePromoteKnight, 0},
                                                     {"c7d8", MovePromoteRook, 0},
                                                     {"c7d8", MovePromoteBishop, 0},
                                                     {"b1d2", 0, 0x05008000},
                                                     {"g4d4", 0, 0x03008000}});
}

std::vector<std::string> texts(const List& l) {
    std::vector<std::string> out;
    for (MoveEntry e : l) out.push_back(ref::moveText(e));
    return out;
}

TEST_F(Generators, QuietChecksInListOrder) {
    // Discovered checks first (unfiltered), then direct checks by queens,
    // rooks, bishops and knights that pass the exchange test: the knight that
    // uncovers the rook and also checks appears twice; the bishop's step next
    // to the king is dropped.
    ref::build(ref::parseFen("4k3/8/8/8/4N3/1B6/8/K3R2Q w - - 0 1"), fx);
    EXPECT_EQ(texts(generate(Gen::Checks, fx.pos, static_cast<std::int64_t>(enemyPieces(fx.pos)))),
              (std::vector<std::string>{"e4d2", "e4f2", "e4c3", "e4g3", "e4c5", "e4g5", "e4d6", "e4f6", "h1h5", "h1h8",
                                        "b3a4", "e4d6", "e4f6"}));
    // A blocking pawn pushes or takes; a rook checks along the file; a pawn
    // double push checks when a rook backs it up on its file.
    ref::build(ref::parseFen("8/8/8/4k3/1n6/2P5/5P2/B4R1K w - - 0 1"), fx);
    EXPECT_EQ(texts(generate(Gen::Checks, fx.pos, 0)), (std::vector<std::string>{"c3c4", "c3b4", "f1e1", "f2f4"}));
    EXPECT_EQ(texts(generate(Gen::Checks, fx.pos, static_cast<std::int64_t>(enemyPieces(fx.pos)))),
              (std::vector<std::string>{"c3c4", "f1e1", "f2f4"}));
    // A pawn blocking the king's file uncovers nothing by pushing.
    ref::build(ref::parseFen("4k3/8/8/8/4P3/8/8/K3R3 w - - 0 1"), fx);
    EXPECT_EQ(texts(generate(Gen::Checks, fx.pos, 0)), std::vector<std::string>{});
}

TEST_F(Generators, NegativeGainsSortAheadOfPositiveOnes) {
    ref::build(ref::parseFen("4k3/8/8/8/8/8/8/4K3 w - - 0 1"), fx);
    auto gain = [](const char* m) -> std::int16_t& {
        return eval::GainTable[0][WhiteKing][ref::squareOf(m) * 64 + ref::squareOf(m + 2)];
    };
    gain("e1d1") = -5;
    gain("e1f1") = 7;
    gain("e1d2") = 0;
    gain("e1e2") = -100;
    gain("e1f2") = -1;
    expectList(generate(Gen::Positional, fx.pos, -50),
               {{"e1f2", 0, 0xFFFF0000}, {"e1d1", 0, 0xFFFB0000}, {"e1f1", 0, 0x00070000}, {"e1d2", 0, 0}});
    expectList(generate(Gen::Positional, fx.pos, 0), {{"e1f1", 0, 0x00070000}, {"e1d2", 0, 0}});
}

}  // namespace
