// Passed pawns that depend on the pieces, and the pawn-ending evaluator.
#include "eval/passed.h"

#include "eval/kpk.h"
#include "eval/material.h"
#include "eval/pawns.h"

namespace eval {

using namespace board;

namespace {

// ==== Weights of the passed pawns and of the pawn endings, told for the
// side of the pawn.

// ---- Bonuses by the rank index of the most advanced pawn on a passed file
// (0 below the fourth rank): the square in front empty, no own piece ahead,
// no enemy piece ahead, no square ahead that only the enemy attacks, and in a
// queen ending.
struct PassedBonus {
    PackedScore frontEmpty, noOwnAhead, noEnemyAhead, pathNotControlled, queenEnding;
};
constexpr PassedBonus passedBonus[8] = {
    {},
    {},
    {},
    {packScore(1, 2), packScore(0, 0), packScore(0, 0), packScore(0, 0), packScore(5, 5)},
    {packScore(2, 3), packScore(0, 0), packScore(5, 10), packScore(5, 10), packScore(10, 10)},
    {packScore(3, 5), packScore(3, 5), packScore(15, 30), packScore(10, 20), packScore(20, 20)},
    {packScore(5, 10), packScore(5, 10), packScore(25, 50), packScore(20, 40), packScore(40, 40)},
    {},
};

// ---- Rook and queen endings: an own rook ahead of a pawn on the sixth or
// seventh rank stands in its way, and so does an own queen on the promotion
// square of a pawn on the seventh. (In a rook ending the own king ahead of
// the pawn, cut off on the edge by an enemy rook, costs 2 to the power of
// the rank index less one, in the endgame.)
constexpr PackedScore RookInFrontOfPassedOnSeventh = packScore(100, 100);
constexpr PackedScore RookInFrontOfPassedOnSixth = packScore(25, 25);
constexpr PackedScore QueenInFrontOfPassedOnSeventh = packScore(10, 10);

// ---- Pawn endings, by the rank index of the pawn: a runner that the enemy
// king cannot catch and that wins the race (the rank index of the most
// advanced such pawn), and a single pawn that the bitbase calls won (added
// to the endgame piece-square value).
constexpr int RaceWinBase = 150;
constexpr int RaceWinPerRank = 50;
constexpr int KpkWinBase = 250;
constexpr int KpkWinPerRank = 75;

template <Color Us>
inline Bitboard promotionSquareOf(Square s) {
    return squareBit[relativeSquare<Us>(makeSquare(fileOf(s), 7))];
}

// Passed-pawn terms of Us, from Us's point of view.
template <Color Us>
PackedScore passedTermsOf(const Position& pos, const PawnEntry& pawns) {
    constexpr Color Enemy = Them<Us>;
    const PlyState& st = *pos.current;
    const int ending = endingTypeOf(st.materialFlags);
    const Bitboard ownPawns = pos.pieces[pieceOf<Us>(Pawn)];
    const Bitboard own = piecesOf<Us>(pos), enemy = piecesOf<Enemy>(pos);
    const Bitboard enemyControl = attacksOf<Enemy>(st) & ~attacksOf<Us>(st);
    PackedScore s = 0;

    for (unsigned files = Us == White ? pawns.whitePassedFiles : pawns.blackPassedFiles; files; files &= files - 1) {
        const int f = __builtin_ctz(files);
        const Bitboard onFile = ownPawns & fileMask(f);
        if (!onFile) continue;  // an entry of another structure: nothing to score
        const Square p = foremostSquare<Us>(onFile);
        const int i = relativeRank<Us>(p);
        if (i < 3 || i > 6) continue;
        const Bitboard ahead = fileAhead<Us>(p);
        const PassedBonus& bonus = passedBonus[i];

        if (ending == RookEnding) {
            if (ahead & pos.pieces[pieceOf<Us>(Rook)]) {
                if (i == 6) s -= RookInFrontOfPassedOnSeventh;
                if (i == 5) s -= RookInFrontOfPassedOnSixth;
            }
            const Square king = kingSquareOf<Us>(pos);
            if ((ahead & squareBit[king]) && (fileNextToEdge(king) & pos.pieces[pieceOf<Enemy>(Rook)]))
                s -= packScore(0, 1 << (i - 1));
        }
        if (!(pos.occupied & squareBit[p + pawnForward<Us>])) s += bonus.frontEmpty;
        if (!(ahead & own)) s += bonus.noOwnAhead;
        if (!(ahead & enemy)) s += bonus.noEnemyAhead;
        if (!(ahead & enemyControl)) s += bonus.pathNotControlled;
        if (ending == QueenEnding) {
            if (i == 6 && (promotionSquareOf<Us>(p) & pos.pieces[pieceOf<Us>(Queen)]))
                s -= QueenInFrontOfPassedOnSeventh;
            s += bonus.queenEnding;
        }
    }
    return s;
}

// The highest rank index (from Us's side) of a passed pawn of Us that the
// enemy king cannot stop: escorted by its own king, or with a free path and
// the enemy king outside its square. The defending king gets the tempo when
// its side is to move.
template <Color Us, Color ToMove>
int unstoppableRank(const Position& pos, const PawnEntry& pawns) {
    constexpr Color Enemy = Them<Us>;
    const Bitboard* outside;
    if constexpr (Us == White)
        outside = ToMove == Enemy ? outsideWhitePawnSquareTempo : outsideWhitePawnSquare;
    else
        outside = ToMove == Enemy ? outsideBlackPawnSquareTempo : outsideBlackPawnSquare;
    const Bitboard* escort = Us == White ? lastRanksZone : firstRanksZone;
    const Bitboard ownPawns = pos.pieces[pieceOf<Us>(Pawn)];
    const Bitboard ownKing = squareBit[kingSquareOf<Us>(pos)];
    const Bitboard enemyKing = squareBit[kingSquareOf<Enemy>(pos)];

    int best = 0;
    for (unsigned files = Us == White ? pawns.whitePassedFiles : pawns.blackPassedFiles; files; files &= files - 1) {
        const Bitboard onFile = ownPawns & fileMask(__builtin_ctz(files));
        if (!onFile) continue;
        const Square p = foremostSquare<Us>(onFile);
        const bool escorted = (escort[p] & ownKing) != 0;
        const bool runs = !(fileAhead<Us>(p) & (ownPawns | ownKing)) && (outside[p] & enemyKing);
        if ((escorted || runs) && relativeRank<Us>(p) > best) best = relativeRank<Us>(p);
    }
    return best;
}

// The rules of a pawn ending in which Strong is ahead (score from the point
// of view of Us, the side to move): rook pawns with the defending king in the
// corner are drawn, and a single pawn is decided by the bitbase, which has the
// last word even after the rook-pawn rule.
template <Color Us, Color Strong>
int strongSideRules(const Position& pos, int score) {
    constexpr Color Weak = Them<Strong>;
    const Bitboard strongPawns = pos.pieces[pieceOf<Strong>(Pawn)];
    const Square weakKing = kingSquareOf<Weak>(pos);
    if (!(strongPawns & ~FileH) && onOrNextTo(weakKing, relativeSquare<Strong>(63))) score = 0;
    if (!(strongPawns & ~FileA) && onOrNextTo(weakKing, relativeSquare<Strong>(56))) score = 0;
    if (endingTypeOf(pos.current->materialFlags) == SinglePawnEnding && strongPawns) {
        // The bitbase sees the pawn as White's: a Black pawn's position is
        // turned by 180 degrees.
        auto normal = [](Square s) { return Strong == White ? s : 63 - s; };
        const Square K = normal(kingSquareOf<Strong>(pos)), k = normal(kingSquareOf<Weak>(pos));
        const Square p = normal(firstSquare(strongPawns));
        const bool wins = Us == Strong ? kpkMoverWins(K, k, p) : kpkWaiterWins(K, k, p);
        const int psq = endgameOf(pos.current->psqScore) * (Us == White ? 1 : -1);
        const int bonus = KpkWinPerRank * rankOf(p) + KpkWinBase;
        score = !wins ? 0 : Us == Strong ? psq + bonus : psq - bonus;
    }
    return score;
}

}  // namespace

void passedPawnTerms(const Position& pos, const PawnEntry& pawns, PackedScore& score) {
    score += passedTermsOf<White>(pos, pawns);
    score -= passedTermsOf<Black>(pos, pawns);
}

// Written once for the side to move, Us. Told colour by colour, Black to
// move differs from White to move (the square rule's tempo and the race's
// thresholds change hands), but both are one rule seen from the mover: the
// defending king gets the tempo when its side is to move, and the side not
// to move needs a runner two ranks further on to win the race. So Black to
// move is the plain mirror and needs no colour case of its own.
template <Color ToMove>
void evaluatePawnEnding(Position& pos, int materialValue, int evalScale, PawnEntry& pawns) {
    constexpr Color Us = ToMove, Enemy = Them<Us>;
    PlyState& st = *pos.current;
    if (pawns.check != st.pawnKey) computePawnEntry(pos, pawns);
    st.whiteKingBlockers = 0;
    st.blackKingBlockers = 0;

    const int v = endgameOf(pawns.pawnScore) + endgameOf(st.psqScore);
    const int ours = unstoppableRank<Us, ToMove>(pos, pawns);
    const int theirs = unstoppableRank<Enemy, ToMove>(pos, pawns);

    const int whiteView = (materialValue + v) * evalScale / 128;
    int score = Us == White ? whiteView : -whiteView;

    // Race: a runner that the other side cannot answer in time, the enemy
    // having no pawn near promotion (ranks seen from the mover's side).
    const Bitboard ownPawns = pos.pieces[pieceOf<Us>(Pawn)];
    const Bitboard enemyPawns = pos.pieces[pieceOf<Enemy>(Pawn)];
    auto anyOnRanks = [](Bitboard pawnSet, auto&& test) {
        for (; pawnSet; pawnSet &= pawnSet - 1)
            if (test(relativeRank<Us>(firstSquare(pawnSet)))) return true;
        return false;
    };
    if (ours > theirs && !anyOnRanks(enemyPawns, [&](int r) { return r < 8 - ours; }))
        score += RaceWinPerRank * ours + RaceWinBase;
    if (theirs > ours + 1 && !anyOnRanks(ownPawns, [&](int r) { return r > theirs - 2; }))
        score -= RaceWinPerRank * theirs + RaceWinBase;

    // Attack information: pawns and kings only.
    const Bitboard whitePawns = pos.pieces[WhitePawn], blackPawns = pos.pieces[BlackPawn];
    const Square wk = pos.whiteKingSquare, bk = pos.blackKingSquare;
    st.whiteAttacks = pawnAttacksOfSet<White>(whitePawns) | kingAttacks[wk];
    st.blackAttacks = pawnAttacksOfSet<Black>(blackPawns) | kingAttacks[bk];
    st.blackCheckers = whitePawns & whitePawnAttackers[bk];
    st.whiteCheckers = blackPawns & blackPawnAttackers[wk];
    if (kingAttacks[wk] & squareBit[bk]) {
        st.blackCheckers |= squareBit[wk];
        st.whiteCheckers |= squareBit[bk];
    }

    if ((score > 0 && !ownPawns) || (score < 0 && !enemyPawns)) score = 0;
    if (score > 0) score = strongSideRules<Us, Us>(pos, score);
    if (score < 0) score = strongSideRules<Us, Enemy>(pos, score);
    st.evalScore = score;
}

template void evaluatePawnEnding<White>(Position&, int, int, PawnEntry&);
template void evaluatePawnEnding<Black>(Position&, int, int, PawnEntry&);

void evaluatePawnEnding(Position& pos, int materialValue, int evalScale, PawnEntry& pawns) {
    if (whiteToMove(pos))
        evaluatePawnEnding<White>(pos, materialValue, evalScale, pawns);
    else
        evaluatePawnEnding<Black>(pos, materialValue, evalScale, pawns);
}

}  // namespace eval
