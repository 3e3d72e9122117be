// The five pseudo-legal move generators, one template per colour (the caller
// calls the one of the side to move). Each writes zero-terminated MoveEntry
// words (move in bits 0-14, ordering word above) into the caller's buffer of
// MoveListSize entries and returns the address of the terminating zero. They
// read the attack information of the current ply record, which must be up to
// date for the position.
#pragma once

#include <cstdint>

#include "board/position.h"

namespace movegen {

// Captures onto `targets` (normally all enemy pieces), en-passant captures,
// queen promotions and checking knight promotions. Side not in check.
template <board::Color Us>
board::MoveEntry* generateCaptures(const board::Position& p, board::MoveEntry* list, board::Bitboard targets);

// Castling, pawn pushes, piece moves to empty squares and under-promotions,
// keyed by history (bit 15 marks a direct check). Side not in check.
template <board::Color Us>
board::MoveEntry* generateQuietMoves(const board::Position& p, board::MoveEntry* list);

// Moves out of check whose destination lies in `mask` (all squares, or a set
// of enemy pieces for capturing evasions only). Side in check.
template <board::Color Us>
board::MoveEntry* generateEvasions(const board::Position& p, board::MoveEntry* list, board::Bitboard mask);

// Quiet discovered and direct checks with destinations outside `excluded`
// (the target set the capture generator used); ordering word 0, list order
// is the search order. Side not in check.
template <board::Color Us>
board::MoveEntry* generateQuietChecks(const board::Position& p, board::MoveEntry* list, board::Bitboard excluded);

// Quiet moves whose gain-table value is at least `threshold`, keyed by the
// gain and sorted in descending order of the whole entry. Side not in check.
template <board::Color Us>
board::MoveEntry* generatePositionalMoves(const board::Position& p, board::MoveEntry* list, std::int32_t threshold);

// Every pseudo-legal move of Us, as the position command and the tree walks
// take them: the evasions when Us's king is attacked, otherwise the captures
// of all enemy pieces followed by the quiet moves. The two lists together
// need room for 2 * MoveListSize entries.
template <board::Color Us>
inline board::MoveEntry* generateAllMoves(const board::Position& p, board::MoveEntry* list) {
    if (board::kingAttacked<Us>(p)) return generateEvasions<Us>(p, list, ~board::Bitboard{0});
    return generateQuietMoves<Us>(p, generateCaptures<Us>(p, list, board::piecesOf<board::Them<Us>>(p)));
}

}  // namespace movegen
