#include "eval/pawns.h"

#include <algorithm>
#include <cstring>

namespace eval {

using namespace board;

namespace {

constexpr PackedScore S(int opening, int endgame) { return packScore(opening, endgame); }

// ==== Weights of the pawn structure, told for White; Black's are the mirror.

// ---- Terms by the rank index of a pawn counted from its own side. An open
// pawn (nothing ahead on its file) that is neither passed nor a candidate
// earns the advancement bonus; a passed or candidate pawn the passed terms,
// and from the fourth rank on, in the endgame, the weighted distance of the
// enemy king to the square in front of it times the enemy-king multiplier,
// less that of the own king times the own-king multiplier.
constexpr PackedScore AdvancementBonus[8] = {0, 0, 0, S(5, 5), S(10, 12), S(20, 25), 0, 0};
constexpr PackedScore PassedBase[8] = {0, 0, 0, S(10, 10), S(20, 25), S(40, 50), S(60, 75), 0};
constexpr PackedScore ProtectedPassed[8] = {0, 0, 0, 0, S(5, 10), S(10, 15), S(15, 25), 0};
constexpr PackedScore OutsidePassed[8] = {0, 0, 0, 0, S(2, 5), S(5, 10), S(10, 20), 0};
constexpr PackedScore ConnectedPassed[8] = {0, 0, 0, 0, S(5, 10), S(10, 15), S(20, 30), 0};
constexpr int EnemyKingMultiplier[8] = {0, 0, 0, 2, 4, 6, 10, 0};
constexpr int OwnKingMultiplier[8] = {0, 0, 0, 1, 2, 3, 5, 0};

// ---- Weighted distance of a king to a square on a pawn's path: the larger
// of the file steps and the rank steps, each times its weight; rank steps
// weigh more when the king stands behind the pawn. The least such distance
// of each king to any pawn counts too: the endgame gains the Black king's
// less the White king's.
constexpr int KingDistanceFileWeight = 6;
constexpr int KingDistanceRankWeightBehind = 6;
constexpr int KingDistanceRankWeightAhead = 3;

// ---- Structure, per pawn unless said. A pawn is blocked when any pawn
// stands ahead of it on its file, open otherwise; the doubled-and-isolated
// penalty comes on top of the doubled one.
constexpr PackedScore IslandPenalty = S(0, 3);  // per group of adjacent files with own pawns
// An own pawn two files to the left on the same rank, and none on the file
// between on that rank or further up.
constexpr PackedScore GapPenalty = S(1, 2);
constexpr PackedScore BlockedDoubled = S(2, 4);
constexpr PackedScore BlockedDoubledIsolated = S(2, 4);
constexpr PackedScore BlockedIsolated = S(5, 8);
constexpr PackedScore BlockedBackward = S(5, 5);
constexpr PackedScore OpenDoubled = S(4, 8);
constexpr PackedScore OpenDoubledIsolated = S(6, 10);
constexpr PackedScore OpenIsolated = S(15, 20);
constexpr PackedScore OpenBackward = S(10, 15);

// ---- The kings: an enemy pawn next to the king that no other enemy pawn
// defends, and each castling right still held.
constexpr PackedScore LooseEnemyPawnByKing = S(0, 5);
constexpr PackedScore CastlingRight = S(5, 0);

// ---- Weights of the squares for the pawn colour counts, by rank and file;
// a pawn blocked by an enemy pawn right in front of it counts this many times.
constexpr int BlockedPawnColourFactor = 2;
constexpr std::uint8_t ColourWeightByRank[8][8] = {
    {0, 0, 0, 0, 0, 0, 0, 0}, {1, 1, 2, 2, 2, 2, 1, 1}, {1, 2, 3, 3, 3, 3, 2, 1}, {1, 2, 3, 5, 5, 3, 2, 1},
    {1, 2, 3, 5, 5, 3, 2, 1}, {1, 2, 3, 3, 3, 3, 2, 1}, {1, 1, 2, 2, 2, 2, 1, 1}, {0, 0, 0, 0, 0, 0, 0, 0},
};

// ---- Draw factor by a number of files.
constexpr std::uint8_t DrawFactorByFiles[9] = {6, 5, 4, 3, 2, 1, 0, 0, 0};

// ---- King shelter and storm (lower is safer). Rows by the rank index of the
// rearmost pawn on each of the three files in front of the king (0 = no
// pawn); an enemy pawn right in front of the own pawn on its file counts half.
// A full shelter, all three pawns unmoved, sums to 0 and counts as
// UnmovedShelter instead. A castling right still held offers the castled
// square's value plus CastlingShelterMargin when that is less.
constexpr int UnmovedShelter = 10;
constexpr int CastlingShelterMargin = 5;
constexpr std::uint8_t OwnShelterRow[3][8] = {
    {30, 0, 5, 15, 20, 25, 25, 25},
    {55, 0, 15, 40, 50, 55, 55, 55},
    {30, 0, 10, 20, 25, 30, 30, 30},
};
constexpr std::uint8_t EnemyStormRow[3][8] = {
    {5, 0, 35, 15, 5, 0, 0, 0},
    {10, 0, 50, 20, 10, 0, 0, 0},
    {10, 0, 50, 20, 10, 0, 0, 0},
};
// Own pawn on the king's forward diagonal, by the king's distance from the edge.
constexpr std::uint8_t DiagonalShelterRow[4][8] = {
    {10, 0, 2, 4, 6, 8, 10, 10},
    {8, 0, 2, 4, 6, 7, 8, 8},
    {6, 0, 2, 3, 4, 5, 6, 6},
    {4, 0, 1, 2, 3, 4, 4, 4},
};
// The three files (first, second, third) a king on each file looks at.
constexpr int ShelterFiles[8][3] = {
    {0, 1, 2}, {0, 1, 2}, {1, 2, 3}, {2, 3, 4}, {5, 4, 3}, {6, 5, 4}, {7, 6, 5}, {7, 6, 5},
};

// ---- Tables built at start-up.

struct ShelterBlock {
    Bitboard files[3];
    std::uint8_t own[3][8];
    std::uint8_t enemy[3][8];
    std::uint8_t diagonal[8];
};
ShelterBlock shelterBlock[8];     // by the king's file
Bitboard shelterDiagonal[2][64];  // by colour and king square: the forward diagonal toward the centre
// The colour-count weights of the squares, one plane per bit of the weight.
Bitboard colourWeightPlane[3];
static_assert(
    [] {
        for (const auto& row : ColourWeightByRank)
            for (const std::uint8_t w : row)
                if (w >= 8) return false;
        return true;
    }(),
    "three planes hold every colour weight");

// Files holding at least one square of b, as a byte.
inline unsigned filesOf(Bitboard b) {
    b |= b >> 32;
    b |= b >> 16;
    b |= b >> 8;
    return static_cast<unsigned>(b & 0xFF);
}
// Groups of adjacent files in a file byte.
inline int islandCount(unsigned files) { return popCount(files & ~(files << 1) & 0xFF); }

// Distance of a king on k to a square s on the path of a pawn of colour Us:
// rank steps count double when the king stands behind the pawn.
template <Color Us>
inline int weightedDistance(Square k, Square s) {
    const bool behind = Us == White ? k <= s : k >= s;
    return std::max(KingDistanceFileWeight * fileDistance(k, s),
                    (behind ? KingDistanceRankWeightBehind : KingDistanceRankWeightAhead) * rankDistance(k, s));
}

// Squares within d files of a file, and within d ranks of a rank.
Bitboard fileBand[8][8];
Bitboard rankBand[8][8];

// The least weighted distance of a king on k to any pawn (there is one), as
// the least weightedDistance over the pawns of both colours: the king stands
// behind a White pawn of a higher square and a Black pawn of a lower one.
// Distances are multiples of the ahead rank weight; the scan grows a box
// around the king by one such step at a time until it holds a pawn.
int leastPawnDistance(Square k, Bitboard whitePawns, Bitboard blackPawns) {
    static_assert(KingDistanceRankWeightBehind == KingDistanceFileWeight &&
                  KingDistanceFileWeight == 2 * KingDistanceRankWeightAhead);
    const Bitboard behindKing = (whitePawns & (~Bitboard{0} << k)) | (blackPawns & (~Bitboard{0} >> (63 - k)));
    const Bitboard aheadOfKing = (whitePawns | blackPawns) & ~behindKing;
    const Bitboard* files = fileBand[fileOf(k)];
    const Bitboard* ranks = rankBand[rankOf(k)];
    for (int m = 0;; ++m)
        if (files[m / 2] & ((behindKing & ranks[m / 2]) | (aheadOfKing & ranks[std::min(m, 7)])))
            return KingDistanceRankWeightAhead * m;
}

template <Color Us>
inline std::uint8_t& lightPawnsOf(PawnEntry& e) {
    return Us == White ? e.whiteLightPawns : e.blackLightPawns;
}
template <Color Us>
inline std::uint8_t& darkPawnsOf(PawnEntry& e) {
    return Us == White ? e.whiteDarkPawns : e.blackDarkPawns;
}
template <Color Us>
inline std::uint8_t& passedFilesOf(PawnEntry& e) {
    return Us == White ? e.whitePassedFiles : e.blackPassedFiles;
}

// ---- Whole-set steps, seen from Us's side: one rank back, a set with every
// square in front of (or behind) its squares on their files, the squares
// beside a set on the neighbouring files, and a file byte spread over the board.
template <Color Us>
constexpr Bitboard pushBack(Bitboard b) {
    return pushForward<Them<Us>>(b);
}
template <Color Us>
constexpr Bitboard fillForward(Bitboard b) {
    if constexpr (Us == White) {
        b |= b << 8;
        b |= b << 16;
        return b | b << 32;
    } else {
        b |= b >> 8;
        b |= b >> 16;
        return b | b >> 32;
    }
}
template <Color Us>
constexpr Bitboard fillBackward(Bitboard b) {
    return fillForward<Them<Us>>(b);
}
constexpr Bitboard beside(Bitboard b) { return ((b & ~FileA) >> 1) | ((b & ~FileH) << 1); }
constexpr Bitboard spreadFiles(unsigned files) { return Bitboard{files} * FileA; }

// The colour-count weight of a set: its squares' weights summed, read from
// one plane per bit of the weights.
inline int colourWeightOf(Bitboard b) {
    return popCount(b & colourWeightPlane[0]) + 2 * popCount(b & colourWeightPlane[1]) +
           4 * popCount(b & colourWeightPlane[2]);
}

// The structure terms of Us's pawns, from Us's point of view; fills Us's
// colour counts and passed files. The terms
// that hold for whole classes of pawns (doubled, isolated, backward, gaps,
// colour counts) are counted from sets; the passed test walks the open pawns.
template <Color Us>
PackedScore scorePawns(const Position& p, PawnEntry& entry) {
    constexpr Color Enemy = Them<Us>;
    const Bitboard own = p.pieces[pieceOf<Us>(Pawn)];
    const Bitboard enemy = p.pieces[pieceOf<Enemy>(Pawn)];
    const Bitboard allPawns = own | enemy;
    const Square ownKing = kingSquareOf<Us>(p);
    const Square enemyKing = kingSquareOf<Enemy>(p);
    const unsigned ownFiles = filesOf(own);

    PackedScore g = -islandCount(ownFiles) * IslandPenalty;

    // A pawn blocked by an enemy pawn right in front of it counts twice.
    const Bitboard stopped = own & pushBack<Us>(enemy);
    static_assert(BlockedPawnColourFactor == 2);
    lightPawnsOf<Us>(entry) =
        static_cast<std::uint8_t>(colourWeightOf(own & LightSquares) + colourWeightOf(stopped & LightSquares));
    darkPawnsOf<Us>(entry) =
        static_cast<std::uint8_t>(colourWeightOf(own & DarkSquares) + colourWeightOf(stopped & DarkSquares));

    // Own pawns on or in front of each square of the files; a gap is a pawn
    // with an own pawn two files to the west on its rank and none on the file
    // between on that rank or further up.
    const Bitboard ownBehind = fillBackward<Us>(own);
    const Bitboard gaps = own & ((own & ~(FileH | FileH >> 1)) << 2) & ~((ownBehind & ~FileH) << 1);
    g -= popCount(gaps) * GapPenalty;

    const Bitboard blocked = own & fillBackward<Us>(pushBack<Us>(allPawns));
    const Bitboard open = own & ~blocked;
    const Bitboard doubled = own & (fillForward<Us>(pushForward<Us>(own)) | fillBackward<Us>(pushBack<Us>(own)));
    const Bitboard isolated = own & ~spreadFiles((ownFiles << 1 | ownFiles >> 1) & 0xFF);
    const Bitboard supported = own & beside(fillForward<Us>(own));
    // Backward: neither isolated nor supported, and the square where the pawn
    // would meet its nearest neighbour ahead (one, two or three steps on) is
    // watched by an enemy pawn.
    const Bitboard loose = own & ~isolated & ~supported;
    const Bitboard neighbourRow = beside(own);
    const Bitboard meetsAtOne = loose & pushBack<Us>(neighbourRow);
    const Bitboard meetsAtTwo = loose & ~meetsAtOne & pushBack<Us>(pushBack<Us>(neighbourRow));
    const Bitboard meetsAtThree = loose & ~meetsAtOne & ~meetsAtTwo;
    const Bitboard watchedOne = pushBack<Us>(pawnAttacksOfSet<Enemy>(enemy));
    const Bitboard watchedTwo = pushBack<Us>(watchedOne);
    const Bitboard backward =
        (meetsAtOne & watchedOne) | (meetsAtTwo & watchedTwo) | (meetsAtThree & pushBack<Us>(watchedTwo));

    g -= popCount(blocked & doubled) * BlockedDoubled +
         popCount(blocked & doubled & isolated) * BlockedDoubledIsolated +
         popCount(blocked & isolated) * BlockedIsolated + popCount(blocked & backward) * BlockedBackward;
    g -= popCount(open & doubled) * OpenDoubled + popCount(open & doubled & isolated) * OpenDoubledIsolated +
         popCount(open & isolated) * OpenIsolated + popCount(open & backward) * OpenBackward;

    Bitboard scoredPassed = 0;
    for (Bitboard b = open; b; b &= b - 1) {
        const Square s = firstSquare(b);
        const int f = fileOf(s);
        const int r = relativeRank<Us>(s);

        // Passed test; a pawn held only by enemy pawns diagonally in front,
        // with at least as many own pawns diagonally behind, is a candidate.
        const Bitboard holders = enemy & passedMaskOf<Us>()[s];
        const Bitboard defenders = own & pawnAttackersOf<Us>()[s];
        if (holders) {
            if ((holders & ~pawnAttacksFrom<Us>(s)) || popCount(holders) > popCount(defenders)) {
                g += AdvancementBonus[r];
                continue;
            }
        }

        g += PassedBase[r];
        if (defenders) g += ProtectedPassed[r];
        if (!(enemy & filesWest[f]) || !(enemy & filesEast[f])) g += OutsidePassed[r];
        int connected = 0;
        for (Bitboard c = scoredPassed & adjacentFilesNear[s]; c && connected < 2; c &= c - 1, ++connected)
            g += ConnectedPassed[relativeRank<Us>(firstSquare(c))] + ConnectedPassed[r];
        scoredPassed |= squareBit[s];
        passedFilesOf<Us>(entry) = static_cast<std::uint8_t>(passedFilesOf<Us>(entry) | (1u << f));
        if (r >= 3) {
            const Square q = s + pawnForward<Us>;
            g += S(0, EnemyKingMultiplier[r] * weightedDistance<Us>(enemyKing, q) -
                          OwnKingMultiplier[r] * weightedDistance<Us>(ownKing, q));
        }
    }
    return g;
}

// An enemy pawn next to Us's king that no other enemy pawn defends.
template <Color Us>
bool looseEnemyPawnByKing(const Position& p) {
    constexpr Color Enemy = Them<Us>;
    const Bitboard enemy = p.pieces[pieceOf<Enemy>(Pawn)];
    for (Bitboard b = enemy & kingAttacks[kingSquareOf<Us>(p)]; b; b &= b - 1)
        if (!(enemy & pawnAttackersOf<Enemy>()[firstSquare(b)])) return true;
    return false;
}

std::uint8_t drawFactor(unsigned ownFiles, unsigned enemyFiles) {
    return static_cast<std::uint8_t>(DrawFactorByFiles[popCount(ownFiles & ~enemyFiles)] *
                                     DrawFactorByFiles[popCount(ownFiles)]);
}

}  // namespace

void buildPawnTables() {
    for (int i = 0; i < 8; ++i)
        for (int d = 0; d < 8; ++d) {
            fileBand[i][d] = rankBand[i][d] = 0;
            for (int j = std::max(0, i - d); j <= std::min(7, i + d); ++j) {
                fileBand[i][d] |= fileMask(j);
                rankBand[i][d] |= rankMask(j);
            }
        }
    for (int bit = 0; bit < 3; ++bit) {
        colourWeightPlane[bit] = 0;
        for (int s = 0; s < 64; ++s)
            if (ColourWeightByRank[rankOf(s)][fileOf(s)] >> bit & 1) colourWeightPlane[bit] |= squareBit[s];
    }

    for (int kf = 0; kf < 8; ++kf) {
        ShelterBlock& block = shelterBlock[kf];
        for (int i = 0; i < 3; ++i) {
            block.files[i] = fileMask(ShelterFiles[kf][i]);
            std::memcpy(block.own[i], OwnShelterRow[i], 8);
            std::memcpy(block.enemy[i], EnemyStormRow[i], 8);
        }
        const int edgeDistance = std::min(kf, 7 - kf);
        std::memcpy(block.diagonal, DiagonalShelterRow[edgeDistance], 8);
    }

    for (int s = 0; s < 64; ++s) {
        const int f = fileOf(s);
        const int df = f <= 3 ? 1 : -1;  // toward the centre files
        for (int colour = 0; colour < 2; ++colour) {
            const int dr = colour == White ? 1 : -1;
            Bitboard ray = 0;
            for (int x = f + df, y = rankOf(s) + dr; x >= 0 && x < 8 && y >= 0 && y < 8; x += df, y += dr)
                ray |= squareBit[makeSquare(x, y)];
            shelterDiagonal[colour][s] = ray;
        }
    }
}

template <Color Us>
int shelterValue(const Position& p, Square k) {
    constexpr Color Enemy = Them<Us>;
    const Bitboard own = p.pieces[pieceOf<Us>(Pawn)];
    const Bitboard enemy = p.pieces[pieceOf<Enemy>(Pawn)];
    const ShelterBlock& block = shelterBlock[fileOf(k)];
    const Bitboard inFront = relativeRanksFrom<Us>(relativeRank<Us>(k));

    int shelter = 0;
    int storm = 0;
    for (int i = 0; i < 3; ++i) {
        const Bitboard ownOnFile = own & block.files[i] & inFront;
        const Bitboard enemyOnFile = enemy & block.files[i];
        const int a = ownOnFile ? relativeRank<Us>(rearmostSquare<Us>(ownOnFile)) : 0;
        const int e = enemyOnFile ? relativeRank<Us>(rearmostSquare<Us>(enemyOnFile)) : 0;
        shelter += block.own[i][a];
        // An enemy pawn right in front of the own pawn is stopped by it.
        storm += e == a + 1 ? block.enemy[i][e] / 2 : block.enemy[i][e];
    }
    if (shelter == 0) shelter = UnmovedShelter;
    const Bitboard diagonal = own & shelterDiagonal[Us][k];
    shelter += block.diagonal[diagonal ? relativeRank<Us>(rearmostSquare<Us>(diagonal)) : 0];
    return shelter + storm;
}

template <Color Us>
int kingShelter(const Position& p, Square k) {
    int penalty = shelterValue<Us>(p, k);
    const std::uint8_t castling = p.current->castling;
    if (castling & kingSideRight<Us>)
        penalty = std::min(penalty, shelterValue<Us>(p, kingSideKingTo<Us>) + CastlingShelterMargin);
    if (castling & queenSideRight<Us>)
        penalty = std::min(penalty, shelterValue<Us>(p, queenSideKingTo<Us>) + CastlingShelterMargin);
    return penalty;
}

template int shelterValue<White>(const Position&, Square);
template int shelterValue<Black>(const Position&, Square);
template int kingShelter<White>(const Position&, Square);
template int kingShelter<Black>(const Position&, Square);

void computePawnEntry(const Position& p, PawnEntry& entry) {
    std::memset(&entry, 0, sizeof entry);
    entry.check = p.current->pawnKey;

    PackedScore g = scorePawns<White>(p, entry) - scorePawns<Black>(p, entry);

    const Bitboard whitePawns = p.pieces[WhitePawn];
    const Bitboard blackPawns = p.pieces[BlackPawn];
    if (whitePawns | blackPawns)
        g += S(0, leastPawnDistance(p.blackKingSquare, whitePawns, blackPawns) -
                      leastPawnDistance(p.whiteKingSquare, whitePawns, blackPawns));

    if (looseEnemyPawnByKing<White>(p)) g += LooseEnemyPawnByKing;
    if (looseEnemyPawnByKing<Black>(p)) g -= LooseEnemyPawnByKing;

    const std::uint8_t castling = p.current->castling;
    g += popCount(castling & (WhiteKingSide | WhiteQueenSide)) * CastlingRight;
    g -= popCount(castling & (BlackKingSide | BlackQueenSide)) * CastlingRight;
    entry.pawnScore = g;

    const unsigned whiteFiles = filesOf(whitePawns);
    const unsigned blackFiles = filesOf(blackPawns);
    entry.whitePawnFileCount = static_cast<std::uint8_t>(popCount(whiteFiles));
    entry.blackPawnFileCount = static_cast<std::uint8_t>(popCount(blackFiles));
    entry.openFileCount = static_cast<std::uint8_t>(8 - popCount(whiteFiles | blackFiles));
    entry.whiteDrawFactor = drawFactor(whiteFiles, blackFiles);
    entry.blackDrawFactor = drawFactor(blackFiles, whiteFiles);

    entry.whiteShelter = packScore(kingShelter<White>(p, p.whiteKingSquare), 0);
    entry.blackShelter = packScore(kingShelter<Black>(p, p.blackKingSquare), 0);

    storePawnEntry(entry);
}

}  // namespace eval
