// The material table, the material increments of the pieces and the
// piece-square table.
//
// All piece-count knowledge (piece values by phase, piece interactions,
// endgame scaling, special-ending flags) is computed once at start-up into
// MaterialTable, one entry per combination of piece counts; the evaluation
// reads one entry per position. Both tables are built once and only read
// afterwards, by every thread.
#pragma once

#include <cstdint>

#include "board/position.h"

namespace eval {

// ---- The material word of a PlyState.
//   bits 0-7   phase: 1 per knight or bishop, 3 per rook, 6 per queen (0-32)
//   bits 8-30  index into MaterialTable
//   bit 31     some piece count is outside the table: the index is meaningless
constexpr std::uint32_t MaterialOutOfRange = 0x80000000u;
constexpr int MaterialTableSize = 419904;

constexpr int materialPhaseOf(std::uint32_t material) { return material & 0xFF; }
constexpr std::uint32_t materialIndexOf(std::uint32_t material) { return (material >> 8) & 0x7FFFF; }

// What one piece of each code adds to the material word (index weight << 8,
// plus its phase in the low byte). Adding a piece adds its increment,
// removing it subtracts it.
inline constexpr std::uint32_t materialIncrement[16] = {
    0,         // empty
    0x144000,  // White pawn
    0x24001,   // White knight
    0,         // White king
    0x2401,    // White light-square bishop
    0x4801,    // White dark-square bishop
    0x403,     // White rook
    0x106,     // White queen
    0,         // (no piece)
    0xB64000,  // Black pawn
    0x6C001,   // Black knight
    0,         // Black king
    0x9001,    // Black light-square bishop
    0x12001,   // Black dark-square bishop
    0xC03,     // Black rook
    0x206,     // Black queen
};

// ---- Material flags (the materialFlags byte of a PlyState).
// BlackHasPieces (1) and WhiteHasPieces (2) live in board/position.h.
enum : std::uint8_t {
    EndingTypeMask = 0x1C,
    WhiteLoneMinor = 0x20,    // White's only piece is one knight or one bishop
    BlackLoneMinor = 0x40,    // the same for Black
    BishopKnightMate = 0x80,  // K+B+N against a bare king, no pawns
};
constexpr int EndingTypeShift = 2;

// Special endings (bits 2-4 of the flags).
enum EndingType : int {
    NoEnding = 0,
    QueenEnding = 1,           // one queen each, nothing else
    RookEnding = 2,            // one rook each, nothing else
    SameBishopEnding = 3,      // one bishop each, same square colour
    OppositeBishopEnding = 4,  // one bishop each, different square colours
    KnightEnding = 5,          // one knight each
    KnightBishopEnding = 6,    // one knight against one bishop
    SinglePawnEnding = 7,      // no pieces, one pawn on the board
};
constexpr int endingTypeOf(std::uint8_t flags) { return (flags & EndingTypeMask) >> EndingTypeShift; }

template <board::Color Us>
constexpr std::uint8_t loneMinorFlag = Us == board::White ? WhiteLoneMinor : BlackLoneMinor;

// ---- The material table.
struct MaterialEntry {
    std::int16_t value;      // White's view, phase-interpolated and endgame-scaled
    std::uint8_t evalScale;  // 128ths applied to the whole evaluation
    std::uint8_t flags;      // material flags
};
static_assert(sizeof(MaterialEntry) == 4, "a material entry is 4 bytes");

extern MaterialEntry MaterialTable[MaterialTableSize];

// Piece-square values by PieceCode and square (rows 0 and 8 are zero);
// psqScore of a PlyState is the plain sum over all pieces on the board.
extern board::PackedScore PieceSquareTable[16][64];

// Fill the tables; called once at start-up, material first, both before the
// first position is set up.
void buildMaterialTable();
void buildPieceSquareTable();

// The material entry for one set of piece counts (every count in range:
// queens 0-1, rooks 0-2, each bishop colour 0-1, knights 0-2, pawns 0-8).
// Used by the start-up build and by tests.
struct MaterialCounts {
    int whiteQueens, blackQueens;
    int whiteRooks, blackRooks;
    int whiteLightBishops, whiteDarkBishops;
    int blackLightBishops, blackDarkBishops;
    int whiteKnights, blackKnights;
    int whitePawns, blackPawns;
};
MaterialCounts decodeMaterialIndex(std::uint32_t index);
std::uint32_t materialIndexOfCounts(const MaterialCounts& c);
MaterialEntry computeMaterialEntry(const MaterialCounts& c);

// Material balance counted straight from the board, for counts the table
// does not cover. White's view.
int directMaterialValue(const board::Position& pos);

// Result of the material lookup.
struct MaterialLookup {
    int value;           // White's view
    int evalScale;       // 128ths
    std::uint8_t flags;  // also written into materialFlags
};

// Slow path of the lookup: bit 31 of the material word is set.
MaterialLookup lookupMaterialOutOfRange(board::Position& pos);

// The material lookup on the current PlyState: writes materialFlags and may
// clear bit 31 of material when the counts are back inside the table.
inline MaterialLookup lookupMaterial(board::Position& pos) {
    board::PlyState& st = *pos.current;
    if (st.material & MaterialOutOfRange) [[unlikely]]
        return lookupMaterialOutOfRange(pos);
    const MaterialEntry e = MaterialTable[materialIndexOf(st.material)];
    st.materialFlags = e.flags;
    return {e.value, e.evalScale, e.flags};
}

}  // namespace eval
