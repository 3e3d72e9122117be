#include "eval/attacks.h"

namespace eval {

using namespace board;

namespace {

// The checks of Us on the enemy king and the single pieces standing between
// a slider of Us and that king, with the slider's square as their pinner. A
// slider on one of the king's lines checks when nothing stands between the
// two, and makes a blocker of the one piece that does; the king's attacks
// are never looked up.
template <Color Us>
inline void checkInfo(Position& p, PlyState& st) {
    constexpr Color Enemy = Them<Us>;
    const Square king = kingSquareOf<Enemy>(p);
    const Bitboard queens = p.pieces[pieceOf<Us>(Queen)];
    Bitboard checkers = (knightAttacks[king] & p.pieces[pieceOf<Us>(Knight)]) |
                        (pawnAttackersOf<Us>()[king] & p.pieces[pieceOf<Us>(Pawn)]);
    if (kingAttacks[king] & squareBit[kingSquareOf<Us>(p)]) [[unlikely]]
        checkers |= squareBit[kingSquareOf<Us>(p)];
    Bitboard blockers = 0;
    std::uint8_t* pinner = kingPinnerOf<Enemy>(p);
    const Bitboard* const between = InterposeMask[king];
    for (Bitboard b = ((bishopsOf<Us>(p) | queens) & diagonalLines[king]) |
                      ((p.pieces[pieceOf<Us>(Rook)] | queens) & orthogonalLines[king]);
         b; b &= b - 1) {
        const Square s = firstSquare(b);
        const Bitboard inBetween = between[s] & p.occupied & ~squareBit[s];
        if (!inBetween) {
            checkers |= squareBit[s];
        } else if (!(inBetween & (inBetween - 1))) {
            blockers |= inBetween;
            pinner[firstSquare(inBetween)] = static_cast<std::uint8_t>(s);
        }
    }
    checkersOf<Enemy>(st) = checkers;
    kingBlockersOf<Enemy>(st) = blockers;
}

// The squares Us attacks.
template <Color Us>
inline Bitboard attackSet(const Position& p) {
    Bitboard attacks = kingAttacks[kingSquareOf<Us>(p)] | pawnAttacksOfSet<Us>(p.pieces[pieceOf<Us>(Pawn)]);
    for (Bitboard b = p.pieces[pieceOf<Us>(Knight)]; b; b &= b - 1) attacks |= knightAttacks[firstSquare(b)];
    const Bitboard queens = p.pieces[pieceOf<Us>(Queen)];
    for (Bitboard b = bishopsOf<Us>(p) | queens; b; b &= b - 1) attacks |= bishopAttacksOf(p, firstSquare(b));
    for (Bitboard b = p.pieces[pieceOf<Us>(Rook)] | queens; b; b &= b - 1) attacks |= rookAttacksOf(p, firstSquare(b));
    return attacks;
}

}  // namespace

void computeCheckInfo(Position& p) {
    PlyState& st = *p.current;
    checkInfo<White>(p, st);
    checkInfo<Black>(p, st);
    st.attackSetsPending = attackSetBit<White> | attackSetBit<Black>;
}

void computeAttackSets(Position& p) {
    PlyState& st = *p.current;
    if (st.attackSetsPending & attackSetBit<White>) st.whiteAttacks = attackSet<White>(p);
    if (st.attackSetsPending & attackSetBit<Black>) st.blackAttacks = attackSet<Black>(p);
    st.attackSetsPending = 0;
}

template <Color Us>
Bitboard computeAttackSetOf(const Position& p) {
    PlyState& st = *p.current;
    st.attackSetsPending &= ~attackSetBit<Us>;
    return attacksOf<Us>(st) = attackSet<Us>(p);
}
template Bitboard computeAttackSetOf<White>(const Position&);
template Bitboard computeAttackSetOf<Black>(const Position&);

void computeAttackInfo(Position& p) {
    PlyState& st = *p.current;
    st.attackSetsPending = 0;
    checkInfo<White>(p, st);
    checkInfo<Black>(p, st);
    st.whiteAttacks = attackSet<White>(p);
    st.blackAttacks = attackSet<Black>(p);
}

}  // namespace eval
