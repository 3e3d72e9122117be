// Building the material table and the piece-square table; the slow path of
// the material lookup.
#include "eval/material.h"

#include <cassert>

namespace eval {

using namespace board;

MaterialEntry MaterialTable[MaterialTableSize];
PackedScore PieceSquareTable[16][64];

namespace {

// ==== Weights of the material table and the piece-square table. (The
// endgame scales, endgameScale and evalScaleOf below, are rules read one
// ending a line, and keep their values there.)

// ---- Material terms at the phases 32, 24, 8 and 0 (full board down to pawns
// only), each White's count less Black's: the pieces, the bishop pair, two
// rooks, two or more major pieces, more minor pieces than the other side,
// and knights and rooks per own pawn above five.
constexpr int PhaseCount = 4;
constexpr int PawnValue[PhaseCount] = {80, 90, 110, 125};
constexpr int KnightValue[PhaseCount] = {265, 280, 320, 355};
constexpr int BishopValue[PhaseCount] = {280, 295, 325, 360};
constexpr int RookValue[PhaseCount] = {405, 450, 550, 610};
constexpr int QueenValue[PhaseCount] = {800, 875, 1025, 1150};
constexpr int BishopPairValue[PhaseCount] = {35, 40, 50, 55};
constexpr int TwoRooksValue[PhaseCount] = {-16, -20, -28, -32};
constexpr int TwoMajorsValue[PhaseCount] = {-8, -10, -14, -16};
constexpr int MoreMinorsValue[PhaseCount] = {20, 15, 10, 5};
constexpr int KnightPerPawnValue[PhaseCount] = {0, 2, 4, 5};
constexpr int RookPerPawnValue[PhaseCount] = {-5, -4, -2, 0};

// ---- The material value of counts outside the table: a queen counts three
// minor pieces and a rook five pawns, and a side with bishops of both
// square colours gets the pair bonus.
constexpr int DirectMinorValue = 325;
constexpr int DirectPawnValue = 100;
constexpr int DirectBishopPair = 50;

// ---- Piece-square components of White's pieces, by file, by rank or by the
// distance from a long diagonal (a square adds the diagonal component of its
// distance from each of the two); Black's entries are White's of the square
// turned by 180 degrees, negated. A pawn scores nothing on the first and last
// ranks.
constexpr int PawnFileOpening[8] = {-20, -8, -2, 5, 5, -2, -8, -20};
constexpr int PawnRankOpening[8] = {0, -3, -2, -1, 1, 2, 3, 0};
constexpr int PawnFileEndgame[8] = {-4, -6, -8, -10, -10, -8, -6, -4};
constexpr int PawnRankEndgame[8] = {0, -3, -3, -2, -1, 0, 2, 0};

constexpr int KnightCornerOpening = -120;  // on a8 and h8, in place of file and rank
constexpr int KnightFileOpening[8] = {-26, -10, 1, 5, 5, 1, -10, -26};
constexpr int KnightRankOpening[8] = {-32, -10, 6, 15, 21, 19, 10, -11};
constexpr int KnightFileEndgame[8] = {-4, -1, 2, 4, 4, 2, -1, -4};
constexpr int KnightDiagonalEndgame[8] = {2, 1, 0, -1, -2, -4, -7, -10};
constexpr int KnightRankEndgame[8] = {-10, -5, -2, 1, 3, 5, 2, -3};

constexpr int BishopDiagonalOpening[8] = {10, 5, 1, -3, -5, -7, -8, -12};
constexpr int BishopRankOpening[8] = {-5, 0, 0, 0, 0, 0, 0, 0};
constexpr int BishopDiagonalEndgame[8] = {3, 2, 0, 0, -2, -2, -3, -3};

constexpr int RookFileOpening[8] = {-4, 0, 4, 8, 8, 4, 0, -4};
constexpr int RookRankEndgame[8] = {0, 0, 0, 0, 1, 1, 1, -2};

constexpr int QueenDiagonalOpening[8] = {3, 2, 1, 0, -2, -4, -7, -10};
constexpr int QueenDiagonalEndgame[8] = {1, 0, -1, -3, -4, -6, -8, -12};
constexpr int QueenLine[8] = {-2, 0, 1, 2, 2, 1, 0, -2};  // by file and by rank, both phases
constexpr int QueenFirstRankOpening = 5;                  // subtracted on the first rank

constexpr int KingFileOpening[8] = {40, 45, 15, -5, -5, 15, 45, 40};
constexpr int KingRankOpening[8] = {4, 1, -2, -5, -10, -15, -25, -35};
constexpr int KingDiagonalEndgame[8] = {2, 0, -2, -5, -8, -12, -20, -30};
constexpr int KingFileEndgame[8] = {-15, 0, 10, 15, 15, 10, 0, -15};
constexpr int KingRankEndgame[8] = {-30, -5, 0, 5, 10, 5, 0, -10};

// Radix of each digit of the material index, lowest digit first.
constexpr int IndexRadix[12] = {2, 2, 3, 3, 2, 2, 2, 2, 3, 3, 9, 9};

// One side's counts, with the bishops also summed.
struct Side {
    int pawns, knights, bishops, lightBishops, darkBishops, rooks, queens;
    int pieces() const { return knights + bishops + rooks + queens; }
    // Minor = 1, rook = 2, queen = 4.
    int weight() const { return knights + bishops + 2 * rooks + 4 * queens; }
    // Minor = 3, rook = 5, queen = 9.
    int points() const { return 3 * (knights + bishops + 3 * queens) + 5 * rooks; }
};

Side whiteSide(const MaterialCounts& c) {
    return {c.whitePawns,        c.whiteKnights,     c.whiteLightBishops + c.whiteDarkBishops,
            c.whiteLightBishops, c.whiteDarkBishops, c.whiteRooks,
            c.whiteQueens};
}
Side blackSide(const MaterialCounts& c) {
    return {c.blackPawns,        c.blackKnights,     c.blackLightBishops + c.blackDarkBishops,
            c.blackLightBishops, c.blackDarkBishops, c.blackRooks,
            c.blackQueens};
}

// Endgame scale in tenths for the stronger side s against the weaker side w.
int endgameScale(const Side& s, const Side& w) {
    const int sW = s.weight(), wW = w.weight();
    const bool oppositeBishops = s.bishops == 1 && w.bishops == 1 && s.lightBishops != w.lightBishops;

    if (s.pawns >= 2) return 10;

    if (s.pawns == 1) {
        if (wW == 1) {
            if (sW == 1) return 3;
            if (sW == 2 && s.rooks == 1) return 7;
            if (sW == 2 && s.knights == 2) return w.pawns > 0 ? 5 : 3;
            return 10;
        }
        if (wW == 2 && w.rooks == 1) return sW == 2 && s.rooks == 1 ? 8 : 10;
        if (wW == 2 && w.rooks == 0) return sW == 2 ? 4 : 10;
        if (wW >= 3 && sW == wW) {
            if (wW == 4 && w.queens == 1) return 7;
            return w.knights == 0 && w.bishops == 0 ? 5 : 3;
        }
        return 10;
    }

    // No pawns for the stronger side from here on.
    if (sW == 0) return 10;
    if (sW == 1) return 0;

    if (sW == 2) {
        if (wW == 0) {
            if (s.knights == 2) return w.pawns > 0 ? 3 : 0;
            return 10;
        }
        if (wW == 1) {
            if (s.rooks == 1 && w.knights == 1) return 2;
            if (s.bishops == 2 && w.knights == 1) return 8;
            return 1;
        }
        if (wW == 2) return 1;
        return 10;
    }

    if (sW == 3 && s.rooks == 0) {  // three minor pieces
        if (wW == 2 && w.rooks == 1) return s.bishops == 2 ? 7 : 2;
        if (wW == 2 && w.rooks == 0) return s.bishops == 2 && w.knights == 2 ? 4 : 2;
        if (wW == 3) return 2;
        return 10;
    }

    if (sW == 3) {  // rook and minor piece
        if (wW == 2 && w.rooks == 1) return 1;
        if (wW == 2 && w.knights == 2) return s.bishops == 1 ? 6 : 2;
        if (wW == 2 && w.knights == 0) return 2;
        if (wW == 2 && w.knights == 1) return oppositeBishops ? 7 : 2;
        if (wW == 3) return 2;
        return 10;
    }

    if (sW == 4) {
        if (s.queens == 1) {
            if (wW == 2) {
                if (w.knights == 2) return 2;
                if (w.knights == 1) return 8;
                return 7;
            }
            if (wW == 3 || wW == 4) return 1;
            return 10;
        }
        if (s.rooks == 2) {
            if (wW == 2) return w.rooks == 1 ? 10 : 7;
            if (wW == 3) return 2;
            if (wW == 4) return 1;
            return 10;
        }
        if (s.rooks == 1) {  // rook and two minor pieces
            if (wW == 3) return w.rooks == 1 ? 3 : 2;
            if (wW == 4) return 2;
            return 10;
        }
        // four minor pieces
        if (wW == 3) return w.rooks == 1 ? 4 : 2;
        if (wW == 4) return w.queens == 1 ? 8 : 1;
        return 10;
    }

    if (sW == 5) {
        if (s.queens == 1) {  // queen and minor piece
            if (wW == 5) return 1;
            if (wW == 4 && w.rooks == 2) {
                if (s.bishops == 1) return 7;
                if (s.knights == 1) return 3;
                return 10;  // (a queen and a minor piece always has one of the two)
            }
            if (wW == 4) return 2;
            return 10;
        }
        if (s.rooks == 2) {  // two rooks and minor piece
            if (wW == 5) return 1;
            if (wW == 4) {
                if (w.queens == 1) {
                    if (s.knights == 1) return 7;
                    if (s.bishops == 1) return 8;
                    return 10;
                }
                if (w.rooks == 2) return 3;
                if (w.rooks == 1) return 2;
                return 1;  // four minor pieces
            }
            return 10;
        }
        // rook and three minor pieces
        if (wW == 5) return 2;
        if (wW == 4) {
            if (w.rooks == 2) return 7;
            if (w.rooks == 1) return 3;
            if (w.queens == 1) return 9;
            return 1;  // four minor pieces
        }
        return 10;
    }

    if (sW == 6) {
        if (s.queens == 1 && s.rooks == 1) {
            if (wW == 4) {
                if (w.queens == 1) return 10;
                if (w.rooks == 2) return 3;
                if (w.rooks == 1) return 6;
                return 2;  // four minor pieces
            }
            if (wW == 5) return w.rooks > 0 || w.queens > 0 ? 1 : 10;
            if (wW == 6) return 1;
            return 10;
        }
        if (s.queens == 1) {  // queen and two minor pieces
            if (wW == 4) return w.queens == 0 && w.rooks == 0 ? 5 : 10;
            if (wW == 5) {
                if (w.rooks == 2) return 2;
                if (w.rooks == 1) return 1;
                if (w.queens == 1) return 2;
                return 10;
            }
            if (wW == 6) return 1;
            return 10;
        }
        if (s.rooks == 2) {  // two rooks and two minor pieces
            if (wW == 5) {
                if (w.rooks == 1) return 1;
                if (w.rooks == 2) return 2;
                if (w.queens == 1) return 7;
                return 10;
            }
            if (wW == 6) return 1;
            return 10;
        }
        // rook and four minor pieces
        if (wW == 5) {
            if (w.rooks == 2) return 3;
            if (w.rooks == 1) return 2;
            return w.queens == 1 ? 9 : 10;
        }
        if (wW == 6) {
            if (w.queens == 0) return 1;
            return w.rooks > 0 ? 4 : 2;
        }
        return 10;
    }

    // Seven or more: by the difference in piece points.
    const int d = s.points() - w.points();
    if (d <= 1) return 1;
    if (d == 2) return 2;
    if (d == 3) return 4;
    if (d == 4) return 7;
    return 9;
}

// A side's knights, bishops, rooks and queens are exactly these.
bool only(const Side& x, int knights, int bishops, int rooks, int queens) {
    return x.knights == knights && x.bishops == bishops && x.rooks == rooks && x.queens == queens;
}

// A side's only piece is one knight or one bishop.
bool loneMinor(const Side& x) { return x.pieces() == 1 && x.rooks + x.queens == 0; }

std::uint8_t materialFlags(const Side& w, const Side& b) {
    std::uint8_t flags = 0;
    const bool fewPawns = w.pawns <= 4 && b.pawns <= 4;
    if (b.pieces() > 0 && !(loneMinor(b) && fewPawns)) flags |= BlackHasPieces;
    if (w.pieces() > 0 && !(loneMinor(w) && fewPawns)) flags |= WhiteHasPieces;

    int ending = NoEnding;
    if (only(w, 0, 0, 0, 1) && only(b, 0, 0, 0, 1))
        ending = QueenEnding;
    else if (only(w, 0, 0, 1, 0) && only(b, 0, 0, 1, 0))
        ending = RookEnding;
    else if (only(w, 0, 1, 0, 0) && only(b, 0, 1, 0, 0))
        ending = w.lightBishops == b.lightBishops ? SameBishopEnding : OppositeBishopEnding;
    else if (only(w, 1, 0, 0, 0) && only(b, 1, 0, 0, 0))
        ending = KnightEnding;
    else if ((only(w, 1, 0, 0, 0) && only(b, 0, 1, 0, 0)) || (only(w, 0, 1, 0, 0) && only(b, 1, 0, 0, 0)))
        ending = KnightBishopEnding;
    else if (w.pieces() + b.pieces() == 0 && w.pawns + b.pawns == 1)
        ending = SinglePawnEnding;
    flags |= static_cast<std::uint8_t>(ending << EndingTypeShift);

    if (loneMinor(w)) flags |= WhiteLoneMinor;
    if (loneMinor(b)) flags |= BlackLoneMinor;

    auto bishopKnight = [](const Side& x) { return only(x, 1, 1, 0, 0) && x.pawns == 0; };
    auto bare = [](const Side& x) { return x.pieces() == 0 && x.pawns == 0; };
    if ((bishopKnight(w) && bare(b)) || (bishopKnight(b) && bare(w))) flags |= BishopKnightMate;
    return flags;
}

int evalScaleOf(const Side& w, const Side& b) {
    const int maxP = w.pawns > b.pawns ? w.pawns : b.pawns;
    auto onlyBoth = [&](int n, int bl, int r, int q) { return only(w, n, bl, r, q) && only(b, n, bl, r, q); };
    const bool sameColourBishops = w.lightBishops == b.lightBishops;
    if (onlyBoth(0, 0, 0, 0)) return 192 - 8 * maxP;
    if (onlyBoth(1, 0, 0, 0)) return 128 + maxP;
    if (onlyBoth(0, 0, 0, 1)) return 112 + maxP;
    if (onlyBoth(0, 0, 1, 0)) return 96 + 2 * maxP;
    if (onlyBoth(0, 1, 0, 0)) return sameColourBishops ? 120 + 2 * maxP : 48 + 4 * maxP;
    if (onlyBoth(0, 1, 1, 0) && !sameColourBishops) return 112 + maxP;
    return 128;
}

}  // namespace

MaterialCounts decodeMaterialIndex(std::uint32_t index) {
    int digit[12];
    for (int d = 0; d < 12; ++d) {
        digit[d] = static_cast<int>(index % IndexRadix[d]);
        index /= IndexRadix[d];
    }
    return {digit[0], digit[1], digit[2], digit[3], digit[4],  digit[5],
            digit[6], digit[7], digit[8], digit[9], digit[10], digit[11]};
}

std::uint32_t materialIndexOfCounts(const MaterialCounts& c) {
    const int digit[12] = {c.whiteQueens,       c.blackQueens,      c.whiteRooks,        c.blackRooks,
                           c.whiteLightBishops, c.whiteDarkBishops, c.blackLightBishops, c.blackDarkBishops,
                           c.whiteKnights,      c.blackKnights,     c.whitePawns,        c.blackPawns};
    std::uint32_t index = 0;
    for (int d = 11; d >= 0; --d) index = index * IndexRadix[d] + static_cast<std::uint32_t>(digit[d]);
    return index;
}

namespace {

// The balance at the four phases, White's terms minus Black's.
void phaseValues(const Side& w, const Side& b, int v[PhaseCount]) {
    const int moreMinors = (w.knights + w.bishops > b.knights + b.bishops)   ? 1
                           : (w.knights + w.bishops < b.knights + b.bishops) ? -1
                                                                             : 0;
    for (int k = 0; k < PhaseCount; ++k) {
        v[k] = PawnValue[k] * (w.pawns - b.pawns) + KnightValue[k] * (w.knights - b.knights) +
               BishopValue[k] * (w.bishops - b.bishops) + RookValue[k] * (w.rooks - b.rooks) +
               QueenValue[k] * (w.queens - b.queens) + BishopPairValue[k] * (w.bishops / 2 - b.bishops / 2) +
               TwoRooksValue[k] * ((w.rooks == 2) - (b.rooks == 2)) +
               TwoMajorsValue[k] * ((w.rooks + w.queens >= 2) - (b.rooks + b.queens >= 2)) +
               MoreMinorsValue[k] * moreMinors +
               KnightPerPawnValue[k] * (w.knights * (w.pawns - 5) - b.knights * (b.pawns - 5)) +
               RookPerPawnValue[k] * (w.rooks * (w.pawns - 5) - b.rooks * (b.pawns - 5));
    }
}

int phaseOf(const Side& w, const Side& b) {
    return 6 * (w.queens + b.queens) + 3 * (w.rooks + b.rooks) + w.bishops + b.bishops + w.knights + b.knights;
}

// Interpolation between the two phase values around ph, before its
// division (which truncates toward zero).
struct Interpolation {
    int numerator, divisor;
};
Interpolation interpolate(const int v[PhaseCount], int ph) {
    const int v32 = v[0], v24 = v[1], v8 = v[2], v0 = v[3];
    if (ph < 8) return {v8 * ph + v0 * (8 - ph), 8};
    if (ph < 24) return {v8 * (24 - ph) + v24 * (ph - 8), 16};
    return {v24 * (32 - ph) + v32 * (ph - 24), 8};
}

}  // namespace

MaterialEntry computeMaterialEntry(const MaterialCounts& c) {
    const Side w = whiteSide(c), b = blackSide(c);
    int v[PhaseCount];
    phaseValues(w, b, v);
    const Interpolation in = interpolate(v, phaseOf(w, b));
    const int g = in.numerator / in.divisor;
    const int scale = g > 0 ? endgameScale(w, b) : endgameScale(b, w);

    MaterialEntry e;
    e.value = static_cast<std::int16_t>(g * scale / 10);
    e.evalScale = static_cast<std::uint8_t>(evalScaleOf(w, b));
    e.flags = materialFlags(w, b);
    return e;
}

// The table is built one piece configuration (the ten low digits) at a
// time, over all 81 pawn pairs. Everything but the balance depends on the
// pawns only through a few classes of pawn counts, and the interpolated
// balance before its division is affine in the two pawn counts, so the rules
// run once per configuration and class instead of once per entry. The
// result equals computeMaterialEntry on every index.
void buildMaterialTable() {
    constexpr int PieceConfigs = 5184;  // the weight of the first pawn digit
    constexpr int WhitePawnWeight = 5184, BlackPawnWeight = 46656;
    // Pawn counts as the endgame scale sees them (0, 1, two or more) ...
    constexpr int ScaleClass[9] = {0, 1, 2, 2, 2, 2, 2, 2, 2};
    // ... and as the flags see them (0, 1, 2-4, more than 4), with a
    // representative count of each class.
    constexpr int FlagClass[9] = {0, 1, 2, 2, 2, 3, 3, 3, 3};
    constexpr int FlagClassPawns[4] = {0, 1, 2, 5};

    for (int pc = 0; pc < PieceConfigs; ++pc) {
        const MaterialCounts c = decodeMaterialIndex(static_cast<std::uint32_t>(pc));
        Side w = whiteSide(c), b = blackSide(c);  // no pawns yet
        const int ph = phaseOf(w, b);

        int v[PhaseCount];
        phaseValues(w, b, v);
        const Interpolation in = interpolate(v, ph);
        const int numer0 = in.numerator, divisor = in.divisor;
        w.pawns = 1;
        phaseValues(w, b, v);
        const int numerPerWhitePawn = interpolate(v, ph).numerator - numer0;
        w.pawns = 0;
        b.pawns = 1;
        phaseValues(w, b, v);
        const int numerPerBlackPawn = interpolate(v, ph).numerator - numer0;

        std::uint8_t scale[2][3][3];  // [White is stronger][White pawns][Black pawns]
        for (int wp = 0; wp < 3; ++wp)
            for (int bp = 0; bp < 3; ++bp) {
                w.pawns = wp;
                b.pawns = bp;
                scale[1][wp][bp] = static_cast<std::uint8_t>(endgameScale(w, b));
                scale[0][wp][bp] = static_cast<std::uint8_t>(endgameScale(b, w));
            }
        std::uint8_t flags[4][4];
        for (int wc = 0; wc < 4; ++wc)
            for (int bc = 0; bc < 4; ++bc) {
                w.pawns = FlagClassPawns[wc];
                b.pawns = FlagClassPawns[bc];
                flags[wc][bc] = materialFlags(w, b);
            }
        std::uint8_t evalScale[9];  // by the larger pawn count
        b.pawns = 0;
        for (int p = 0; p < 9; ++p) {
            w.pawns = p;
            evalScale[p] = static_cast<std::uint8_t>(evalScaleOf(w, b));
        }

        for (int bp = 0; bp < 9; ++bp)
            for (int wp = 0; wp < 9; ++wp) {
                const int g = (numer0 + numerPerWhitePawn * wp + numerPerBlackPawn * bp) / divisor;
                const int s = scale[g > 0][ScaleClass[wp]][ScaleClass[bp]];
                MaterialEntry& e = MaterialTable[pc + WhitePawnWeight * wp + BlackPawnWeight * bp];
                e.value = static_cast<std::int16_t>(g * s / 10);
                e.evalScale = evalScale[wp > bp ? wp : bp];
                e.flags = flags[FlagClass[wp]][FlagClass[bp]];
            }
    }
}

void buildPieceSquareTable() {
    struct Values {
        int opening, endgame;
    };
    auto whiteValue = [](int kind, int f, int r) -> Values {
        const int d1 = f + r - 7 < 0 ? 7 - f - r : f + r - 7;  // from the a8-h1 diagonal
        const int d2 = f - r < 0 ? r - f : f - r;              // from the a1-h8 diagonal
        switch (kind) {
            case Pawn:
                if (r == 0 || r == 7) return {0, 0};
                return {PawnFileOpening[f] + PawnRankOpening[r], PawnFileEndgame[f] + PawnRankEndgame[r]};
            case Knight: {
                const int opening =
                    r == 7 && (f == 0 || f == 7) ? KnightCornerOpening : KnightFileOpening[f] + KnightRankOpening[r];
                return {opening, KnightFileEndgame[f] + KnightDiagonalEndgame[d1] + KnightDiagonalEndgame[d2] +
                                     KnightRankEndgame[r]};
            }
            case LightBishop:
            case DarkBishop:
                return {BishopDiagonalOpening[d1] + BishopDiagonalOpening[d2] + BishopRankOpening[r],
                        BishopDiagonalEndgame[d1] + BishopDiagonalEndgame[d2]};
            case Rook:
                return {RookFileOpening[f], RookRankEndgame[r]};
            case Queen: {
                const int opening = QueenDiagonalOpening[d1] + QueenDiagonalOpening[d2] + QueenLine[f] + QueenLine[r] -
                                    (r == 0 ? QueenFirstRankOpening : 0);
                return {opening, QueenDiagonalEndgame[d1] + QueenDiagonalEndgame[d2] + QueenLine[f] + QueenLine[r]};
            }
            case King:
                return {KingFileOpening[f] + KingRankOpening[r],
                        KingDiagonalEndgame[d1] + KingDiagonalEndgame[d2] + KingFileEndgame[f] + KingRankEndgame[r]};
            default:
                return {0, 0};
        }
    };

    for (int s = 0; s < 64; ++s) {
        PieceSquareTable[Empty][s] = 0;
        PieceSquareTable[8][s] = 0;
    }
    for (int kind = 1; kind < 8; ++kind)
        for (int s = 0; s < 64; ++s) {
            const Values v = whiteValue(kind, fileOf(s), rankOf(s));
            PieceSquareTable[kind][s] = packScore(v.opening, v.endgame);
        }
    // Black: the White entry of the square turned by 180 degrees, negated.
    // The turn keeps a square's colour, so each bishop kind maps to itself.
    for (int kind = 1; kind < 8; ++kind)
        for (int s = 0; s < 64; ++s)
            PieceSquareTable[kind + 8][s] =
                static_cast<PackedScore>(0u - static_cast<std::uint32_t>(PieceSquareTable[kind][63 - s]));
}

int directMaterialValue(const Position& pos) {
    auto n = [&](PieceCode c) { return popCount(pos.pieces[c]); };
    const int wb = n(WhiteLightBishop) + n(WhiteDarkBishop);
    const int bb = n(BlackLightBishop) + n(BlackDarkBishop);
    int v = DirectMinorValue * (3 * (n(WhiteQueen) - n(BlackQueen)) + (wb - bb) + (n(WhiteKnight) - n(BlackKnight))) +
            DirectPawnValue * (5 * (n(WhiteRook) - n(BlackRook)) + (n(WhitePawn) - n(BlackPawn)));
    if (pos.pieces[WhiteLightBishop] && pos.pieces[WhiteDarkBishop]) v += DirectBishopPair;
    if (pos.pieces[BlackLightBishop] && pos.pieces[BlackDarkBishop]) v -= DirectBishopPair;
    return v;
}

MaterialLookup lookupMaterialOutOfRange(Position& pos) {
    PlyState& st = *pos.current;
    auto n = [&](PieceCode c) { return popCount(pos.pieces[c]); };
    const bool inRange = n(WhiteQueen) <= 1 && n(BlackQueen) <= 1 && n(WhiteRook) <= 2 && n(BlackRook) <= 2 &&
                         n(WhiteLightBishop) <= 1 && n(WhiteDarkBishop) <= 1 && n(BlackLightBishop) <= 1 &&
                         n(BlackDarkBishop) <= 1 && n(WhiteKnight) <= 2 && n(BlackKnight) <= 2 && n(WhitePawn) <= 8 &&
                         n(BlackPawn) <= 8;
    if (inRange) {
        // The counts are back inside the table, so the index part of the
        // word (kept up to date all along) is a valid index again.
        st.material &= ~MaterialOutOfRange;
        assert(materialIndexOf(st.material) < static_cast<std::uint32_t>(MaterialTableSize));
        const MaterialEntry e = MaterialTable[materialIndexOf(st.material)];
        st.materialFlags = e.flags;
        return {e.value, e.evalScale, e.flags};
    }
    // The index part may point past the table here: it is never read.
    std::uint8_t flags = 0;
    if (pos.pieces[WhiteKnight] | pos.pieces[WhiteLightBishop] | pos.pieces[WhiteDarkBishop] | pos.pieces[WhiteRook] |
        pos.pieces[WhiteQueen])
        flags |= WhiteHasPieces;
    if (pos.pieces[BlackKnight] | pos.pieces[BlackLightBishop] | pos.pieces[BlackDarkBishop] | pos.pieces[BlackRook] |
        pos.pieces[BlackQueen])
        flags |= BlackHasPieces;
    st.materialFlags = flags;
    return {directMaterialValue(pos), 128, flags};
}

}  // namespace eval
