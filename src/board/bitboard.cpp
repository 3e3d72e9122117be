/*
 * Computes the tables that answer attack, line and pawn questions by index instead of by walking
 * the board. The rotations give the bit indices and shifts that the sliding tables are laid out
 * by, and the leapers give the king steps that the evasion masks start from. The tables are plain
 * globals written without locks, so initTables must be done before another thread reads them.
 */
#include "board/bitboard.h"

#include <algorithm>
#include <cstdlib>
#include <vector>

#include "board/keys.h"

namespace board {

Bitboard squareBit[64];
Bitboard squareClear[64];

int fileMajorIndex[64];
int a8h1Index[64];
int a1h8Index[64];
Bitboard fileMajorSet[64], fileMajorClear[64];
Bitboard a8h1Set[64], a8h1Clear[64];
Bitboard a1h8Set[64], a1h8Clear[64];

int rankShift[64];
int fileShift[64];
int a8h1Shift[64];
int a1h8Shift[64];

Bitboard rankAttacks[64 * 64];
Bitboard fileAttacks[64 * 64];
Bitboard a8h1Attacks[64 * 64];
Bitboard a1h8Attacks[64 * 64];
std::uint8_t rankRotation[64], fileRotation[64], a8h1Rotation[64], a1h8Rotation[64];
std::uint32_t a8h1InnerMask[64], a1h8InnerMask[64];

Bitboard kingAttacks[64];
Bitboard knightAttacks[64];
Bitboard whitePawnAttackers[64];
Bitboard blackPawnAttackers[64];

Bitboard orthogonalLines[64];
Bitboard diagonalLines[64];
Bitboard notOrthogonalLines[64];
Bitboard notDiagonalLines[64];
std::uint8_t lineDirection[64][64];
Bitboard InterposeMask[64][64];
Bitboard KingEvasionMask[64][64];

Bitboard whitePassedMask[64];
Bitboard blackPassedMask[64];

Bitboard ranksBelow[8];
Bitboard ranksUpTo[8];
Bitboard ranksFrom[8];
Bitboard ranksAbove[8];
Bitboard filesWest[8];
Bitboard filesEast[8];
Bitboard adjacentFiles[8];
Bitboard squareEast[64];
Bitboard squareWest2[64];
Bitboard fileBelow[64];
Bitboard fileExcept[64];
Bitboard adjacentFilesFromRank[64];
Bitboard adjacentFilesUpToRank[64];
Bitboard adjacentTwoAhead[64];
Bitboard adjacentFilesNear[64];
Bitboard farDiagonals[64];
Bitboard outsideWhitePawnSquare[64];
Bitboard outsideWhitePawnSquareTempo[64];
Bitboard outsideBlackPawnSquare[64];
Bitboard outsideBlackPawnSquareTempo[64];
Bitboard firstRanksZone[64];
Bitboard lastRanksZone[64];

namespace {

// First bit of diagonal number d in a diagonal-rotated occupancy.
int diagonalStart(int d) { return d <= 7 ? d * (d + 1) / 2 : 64 - (15 - d) * (16 - d) / 2; }

bool onBoard(int f, int r) { return f >= 0 && f < 8 && r >= 0 && r < 8; }

// An off-board square gives an empty set, so a step over the edge vanishes instead of wrapping
// onto the next rank.
Bitboard bitAt(int f, int r) { return onBoard(f, r) ? 1ULL << makeSquare(f, r) : 0; }

// Squares of a set of files on a range of ranks.
Bitboard filesRanks(int f0, int f1, int r0, int r1) {
    // Bounds are clipped to the board and a reversed range is empty, so callers may pass f - 1 or
    // r + 1 at an edge: ranks 0 to -1 give no squares.
    Bitboard b = 0;
    for (int f = std::max(f0, 0); f <= std::min(f1, 7); ++f)
        for (int r = std::max(r0, 0); r <= std::min(r1, 7); ++r) b |= bitAt(f, r);
    return b;
}

Bitboard adjacentFilesMask(int f) { return (f > 0 ? fileMask(f - 1) : 0) | (f < 7 ? fileMask(f + 1) : 0); }

// A ray from (f, r) in direction (df, dr), not including the start.
Bitboard ray(int f, int r, int df, int dr) {
    Bitboard b = 0;
    for (f += df, r += dr; onBoard(f, r); f += df, r += dr) b |= bitAt(f, r);
    return b;
}

// Fills one sliding table: for each square, its line in rotation order, its
// bit in the line's occupancy word, the rotation that brings the line's inner
// squares to bits 6-11 and the mask of those it has.
template <typename LineOf>
void buildLineTable(Bitboard* table, const int* bitOf, const int* shift, std::uint8_t* rotation,
                    std::uint32_t* innerMask, LineOf lineOf) {
    for (int s = 0; s < 64; ++s) {
        // The order of lineOf must follow the rising bits of the rotation, since line[i] is read
        // from bit i - 1 of k.
        const std::vector<int> line = lineOf(s);
        const int n = static_cast<int>(line.size());
        const int at = static_cast<int>(std::find(line.begin(), line.end(), s) - line.begin());
        // Turning right by shift - 6 brings bit shift to bit 6. On rank 1 the shift is 1, so the
        // rotation is -5 & 63 = 59, the same as 5 to the left.
        rotation[s] = static_cast<std::uint8_t>((shift[s] - 6) & 63);
        // A diagonal of 5 squares has 3 inner ones and the mask 7 << 6 = 448; with 2 squares or
        // fewer the mask is 0 and row 0 serves. Ranks and files pass null, as they have all six.
        if (innerMask) innerMask[s] = n > 2 ? ((1u << (n - 2)) - 1) << 6 : 0;
        for (int k = 0; k < 64; ++k) {
            // End squares do not count as blockers, because the ray stops there anyway; so six
            // bits describe a line of eight. Bits of k beyond a short line's inner squares are
            // ignored.
            auto occupied = [&](int i) { return i >= 1 && i <= n - 2 && ((k >> (i - 1)) & 1); };
            Bitboard b = 0;
            for (int i = at + 1; i < n; ++i) {
                // Added before the blocker test, so a set includes the first occupied square,
                // whatever its colour. For a1 on its rank and k = 4, which is d1 occupied, the set
                // is b1, c1 and d1.
                b |= 1ULL << line[i];
                if (occupied(i)) break;
            }
            for (int i = at - 1; i >= 0; --i) {
                b |= 1ULL << line[i];
                if (occupied(i)) break;
            }
            table[k * 64 + bitOf[s]] = b;
        }
    }
}

// Numbers the squares so that those of one file or diagonal become neighbouring bits. For e4 (file
// 4, rank 3) the file index is 8 * 4 + 4 = 36, the a8-h1 index 28 + 4 = 32 and the a1-h8 index 21
// + 3 = 24.
void buildRotations() {
    for (int s = 0; s < 64; ++s) {
        const int f = fileOf(s), r = rankOf(s);
        squareBit[s] = 1ULL << s;
        squareClear[s] = ~squareBit[s];
        fileMajorIndex[s] = 8 * f + (7 - r);
        a8h1Index[s] = diagonalStart(f + r) + (std::min(f + r, 7) - r);
        a1h8Index[s] = diagonalStart(7 - f + r) + std::min(f, r);
        fileMajorSet[s] = 1ULL << fileMajorIndex[s];
        a8h1Set[s] = 1ULL << a8h1Index[s];
        a1h8Set[s] = 1ULL << a1h8Index[s];
        fileMajorClear[s] = ~fileMajorSet[s];
        a8h1Clear[s] = ~a8h1Set[s];
        a1h8Clear[s] = ~a1h8Set[s];
        // The added 1 skips the line's first square, an end square that never matters as a
        // blocker.
        rankShift[s] = 8 * r + 1;
        fileShift[s] = 8 * f + 1;
        a8h1Shift[s] = diagonalStart(f + r) + 1;
        a1h8Shift[s] = diagonalStart(7 - f + r) + 1;
    }
}

// Lists each line in the order its index rises: files from rank 8 down, a8-h1 diagonals from their
// upper left end, a1-h8 diagonals from their lower left end.
void buildSliders() {
    static int rankBit[64];
    for (int s = 0; s < 64; ++s) rankBit[s] = s;
    buildLineTable(rankAttacks, rankBit, rankShift, rankRotation, nullptr, [](int s) {
        std::vector<int> l;
        for (int f = 0; f < 8; ++f) l.push_back(makeSquare(f, rankOf(s)));
        return l;
    });
    buildLineTable(fileAttacks, fileMajorIndex, fileShift, fileRotation, nullptr, [](int s) {
        std::vector<int> l;
        for (int r = 7; r >= 0; --r) l.push_back(makeSquare(fileOf(s), r));
        return l;
    });
    buildLineTable(a8h1Attacks, a8h1Index, a8h1Shift, a8h1Rotation, a8h1InnerMask, [](int s) {
        const int d = fileOf(s) + rankOf(s);
        std::vector<int> l;
        for (int r = std::min(d, 7); r >= std::max(0, d - 7); --r) l.push_back(makeSquare(d - r, r));
        return l;
    });
    buildLineTable(a1h8Attacks, a1h8Index, a1h8Shift, a1h8Rotation, a1h8InnerMask, [](int s) {
        const int c = fileOf(s) - rankOf(s);
        std::vector<int> l;
        for (int r = 0; r < 8; ++r)
            if (onBoard(r + c, r)) l.push_back(makeSquare(r + c, r));
        return l;
    });
}

void buildLeapers() {
    static const int kingSteps[8][2] = {{1, 0}, {-1, 0}, {0, 1}, {0, -1}, {1, 1}, {1, -1}, {-1, 1}, {-1, -1}};
    static const int knightSteps[8][2] = {{1, 2}, {2, 1}, {2, -1}, {1, -2}, {-1, -2}, {-2, -1}, {-2, 1}, {-1, 2}};
    for (int s = 0; s < 64; ++s) {
        const int f = fileOf(s), r = rankOf(s);
        kingAttacks[s] = knightAttacks[s] = 0;
        for (auto& d : kingSteps) kingAttacks[s] |= bitAt(f + d[0], r + d[1]);
        for (auto& d : knightSteps) knightAttacks[s] |= bitAt(f + d[0], r + d[1]);
        // Attackers stand one rank back as their own side sees it: White pawns on d3 and f3 attack
        // e4.
        whitePawnAttackers[s] = bitAt(f - 1, r - 1) | bitAt(f + 1, r - 1);
        blackPawnAttackers[s] = bitAt(f - 1, r + 1) | bitAt(f + 1, r + 1);
    }
}

void buildLineRelations() {
    for (int s = 0; s < 64; ++s) {
        const int f = fileOf(s), r = rankOf(s);
        orthogonalLines[s] = (fileMask(f) | rankMask(r)) & ~(1ULL << s);
        diagonalLines[s] = ray(f, r, 1, 1) | ray(f, r, -1, -1) | ray(f, r, 1, -1) | ray(f, r, -1, 1);
        notOrthogonalLines[s] = ~orthogonalLines[s];
        notDiagonalLines[s] = ~diagonalLines[s];
    }
    for (int a = 0; a < 64; ++a) {
        const int fa = fileOf(a), ra = rankOf(a);
        for (int b = 0; b < 64; ++b) {
            const int fb = fileOf(b), rb = rankOf(b);
            int dir = NoLine;
            if (a != b) {
                // Two distinct squares share at most one of these four lines, so the order of the
                // tests does not affect the result.
                if (fa + ra == fb + rb)
                    dir = 0;
                else if (fa - ra == fb - rb)
                    dir = 1;
                else if (ra == rb)
                    dir = 2;
                else if (fa == fb)
                    dir = 3;
            }
            lineDirection[a][b] = static_cast<std::uint8_t>(dir);

            Bitboard between = 0;
            if (dir != NoLine) {
                const int df = (fb > fa) - (fb < fa), dr = (rb > ra) - (rb < ra);
                for (int f = fa + df, r = ra + dr; makeSquare(f, r) != b; f += df, r += dr) between |= bitAt(f, r);
            }
            // b itself belongs to the mask, so a capture there counts as well as a block: e1 to e4
            // gives e2, e3 and e4. Squares on no common line, such as a knight's jump apart, give
            // b alone.
            InterposeMask[a][b] = between | (1ULL << b);

            // King on a in check from b.
            Bitboard evade = kingAttacks[a];
            if (a == b) {
                evade = 0;
            } else if (dir != NoLine) {
                const int df = (fb > fa) - (fb < fa), dr = (rb > ra) - (rb < ra);
                // A slider on b also reaches the square behind the king, so that one is dropped
                // with the one in front: for a king on e4 and a rook on e8, e3 and e5. If b is
                // next to the king it goes back in as a capture; whether it is protected is not
                // tested here.
                evade &= ~(bitAt(fa + df, ra + dr) | bitAt(fa - df, ra - dr));
                if (kingAttacks[a] & (1ULL << b)) evade |= 1ULL << b;
            }
            KingEvasionMask[a][b] = evade;
        }
    }
}

void buildPawnAndEvalMasks() {
    // This loop has to come first, because the square masks below read ranksFrom and ranksUpTo.
    for (int i = 0; i < 8; ++i) {
        ranksBelow[i] = filesRanks(0, 7, 0, i - 1);
        ranksUpTo[i] = filesRanks(0, 7, 0, i);
        ranksFrom[i] = filesRanks(0, 7, i, 7);
        ranksAbove[i] = filesRanks(0, 7, i + 1, 7);
        filesWest[i] = filesRanks(0, i - 1, 0, 7);
        filesEast[i] = filesRanks(i + 1, 7, 0, 7);
        adjacentFiles[i] = adjacentFilesMask(i);
    }
    for (int s = 0; s < 64; ++s) {
        const int f = fileOf(s), r = rankOf(s);
        whitePassedMask[s] = filesRanks(f - 1, f + 1, r + 1, 7);
        blackPassedMask[s] = filesRanks(f - 1, f + 1, 0, r - 1);

        squareEast[s] = bitAt(f + 1, r);
        squareWest2[s] = bitAt(f - 2, r);
        fileBelow[s] = filesRanks(f, f, 0, r - 1);
        fileExcept[s] = fileMask(f) & ~(1ULL << s);
        adjacentFilesFromRank[s] = adjacentFilesMask(f) & ranksFrom[r];
        adjacentFilesUpToRank[s] = adjacentFilesMask(f) & ranksUpTo[r];
        adjacentTwoAhead[s] = bitAt(f - 1, r + 2) | bitAt(f + 1, r + 2);
        adjacentFilesNear[s] = adjacentFilesMask(f) & filesRanks(0, 7, r - 2, r + 2);
        // The two rays run toward the farther side edge: to the h-file from files a to d, to the
        // a-file from e to h.
        farDiagonals[s] = f <= 3 ? ray(f, r, 1, 1) | ray(f, r, 1, -1) : ray(f, r, -1, 1) | ray(f, r, -1, -1);

        // The square of a pawn: the region its king must stand in to catch it.
        auto pawnSquareUp = [&](int e, int k) { return filesRanks(f - k, f + k, e, 7); };
        auto pawnSquareDown = [&](int e, int k) { return filesRanks(f - k, f + k, 0, e); };
        // A pawn on rank 2 counts as on rank 3, since its double step saves a move. For a4 the
        // square is files a to e on ranks 4 to 8, and the mask is its complement. The Tempo form
        // grows the square by one king step, to files a to f on ranks 3 to 8.
        const int ew = std::max(r, 2);
        outsideWhitePawnSquare[s] = ~pawnSquareUp(ew, 7 - ew);
        outsideWhitePawnSquareTempo[s] = ~pawnSquareUp(ew - 1, 7 - ew + 1);
        const int eb = std::min(r, 5);
        outsideBlackPawnSquare[s] = ~pawnSquareDown(eb, eb);
        outsideBlackPawnSquareTempo[s] = ~pawnSquareDown(eb + 1, eb + 1);

        // Files of the zone: f-1..f+1, but a rook's-file square keeps only its
        // inner neighbour file.
        int z0 = f - 1, z1 = f + 1;
        if (f == 0) z0 = z1 = 1;
        if (f == 7) z0 = z1 = 6;
        // Squares up to rank 3 get ranks 1 and 2, those on rank 4 get rank 2 alone, and higher
        // ones nothing: e4 gives d2, e2 and f2. The last ranks mirror this.
        firstRanksZone[s] = r <= 2 ? filesRanks(z0, z1, 0, 1) : r == 3 ? filesRanks(z0, z1, 1, 1) : 0;
        lastRanksZone[s] = r >= 5 ? filesRanks(z0, z1, 6, 7) : r == 4 ? filesRanks(z0, z1, 6, 6) : 0;
    }
}

}  // namespace

// A builder run too early would read globals that are still zero and fill its own tables wrongly,
// without any error.
void initTables() {
    buildRotations();
    buildSliders();
    buildLeapers();
    buildLineRelations();
    buildPawnAndEvalMasks();
    initKeys();
}

}  // namespace board
