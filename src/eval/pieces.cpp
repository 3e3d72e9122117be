#include "eval/pieces.h"

namespace eval {

using namespace board;

namespace {

constexpr PackedScore S(int opening, int endgame) { return packScore(opening, endgame); }

// ==== Weights of the piece terms, told for White; Black's are the mirror.
// "Undefended" means not attacked by an enemy pawn (only pawns defend here).

// ---- King danger: each piece that attacks a square next to the enemy king
// (a knight also when it attacks the king itself) adds one attacker and its
// weight; pawns next to the king start the count with one attacker of no
// weight. The weight sum is multiplied by the multiplier of the attacker
// count, in eighths (8 or more attackers: 50).
constexpr int PawnAttackWeight = 0;
constexpr int QueenAttackWeight = 40;
constexpr int RookAttackWeight = 25;
constexpr int BishopAttackWeight = 15;
constexpr int KnightAttackWeight = 15;
constexpr std::uint32_t kingDangerMultiplier[9] = {0, 1, 4, 9, 16, 25, 36, 49, 50};

// ---- Mobility, per square reached that no enemy pawn attacks: for the queen
// the squares not held by own pieces, for the rook those not held by own
// pawns, for a minor piece those ahead of it not held by own pieces, enemy
// pieces there counting even when a pawn defends them.
constexpr PackedScore QueenMobility = S(2, 2);
constexpr PackedScore RookMobility = S(2, 3);
constexpr PackedScore BishopMobility = S(5, 5);
constexpr PackedScore KnightMobility = S(6, 8);

// ---- Defence: a piece that reaches a square next to its own king (a knight
// also the king's own square).
constexpr PackedScore QueenGuardsKing = S(5, 2);
constexpr PackedScore RookGuardsKing = S(3, 1);
constexpr PackedScore BishopGuardsKing = S(2, 1);
constexpr PackedScore KnightGuardsKing = S(4, 2);

// ---- Threats: attacks on enemy pieces and pawns, and own pieces attacked by
// an enemy pawn. A rook or queen hit by a minor piece, a queen hit by a rook
// and any piece hit by a pawn count as threatened; two or more threatened
// pieces of one side earn the other side TwoThreatenedPieces.
constexpr PackedScore QueenAttacksUndefended = S(4, 4);  // any piece or pawn, the king included
constexpr PackedScore QueenAttackedByPawn = S(8, 12);
constexpr PackedScore RookAttacksUndefendedPawn = S(2, 3);
constexpr PackedScore RookAttacksUndefendedMinor = S(4, 5);
constexpr PackedScore RookAttacksQueen = S(5, 5);
constexpr PackedScore RookAttackedByPawn = S(7, 10);
constexpr PackedScore BishopAttacksUndefendedPawn = S(3, 4);
constexpr PackedScore BishopAttacksUndefendedKnight = S(5, 5);
constexpr PackedScore KnightAttacksUndefendedPawn = S(3, 4);
constexpr PackedScore KnightAttacksUndefendedBishop = S(5, 5);
constexpr PackedScore MinorAttacksRookOrQueen = S(7, 10);
constexpr PackedScore MinorAttackedByPawn = S(5, 7);
constexpr PackedScore TwoThreatenedPieces = S(15, 25);

// ---- X-rays: the one piece standing between a slider and the enemy king.
// An own piece there may uncover a discovered attack; an enemy piece is
// pinned.
constexpr PackedScore BishopDiscovery = S(3, 5);  // own pawn, knight, king or rook
constexpr PackedScore BishopPin = S(2, 5);        // enemy pawn or knight
constexpr PackedScore BishopPinsRook = S(15, 25);
constexpr PackedScore BishopPinsQueen = S(10, 20);
constexpr PackedScore RookDiscovery = S(3, 5);  // own knight, king or bishop
constexpr PackedScore RookPin = S(2, 5);        // enemy pawn, knight or bishop
constexpr PackedScore RookPinsQueen = S(10, 20);
constexpr PackedScore QueenDiagonalDiscoveryByPawn = S(1, 2);
constexpr PackedScore QueenDiagonalDiscovery = S(2, 4);  // own knight, king or rook
constexpr PackedScore QueenDiagonalPin = S(2, 5);        // enemy knight or rook
constexpr PackedScore QueenLineDiscovery = S(2, 4);      // on a rank or file: own knight, king or bishop
constexpr PackedScore QueenLinePin = S(2, 5);            // on a rank or file: enemy knight or bishop

// ---- Rooks on files, by what stands ahead of the rook on its file (no own
// pawn: semi-open). With an enemy pawn there, the nearest one that no enemy
// pawn on a file next to it can come up to defend is a weak pawn; with an
// enemy knight or bishop that an enemy pawn defends, it is a minor that an
// own pawn on a file next to it, further back, can chase away, or one that
// holds the file.
constexpr PackedScore RookOnSemiOpenFile = S(3, 6);
constexpr PackedScore RookAgainstWeakPawn = S(5, 5);
constexpr PackedScore RookAgainstChasableMinor = S(15, 5);
constexpr PackedScore RookAgainstMinor = S(10, 0);
constexpr PackedScore RookOnOpenFile = S(20, 10);
constexpr PackedScore RookOnKingFile = S(15, 0);  // the enemy king ahead on a semi-open file

// ---- High ranks. The seventh rank counts when an enemy pawn or the enemy
// king stands on the seventh or eighth; the doubling bonus needs the enemy
// king on the eighth and a rook (for the queen) or a rook or queen (for the
// rook) reached on the seventh. The sixth rank counts with an enemy pawn or
// the king on the sixth to eighth.
constexpr PackedScore QueenOnSeventh = S(5, 25);
constexpr PackedScore QueenDoubledOnSeventh = S(10, 15);
constexpr PackedScore RookOnEighthWithKing = S(5, 10);
constexpr PackedScore RookOnSeventh = S(10, 30);
constexpr PackedScore RookDoubledOnSeventh = S(10, 20);
constexpr PackedScore RookOnSixth = S(5, 15);

// ---- Outposts: a piece in the outpost zone that no enemy pawn can come to
// attack. The rook and the bishop need an own pawn defending them; "active"
// means reaching a square next to the enemy king or an undefended enemy piece
// (the rook along its rank only).
constexpr PackedScore RookOutpost = S(1, 2);
constexpr PackedScore RookOutpostActive = S(3, 4);
constexpr PackedScore BishopOutpost = S(1, 2);
constexpr PackedScore BishopOutpostActive = S(3, 4);
constexpr PackedScore KnightOutpost = S(2, 3);
constexpr PackedScore KnightOutpostDefended = S(2, 3);
constexpr PackedScore KnightOutpostActive = S(5, 5);   // defended and active
constexpr PackedScore KnightOutpostOnFifth = S(2, 2);  // defended, active, on the fifth rank
constexpr PackedScore KnightOutpostCentral = S(3, 3);  // defended, active, on the d or e file

// ---- Bishops and the pawns on their square colour: in the endgame, per
// enemy pawn behind the bishop that no enemy pawn defends; against the
// bishop, per unit of the own weighted colour count of the pawn entry and per
// two units of the enemy's. A bishop on a rim square pays for an enemy pawn
// on its first trap square, and again when one stands on the second as well.
constexpr int BishopPawnTargetEndgame = 2;
constexpr PackedScore BishopColourPawn = S(1, 1);
constexpr PackedScore TrappedBishop = S(40, 40);

// ---- Pawns and kings.
constexpr PackedScore BlockedPawn = S(3, 10);              // the square in front is occupied
constexpr PackedScore UnguardedEnemyPawnByKing = S(0, 5);  // nothing of its side defends it
constexpr int ShutInRookPerRank = 10;                      // by the rank of the own pawn ahead of the rook
constexpr PackedScore KingCutOffOnEdge = S(0, 5);          // enemy king on the edge, own rook or queen next to it
constexpr PackedScore KingCutOffOnOpenFile = S(5, 15);     // ... on a file without pawns

// The x-ray tables, by the slider and the line it shares with the enemy king.
enum XrayKind : int { BishopXray = 0, RookXray = 1, QueenDiagonalXray = 2, QueenLineXray = 3 };

// Files b to g, ranks 4 to 6 from Us's side.
template <Color Us>
constexpr Bitboard outpostZone = (relativeRankMask<Us>(3) | relativeRankMask<Us>(4) | relativeRankMask<Us>(5)) & ~FileA
                                 & ~FileH;

constexpr int sq(const char* name) { return (name[0] - 'a') + 8 * (name[1] - '1'); }

// ---- Square tables (the same for both colours: each is its own mirror).

struct SquarePair {
    std::int8_t first, second;
};

struct TrapTable {
    SquarePair at[64];
};
constexpr TrapTable makeTrapTable() {
    TrapTable t{};
    for (auto& e : t.at) e = {-1, -1};
    const char* rows[][3] = {{"b1", "c2", "d1"}, {"g1", "f2", "e1"}, {"a2", "b3", "c2"}, {"h2", "g3", "f2"},
                             {"a3", "b4", "c3"}, {"h3", "g4", "f3"}, {"a6", "b5", "c6"}, {"h6", "g5", "f6"},
                             {"a7", "b6", "c7"}, {"h7", "g6", "f7"}, {"b8", "c7", "d8"}, {"g8", "f7", "e8"}};
    for (auto& r : rows) t.at[sq(r[0])] = {static_cast<std::int8_t>(sq(r[1])), static_cast<std::int8_t>(sq(r[2]))};
    return t;
}
constexpr TrapTable bishopTraps = makeTrapTable();

struct RookSquareTable {
    Bitboard at[64];
};
constexpr RookSquareTable makeRookSquares() {
    RookSquareTable t{};
    t.at[sq("b1")] = bitOf(sq("a1")) | bitOf(sq("a2"));
    t.at[sq("c1")] = bitOf(sq("a1")) | bitOf(sq("b1")) | bitOf(sq("a2")) | bitOf(sq("b2"));
    t.at[sq("f1")] = bitOf(sq("g1")) | bitOf(sq("h1")) | bitOf(sq("g2")) | bitOf(sq("h2"));
    t.at[sq("g1")] = bitOf(sq("h1")) | bitOf(sq("h2"));
    t.at[sq("b8")] = bitOf(sq("a7")) | bitOf(sq("a8"));
    t.at[sq("c8")] = bitOf(sq("a7")) | bitOf(sq("b7")) | bitOf(sq("a8")) | bitOf(sq("b8"));
    t.at[sq("f8")] = bitOf(sq("g7")) | bitOf(sq("h7")) | bitOf(sq("g8")) | bitOf(sq("h8"));
    t.at[sq("g8")] = bitOf(sq("h7")) | bitOf(sq("h8"));
    return t;
}
constexpr RookSquareTable rookSquares = makeRookSquares();

// Masks of a square told from each side (indexed by the colour): the squares
// in front of it on its file; the squares in front of it on the files next
// to it, from which an enemy pawn could come to attack it; and the squares of
// its colour behind it.
struct SideSquareMasks {
    Bitboard fileAhead[2][64];
    Bitboard spanAhead[2][64];
    Bitboard sameColourBehind[2][64];
    Bitboard ranksAhead[2][64];
};
constexpr SideSquareMasks makeSideSquareMasks() {
    SideSquareMasks t{};
    for (int s = 0; s < 64; ++s) {
        const int f = s & 7, r = s >> 3;
        Bitboard above = 0, below = 0;
        for (int q = 0; q < 64; ++q) {
            if ((q >> 3) > r) above |= Bitboard{1} << q;
            if ((q >> 3) < r) below |= Bitboard{1} << q;
        }
        const Bitboard file = FileA << f;
        const Bitboard sides = (f > 0 ? FileA << (f - 1) : 0) | (f < 7 ? FileA << (f + 1) : 0);
        const Bitboard colour = (LightSquares >> s) & 1 ? LightSquares : DarkSquares;
        t.fileAhead[White][s] = file & above;
        t.fileAhead[Black][s] = file & below;
        t.spanAhead[White][s] = sides & above;
        t.spanAhead[Black][s] = sides & below;
        t.sameColourBehind[White][s] = colour & below;
        t.sameColourBehind[Black][s] = colour & above;
        t.ranksAhead[White][s] = above;
        t.ranksAhead[Black][s] = below;
    }
    return t;
}
constexpr SideSquareMasks sideMasks = makeSideSquareMasks();

// The file next to the edge that cuts off a king standing on the edge file,
// by the king's file (none off the edge).
constexpr Bitboard kingCutFile[8] = {fileMask(1), 0, 0, 0, 0, 0, 0, fileMask(6)};

// King-danger word: attacker count in the high half, weight sum in the low half.
constexpr std::uint32_t kingAttacker(int weight) { return 0x10000u + static_cast<std::uint32_t>(weight); }

constexpr PackedScore makeXrayRow(int kind, int code) {
    // Codes: 1 pawn, 2 knight, 3 king, 4/5 bishops, 6 rook, 7 queen; +8 Black.
    switch (kind) {
        case BishopXray:
            if (code == WhitePawn || code == WhiteKnight || code == WhiteKing || code == WhiteRook)
                return BishopDiscovery;
            if (code == BlackPawn || code == BlackKnight) return BishopPin;
            if (code == BlackRook) return BishopPinsRook;
            if (code == BlackQueen) return BishopPinsQueen;
            return 0;
        case RookXray:
            if (code == WhiteKnight || code == WhiteKing || code == WhiteLightBishop || code == WhiteDarkBishop)
                return RookDiscovery;
            if (code == BlackPawn || code == BlackKnight || code == BlackLightBishop || code == BlackDarkBishop)
                return RookPin;
            if (code == BlackQueen) return RookPinsQueen;
            return 0;
        case QueenDiagonalXray:
            if (code == WhitePawn) return QueenDiagonalDiscoveryByPawn;
            if (code == WhiteKnight || code == WhiteKing || code == WhiteRook) return QueenDiagonalDiscovery;
            if (code == BlackKnight || code == BlackRook) return QueenDiagonalPin;
            return 0;
        default:
            if (code == WhiteKnight || code == WhiteKing || code == WhiteLightBishop || code == WhiteDarkBishop)
                return QueenLineDiscovery;
            if (code == BlackKnight || code == BlackLightBishop || code == BlackDarkBishop) return QueenLinePin;
            return 0;
    }
}

struct XrayTable {
    PackedScore v[4][16];
};
constexpr XrayTable makeXrayTable() {
    XrayTable t{};
    for (int k = 0; k < 4; ++k)
        for (int c = 0; c < 16; ++c) t.v[k][c] = makeXrayRow(k, c);
    return t;
}
constexpr XrayTable xrayBonus = makeXrayTable();

// What one pass over the pieces gathers, indexed by colour.
struct PieceContext {
    Bitboard pawnAttacks[2];
    Bitboard kingZone[2];
    std::uint32_t kingDanger[2];  // danger to the king of this colour
    int threatened[2];            // threatened pieces of this colour
    PackedScore terms[2];         // this colour's terms, from its own point of view
};

// Records the piece standing alone between a slider of Us on s, on a line of
// the enemy king, and that king, if any, and returns its x-ray bonus. along =
// the slider's attacks along the king's line; the king's attacks of the same
// kind are looked up here, since few sliders stand on its lines.
template <Color Us, int Kind>
inline PackedScore xray(Position& pos, PlyState& st, Square s, Bitboard along) {
    const Square king = kingSquareOf<Them<Us>>(pos);
    constexpr bool diagonal = Kind == BishopXray || Kind == QueenDiagonalXray;
    const Bitboard kingRays = diagonal ? bishopAttacksOf(pos, king) : rookAttacksOf(pos, king);
    const Bitboard b = along & kingRays;
    if (!b) return 0;
    const Square blocker = firstSquare(b);
    kingBlockersOf<Them<Us>>(st) |= b;
    kingPinnerOf<Them<Us>>(pos)[blocker] = static_cast<std::uint8_t>(s);
    // The table is told for a White slider; a Black slider sees the colours exchanged.
    return xrayBonus.v[Kind][pos.board[blocker] ^ (Us == White ? 0 : 8)];
}

template <Color Us>
void scoreSide(Position& pos, PlyState& st, const PawnEntry& pe, PieceContext& ctx) {
    constexpr Color Enemy = Them<Us>;
    const Bitboard own = piecesOf<Us>(pos);
    const Bitboard their = piecesOf<Enemy>(pos);
    const Bitboard ownPawns = pos.pieces[pieceOf<Us>(Pawn)];
    const Bitboard ownRooks = pos.pieces[pieceOf<Us>(Rook)];
    const Bitboard ownQueens = pos.pieces[pieceOf<Us>(Queen)];
    const Bitboard theirPawns = pos.pieces[pieceOf<Enemy>(Pawn)];
    const Bitboard theirKnights = pos.pieces[pieceOf<Enemy>(Knight)];
    const Bitboard theirBishops = bishopsOf<Enemy>(pos);
    const Bitboard theirRooks = pos.pieces[pieceOf<Enemy>(Rook)];
    const Bitboard theirQueens = pos.pieces[pieceOf<Enemy>(Queen)];
    const Bitboard theirMinors = theirKnights | theirBishops;
    const Bitboard theirHeavies = theirRooks | theirQueens;
    const Square theirKing = kingSquareOf<Enemy>(pos);
    const Bitboard theirKingBit = bitOf(theirKing);
    const Square ownKing = kingSquareOf<Us>(pos);
    const Bitboard ownKingBit = bitOf(ownKing);
    const Bitboard theirPawnAttacks = ctx.pawnAttacks[Enemy];
    const Bitboard theirZone = ctx.kingZone[Enemy];
    const Bitboard ownZone = ctx.kingZone[Us];
    const Bitboard undefended = their & ~theirPawnAttacks;
    // For the rare pieces on high ranks, worked out where they are read.
    const auto theirKingRank = [&] { return relativeRank<Us>(theirKing); };
    const auto pawnsOrKingHigh7 = [&] {
        return ((theirPawns | theirKingBit) & (relativeRankMask<Us>(6) | relativeRankMask<Us>(7))) != 0;
    };
    const Bitboard queenArea = ~own & ~theirPawnAttacks;
    const Bitboard rookArea = ~ownPawns & ~theirPawnAttacks;
    const Bitboard minorArea = (~own & ~theirPawnAttacks) | (their & ~theirPawns);
    // The enemy king's diagonals, and its rank and file, on the empty board.
    const Bitboard kingDiagonals = diagonalLines[theirKing];
    const Bitboard kingLines = orthogonalLines[theirKing];

    Bitboard& attacks = attacksOf<Us>(st);
    Bitboard& checkers = checkersOf<Enemy>(st);
    std::uint32_t& danger = ctx.kingDanger[Enemy];
    kingBlockersOf<Enemy>(st) = 0;
    PackedScore score = 0;

    // Queens.
    for (Bitboard b = ownQueens; b; b &= b - 1) {
        const Square s = firstSquare(b);
        const Bitboard diagonal = bishopAttacksOf(pos, s);
        const Bitboard straight = rookAttacksOf(pos, s);
        const Bitboard a = diagonal | straight;
        attacks |= a;
        if (!(a & theirKingBit)) {
            if (kingDiagonals & bitOf(s))
                score += xray<Us, QueenDiagonalXray>(pos, st, s, diagonal);
            else if (kingLines & bitOf(s))
                score += xray<Us, QueenLineXray>(pos, st, s, straight);
        }
        if (a & theirZone) danger += kingAttacker(QueenAttackWeight);
        if (a & theirKingBit) [[unlikely]]
            checkers |= bitOf(s);
        if (a & ownZone) score += QueenGuardsKing;
        score += popCount(a & queenArea) * QueenMobility;
        if (a & undefended) score += QueenAttacksUndefended;
        if (relativeRank<Us>(s) == 6 && pawnsOrKingHigh7()) [[unlikely]] {
            score += QueenOnSeventh;
            if (theirKingRank() == 7 && (a & ownRooks & relativeRankMask<Us>(6))) score += QueenDoubledOnSeventh;
        }
    }

    // Rooks.
    for (Bitboard b = ownRooks; b; b &= b - 1) {
        const Square s = firstSquare(b);
        const Bitboard a = rookAttacksOf(pos, s);
        attacks |= a;
        if (!(a & theirKingBit) && (kingLines & bitOf(s))) score += xray<Us, RookXray>(pos, st, s, a);
        if (a & theirZone) danger += kingAttacker(RookAttackWeight);
        if (a & theirKingBit) [[unlikely]]
            checkers |= bitOf(s);
        if (a & ownZone) score += RookGuardsKing;
        score += popCount(a & rookArea) * RookMobility;
        if (a & undefended & theirPawns) score += RookAttacksUndefendedPawn;
        if (a & undefended & theirMinors) score += RookAttacksUndefendedMinor;
        if (a & theirQueens) [[unlikely]] {
            score += RookAttacksQueen;
            ++ctx.threatened[Enemy];
        }
        // The file ahead of the rook.
        const Bitboard ahead = sideMasks.fileAhead[Us][s];
        if (!(ahead & ownPawns)) {
            score += RookOnSemiOpenFile;
            if (ahead & theirPawns) {
                const Square q = rearmostSquare<Us>(ahead & theirPawns);
                if (!(sideMasks.spanAhead[Us][q] & theirPawns)) score += RookAgainstWeakPawn;
            } else if (ahead & theirMinors & theirPawnAttacks) {
                const Square q = rearmostSquare<Us>(ahead & theirMinors & theirPawnAttacks);
                score += (sideMasks.spanAhead[Enemy][q] & ownPawns) ? RookAgainstChasableMinor : RookAgainstMinor;
            } else {
                score += RookOnOpenFile;
            }
            if (ahead & theirKingBit) score += RookOnKingFile;
        }
        // Outpost.
        if ((outpostZone<Us> & bitOf(s)) && !(sideMasks.spanAhead[Us][s] & theirPawns) &&
            (pawnAttackersOf<Us>()[s] & ownPawns)) [[unlikely]] {
            score += RookOutpost;
            if (a & rankMask(rankOf(s)) & (theirZone | undefended)) score += RookOutpostActive;
        }
        // Rank of the rook: only the sixth to eighth count.
        if (const int rank = relativeRank<Us>(s); rank >= 5) [[unlikely]] {
            if (rank == 7 && theirKingRank() == 7) score += RookOnEighthWithKing;
            if (rank == 6 && pawnsOrKingHigh7()) {
                score += RookOnSeventh;
                if (theirKingRank() == 7 && (a & (ownRooks | ownQueens) & relativeRankMask<Us>(6)))
                    score += RookDoubledOnSeventh;
            }
            if (rank == 5 && ((theirPawns | theirKingBit) &
                              (relativeRankMask<Us>(5) | relativeRankMask<Us>(6) | relativeRankMask<Us>(7))))
                score += RookOnSixth;
        }
    }

    // A minor piece attacking a rook or queen.
    auto minorThreats = [&](Bitboard a) {
        PackedScore t = 0;
        if (a & theirHeavies) {
            t += MinorAttacksRookOrQueen;
            ++ctx.threatened[Enemy];
        }
        return t;
    };

    // Bishops of both square colours.
    for (Bitboard b = bishopsOf<Us>(pos); b; b &= b - 1) {
        const Square s = firstSquare(b);
        const Bitboard a = bishopAttacksOf(pos, s);
        attacks |= a;
        if (!(a & theirKingBit) && (kingDiagonals & bitOf(s))) score += xray<Us, BishopXray>(pos, st, s, a);
        if (a & theirZone) danger += kingAttacker(BishopAttackWeight);
        if (a & theirKingBit) [[unlikely]]
            checkers |= bitOf(s);
        if (a & ownZone) score += BishopGuardsKing;
        score += popCount(a & minorArea & sideMasks.ranksAhead[Us][s]) * BishopMobility;
        if (a & undefended & theirPawns) score += BishopAttacksUndefendedPawn;
        if (a & undefended & theirKnights) score += BishopAttacksUndefendedKnight;
        score += minorThreats(a);
        // Pawns on the bishop's square colour.
        const bool light = ((LightSquares >> s) & 1) != 0;
        const int n = popCount(theirPawns & sideMasks.sameColourBehind[Us][s] & ~theirPawnAttacks);
        const int ownCount = Us == White ? (light ? pe.whiteLightPawns : pe.whiteDarkPawns)
                                         : (light ? pe.blackLightPawns : pe.blackDarkPawns);
        const int theirCount = Us == White ? (light ? pe.blackLightPawns : pe.blackDarkPawns)
                                           : (light ? pe.whiteLightPawns : pe.whiteDarkPawns);
        score += S(0, BishopPawnTargetEndgame * n);
        score -= (ownCount + theirCount / 2) * BishopColourPawn;
        // Outpost.
        if ((outpostZone<Us> & bitOf(s)) && !(sideMasks.spanAhead[Us][s] & theirPawns) &&
            (pawnAttackersOf<Us>()[s] & ownPawns)) [[unlikely]] {
            score += BishopOutpost;
            if (a & (theirZone | undefended)) score += BishopOutpostActive;
        }
        // Trapped on the rim.
        const SquarePair trap = bishopTraps.at[s];
        if (trap.first >= 0 && (theirPawns & bitOf(trap.first))) [[unlikely]] {
            score -= TrappedBishop;
            if (theirPawns & bitOf(trap.second)) score -= TrappedBishop;
        }
    }

    // Knights.
    for (Bitboard b = pos.pieces[pieceOf<Us>(Knight)]; b; b &= b - 1) {
        const Square s = firstSquare(b);
        const Bitboard a = knightAttacks[s];
        attacks |= a;
        if (a & (theirZone | theirKingBit)) danger += kingAttacker(KnightAttackWeight);
        if (a & theirKingBit) [[unlikely]]
            checkers |= bitOf(s);
        if (a & (ownZone | ownKingBit)) score += KnightGuardsKing;
        score += popCount(a & minorArea & sideMasks.ranksAhead[Us][s]) * KnightMobility;
        if (a & undefended & theirPawns) score += KnightAttacksUndefendedPawn;
        if (a & undefended & theirBishops) score += KnightAttacksUndefendedBishop;
        score += minorThreats(a);
        if ((outpostZone<Us> & bitOf(s)) && !(sideMasks.spanAhead[Us][s] & theirPawns)) [[unlikely]] {
            score += KnightOutpost;
            if (pawnAttackersOf<Us>()[s] & ownPawns) {
                score += KnightOutpostDefended;
                if (a & (theirZone | undefended)) {
                    score += KnightOutpostActive;
                    if (relativeRank<Us>(s) == 4) score += KnightOutpostOnFifth;
                    if (fileOf(s) == 3 || fileOf(s) == 4) score += KnightOutpostCentral;
                }
            }
        }
    }

    // Own pieces attacked by enemy pawns, by whole sets: every piece but the
    // king is threatened so.
    if (const Bitboard hit = (own ^ ownPawns ^ ownKingBit) & theirPawnAttacks) {
        const int all = popCount(hit);
        const int queens = popCount(hit & ownQueens);
        const int rooks = popCount(hit & ownRooks);
        ctx.threatened[Us] += all;
        score -=
            queens * QueenAttackedByPawn + rooks * RookAttackedByPawn + (all - queens - rooks) * MinorAttackedByPawn;
    }

    ctx.terms[Us] += score;
}

// The king terms of Us's king and of Us's pieces near the enemy king, once
// both sides' attack sets are complete.
template <Color Us>
void scoreKing(const Position& pos, const PlyState& st, const PawnEntry& pe, PieceContext& ctx) {
    constexpr Color Enemy = Them<Us>;
    const Square ownKing = kingSquareOf<Us>(pos);
    const Square theirKing = kingSquareOf<Enemy>(pos);
    const Bitboard ownPawns = pos.pieces[pieceOf<Us>(Pawn)];
    const Bitboard ownRooks = pos.pieces[pieceOf<Us>(Rook)];
    const Bitboard theirPawns = pos.pieces[pieceOf<Enemy>(Pawn)];
    PackedScore score = 0;

    // An enemy pawn next to the king that nothing of its side defends.
    if (ctx.kingZone[Us] & theirPawns & ~attacksOf<Enemy>(st)) score += UnguardedEnemyPawnByKing;

    // A rook shut in by its own king. White takes the lowest such rook and
    // Black the highest; files are not mirrored, so with two rooks on one
    // rank of those squares the colour twins judge different rooks.
    if (const Bitboard r = ownRooks & rookSquares.at[ownKing]) [[unlikely]] {
        const Bitboard blockers = ownPawns & fileAhead<Us>(rearmostSquare<Us>(r));
        if (blockers) score += S(ShutInRookPerRank * (relativeRank<Us>(rearmostSquare<Us>(blockers)) - 6), 0);
    }

    // Danger to the own king: attackers' weights, shelter, scaled down when
    // the enemy has no queen.
    // (The weight sum and the multiplier are never negative: the division
    // is the unsigned one.)
    const std::uint32_t d = ctx.kingDanger[Us];
    const std::uint32_t count = d >> 16;
    const std::uint32_t weight = d & 0xFFFF;
    int o = static_cast<int>(weight * kingDangerMultiplier[count < 8 ? count : 8] / 8) +
            openingOf(Us == White ? pe.whiteShelter : pe.blackShelter);
    if (!pos.pieces[pieceOf<Enemy>(Queen)]) {
        const int minorsAndRooks =
            popCount(pos.pieces[pieceOf<Enemy>(Knight)] | pos.pieces[pieceOf<Enemy>(LightBishop)] |
                     pos.pieces[pieceOf<Enemy>(DarkBishop)] | pos.pieces[pieceOf<Enemy>(Rook)]);
        o = o * minorsAndRooks / 8;
    }
    score -= S(o, 0);

    // Two or more enemy pieces threatened.
    if (ctx.threatened[Enemy] >= 2) score += TwoThreatenedPieces;

    // A rook or queen on the file next to an enemy king on the edge.
    const Bitboard heavy = ownRooks | pos.pieces[pieceOf<Us>(Queen)];
    const Bitboard file = kingCutFile[fileOf(theirKing)];
    if (heavy & file) [[unlikely]] {
        score += KingCutOffOnEdge;
        if (!(file & (ownPawns | theirPawns))) score += KingCutOffOnOpenFile;
    }

    ctx.terms[Us] += score;
}

}  // namespace

void evaluatePieces(Position& pos, const PawnEntry& pawns, PackedScore& score) {
    PlyState& st = *pos.current;
    const Bitboard whitePawns = pos.pieces[WhitePawn];
    const Bitboard blackPawns = pos.pieces[BlackPawn];
    const Square wk = pos.whiteKingSquare;
    const Square bk = pos.blackKingSquare;

    PieceContext ctx{};
    ctx.pawnAttacks[White] = pawnAttacksOfSet<White>(whitePawns);
    ctx.pawnAttacks[Black] = pawnAttacksOfSet<Black>(blackPawns);
    ctx.kingZone[White] = kingAttacks[wk];
    ctx.kingZone[Black] = kingAttacks[bk];

    st.blackKingBlockers = 0;
    st.whiteAttacks = ctx.pawnAttacks[White];
    st.blackAttacks = ctx.pawnAttacks[Black];
    st.blackCheckers = pawnAttackersOf<White>()[bk] & whitePawns;
    st.whiteCheckers = pawnAttackersOf<Black>()[wk] & blackPawns;

    // Blocked pawns.
    ctx.terms[White] -= popCount(pushForward<White>(whitePawns) & pos.occupied) * BlockedPawn;
    ctx.terms[Black] -= popCount(pushForward<Black>(blackPawns) & pos.occupied) * BlockedPawn;

    // Pawns next to a king start its danger with one attacker of no weight.
    ctx.kingDanger[Black] = (ctx.pawnAttacks[White] & ctx.kingZone[Black]) ? kingAttacker(PawnAttackWeight) : 0;
    ctx.kingDanger[White] = (ctx.pawnAttacks[Black] & ctx.kingZone[White]) ? kingAttacker(PawnAttackWeight) : 0;

    scoreSide<White>(pos, st, pawns, ctx);
    scoreSide<Black>(pos, st, pawns, ctx);

    // King steps complete the attack sets; kings side by side see each other as
    // checkers.
    st.whiteAttacks |= ctx.kingZone[White];
    st.blackAttacks |= ctx.kingZone[Black];
    if (ctx.kingZone[White] & bitOf(bk)) [[unlikely]] {
        st.whiteCheckers |= bitOf(bk);
        st.blackCheckers |= bitOf(wk);
    }

    scoreKing<White>(pos, st, pawns, ctx);
    scoreKing<Black>(pos, st, pawns, ctx);

    score += ctx.terms[White] - ctx.terms[Black];
}

}  // namespace eval
