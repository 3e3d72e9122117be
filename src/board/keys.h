// Hash keys of positions and pawn structures, drawn from a fixed generator so
// that every run of the engine has the same keys.
#pragma once

#include <cstdint>

namespace board {

extern std::uint64_t pieceKey[16][64];
extern std::uint64_t sideKey;
extern std::uint64_t castleKey[16];
extern std::uint64_t epKey[8];
// The key of one castling right by its index (0-3) and the file of its rook:
// castleKey's entry for the standard rook file, a key of its own for every
// other file.
extern std::uint64_t castleRookKey[4][8];

// Constant folded into every pawn key.
constexpr std::uint64_t PawnKeySeed = 0x74D3C012A8BF965EULL;

// The key generator: a 64-bit linear congruential state, four steps a value.
struct RandomState {
    std::uint64_t state = 1;
};
std::uint64_t nextRandom(RandomState& r);

// Draws the key tables (called by initTables).
void initKeys();

struct Position;
// Keys recomputed from scratch from the board, side, castling (with the
// files of the castling rooks) and en-passant fields; the incremental keys
// must always equal these.
std::uint64_t computeKey(const Position& p);
std::uint64_t computePawnKey(const Position& p);

}  // namespace board
