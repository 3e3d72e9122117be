// Hash keys of positions and pawn structures, drawn from a fixed generator so
// that every run of the engine has the same keys.
#pragma once

#include <cstdint>

namespace board {

extern std::uint64_t pieceKey[16][64];
extern std::uint64_t sideKey;
extern std::uint64_t castleKey[16];
extern std::uint64_t epKey[8];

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
// Keys recomputed from scratch from the board, side, castling and en-passant
// fields; the incremental keys must always equal these.
std::uint64_t computeKey(const Position& p);
std::uint64_t computePawnKey(const Position& p);

}  // namespace board
