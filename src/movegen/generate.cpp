#include "movegen/generate.h"

#include "eval/attacks.h"
#include "eval/gaintable.h"
#include "movegen/exchange.h"
#include "movegen/history.h"

namespace movegen {

using namespace board;

namespace {

// Per-colour geometry of the pawns. Files are not mirrored: the "west"
// capture goes toward the a-file for both colours.
template <Color Us>
struct PawnGeometry {
    static constexpr int up = pawnForward<Us>;
    static constexpr int west = Us == White ? 7 : -9;  // capture toward the a-file
    static constexpr int east = Us == White ? 9 : -7;  // capture toward the h-file
    static constexpr Bitboard lastRank = relativeRankMask<Us>(7);
    static constexpr Bitboard seventhRank = relativeRankMask<Us>(6);
    static constexpr Bitboard secondRank = relativeRankMask<Us>(1);
    static constexpr Bitboard thirdRank = relativeRankMask<Us>(2);
};

inline MoveEntry* emit(MoveEntry* list, Square from, Square to, std::uint32_t word, int kind = MoveOrdinary) {
    *list = word | makeMoveCode(from, to, kind);
    return list + 1;
}

// The lines of a piece on the empty board, by kind: a slider none of whose
// lines crosses the squares a generator wants is not looked up.
inline Bitboard anywhere(Square) { return ~Bitboard{0}; }
inline Bitboard diagonals(Square s) { return diagonalLines[s]; }
inline Bitboard straights(Square s) { return orthogonalLines[s]; }
inline Bitboard bothLines(Square s) { return diagonalLines[s] | orthogonalLines[s]; }

// Knights, bishops (both codes), rooks and queens onto the squares of a set,
// each entry keyed by the capture order of mover and content; a slider is
// looked up only when a target stands on its lines. Every such move lands on
// a square Us attacks: when Us's attack set is known, targets outside it are
// dropped first, so that fewer sliders pass the line test (a set the
// evaluation left for later is not built for this alone).
template <Color Us>
MoveEntry* pieceMovesOnto(const Position& p, MoveEntry* list, Bitboard targets) {
    targets &= eval::attackSetIfKnown<Us>(p);
    auto movesOf = [&](Bitboard set, auto attacksFrom, auto lines, auto pieceOn) {
        for (; set; set &= set - 1) {
            const Square from = firstSquare(set);
            if (!(lines(from) & targets)) continue;
            const std::uint32_t* order = CaptureOrder[pieceOn(from)];
            for (Bitboard t = attacksFrom(from) & targets; t; t &= t - 1) {
                const Square to = firstSquare(t);
                list = emit(list, from, to, order[p.board[to]]);
            }
        }
    };
    movesOf(
        p.pieces[pieceOf<Us>(Knight)], [](Square s) { return knightAttacks[s]; }, anywhere,
        [](Square) { return pieceOf<Us>(Knight); });
    movesOf(
        bishopsOf<Us>(p), [&](Square s) { return bishopAttacksOf(p, s); }, diagonals,
        [&](Square s) { return p.board[s]; });
    movesOf(
        p.pieces[pieceOf<Us>(Rook)], [&](Square s) { return rookAttacksOf(p, s); }, straights,
        [](Square) { return pieceOf<Us>(Rook); });
    movesOf(
        p.pieces[pieceOf<Us>(Queen)], [&](Square s) { return queenAttacksOf(p, s); }, bothLines,
        [](Square) { return pieceOf<Us>(Queen); });
    return list;
}

constexpr std::uint32_t EnPassantWord = 0xB0100000;
constexpr std::uint32_t PushWord = 0x06008000;  // the pawn's non-capture column

// Ordering words of the promotions in the capture list: a push to a queen, a
// checking push to a knight, and what a capture's own word gains when it
// promotes to a queen or, giving check, to a knight.
constexpr std::uint32_t QueenPromotionWord = 0xD8000000;
constexpr std::uint32_t CheckingKnightPromotionWord = 0xC2000000;
constexpr std::uint32_t QueenPromotionCaptureBonus = 0x28000000;
constexpr std::uint32_t CheckingKnightPromotionCaptureBonus = 0x1A000000;
// What the capture of the checker gains in the evasion list when it promotes
// to a queen.
constexpr std::uint32_t QueenPromotionEvasionBonus = 0x20000000;
// Bit 15 of a quiet move's word: the move gives direct check.
constexpr std::uint32_t DirectCheckFlag = 0x8000;

}  // namespace

namespace {

// The capture list's promotions of Us's pawns in `promoting` (on the
// seventh rank): pushes and captures onto `targets` to a queen, and to a
// knight when it gives check. Out of line, as few nodes have such a pawn.
template <Color Us>
[[gnu::noinline]] MoveEntry* capturePromotions(const Position& p, MoveEntry* list, Bitboard promoting,
                                               Bitboard targets) {
    using G = PawnGeometry<Us>;
    constexpr PieceCode OwnPawn = pieceOf<Us>(Pawn);
    const Bitboard enemyKingBit = squareBit[kingSquareOf<Them<Us>>(p)];
    for (Bitboard b = promoting; b; b &= b - 1) {
        const Square from = firstSquare(b);
        const Square ahead = from + G::up;
        if (!(p.occupied & squareBit[ahead])) {
            list = emit(list, from, ahead, QueenPromotionWord, MovePromoteQueen);
            if (knightAttacks[ahead] & enemyKingBit)
                list = emit(list, from, ahead, CheckingKnightPromotionWord, MovePromoteKnight);
        }
        if (fileOf(from) != 0 && (targets & squareBit[from + G::west])) {
            const Square to = from + G::west;
            const std::uint32_t word = CaptureOrder[OwnPawn][p.board[to]];
            list = emit(list, from, to, word + QueenPromotionCaptureBonus, MovePromoteQueen);
            if (knightAttacks[to] & enemyKingBit)
                list = emit(list, from, to, word + CheckingKnightPromotionCaptureBonus, MovePromoteKnight);
        }
        if (fileOf(from) != 7 && (targets & squareBit[from + G::east])) {
            const Square to = from + G::east;
            const std::uint32_t word = CaptureOrder[OwnPawn][p.board[to]];
            list = emit(list, from, to, word + QueenPromotionCaptureBonus, MovePromoteQueen);
            if (knightAttacks[to] & enemyKingBit)
                list = emit(list, from, to, word + CheckingKnightPromotionCaptureBonus, MovePromoteKnight);
        }
    }
    return list;
}

}  // namespace

// ---------------------------------------------------------------- captures

template <Color Us>
MoveEntry* generateCaptures(const Position& p, MoveEntry* list, Bitboard targets) {
    using G = PawnGeometry<Us>;
    constexpr Color Enemy = Them<Us>;
    constexpr PieceCode OwnPawn = pieceOf<Us>(Pawn);
    const PlyState& st = *p.current;
    const Bitboard pawns = p.pieces[OwnPawn];
    // Only enemy pieces can be captured, whatever set the caller gives.
    targets &= piecesOf<Enemy>(p);

    if (st.epSquare) {
        const Square e = st.epSquare;
        const Bitboard capturers = pawnAttackersOf<Us>()[e] & pawns;
        if (capturers & squareBit[e - G::west]) list = emit(list, e - G::west, e, EnPassantWord, MoveEnPassant);
        if (capturers & squareBit[e - G::east]) list = emit(list, e - G::east, e, EnPassantWord, MoveEnPassant);
    }

    if (targets & eval::attackSetIfKnown<Us>(p)) {
        const Bitboard plain = targets & ~G::lastRank;
        for (Bitboard b = pawnCapturesWest<Us>(pawns) & plain; b; b &= b - 1) {
            const Square to = firstSquare(b);
            list = emit(list, to - G::west, to, CaptureOrder[OwnPawn][p.board[to]]);
        }
        for (Bitboard b = pawnCapturesEast<Us>(pawns) & plain; b; b &= b - 1) {
            const Square to = firstSquare(b);
            list = emit(list, to - G::east, to, CaptureOrder[OwnPawn][p.board[to]]);
        }
        list = pieceMovesOnto<Us>(p, list, targets);
        const Square king = kingSquareOf<Us>(p);
        for (Bitboard t = kingAttacks[king] & targets; t; t &= t - 1) {
            const Square to = firstSquare(t);
            list = emit(list, king, to, CaptureOrder[pieceOf<Us>(King)][p.board[to]]);
        }
    }

    // Queen promotions and the knight promotions that give check.
    if (const Bitboard promoting = pawns & G::seventhRank) list = capturePromotions<Us>(p, list, promoting, targets);
    *list = 0;
    return list;
}

// ------------------------------------------------------------- quiet moves

template <Color Us>
MoveEntry* generateQuietMoves(const Position& p, MoveEntry* list) {
    using G = PawnGeometry<Us>;
    constexpr Color Enemy = Them<Us>;
    constexpr PieceCode OwnPawn = pieceOf<Us>(Pawn);
    constexpr PieceCode OwnKing = pieceOf<Us>(King);
    const PlyState& st = *p.current;
    const std::uint16_t(&history)[16][64] = HistoryTable[p.threadIndex];
    const Bitboard empty = ~p.occupied;
    const Bitboard enemyAttacks = eval::attackSetOf<Enemy>(p);
    const Square enemyKing = kingSquareOf<Enemy>(p);
    const Bitboard enemyKingBit = squareBit[enemyKing];

    // Castling: the king's own square is not tested, the side is not in check.
    // The king lands on g1 or c1 from wherever it stands; the squares to be
    // empty and the king's path come with the position's castling rooks.
    const CastlingLayout& castling = p.castlingLayout;
    constexpr Square c1 = queenSideKingTo<Us>, g1 = kingSideKingTo<Us>;
    constexpr int kingSide = rightIndex(kingSideRight<Us>), queenSide = rightIndex(queenSideRight<Us>);
    if (st.castling & kingSideRight<Us>) {
        if (!(p.occupied & castling.mustBeEmpty[kingSide]) && !(enemyAttacks & castling.kingPath[kingSide]))
            list = emit(list, kingSquareOf<Us>(p), g1, std::uint32_t(history[OwnKing][g1]) << 16, MoveCastling);
    }
    if (st.castling & queenSideRight<Us>) {
        if (!(p.occupied & castling.mustBeEmpty[queenSide]) && !(enemyAttacks & castling.kingPath[queenSide]))
            list = emit(list, kingSquareOf<Us>(p), c1, std::uint32_t(history[OwnKing][c1]) << 16, MoveCastling);
    }

    // Pawn pushes, a double push before the single push of the same pawn.
    const Bitboard pawns = p.pieces[OwnPawn];
    const Bitboard pawnChecks = pawnAttackersOf<Us>()[enemyKing];
    for (Bitboard b = pushForward<Us>(pawns) & empty & ~G::lastRank; b; b &= b - 1) {
        const Square to = firstSquare(b);
        const Square from = to - G::up;
        if (squareBit[to] & G::thirdRank) {
            const Square twice = to + G::up;
            if (empty & squareBit[twice])
                list = emit(list, from, twice,
                            (std::uint32_t(history[OwnPawn][twice]) << 16) |
                                (pawnChecks & squareBit[twice] ? DirectCheckFlag : 0));
        }
        list = emit(list, from, to,
                    (std::uint32_t(history[OwnPawn][to]) << 16) | (pawnChecks & squareBit[to] ? DirectCheckFlag : 0));
    }

    // Sliders, with the check bit when the destination sees the enemy king.
    const Bitboard kingDiagonal = bishopAttacksOf(p, enemyKing);
    const Bitboard kingOrthogonal = rookAttacksOf(p, enemyKing);
    auto sliders = [&](Bitboard set, auto attacksFrom, Bitboard checking, auto pieceOn) {
        for (; set; set &= set - 1) {
            const Square from = firstSquare(set);
            const PieceCode piece = pieceOn(from);
            for (Bitboard t = attacksFrom(from) & empty; t; t &= t - 1) {
                const Square to = firstSquare(t);
                list =
                    emit(list, from, to,
                         (std::uint32_t(history[piece][to]) << 16) | (checking & squareBit[to] ? DirectCheckFlag : 0));
            }
        }
    };
    sliders(
        p.pieces[pieceOf<Us>(Queen)], [&](Square s) { return queenAttacksOf(p, s); }, kingDiagonal | kingOrthogonal,
        [](Square) { return pieceOf<Us>(Queen); });
    sliders(
        p.pieces[pieceOf<Us>(Rook)], [&](Square s) { return rookAttacksOf(p, s); }, kingOrthogonal,
        [](Square) { return pieceOf<Us>(Rook); });
    sliders(
        bishopsOf<Us>(p), [&](Square s) { return bishopAttacksOf(p, s); }, kingDiagonal,
        [&](Square s) { return p.board[s]; });

    const Square king = kingSquareOf<Us>(p);
    for (Bitboard t = kingAttacks[king] & empty & ~enemyAttacks; t; t &= t - 1) {
        const Square to = firstSquare(t);
        list = emit(list, king, to, std::uint32_t(history[OwnKing][to]) << 16);
    }

    sliders(
        p.pieces[pieceOf<Us>(Knight)], [](Square s) { return knightAttacks[s]; }, knightAttacks[enemyKing],
        [](Square) { return pieceOf<Us>(Knight); });

    // Under-promotions; a checking knight promotion belongs to the capture list.
    const Bitboard enemies = piecesOf<Enemy>(p);
    auto underPromotions = [&](Square from, Square to) {
        const std::uint32_t word = std::uint32_t(history[OwnPawn][to]) << 16;
        if (!(knightAttacks[to] & enemyKingBit)) list = emit(list, from, to, word, MovePromoteKnight);
        list = emit(list, from, to, word, MovePromoteRook);
        list = emit(list, from, to, word, MovePromoteBishop);
    };
    for (Bitboard b = pawns & G::seventhRank; b; b &= b - 1) {
        const Square from = firstSquare(b);
        if (empty & squareBit[from + G::up]) underPromotions(from, from + G::up);
        if (fileOf(from) != 0 && (enemies & squareBit[from + G::west])) underPromotions(from, from + G::west);
        if (fileOf(from) != 7 && (enemies & squareBit[from + G::east])) underPromotions(from, from + G::east);
    }
    *list = 0;
    return list;
}

// ---------------------------------------------------------------- evasions

template <Color Us>
MoveEntry* generateEvasions(const Position& p, MoveEntry* list, Bitboard mask) {
    using G = PawnGeometry<Us>;
    constexpr Color Enemy = Them<Us>;
    constexpr PieceCode OwnPawn = pieceOf<Us>(Pawn);
    constexpr PieceCode EnemyPawn = pieceOf<Enemy>(Pawn);
    const PlyState& st = *p.current;
    const Square king = kingSquareOf<Us>(p);
    const Bitboard checkers = checkersOf<Us>(st);
    const Square checker = firstSquare(checkers);

    Bitboard kingTargets = (p.board[checker] == EnemyPawn ? kingAttacks[king] : KingEvasionMask[king][checker]) &
                           ~piecesOf<Us>(p) & ~eval::attackSetOf<Enemy>(p) & mask;
    const Bitboard others = checkers & (checkers - 1);
    if (others) {
        const Square second = firstSquare(others);
        if (p.board[second] != EnemyPawn) kingTargets &= KingEvasionMask[king][second];
    }
    for (Bitboard t = kingTargets; t; t &= t - 1) {
        const Square to = firstSquare(t);
        list = emit(list, king, to, CaptureOrder[pieceOf<Us>(King)][p.board[to]]);
    }
    if (others) {
        *list = 0;
        return list;
    }

    const Bitboard targets = mask & InterposeMask[king][checker];
    if (!targets) {
        *list = 0;
        return list;
    }
    const Bitboard pawns = p.pieces[OwnPawn];
    const Bitboard empty = ~p.occupied;

    auto promotions = [&](Square from, Square to, std::uint32_t queenWord) {
        list = emit(list, from, to, queenWord, MovePromoteQueen);
        list = emit(list, from, to, 0, MovePromoteKnight);
        list = emit(list, from, to, 0, MovePromoteRook);
        list = emit(list, from, to, 0, MovePromoteBishop);
    };

    // Pawns taking the checker, from the a-file side first (toward the h-file).
    if (targets & squareBit[checker]) {
        const Bitboard capturers = pawnAttackersOf<Us>()[checker] & pawns;
        const std::uint32_t word = CaptureOrder[OwnPawn][p.board[checker]];
        const Square origins[2] = {checker - G::east, checker - G::west};
        for (Square from : origins) {
            if (from < 0 || from > 63 || !(capturers & squareBit[from])) continue;
            if (squareBit[checker] & G::lastRank)
                promotions(from, checker, word + QueenPromotionEvasionBonus);
            else
                list = emit(list, from, checker, word);
        }
    }

    // En passant, when the checker is the pawn that has just made its double step.
    if (st.epSquare && st.epSquare - G::up == checker && (targets & squareBit[checker])) {
        const Square e = st.epSquare;
        const Bitboard capturers = pawnAttackersOf<Us>()[e] & pawns;
        if (capturers & squareBit[e - G::east]) list = emit(list, e - G::east, e, EnPassantWord, MoveEnPassant);
        if (capturers & squareBit[e - G::west]) list = emit(list, e - G::west, e, EnPassantWord, MoveEnPassant);
    }

    // Interposing pushes.
    for (Bitboard b = pushForward<Us>(pawns) & empty & targets; b; b &= b - 1) {
        const Square to = firstSquare(b);
        if (squareBit[to] & G::lastRank)
            promotions(to - G::up, to, PushWord);
        else
            list = emit(list, to - G::up, to, PushWord);
    }
    for (Bitboard b = pushForward<Us>(pushForward<Us>(pawns & G::secondRank) & empty) & empty & targets; b;
         b &= b - 1) {
        const Square to = firstSquare(b);
        list = emit(list, to - 2 * G::up, to, PushWord);
    }

    // Pieces capturing the checker or interposing.
    list = pieceMovesOnto<Us>(p, list, targets);
    *list = 0;
    return list;
}

// ------------------------------------------------------ quiet checking moves

namespace {

// The quiet checks' discovered checks: the moves of Us's pieces in
// `uncovering`, which stand alone between an enemy king and a slider of Us,
// onto `allowed` squares. Out of line: few nodes have such a piece.
template <Color Us>
[[gnu::noinline]] MoveEntry* discoveredChecks(const Position& p, MoveEntry* list, Bitboard uncovering,
                                              Bitboard allowed) {
    using G = PawnGeometry<Us>;
    constexpr Color Enemy = Them<Us>;
    const Bitboard empty = ~p.occupied;
    const Bitboard enemies = piecesOf<Enemy>(p);
    const Square enemyKing = kingSquareOf<Enemy>(p);
    for (Bitboard b = uncovering; b; b &= b - 1) {
        const Square from = firstSquare(b);
        Bitboard to = 0;
        switch (kindOf(p.board[from])) {
            case Pawn: {
                if (squareBit[from] & G::seventhRank) break;
                if (fileOf(from) != fileOf(enemyKing) && (empty & squareBit[from + G::up])) {
                    list = emit(list, from, from + G::up, 0);
                    if ((squareBit[from] & G::secondRank) && (empty & squareBit[from + 2 * G::up]))
                        list = emit(list, from, from + 2 * G::up, 0);
                }
                const Bitboard captures = enemies & allowed;
                if (fileOf(from) != 7 && (captures & squareBit[from + G::east]))
                    list = emit(list, from, from + G::east, 0);
                if (fileOf(from) != 0 && (captures & squareBit[from + G::west]))
                    list = emit(list, from, from + G::west, 0);
                break;
            }
            case Knight:
                to = knightAttacks[from] & allowed;
                break;
            case King: {
                // Stepping along the line it blocks would not uncover the slider.
                const bool diagonal = fileOf(from) != fileOf(enemyKing) && rankOf(from) != rankOf(enemyKing);
                to = kingAttacks[from] & allowed & ~eval::attackSetOf<Enemy>(p) &
                     (diagonal ? notDiagonalLines[enemyKing] : notOrthogonalLines[enemyKing]);
                break;
            }
            case LightBishop:
            case DarkBishop:
                to = bishopAttacksOf(p, from) & allowed;
                break;
            case Rook:
                to = rookAttacksOf(p, from) & allowed;
                break;
            default:
                break;  // a blocking queen moves on the line it blocks or checks directly
        }
        for (; to; to &= to - 1) list = emit(list, from, firstSquare(to), 0);
    }
    return list;
}

}  // namespace

template <Color Us>
MoveEntry* generateQuietChecks(const Position& p, MoveEntry* list, Bitboard excluded) {
    using G = PawnGeometry<Us>;
    constexpr Color Enemy = Them<Us>;
    const PlyState& st = *p.current;
    const Bitboard allowed = ~piecesOf<Us>(p) & ~excluded;
    const Bitboard empty = ~p.occupied;
    const Bitboard enemies = piecesOf<Enemy>(p);
    const Square enemyKing = kingSquareOf<Enemy>(p);
    const Bitboard enemyBlockers = kingBlockersOf<Enemy>(st);

    auto emitSafe = [&](Square from, Square to) {
        const Move m = makeMoveCode(from, to);
        if (exchangeIsSafe<Us>(m, p)) *list++ = m;
    };

    // Discovered checks by our pieces that stand alone before our sliders.
    if (const Bitboard uncovering = enemyBlockers & piecesOf<Us>(p))
        list = discoveredChecks<Us>(p, list, uncovering, allowed);

    // Pawn captures that check directly.
    const Bitboard pawns = p.pieces[pieceOf<Us>(Pawn)];
    const Bitboard checkingCaptures = enemies & allowed & ~G::lastRank & pawnAttackersOf<Us>()[enemyKing];
    for (Bitboard t = pawnCapturesWest<Us>(pawns) & checkingCaptures; t; t &= t - 1) {
        const Square to = firstSquare(t);
        list = emit(list, to - G::west, to, 0);
    }
    for (Bitboard t = pawnCapturesEast<Us>(pawns) & checkingCaptures; t; t &= t - 1) {
        const Square to = firstSquare(t);
        list = emit(list, to - G::east, to, 0);
    }

    // Direct checks by pieces, dropped when a free enemy pawn (or, for the
    // heavy pieces, knight) covers the square, or when the exchange test fails.
    const Bitboard freePawns = p.pieces[pieceOf<Enemy>(Pawn)] & ~enemyBlockers;
    const Bitboard freeKnights = p.pieces[pieceOf<Enemy>(Knight)] & ~enemyBlockers;
    const Bitboard kingDiagonal = bishopAttacksOf(p, enemyKing);
    const Bitboard kingOrthogonal = rookAttacksOf(p, enemyKing);
    // A slider none of whose lines on the empty board crosses a checking
    // square is not looked up; a checking square Us does not attack is
    // reached by no piece.
    const Bitboard ownAttacks = eval::attackSetOf<Us>(p);
    const Bitboard reachable = allowed & ownAttacks;
    auto directChecks = [&](Bitboard set, auto attacksFrom, auto lines, Bitboard checking, bool testKnights) {
        checking &= reachable;
        if (!checking) return;
        for (; set; set &= set - 1) {
            const Square from = firstSquare(set);
            if (!(lines(from) & checking)) continue;
            for (Bitboard t = attacksFrom(from) & checking; t; t &= t - 1) {
                const Square to = firstSquare(t);
                if (freePawns & pawnAttackersOf<Enemy>()[to]) continue;
                if (testKnights && (freeKnights & knightAttacks[to])) continue;
                emitSafe(from, to);
            }
        }
    };
    directChecks(
        p.pieces[pieceOf<Us>(Queen)], [&](Square s) { return queenAttacksOf(p, s); }, bothLines,
        kingDiagonal | kingOrthogonal, true);
    directChecks(
        p.pieces[pieceOf<Us>(Rook)], [&](Square s) { return rookAttacksOf(p, s); }, straights, kingOrthogonal, true);
    directChecks(
        bishopsOf<Us>(p), [&](Square s) { return bishopAttacksOf(p, s); }, diagonals, kingDiagonal, false);
    directChecks(
        p.pieces[pieceOf<Us>(Knight)], [](Square s) { return knightAttacks[s]; }, anywhere, knightAttacks[enemyKing],
        false);

    // Pawn pushes that check directly, when the enemy king has come forward.
    if (relativeRank<Us>(enemyKing) >= 3) {
        const Bitboard heavy = p.pieces[pieceOf<Us>(Rook)] | p.pieces[pieceOf<Us>(Queen)];
        auto push = [&](Square to) {
            if (!(empty & squareBit[to])) return;
            Square from = to - G::up;
            if (!(pawns & squareBit[from])) {
                if (relativeRank<Us>(enemyKing) != 4 || !(empty & squareBit[from])) return;
                from -= G::up;
                if (!(pawns & squareBit[from])) return;
            }
            if ((ownAttacks & squareBit[to]) || (fileAttacksOf(p, from) & heavy)) emitSafe(from, to);
        };
        if (fileOf(enemyKing) != 7) push(enemyKing - G::west);
        if (fileOf(enemyKing) != 0) push(enemyKing - G::east);
    }
    *list = 0;
    return list;
}

// ------------------------------------------------------ gain-filtered moves

template <Color Us>
MoveEntry* generatePositionalMoves(const Position& p, MoveEntry* list, std::int32_t threshold) {
    using G = PawnGeometry<Us>;
    constexpr Color Enemy = Them<Us>;
    constexpr PieceCode OwnPawn = pieceOf<Us>(Pawn);
    const std::int16_t(&gains)[16][4096] = eval::GainTable[p.threadIndex];
    const Bitboard empty = ~p.occupied;
    MoveEntry* const begin = list;

    auto consider = [&](PieceCode piece, Square from, Square to) {
        const Move m = makeMoveCode(from, to);
        const int gain = gains[piece][m & 0xFFF];
        if (gain >= threshold) *list++ = (static_cast<std::uint32_t>(gain) << 16) | m;
    };

    const Bitboard pawns = p.pieces[OwnPawn];
    for (Bitboard b = pushForward<Us>(pawns) & empty & ~G::lastRank; b; b &= b - 1) {
        const Square to = firstSquare(b);
        if ((squareBit[to] & G::thirdRank) && (empty & squareBit[to + G::up]))
            consider(OwnPawn, to - G::up, to + G::up);
        consider(OwnPawn, to - G::up, to);
    }
    auto pieces = [&](PieceCode piece, auto attacksFrom) {
        for (Bitboard b = p.pieces[piece]; b; b &= b - 1) {
            const Square from = firstSquare(b);
            for (Bitboard t = attacksFrom(from) & empty; t; t &= t - 1) consider(piece, from, firstSquare(t));
        }
    };
    pieces(pieceOf<Us>(Knight), [](Square s) { return knightAttacks[s]; });
    pieces(pieceOf<Us>(LightBishop), [&](Square s) { return bishopAttacksOf(p, s); });
    pieces(pieceOf<Us>(DarkBishop), [&](Square s) { return bishopAttacksOf(p, s); });
    pieces(pieceOf<Us>(Rook), [&](Square s) { return rookAttacksOf(p, s); });
    pieces(pieceOf<Us>(Queen), [&](Square s) { return queenAttacksOf(p, s); });
    const Square king = kingSquareOf<Us>(p);
    for (Bitboard t = kingAttacks[king] & empty & ~eval::attackSetOf<Enemy>(p); t; t &= t - 1)
        consider(pieceOf<Us>(King), king, firstSquare(t));

    // Insertion sort, descending, from the end backward; equal words keep their order.
    const std::ptrdiff_t n = list - begin;
    for (std::ptrdiff_t i = n - 2; i >= 0; --i) {
        const MoveEntry held = begin[i];
        std::ptrdiff_t j = i;
        for (; j + 1 < n && begin[j + 1] > held; ++j) begin[j] = begin[j + 1];
        begin[j] = held;
    }
    *list = 0;
    return list;
}

#define INSTANTIATE(C)                                                                 \
    template MoveEntry* generateCaptures<C>(const Position&, MoveEntry*, Bitboard);    \
    template MoveEntry* generateQuietMoves<C>(const Position&, MoveEntry*);            \
    template MoveEntry* generateEvasions<C>(const Position&, MoveEntry*, Bitboard);    \
    template MoveEntry* generateQuietChecks<C>(const Position&, MoveEntry*, Bitboard); \
    template MoveEntry* generatePositionalMoves<C>(const Position&, MoveEntry*, std::int32_t);
INSTANTIATE(White)
INSTANTIATE(Black)
#undef INSTANTIATE

}  // namespace movegen
