// The board record, the per-ply record, piece and move codes, packed scores.
#pragma once

#include <atomic>
#include <cassert>
#include <cstddef>
#include <cstdint>

#include "base/threads.h"
#include "board/bitboard.h"

namespace board {

// ---- Piece codes: colour in bit 3, kind in the low three bits.
using PieceCode = std::uint8_t;
enum : PieceCode {
    Empty = 0,
    WhitePawn = 1,
    WhiteKnight = 2,
    WhiteKing = 3,
    WhiteLightBishop = 4,
    WhiteDarkBishop = 5,
    WhiteRook = 6,
    WhiteQueen = 7,
    BlackPawn = 9,
    BlackKnight = 10,
    BlackKing = 11,
    BlackLightBishop = 12,
    BlackDarkBishop = 13,
    BlackRook = 14,
    BlackQueen = 15,
};
// Piece kinds (a code without its colour bit).
enum : int { Pawn = 1, Knight = 2, King = 3, LightBishop = 4, DarkBishop = 5, Rook = 6, Queen = 7 };

constexpr int colorOf(PieceCode c) { return c >> 3; }
constexpr int kindOf(PieceCode c) { return c & 7; }

// Piece code of kind k for colour Us; index 0/8 of pieces[] is Us's occupancy.
template <Color Us>
constexpr PieceCode pieceOf(int kind) {
    return static_cast<PieceCode>(kind + (Us == White ? 0 : 8));
}
template <Color Us>
constexpr int occupancyIndex = Us == White ? 0 : 8;

// A bishop's code follows the colour of its square.
constexpr int bishopKindOn(Square s) { return (DarkSquares >> s) & 1 ? DarkBishop : LightBishop; }

// ---- Moves.
using Move = std::uint16_t;
constexpr Move NoMove = 0;
enum : int {
    MoveOrdinary = 0,
    MoveCastling = 0x1000,
    MoveEnPassant = 0x3000,
    MovePromoteKnight = 0x4000,
    MovePromoteBishop = 0x5000,
    MovePromoteRook = 0x6000,
    MovePromoteQueen = 0x7000,
};
constexpr Move makeMoveCode(Square from, Square to, int kind = MoveOrdinary) {
    return static_cast<Move>(to | (from << 6) | kind);
}
constexpr Square moveTo(unsigned m) { return m & 63; }
constexpr Square moveFrom(unsigned m) { return (m >> 6) & 63; }
constexpr int moveKind(unsigned m) { return m & 0x7000; }
constexpr bool isPromotion(unsigned m) { return (m & 0x4000) != 0; }
// Piece kind made by a promotion of kind 4-7 (a bishop still needs its square colour).
constexpr int promotionKind(unsigned m) {
    constexpr int kinds[4] = {Knight, LightBishop, Rook, Queen};
    return kinds[(m >> 12) & 3];
}

static_assert(sizeof(Move) == 2, "a move is 16 bits");

// A move-list word: the move in bits 0-14, the ordering word in bits 15-31.
using MoveEntry = std::uint32_t;
static_assert(sizeof(MoveEntry) == 4, "a move-list entry is 32 bits");
constexpr int MoveListSize = 256;
// Kind bits of en passant and the promotions: a move without them and to an
// empty square changes no material.
constexpr Move CapturingOrPromotingKinds = 0x6000;

constexpr Move entryMove(MoveEntry e) { return static_cast<Move>(e & 0x7FFF); }

// ---- Packed scores: opening * 65536 + endgame in one signed word.
using PackedScore = std::int32_t;
static_assert(sizeof(PackedScore) == 4, "a packed score is one 32-bit word");
constexpr PackedScore packScore(int opening, int endgame) {
    return static_cast<PackedScore>(static_cast<std::uint32_t>(opening) * 65536u + static_cast<std::uint32_t>(endgame));
}
constexpr int endgameOf(PackedScore p) { return static_cast<std::int16_t>(static_cast<std::uint32_t>(p) & 0xFFFF); }
constexpr int openingOf(PackedScore p) { return (p >> 16) + (endgameOf(p) < 0 ? 1 : 0); }
// Blend by the phase of the material word (0 = pawns only, 32 = all pieces).
constexpr int blendScore(PackedScore p, int phase) { return (openingOf(p) * phase + endgameOf(p) * (32 - phase)) / 32; }

// ---- Castling rights.
enum : std::uint8_t { WhiteKingSide = 1, WhiteQueenSide = 2, BlackKingSide = 4, BlackQueenSide = 8 };
template <Color Us>
constexpr std::uint8_t kingSideRight = Us == White ? WhiteKingSide : BlackKingSide;
template <Color Us>
constexpr std::uint8_t queenSideRight = Us == White ? WhiteQueenSide : BlackQueenSide;
// Index 0-3 of a single right (White king side, White queen side, Black
// king side, Black queen side).
constexpr int rightIndex(std::uint8_t right) { return right == 1 ? 0 : right == 2 ? 1 : right == 4 ? 2 : 3; }

// Which rook each right belongs to, and what the set-up derives from it. The
// king lands on the g- or c-file and the rook on the f- or d-file whatever
// they start from; in standard chess the rooks start on the a- and h-files
// and the king on the e-file. A castling move is coded as the king's move
// from its square to the g- or c-file (in Chess960 possibly onto its rook or
// its own square), so that standard castling keeps its codes. The FEN reader
// sets rookSquare (the new-game reset the standard squares); setUpPosition
// fills in the rest: make and unmake read mask, key and (through
// castlingRookSquares) the rook's squares, the quiet generator and the
// validity test mustBeEmpty and kingPath, the move text the rook's square.
// The squares never change during a game; only the rights are lost.
struct CastlingLayout {
    std::uint8_t rookSquare[4];  // by right index
    std::uint8_t mask[64];       // the rights that survive a move from or to each square
    Bitboard mustBeEmpty[4];     // between king and rook and their destinations, the two themselves left out
    Bitboard kingPath[4];        // the squares the king crosses, destination included
    std::uint64_t key[16];       // hash key of each set of rights, for these rooks
};

// ---- The per-ply record.
struct PlyState {
    // Carried forward by a move (written from the previous record, updated).
    std::uint64_t key;
    std::uint64_t pawnKey;
    std::uint32_t material;
    PackedScore psqScore;
    std::uint8_t castling;
    std::uint8_t rule50;
    std::uint8_t epSquare;
    std::uint8_t captured;
    // Belongs to the ply alone (a null move copies it on with the attack sets
    // and blockers).
    std::uint8_t attackSetsPending;  // attackSetBit of each colour whose attack set is not computed yet
    Bitboard whiteAttacks;
    Bitboard blackAttacks;
    Bitboard blackKingBlockers;
    Bitboard whiteKingBlockers;
    std::int32_t evalScore;
    std::int32_t positionalScore;
    Move killers[2];
    Move move;
    std::uint8_t lazyEvalCount;
    std::uint8_t savedMaterialFlags;
    std::uint8_t materialFlags;
    Bitboard whiteCheckers;
    Bitboard blackCheckers;
};

// How many bytes a move copies forward, and how many a null move copies.
constexpr std::size_t CarriedBytes = offsetof(PlyState, captured) + 1;
constexpr std::size_t NullMoveCarriedBytes = offsetof(PlyState, whiteKingBlockers) + sizeof(Bitboard);
static_assert(offsetof(PlyState, attackSetsPending) >= CarriedBytes &&
                  offsetof(PlyState, attackSetsPending) < NullMoveCarriedBytes,
              "a move leaves the pending mark to the evaluation, a null move carries it with the attack sets");
static_assert(offsetof(PlyState, whiteAttacks) == 32, "the pending mark fills padding");

// Material flag bits.
enum : std::uint8_t { BlackHasPieces = 1, WhiteHasPieces = 2 };

constexpr int StateStackSize = 1024;
constexpr int KeyHistorySize = 1024;

}  // namespace board
namespace search {
struct SplitPoint;
}  // namespace search
namespace board {

// ---- The board record.
struct Position {
    std::uint8_t board[64];
    Bitboard pieces[16];
    Bitboard occupied;
    Bitboard occupiedFileMajor;
    Bitboard occupiedA8H1;
    Bitboard occupiedA1H8;
    std::uint8_t blackKingPinner[64];
    std::uint8_t whiteKingPinner[64];
    CastlingLayout castlingLayout;
    std::uint8_t sideToMove;  // 1 = White to move, 0 = Black to move
    std::uint8_t whiteKingSquare;
    std::uint8_t blackKingSquare;
    std::uint8_t height;
    PlyState* current;
    PlyState* stateStack;
    std::uint64_t keyHistory[KeyHistorySize];
    std::uint64_t keyCount;
    std::uint64_t threadIndex;
    std::uint64_t nodes;
    // The greatest height of a node entered on this position since the
    // search's iteration began: the reports' selective depth. Written by the
    // thread that searches the position, read by the reports.
    std::uint8_t maxHeight;
    // Parallel search.
    std::uint8_t stop;                    // 1 = abandon the search on this position now
    std::uint8_t slotInUse;               // a thread's slot allocated to a split point
    std::int32_t workerCount;             // threads still working at the split point opened here
    Position* parent;                     // a slot's splitting position
    Position* workers[base::MaxThreads];  // by thread index: the slots working at the split point opened here
    search::SplitPoint* splitPoint;       // a slot's split point
};

// Adds to the position's node count. Only the thread that searches the
// position writes it, but the reports of a multi-threaded search read the
// counts of every thread while they run: the store is a relaxed atomic one.
inline void addNodes(Position& p, std::uint64_t n) {
    std::atomic_ref<std::uint64_t>(p.nodes).store(p.nodes + n, std::memory_order_relaxed);
}

// ---- Colour-twin accessors of the per-ply and board records.

template <Color Us>
constexpr std::uint8_t sideToMoveValue = Us == White ? 1 : 0;

template <Color Us>
constexpr std::uint8_t attackSetBit = Us == White ? 1 : 2;

template <Color Us>
inline Bitboard& attacksOf(PlyState& s) {
    assert(!(s.attackSetsPending & attackSetBit<Us>));
    return Us == White ? s.whiteAttacks : s.blackAttacks;
}
template <Color Us>
inline Bitboard attacksOf(const PlyState& s) {
    assert(!(s.attackSetsPending & attackSetBit<Us>));
    return Us == White ? s.whiteAttacks : s.blackAttacks;
}

// Pieces standing alone between an enemy slider and Us's king.
template <Color Us>
inline Bitboard& kingBlockersOf(PlyState& s) {
    return Us == White ? s.whiteKingBlockers : s.blackKingBlockers;
}
template <Color Us>
inline Bitboard kingBlockersOf(const PlyState& s) {
    return Us == White ? s.whiteKingBlockers : s.blackKingBlockers;
}

// Enemy pieces giving check to Us's king.
template <Color Us>
inline Bitboard& checkersOf(PlyState& s) {
    return Us == White ? s.whiteCheckers : s.blackCheckers;
}
template <Color Us>
inline Bitboard checkersOf(const PlyState& s) {
    return Us == White ? s.whiteCheckers : s.blackCheckers;
}

// Pinner squares of the sliders aimed at Us's king.
template <Color Us>
inline std::uint8_t* kingPinnerOf(Position& p) {
    return Us == White ? p.whiteKingPinner : p.blackKingPinner;
}
template <Color Us>
inline const std::uint8_t* kingPinnerOf(const Position& p) {
    return Us == White ? p.whiteKingPinner : p.blackKingPinner;
}

template <Color Us>
inline std::uint8_t& kingSquareOf(Position& p) {
    return Us == White ? p.whiteKingSquare : p.blackKingSquare;
}
template <Color Us>
inline Square kingSquareOf(const Position& p) {
    return Us == White ? p.whiteKingSquare : p.blackKingSquare;
}

template <Color Us>
inline Bitboard piecesOf(const Position& p) {
    return p.pieces[occupancyIndex<Us>];
}
// Us's bishops of both square colours.
template <Color Us>
inline Bitboard bishopsOf(const Position& p) {
    return p.pieces[pieceOf<Us>(LightBishop)] | p.pieces[pieceOf<Us>(DarkBishop)];
}

// Castling of Us on one side, the king landing on kingTo: the right it
// uses and its rook's two squares. The one place that knows where the rook
// of a castling stands.
template <Color Us>
inline int castlingRight(Square kingTo) {
    return kingTo == kingSideKingTo<Us> ? kingSideRight<Us> : queenSideRight<Us>;
}
template <Color Us>
inline void castlingRookSquares(const Position& p, Square kingTo, Square& from, Square& to) {
    const bool kingSide = kingTo == kingSideKingTo<Us>;
    from = p.castlingLayout.rookSquare[rightIndex(kingSide ? kingSideRight<Us> : queenSideRight<Us>)];
    to = kingSide ? kingSideRookTo<Us> : queenSideRookTo<Us>;
}

template <Color Us>
constexpr std::uint8_t hasPiecesFlag = Us == White ? WhiteHasPieces : BlackHasPieces;

inline bool whiteToMove(const Position& p) { return p.sideToMove != 0; }

// Us's king stands on a square the other side attacks, by the attack
// information of the current record.
template <Color Us>
inline bool kingAttacked(const Position& p) {
    return (attacksOf<Them<Us>>(*p.current) & squareBit[kingSquareOf<Us>(p)]) != 0;
}

}  // namespace board
