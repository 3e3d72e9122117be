// Capture ordering and the static exchange test.
#pragma once

#include <cstdint>

#include "board/position.h"

namespace movegen {

// Ordering word of a move by the moving piece code and the piece code on its
// destination (0 = empty): bits 24-31 the order byte (most valuable victim,
// least valuable attacker), bits 20-21 the exchange class (2 the victim is
// worth more than the attacker, 1 equal, 0 less or a king capture), bit 15 set
// in the non-capture column of every piece but the king (evasion lists use it
// to mark moves whose safety must be tested). Pairs that cannot occur (own
// piece or a king as target, empty mover) hold 0.
extern std::uint32_t CaptureOrder[16][16];

// Bit positions inside an ordering word.
constexpr std::uint32_t ExchangeClassMask = 0x00300000;
constexpr std::uint32_t TestFlag = 0x00008000;

// Fills CaptureOrder; called once at start-up.
void buildCaptureOrder();

// Piece values of the exchange test by piece code (both colours alike).
extern const int ExchangeValue[16];

// True when the piece that Us moves with `move` (bits 0-15; higher bits of a
// move-list entry are ignored) survives the captures on its destination without
// losing more than 60. The position is the one before the move, with the
// current ply's blockers and the pinner arrays up to date. Never given
// en-passant captures.
template <board::Color Us>
bool exchangeIsSafe(std::uint32_t move, const board::Position& p);

}  // namespace movegen
