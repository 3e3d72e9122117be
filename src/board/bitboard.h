// Bit primitives, board geometry and the precomputed attack and mask tables.
//
// Every table here is filled once by initTables() at start-up and only read
// afterwards, by every thread.
#pragma once

#include <bit>
#include <cstdint>

namespace board {

using Bitboard = std::uint64_t;
using Square = int;

// The two colours as template arguments of the colour twins. The numbering
// follows the colour bit of a piece code (0 White, 1 Black); note that the
// position's sideToMove uses 1 for White.
enum Color : int { White = 0, Black = 1 };

constexpr Bitboard DarkSquares = 0xAA55AA55AA55AA55ULL;
constexpr Bitboard LightSquares = ~DarkSquares;
constexpr Bitboard FileA = 0x0101010101010101ULL;
constexpr Bitboard FileH = FileA << 7;
constexpr Bitboard Rank1 = 0xFFULL;

constexpr int fileOf(Square s) { return s & 7; }
constexpr int rankOf(Square s) { return s >> 3; }
constexpr Square makeSquare(int file, int rank) { return file + 8 * rank; }

// The one-square set, and the masks of a whole file or rank (0-7).
constexpr Bitboard bitOf(Square s) { return Bitboard{1} << s; }
constexpr Bitboard fileMask(int file) { return FileA << file; }
constexpr Bitboard rankMask(int rank) { return Rank1 << (8 * rank); }

// Steps between two squares along files, along ranks, and for a king.
constexpr int fileDistance(Square a, Square b) {
    return fileOf(a) > fileOf(b) ? fileOf(a) - fileOf(b) : fileOf(b) - fileOf(a);
}
constexpr int rankDistance(Square a, Square b) {
    return rankOf(a) > rankOf(b) ? rankOf(a) - rankOf(b) : rankOf(b) - rankOf(a);
}
constexpr int kingDistance(Square a, Square b) {
    return fileDistance(a, b) > rankDistance(a, b) ? fileDistance(a, b) : rankDistance(a, b);
}

inline int firstSquare(Bitboard b) { return __builtin_ctzll(b); }
inline int lastSquare(Bitboard b) { return 63 - __builtin_clzll(b); }
inline int popCount(Bitboard b) { return __builtin_popcountll(b); }

// Square masks.
extern Bitboard squareBit[64];
extern Bitboard squareClear[64];

// Rotated occupancies: the bit index of every square in each rotation and the
// per-square set and clear masks that make and unmake apply.
extern int fileMajorIndex[64];
extern int a8h1Index[64];
extern int a1h8Index[64];
extern Bitboard fileMajorSet[64], fileMajorClear[64];
extern Bitboard a8h1Set[64], a8h1Clear[64];
extern Bitboard a1h8Set[64], a1h8Clear[64];

// Shifts that bring a line's inner squares down to bit 0 of its occupancy.
extern int rankShift[64];
extern int fileShift[64];
extern int a8h1Shift[64];
extern int a1h8Shift[64];

// Sliding attacks, laid out occupancy first: entry k * 64 + i is the attack
// set of the square whose bit in the line's occupancy word is i (rank: the
// square itself; file and diagonals: its rotated bit), for the line's inner
// occupancy k. Every square of a line reads the same k, so one occupancy of
// a line keeps its squares' sets in one or two cache lines.
extern Bitboard rankAttacks[64 * 64];
extern Bitboard fileAttacks[64 * 64];
extern Bitboard a8h1Attacks[64 * 64];
extern Bitboard a1h8Attacks[64 * 64];

// Rotations that bring a line's inner squares to bits 6-11 of its occupancy
// word (k * 64 with no shift of its own), and for the diagonals the mask of
// the inner squares they really have: the higher bits of a short diagonal
// belong to its neighbour, and leaving them out keeps a short diagonal to
// the first rows of the table.
extern std::uint8_t rankRotation[64], fileRotation[64], a8h1Rotation[64], a1h8Rotation[64];
extern std::uint32_t a8h1InnerMask[64], a1h8InnerMask[64];
constexpr std::uint32_t FullLineMask = 63 << 6;

// Leapers and pawns.
extern Bitboard kingAttacks[64];
extern Bitboard knightAttacks[64];
extern Bitboard whitePawnAttackers[64];  // squares from which a White pawn attacks s
extern Bitboard blackPawnAttackers[64];  // squares from which a Black pawn attacks s

// Line relations.
extern Bitboard orthogonalLines[64];
extern Bitboard diagonalLines[64];
extern Bitboard notOrthogonalLines[64];
extern Bitboard notDiagonalLines[64];
// 0: same file+rank diagonal, 1: same file-rank diagonal, 2: rank, 3: file,
// NoLine otherwise (and for a square with itself).
constexpr std::uint8_t NoLine = 37;
extern std::uint8_t lineDirection[64][64];
extern Bitboard InterposeMask[64][64];
extern Bitboard KingEvasionMask[64][64];

// Pawn masks.
extern Bitboard whitePassedMask[64];
extern Bitboard blackPassedMask[64];

// Evaluation masks.
extern Bitboard ranksBelow[8];
extern Bitboard ranksUpTo[8];
extern Bitboard ranksFrom[8];
extern Bitboard ranksAbove[8];
extern Bitboard filesWest[8];
extern Bitboard filesEast[8];
extern Bitboard adjacentFiles[8];
extern Bitboard squareEast[64];
extern Bitboard squareWest2[64];
extern Bitboard fileBelow[64];
extern Bitboard fileExcept[64];
extern Bitboard adjacentFilesFromRank[64];
extern Bitboard adjacentFilesUpToRank[64];
extern Bitboard adjacentTwoAhead[64];
extern Bitboard adjacentFilesNear[64];
extern Bitboard farDiagonals[64];
extern Bitboard outsideWhitePawnSquare[64];
extern Bitboard outsideWhitePawnSquareTempo[64];
extern Bitboard outsideBlackPawnSquare[64];
extern Bitboard outsideBlackPawnSquareTempo[64];
extern Bitboard firstRanksZone[64];
extern Bitboard lastRanksZone[64];

// Builds every geometry table and draws the hash keys. Called once.
void initTables();

// The table row of a line's occupancy: k * 64.
inline unsigned lineRow(Bitboard occupancy, unsigned rotation, std::uint32_t mask) {
    return static_cast<unsigned>(std::rotr(occupancy, static_cast<int>(rotation))) & mask;
}

// Slider attacks from the occupancy words of a position (or any record that
// carries the four occupancies under the same names), one line at a time and
// by piece kind.
template <typename P>
inline Bitboard rankAttacksOf(const P& p, Square s) {
    return rankAttacks[lineRow(p.occupied, rankRotation[s], FullLineMask) + s];
}
template <typename P>
inline Bitboard fileAttacksOf(const P& p, Square s) {
    return fileAttacks[lineRow(p.occupiedFileMajor, fileRotation[s], FullLineMask) + fileMajorIndex[s]];
}
template <typename P>
inline Bitboard a8h1AttacksOf(const P& p, Square s) {
    return a8h1Attacks[lineRow(p.occupiedA8H1, a8h1Rotation[s], a8h1InnerMask[s]) + a8h1Index[s]];
}
template <typename P>
inline Bitboard a1h8AttacksOf(const P& p, Square s) {
    return a1h8Attacks[lineRow(p.occupiedA1H8, a1h8Rotation[s], a1h8InnerMask[s]) + a1h8Index[s]];
}
template <typename P>
inline Bitboard rookAttacksOf(const P& p, Square s) {
    return rankAttacksOf(p, s) | fileAttacksOf(p, s);
}
template <typename P>
inline Bitboard bishopAttacksOf(const P& p, Square s) {
    return a8h1AttacksOf(p, s) | a1h8AttacksOf(p, s);
}
template <typename P>
inline Bitboard queenAttacksOf(const P& p, Square s) {
    return rookAttacksOf(p, s) | bishopAttacksOf(p, s);
}

// ---- Colour mirror helpers: every colour twin is written once through these.

template <Color Us>
constexpr Color Them = Us == White ? Black : White;

// Square seen from Us's side (a White square unchanged, a Black one flipped).
template <Color Us>
constexpr Square relativeSquare(Square s) {
    return Us == White ? s : s ^ 56;
}
template <Color Us>
constexpr int relativeRank(Square s) {
    return Us == White ? rankOf(s) : 7 - rankOf(s);
}

// One step forward for Us's pawns (+8 or -8), and the whole set pushed.
template <Color Us>
constexpr int pawnForward = Us == White ? 8 : -8;
template <Color Us>
constexpr Bitboard pushForward(Bitboard b) {
    return Us == White ? b << 8 : b >> 8;
}

// Squares from which a pawn of Us attacks s.
template <Color Us>
inline const Bitboard* pawnAttackersOf() {
    return Us == White ? whitePawnAttackers : blackPawnAttackers;
}
// Squares a pawn of Us standing on s attacks.
template <Color Us>
inline Bitboard pawnAttacksFrom(Square s) {
    return Us == White ? blackPawnAttackers[s] : whitePawnAttackers[s];
}

// Destinations of the captures of a set of Us's pawns toward the a-file and
// toward the h-file, and every square the set attacks.
template <Color Us>
constexpr Bitboard pawnCapturesWest(Bitboard pawns) {
    return Us == White ? (pawns & ~FileA) << 7 : (pawns & ~FileA) >> 9;
}
template <Color Us>
constexpr Bitboard pawnCapturesEast(Bitboard pawns) {
    return Us == White ? (pawns & ~FileH) << 9 : (pawns & ~FileH) >> 7;
}
template <Color Us>
constexpr Bitboard pawnAttacksOfSet(Bitboard pawns) {
    return pawnCapturesWest<Us>(pawns) | pawnCapturesEast<Us>(pawns);
}

template <Color Us>
inline const Bitboard* passedMaskOf() {
    return Us == White ? whitePassedMask : blackPassedMask;
}

// Rank masks counted from Us's side: the rank of index r (none beyond the
// last rank), the ranks from r on, and the ranks up to r.
template <Color Us>
constexpr Bitboard relativeRankMask(int r) {
    return r > 7 ? 0 : rankMask(Us == White ? r : 7 - r);
}
template <Color Us>
inline Bitboard relativeRanksFrom(int r) {
    return Us == White ? ranksFrom[r] : ranksUpTo[7 - r];
}
template <Color Us>
inline Bitboard relativeRanksUpTo(int r) {
    return Us == White ? ranksUpTo[r] : ranksFrom[7 - r];
}

// Every rank in front of the rank of s, and every rank behind it, seen from
// Us (in front is higher for White).
template <Color Us>
inline Bitboard ranksAhead(Square s) {
    return Us == White ? ranksAbove[rankOf(s)] : ranksBelow[rankOf(s)];
}
template <Color Us>
inline Bitboard ranksBehind(Square s) {
    return Us == White ? ranksBelow[rankOf(s)] : ranksAbove[rankOf(s)];
}
// The squares in front of s on its file, up to Us's last rank.
template <Color Us>
inline Bitboard fileAhead(Square s) {
    return fileMask(fileOf(s)) & ranksAhead<Us>(s);
}

// The square of a non-empty set nearest to Us's first rank, and the one
// nearest to Us's last rank. Among squares of one rank White's choice is the
// lowest or highest square and Black's the other (files are not mirrored).
template <Color Us>
inline Square rearmostSquare(Bitboard b) {
    return Us == White ? firstSquare(b) : lastSquare(b);
}
template <Color Us>
inline Square foremostSquare(Bitboard b) {
    return Us == White ? lastSquare(b) : firstSquare(b);
}

// Two distinct squares a king step apart; a square on or next to another
// (a king in or beside a corner).
inline bool nextTo(Square a, Square b) { return (kingAttacks[a] & squareBit[b]) != 0; }
inline bool onOrNextTo(Square a, Square b) { return a == b || nextTo(b, a); }

// The file next to a square on an edge file (b for a, g for h); empty for
// the other files.
constexpr Bitboard fileNextToEdge(Square s) { return fileOf(s) == 0 ? fileMask(1) : fileOf(s) == 7 ? fileMask(6) : 0; }

// Castling squares of Us: the king's home (e1), where the king lands on the
// king side (g1) and on the queen side (c1), and the rook's squares of each.
template <Color Us>
constexpr Square kingHome = relativeSquare<Us>(4);
template <Color Us>
constexpr Square kingSideKingTo = relativeSquare<Us>(6);
template <Color Us>
constexpr Square kingSideRookFrom = relativeSquare<Us>(7);
template <Color Us>
constexpr Square kingSideRookTo = relativeSquare<Us>(5);
template <Color Us>
constexpr Square queenSideKingTo = relativeSquare<Us>(2);
template <Color Us>
constexpr Square queenSideRookFrom = relativeSquare<Us>(0);
template <Color Us>
constexpr Square queenSideRookTo = relativeSquare<Us>(3);

}  // namespace board
