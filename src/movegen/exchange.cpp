#include "movegen/exchange.h"

#include "eval/attacks.h"

namespace movegen {

using namespace board;

std::uint32_t CaptureOrder[16][16];

const int ExchangeValue[16] = {0, 100, 325, 12345678, 325, 325, 500, 975, 0, 100, 325, 12345678, 325, 325, 500, 975};

namespace {

// What a move of Us takes on its destination, by the code there: nothing
// from a square of Us's own, where only a castling king lands (on its rook's
// square, or its own).
template <Color Us>
struct VictimValues {
    int of[16] = {};
    constexpr VictimValues() {
        for (int code = 0; code < 16; ++code)
            if (colorOf(static_cast<PieceCode>(code)) != static_cast<int>(Us)) of[code] = pieceValues[code & 7];
    }
    static constexpr int pieceValues[8] = {0, 100, 325, 12345678, 325, 325, 500, 975};
};
template <Color Us>
constexpr VictimValues<Us> victimValues{};

// Order-byte classes of victims (1 pawn ... 5 queen) and attackers (0 pawn ... 5 king),
// and the value classes that decide the exchange class (knight = bishop).
constexpr int victimClass[8] = {0, 1, 2, 0, 3, 3, 4, 5};
constexpr int attackerClass[8] = {0, 0, 1, 5, 2, 2, 3, 4};
constexpr int valueClass[8] = {0, 1, 2, 9, 2, 2, 3, 4};
constexpr std::uint32_t quietColumn[8] = {0,          0x06008000, 0x05008000, 0x07000000,
                                          0x04008000, 0x04008000, 0x03008000, 0x02008000};

// The order byte of a capture starts from this base: the victim's class
// raises it by 8 a step, the attacker's class lowers it by 1.
constexpr std::uint32_t OrderByteBase = 0xA8;

std::uint32_t captureWord(int mover, int victim) {
    const std::uint32_t order = OrderByteBase + 8 * victimClass[victim] - attackerClass[mover];
    std::uint32_t exchange = 0;
    if (mover != King) {
        if (valueClass[victim] > valueClass[mover])
            exchange = 2;
        else if (valueClass[victim] == valueClass[mover])
            exchange = 1;
    }
    return order << 24 | exchange << 20;
}

// Attacks along one line through s: 0 the file+rank diagonal, 1 the file-rank
// diagonal, 2 the rank, 3 the file.
inline Bitboard lineAttacksOf(const Position& p, Square s, int direction) {
    switch (direction) {
        case 0:
            return a8h1AttacksOf(p, s);
        case 1:
            return a1h8AttacksOf(p, s);
        case 2:
            return rankAttacksOf(p, s);
        default:
            return fileAttacksOf(p, s);
    }
}

// The piece seen from `from` on its line to `to`, on the far side from `to`,
// when it is still open and a slider of the line's kind.
inline Bitboard xrayBehind(const Position& p, Square from, Square to, Bitboard open, Bitboard diagonalSliders,
                           Bitboard straightSliders) {
    const int direction = lineDirection[from][to];
    if (direction == NoLine) return 0;
    const Bitboard sliders = (direction < 2 ? diagonalSliders : straightSliders) & open;
    for (Bitboard b = lineAttacksOf(p, from, direction) & p.occupied & sliders; b; b &= b - 1) {
        const Square s = firstSquare(b);
        if (InterposeMask[s][to] & squareBit[from]) return squareBit[s];
    }
    return 0;
}

// The least valuable piece of colour C among the attackers (the lowest square
// among several of one kind), with its value in the capture sequence and
// whether it is a slider; empty when only a king or nothing of C attacks.
template <Color C>
inline Bitboard leastValuable(const Position& p, Bitboard attackers, int& value, bool& slider) {
    struct Kind {
        int code;
        int value;
    };
    constexpr Kind order[5] = {{Pawn, 100}, {Knight, 325}, {LightBishop, 325}, {Rook, 500}, {Queen, 975}};
    for (const Kind& k : order) {
        Bitboard set = p.pieces[pieceOf<C>(k.code)];
        if (k.code == LightBishop) set |= p.pieces[pieceOf<C>(DarkBishop)];
        set &= attackers;
        if (set) {
            value = k.value;
            slider = k.code >= LightBishop;
            return set & (0 - set);
        }
    }
    slider = false;
    return 0;
}

}  // namespace

void buildCaptureOrder() {
    for (auto& row : CaptureOrder)
        for (auto& word : row) word = 0;
    for (int mover = Pawn; mover <= Queen; ++mover) {
        CaptureOrder[mover][Empty] = quietColumn[mover];
        CaptureOrder[mover + 8][Empty] = quietColumn[mover];
        for (int victim = Pawn; victim <= Queen; ++victim) {
            if (victim == King) continue;
            CaptureOrder[mover][victim + 8] = captureWord(mover, victim);
            CaptureOrder[mover + 8][victim] = captureWord(mover, victim);
        }
    }
}

namespace {

// The full count of the captures on the move's destination, for the moves
// the quick answers of exchangeIsSafe leave open. Out of line, so that those
// answers do not pay for the registers the count needs.
template <Color Us>
[[gnu::noinline]] bool exchangeCount(std::uint32_t move, const Position& p) {
    constexpr Color Enemy = Them<Us>;
    const PlyState& st = *p.current;
    const Square from = moveFrom(move);
    const Square to = moveTo(move);
    const Square enemyKing = kingSquareOf<Enemy>(p);

    // Enemy pieces pinned to their king, unless the move takes away the pinner
    // or the capture lies along the pin.
    Bitboard excluded = 0;
    const std::uint8_t* pinner = kingPinnerOf<Enemy>(p);
    for (Bitboard b = kingBlockersOf<Enemy>(st) & piecesOf<Enemy>(p); b; b &= b - 1) {
        const Square s = firstSquare(b);
        if (pinner[s] != from && lineDirection[s][to] != lineDirection[s][enemyKing]) excluded |= squareBit[s];
    }
    const Bitboard available = ~excluded;

    const int moverValue = ExchangeValue[p.board[from]];
    const int victimValue = victimValues<Us>.of[p.board[to]];
    const int loss = moverValue - victimValue;

    const Bitboard enemyPawns = p.pieces[pieceOf<Enemy>(Pawn)] & available & pawnAttackersOf<Enemy>()[to];
    if (loss > 100 && enemyPawns) return false;

    const Bitboard enemyKnights = p.pieces[pieceOf<Enemy>(Knight)] & available;
    const Bitboard knights = knightAttacks[to] & (enemyKnights | p.pieces[pieceOf<Us>(Knight)]);
    if (loss > 325 && (knights & enemyKnights)) return false;

    const Bitboard enemyBishops = bishopsOf<Enemy>(p);
    const Bitboard ownBishops = bishopsOf<Us>(p);
    const Bitboard diagonalSliders =
        ((enemyBishops | p.pieces[pieceOf<Enemy>(Queen)]) & available) | ownBishops | p.pieces[pieceOf<Us>(Queen)];
    // The destination's lines are looked up only when a slider stands on them.
    const Bitboard diagonalAttackers =
        (diagonalSliders & diagonalLines[to]) ? diagonalSliders & bishopAttacksOf(p, to) : 0;
    if (loss > 325 && (diagonalAttackers & enemyBishops)) return false;

    const Bitboard straightSliders = ((p.pieces[pieceOf<Enemy>(Rook)] | p.pieces[pieceOf<Enemy>(Queen)]) & available) |
                                     p.pieces[pieceOf<Us>(Rook)] | p.pieces[pieceOf<Us>(Queen)];
    const Bitboard ends = squareBit[from] | squareBit[to];
    const Bitboard straightAttackers =
        (straightSliders & orthogonalLines[to]) ? straightSliders & rookAttacksOf(p, to) : 0;
    Bitboard attackers = knights | diagonalAttackers | straightAttackers |
                         ((p.pieces[WhiteKing] | p.pieces[BlackKing]) & kingAttacks[to]) | enemyPawns |
                         (p.pieces[pieceOf<Us>(Pawn)] & pawnAttackersOf<Us>()[to]);
    attackers &= ~ends;
    Bitboard open = ~ends;

    attackers |= xrayBehind(p, from, to, open, diagonalSliders, straightSliders);

    // The capture sequence, least valuable attacker first on each side.
    int balance = victimValue - moverValue;
    for (;;) {
        open &= ~attackers;

        // The enemy recaptures.
        int value = 0;
        bool slider = false;
        Bitboard taker = leastValuable<Enemy>(p, attackers, value, slider);
        if (!taker) {
            taker = attackers & p.pieces[pieceOf<Enemy>(King)];
            if (!taker) return true;
            value = 12345;
        }
        attackers &= ~taker;
        if (slider) attackers |= xrayBehind(p, firstSquare(taker), to, open, diagonalSliders, straightSliders);
        balance += value;
        if (balance < -60) return false;

        // We recapture.
        taker = leastValuable<Us>(p, attackers, value, slider);
        if (!taker) {
            taker = attackers & p.pieces[pieceOf<Us>(King)];
            if (!taker) return false;
            // Only the king is left: it may take when the enemy king made the last capture.
            if (balance > 6174) return true;
            value = 23456;
        }
        attackers &= ~taker;
        if (slider) attackers |= xrayBehind(p, firstSquare(taker), to, open, diagonalSliders, straightSliders);
        balance -= value;
        if (balance >= -60) return true;
    }
}

// The enemy's attack set built first, out of line, so that the test itself
// calls nothing before the full count and keeps to scratch registers.
template <Color Us>
[[gnu::noinline]] bool exchangeWithEnemyAttacks(std::uint32_t move, const Position& p) {
    eval::computeAttackSetOf<Them<Us>>(p);
    return exchangeIsSafe<Us>(move, p);
}

}  // namespace

template <Color Us>
bool exchangeIsSafe(std::uint32_t move, const Position& p) {
    constexpr Color Enemy = Them<Us>;
    const PlyState& st = *p.current;
    if (st.attackSetsPending & attackSetBit<Enemy>) [[unlikely]]
        return exchangeWithEnemyAttacks<Us>(move, p);
    const Square from = moveFrom(move);
    const Square to = moveTo(move);

    // A destination that no enemy piece attacks stays so after the move,
    // unless the mover uncovers an enemy slider standing right behind it on
    // the move's line (a pinned one is left to the full count).
    if (!(attacksOf<Enemy>(st) & squareBit[to])) {
        const int direction = lineDirection[from][to];
        if (direction == NoLine) return true;
        const Bitboard sliders = direction < 2 ? bishopsOf<Enemy>(p) | p.pieces[pieceOf<Enemy>(Queen)]
                                               : p.pieces[pieceOf<Enemy>(Rook)] | p.pieces[pieceOf<Enemy>(Queen)];
        if (!(sliders & (direction < 2 ? diagonalLines[from] : orthogonalLines[from]))) return true;
        if (!xrayBehind(p, from, to, ~(squareBit[from] | squareBit[to]), sliders, sliders)) return true;
    } else if (!(kingBlockersOf<Enemy>(st) & piecesOf<Enemy>(p))) {
        // An enemy piece attacks the destination and none is pinned, so one
        // can take there after the move (the move only empties its origin).
        // When no other piece of Us can ever take back (no pawn, knight or
        // king next to it, no slider on its empty-board lines: an x-ray
        // behind the mover lies on them too), the mover is lost for what it
        // takes, and the full count would say so whatever the values.
        const Bitboard queens = p.pieces[pieceOf<Us>(Queen)];
        const Bitboard defenders = (p.pieces[pieceOf<Us>(Pawn)] & pawnAttackersOf<Us>()[to]) |
                                   (p.pieces[pieceOf<Us>(Knight)] & knightAttacks[to]) |
                                   (p.pieces[pieceOf<Us>(King)] & kingAttacks[to]) |
                                   ((bishopsOf<Us>(p) | queens) & diagonalLines[to]) |
                                   ((p.pieces[pieceOf<Us>(Rook)] | queens) & orthogonalLines[to]);
        if (!(defenders & ~squareBit[from])) return false;
    }
    return exchangeCount<Us>(move, p);
}

template bool exchangeIsSafe<White>(std::uint32_t, const Position&);
template bool exchangeIsSafe<Black>(std::uint32_t, const Position&);

}  // namespace movegen
