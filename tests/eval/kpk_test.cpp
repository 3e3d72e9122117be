// The KPK bitbase against a separately written solver of king and pawn
// against king, and against positions whose result every endgame book gives.
#include "eval/kpk.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

// ---- An independent solver: coordinates instead of bitboards, forward
// move generation only, and value iteration to a fixed point with three
// values (draws are settled as they become forced; what is left open at the
// end is a draw by repetition).

struct Coord {
    int file, rank;
};
bool operator==(Coord a, Coord b) { return a.file == b.file && a.rank == b.rank; }
bool inside(Coord c) { return c.file >= 0 && c.file < 8 && c.rank >= 0 && c.rank < 8; }
int distance(Coord a, Coord b) { return std::max(std::abs(a.file - b.file), std::abs(a.rank - b.rank)); }
bool pawnHits(Coord pawn, Coord c) { return c.rank == pawn.rank + 1 && std::abs(c.file - pawn.file) == 1; }

constexpr int kingSteps[8][2] = {{-1, -1}, {0, -1}, {1, -1}, {-1, 0}, {1, 0}, {-1, 1}, {0, 1}, {1, 1}};

enum Value : unsigned char { Open, Won, Drawn };

struct Kpk {
    // value[side][strong king][weak king][pawn], side 0 = pawn's side to move.
    std::vector<Value> value = std::vector<Value>(2 * 64 * 64 * 64, Open);
    static int at(int side, Coord K, Coord k, Coord p) {
        return ((side * 64 + K.rank * 8 + K.file) * 64 + k.rank * 8 + k.file) * 64 + p.rank * 8 + p.file;
    }
};

// Is the defender's king on k, with a queen (or rook) on q and the strong
// king on K, attacked along the piece's lines? The strong king blocks.
bool pieceHits(Coord q, Coord K, Coord target, bool queen) {
    for (int df = -1; df <= 1; ++df)
        for (int dr = -1; dr <= 1; ++dr) {
            if (df == 0 && dr == 0) continue;
            if (!queen && df != 0 && dr != 0) continue;
            for (Coord c{q.file + df, q.rank + dr}; inside(c); c = {c.file + df, c.rank + dr}) {
                if (c == target) return true;
                if (c == K) break;
            }
        }
    return false;
}

// The defender to move after a promotion on q: win unless it can take the
// piece or has no move without being in check.
bool promotionWon(Coord K, Coord k, Coord q, bool queen) {
    if (distance(k, q) == 1 && distance(K, q) > 1) return false;
    if (pieceHits(q, K, k, queen)) return true;
    for (auto& d : kingSteps) {
        Coord to{k.file + d[0], k.rank + d[1]};
        if (!inside(to) || to == q || distance(to, K) <= 1) continue;
        // The defender's own king does not shield squares behind it.
        if (!pieceHits(q, K, to, queen)) return true;
    }
    return false;  // stalemate
}

Kpk solveIndependently() {
    Kpk kpk;
    std::vector<int> open;
    auto legal = [](Coord K, Coord k, Coord p) {
        return p.rank >= 1 && p.rank <= 6 && !(K == k) && !(K == p) && !(k == p) && distance(K, k) > 1;
    };
    for (int K = 0; K < 64; ++K)
        for (int k = 0; k < 64; ++k)
            for (int p = 0; p < 64; ++p) {
                Coord cK{K % 8, K / 8}, ck{k % 8, k / 8}, cp{p % 8, p / 8};
                if (!legal(cK, ck, cp)) continue;
                if (!pawnHits(cp, ck)) open.push_back(Kpk::at(0, cK, ck, cp));
                open.push_back(Kpk::at(1, cK, ck, cp));
            }

    auto decode = [](int i, int& side, Coord& K, Coord& k, Coord& p) {
        p = {i % 8, (i / 8) % 8};
        k = {(i / 64) % 8, (i / 512) % 8};
        K = {(i / 4096) % 8, (i / 32768) % 8};
        side = i / 262144;
    };

    bool changed = true;
    while (changed) {
        changed = false;
        std::vector<int> still;
        for (int i : open) {
            int side;
            Coord K, k, p;
            decode(i, side, K, k, p);
            Value result = Open;
            if (side == 0) {
                // The pawn's side: one won successor wins, all drawn draws.
                bool anyOpen = false, anyWon = false;
                auto look = [&](Value v) {
                    if (v == Won) anyWon = true;
                    if (v == Open) anyOpen = true;
                };
                for (auto& d : kingSteps) {
                    Coord to{K.file + d[0], K.rank + d[1]};
                    if (!inside(to) || to == p || distance(to, k) <= 1) continue;
                    look(kpk.value[Kpk::at(1, to, k, p)]);
                }
                Coord one{p.file, p.rank + 1};
                if (!(one == K) && !(one == k)) {
                    if (one.rank == 7) {
                        look(promotionWon(K, k, one, true) || promotionWon(K, k, one, false) ? Won : Drawn);
                    } else {
                        look(kpk.value[Kpk::at(1, K, k, one)]);
                        Coord two{p.file, p.rank + 2};
                        if (p.rank == 1 && !(two == K) && !(two == k)) look(kpk.value[Kpk::at(1, K, k, two)]);
                    }
                }
                result = anyWon ? Won : anyOpen ? Open : Drawn;  // no move at all: stalemate
            } else {
                // The defender: one drawn successor draws, all won lose.
                bool anyOpen = false, anyDrawn = false, anyMove = false;
                for (auto& d : kingSteps) {
                    Coord to{k.file + d[0], k.rank + d[1]};
                    if (!inside(to) || distance(to, K) <= 1 || pawnHits(p, to)) continue;
                    anyMove = true;
                    const Value v = to == p ? Drawn : kpk.value[Kpk::at(0, K, to, p)];
                    if (v == Drawn) anyDrawn = true;
                    if (v == Open) anyOpen = true;
                }
                if (!anyMove)
                    result = pawnHits(p, k) ? Won : Drawn;
                else
                    result = anyDrawn ? Drawn : anyOpen ? Open : Won;
            }
            if (result == Open) {
                still.push_back(i);
            } else {
                kpk.value[i] = result;
                changed = true;
            }
        }
        open.swap(still);
    }
    return kpk;
}

int squareOf(const char* name) { return (name[0] - 'a') + 8 * (name[1] - '1'); }

class KpkTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        board::initTables();
        eval::buildKpkBitbase();
    }
};

TEST_F(KpkTest, EveryLegalPositionAgreesWithAnIndependentSolver) {
    const Kpk oracle = solveIndependently();
    int checked = 0, moverWins = 0, waiterWins = 0;
    for (int K = 0; K < 64; ++K)
        for (int k = 0; k < 64; ++k)
            for (int p = 8; p < 56; ++p) {
                Coord cK{K % 8, K / 8}, ck{k % 8, k / 8}, cp{p % 8, p / 8};
                if (cK == ck || cK == cp || ck == cp || distance(cK, ck) <= 1) continue;
                if (!pawnHits(cp, ck)) {
                    const bool expected = oracle.value[Kpk::at(0, cK, ck, cp)] == Won;
                    ASSERT_EQ(eval::kpkMoverWins(K, k, p), expected) << "mover K" << K << " k" << k << " p" << p;
                    moverWins += expected;
                    ++checked;
                }
                const bool expected = oracle.value[Kpk::at(1, cK, ck, cp)] == Won;
                ASSERT_EQ(eval::kpkWaiterWins(K, k, p), expected) << "waiter K" << K << " k" << k << " p" << p;
                waiterWins += expected;
                ++checked;
            }
    // Sanity of the oracle itself: both kinds of result occur in bulk.
    EXPECT_GT(moverWins, checked / 4);
    EXPECT_GT(waiterWins, checked / 4);
    EXPECT_LT(moverWins + waiterWins, checked);
}

// Book positions: strong king, weak king, pawn; result with the pawn's side
// to move and with the defender to move.
TEST_F(KpkTest, BookPositions) {
    struct Case {
        const char *K, *k, *p;
        bool moverWins, waiterWins;
    };
    const Case cases[] = {
        {"e6", "e8", "e5", true, true},                                      // king on the sixth in front of the pawn
        {"d6", "d8", "d5", true, true},   {"d5", "d7", "d4", false, true},   // opposition decides
        {"g6", "h8", "h6", false, false},                                    // rook pawn, defender in the corner
        {"b6", "a8", "a6", false, false}, {"a1", "a8", "a7", false, false},  // the pawn is lost
        {"a1", "h8", "a7", true, true},                                      // the pawn runs, the king is far away
        {"a4", "a6", "b7", true, false},                                     // only the rook promotion avoids stalemate
        {"h1", "f4", "c4", false, false},                                    // defender inside the square
        {"h1", "h5", "c4", true, false},  // on the edge of the square: the tempo decides
    };
    for (const Case& c : cases) {
        const int K = squareOf(c.K), k = squareOf(c.k), p = squareOf(c.p);
        EXPECT_EQ(eval::kpkMoverWins(K, k, p), c.moverWins) << c.K << " " << c.k << " " << c.p << " mover";
        EXPECT_EQ(eval::kpkWaiterWins(K, k, p), c.waiterWins) << c.K << " " << c.k << " " << c.p << " waiter";
    }
}

// Mirroring the board left to right maps wins to wins.
TEST_F(KpkTest, SymmetricAcrossTheBoard) {
    for (int K = 0; K < 64; ++K)
        for (int k = 0; k < 64; ++k)
            for (int p = 8; p < 56; ++p) {
                if (K == k || K == p || k == p || (board::kingAttacks[K] >> k & 1)) continue;
                ASSERT_EQ(eval::kpkWaiterWins(K, k, p), eval::kpkWaiterWins(K ^ 7, k ^ 7, p ^ 7));
                if (board::blackPawnAttackers[p] >> k & 1) continue;  // defender in check
                ASSERT_EQ(eval::kpkMoverWins(K, k, p), eval::kpkMoverWins(K ^ 7, k ^ 7, p ^ 7));
            }
}

}  // namespace
