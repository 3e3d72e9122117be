// King and pawn against king, solved by retrograde analysis at start-up.
//
// Every position is a strong king K, a weak king k and a White pawn p, with
// either side to move. Wins are found backwards from their seeds (winning
// promotions, mates by the pawn): a position of the side with the pawn wins
// as soon as one of its moves reaches a won position; a position of the
// defender is lost once every one of its moves does. Counting the defender's
// remaining moves makes each predecessor step cost O(1), so the whole
// analysis visits every position and every move once. Whatever is not won
// when the queue runs dry is a draw.
#include "eval/kpk.h"

#include <cstdlib>
#include <vector>

namespace eval {

using board::Bitboard;
using board::fileOf;
using board::kingAttacks;
using board::nextTo;
using board::rankOf;
using board::Square;
using board::squareBit;

KpkTables KpkBitbase;

namespace {

bool kpkBuilt = false;

// Working index over all square triples: (K * 64 + k) * 64 + p.
constexpr int PositionCount = 64 * 64 * 64;
constexpr int index3(Square K, Square k, Square p) { return (K * 64 + k) * 64 + p; }

// Squares a White pawn on p attacks.
inline Bitboard pawnAttacks(Square p) { return board::blackPawnAttackers[p]; }

// The three men on distinct squares, kings apart, pawn on ranks 2-7.
bool placementLegal(Square K, Square k, Square p) {
    return rankOf(p) >= 1 && rankOf(p) <= 6 && K != k && K != p && k != p && !nextTo(K, k);
}

// Sliding attacks from q through the single blocker at s (the strong king).
Bitboard slide(Square q, Square blocker, bool diagonal) {
    static constexpr int orth[4][2] = {{1, 0}, {-1, 0}, {0, 1}, {0, -1}};
    static constexpr int diag[4][2] = {{1, 1}, {1, -1}, {-1, 1}, {-1, -1}};
    const int(*dirs)[2] = diagonal ? diag : orth;
    Bitboard b = 0;
    for (int d = 0; d < 4; ++d) {
        int f = fileOf(q) + dirs[d][0], r = rankOf(q) + dirs[d][1];
        while (f >= 0 && f < 8 && r >= 0 && r < 8) {
            const Square s = r * 8 + f;
            b |= squareBit[s];
            if (s == blocker) break;
            f += dirs[d][0];
            r += dirs[d][1];
        }
    }
    return b;
}

// A pawn on p of the seventh rank promoting to q with the defender to move
// next: a win when the new piece cannot be taken and, as a queen or as a rook,
// does not leave the defender stalemated.
bool promotionWins(Square K, Square k, Square q) {
    if (nextTo(k, q) && !nextTo(K, q)) return false;  // taken at once
    for (bool queen : {true, false}) {
        Bitboard attacked = slide(q, K, false) | kingAttacks[K] | squareBit[q];
        if (queen) attacked |= slide(q, K, true);
        const bool check = (attacked & squareBit[k]) != 0;
        const bool canMove = (kingAttacks[k] & ~attacked) != 0;
        if (check || canMove) return true;
    }
    return false;
}

}  // namespace

void buildKpkBitbase() {
    if (kpkBuilt) return;

    // moverWins / waiterWins: 1 when the side with the pawn wins with that
    // side (or the defender) to move. waiterMoves: the defender's moves not
    // yet known to lose; -1 when it can take the pawn (a draw for ever).
    std::vector<std::uint8_t> moverWins(PositionCount, 0), waiterWins(PositionCount, 0);
    std::vector<std::int8_t> waiterMoves(PositionCount, 0);
    // Won positions waiting to pass their result back: index, plus
    // PositionCount for a defender-to-move position.
    std::vector<int> queue;
    queue.reserve(2 * PositionCount / 4);

    for (Square K = 0; K < 64; ++K)
        for (Square k = 0; k < 64; ++k)
            for (Square p = 8; p < 56; ++p) {
                if (!placementLegal(K, k, p)) continue;
                const int i = index3(K, k, p);
                const Bitboard pawnHits = pawnAttacks(p);

                // Defender to move: count its moves, spot mates and captures.
                int moves = 0;
                bool canTake = false;
                for (Bitboard b = kingAttacks[k] & ~kingAttacks[K] & ~pawnHits; b; b &= b - 1) {
                    const Square to = board::firstSquare(b);
                    if (to == p)
                        canTake = true;
                    else
                        ++moves;
                }
                if (canTake) {
                    waiterMoves[i] = -1;
                } else {
                    waiterMoves[i] = static_cast<std::int8_t>(moves);
                    if (moves == 0 && (pawnHits & squareBit[k])) {  // mated by the pawn
                        waiterWins[i] = 1;
                        queue.push_back(i + PositionCount);
                    }
                }

                // Side with the pawn to move: a winning promotion is a seed.
                if (rankOf(p) == 6 && (pawnHits & squareBit[k]) == 0) {
                    const Square q = p + 8;
                    if (q != K && q != k && promotionWins(K, k, q)) {
                        moverWins[i] = 1;
                        queue.push_back(i);
                    }
                }
            }

    for (std::size_t head = 0; head < queue.size(); ++head) {
        const int entry = queue[head];
        if (entry < PositionCount) {
            // A won position with the pawn's side to move: every defender
            // position that can step into it loses one escape.
            const Square K = entry >> 12, to = (entry >> 6) & 63, p = entry & 63;
            if (pawnAttacks(p) & squareBit[to]) continue;  // defender in check: unreachable
            for (Bitboard b = kingAttacks[to] & ~kingAttacks[K]; b; b &= b - 1) {
                const Square k = board::firstSquare(b);
                if (!placementLegal(K, k, p)) continue;
                const int w = index3(K, k, p);
                if (waiterWins[w] || waiterMoves[w] <= 0) continue;
                if (--waiterMoves[w] == 0) {
                    waiterWins[w] = 1;
                    queue.push_back(w + PositionCount);
                }
            }
        } else {
            // A lost defender position: every move of the pawn's side that
            // reaches it wins.
            const int w = entry - PositionCount;
            const Square to = w >> 12, k = (w >> 6) & 63, p = w & 63;
            auto win = [&](Square K, Square from) {
                if (!placementLegal(K, k, from) || (pawnAttacks(from) & squareBit[k])) return;
                const int m = index3(K, k, from);
                if (moverWins[m]) return;
                moverWins[m] = 1;
                queue.push_back(m);
            };
            // The king came from a neighbouring square.
            for (Bitboard b = kingAttacks[to] & ~kingAttacks[k]; b; b &= b - 1) win(board::firstSquare(b), p);
            // The pawn came from one or two squares behind.
            const Square behind = p - 8;
            if (rankOf(p) >= 2 && behind != to && behind != k) {
                win(to, behind);
                if (rankOf(p) == 3 && behind - 8 != to && behind - 8 != k) win(to, behind - 8);
            }
        }
    }

    // Pack: byte (K * 64 + k) * 6 + (rank - 1), bit file.
    for (Square K = 0; K < 64; ++K)
        for (Square k = 0; k < 64; ++k)
            for (Square p = 8; p < 56; ++p) {
                const int byte = kpkIndex(K, k, p);
                const std::uint8_t bit = static_cast<std::uint8_t>(1u << fileOf(p));
                if (moverWins[index3(K, k, p)])
                    KpkBitbase.mover[byte] |= bit;
                else
                    KpkBitbase.mover[byte] &= static_cast<std::uint8_t>(~bit);
                if (waiterWins[index3(K, k, p)])
                    KpkBitbase.waiter[byte] |= bit;
                else
                    KpkBitbase.waiter[byte] &= static_cast<std::uint8_t>(~bit);
            }
    kpkBuilt = true;
}

}  // namespace eval
