#include "eval/attacks.h"

namespace eval {

using namespace board;

namespace {

// The sliders of one kind in b (bishops: diagonal only; rooks: orthogonal
// only; queens: both): their attacks, their checks on the king, and the
// single pieces standing between one of them and the king.
template <bool Diagonal, bool Orthogonal>
inline void sliderInfo(const Position& p, Bitboard b, Square king, Bitboard& attacks, Bitboard& checkers,
                       Bitboard& blockers, std::uint8_t* pinner) {
    const Bitboard kingBit = squareBit[king];
    for (; b; b &= b - 1) {
        const Square s = firstSquare(b);
        const Bitboard diag = Diagonal ? bishopAttacksOf(p, s) : 0;
        const Bitboard orth = Orthogonal ? rookAttacksOf(p, s) : 0;
        const Bitboard a = diag | orth;
        attacks |= a;
        if (a & kingBit) [[unlikely]] {
            checkers |= squareBit[s];
            continue;
        }
        // The king's attacks are looked up only for a slider on its lines.
        Bitboard between;
        if (Diagonal && (diagonalLines[king] & squareBit[s]))
            between = diag & bishopAttacksOf(p, king);
        else if (Orthogonal && (orthogonalLines[king] & squareBit[s]))
            between = orth & rookAttacksOf(p, king);
        else
            continue;
        // Either empty or the one piece standing alone between the two.
        if (between) [[unlikely]] {
            blockers |= between;
            pinner[firstSquare(between)] = static_cast<std::uint8_t>(s);
        }
    }
}

// Knights and sliders of Us: their attacks, their checks on the enemy king,
// and the single pieces standing between a slider of Us and that king.
template <Color Us>
inline void pieceInfo(Position& p, PlyState& st) {
    constexpr Color Enemy = Them<Us>;
    const Square king = kingSquareOf<Enemy>(p);
    const Bitboard kingBit = squareBit[king];
    Bitboard attacks = attacksOf<Us>(st);
    Bitboard checkers = checkersOf<Enemy>(st);
    Bitboard blockers = 0;
    std::uint8_t* pinner = kingPinnerOf<Enemy>(p);

    for (Bitboard b = p.pieces[pieceOf<Us>(Knight)]; b; b &= b - 1) {
        const Square s = firstSquare(b);
        attacks |= knightAttacks[s];
        if (knightAttacks[s] & kingBit) [[unlikely]]
            checkers |= squareBit[s];
    }

    // Bishops of both square colours, then rooks, then queens.
    sliderInfo<true, false>(p, bishopsOf<Us>(p), king, attacks, checkers, blockers, pinner);
    sliderInfo<false, true>(p, p.pieces[pieceOf<Us>(Rook)], king, attacks, checkers, blockers, pinner);
    sliderInfo<true, true>(p, p.pieces[pieceOf<Us>(Queen)], king, attacks, checkers, blockers, pinner);
    attacksOf<Us>(st) = attacks;
    checkersOf<Enemy>(st) = checkers;
    kingBlockersOf<Enemy>(st) = blockers;
}

template <Color Us>
inline void pawnInfo(const Position& p, PlyState& st) {
    const Bitboard pawns = p.pieces[pieceOf<Us>(Pawn)];
    attacksOf<Us>(st) |= pawnAttacksOfSet<Us>(pawns);
    checkersOf<Them<Us>>(st) |= pawns & pawnAttackersOf<Us>()[kingSquareOf<Them<Us>>(p)];
}

}  // namespace

void computeAttackInfo(Position& p) {
    PlyState& st = *p.current;
    const Square whiteKing = p.whiteKingSquare;
    const Square blackKing = p.blackKingSquare;
    st.blackKingBlockers = 0;
    st.whiteKingBlockers = 0;
    // Kings first; a king next to the other king counts as its checker.
    st.whiteAttacks = kingAttacks[whiteKing];
    st.blackCheckers = (kingAttacks[whiteKing] & squareBit[blackKing]) ? squareBit[whiteKing] : 0;
    st.blackAttacks = kingAttacks[blackKing];
    st.whiteCheckers = (kingAttacks[blackKing] & squareBit[whiteKing]) ? squareBit[blackKing] : 0;
    pieceInfo<White>(p, st);
    pieceInfo<Black>(p, st);
    pawnInfo<White>(p, st);
    pawnInfo<Black>(p, st);
}

}  // namespace eval
