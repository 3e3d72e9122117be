// King and pawn against king, decided exactly by a bitbase built at start-up.
#pragma once

#include <cstdint>

#include "board/bitboard.h"

namespace eval {

// Positions are seen with the pawn White's (a Black pawn's position is turned
// by 180 degrees first: every square s becomes 63 - s). The byte for strong
// king K, weak king k and pawn rank index r (1 to 6) is number
// (K * 64 + k) * 6 + (r - 1); bit f of it (f = pawn file) is set when the side
// with the pawn wins.
constexpr int KpkTableBytes = 24576;

struct KpkTables {
    std::uint8_t mover[KpkTableBytes];   // the side with the pawn to move
    std::uint8_t waiter[KpkTableBytes];  // the side without the pawn to move
};

extern KpkTables KpkBitbase;

// Fills both tables by retrograde analysis. Called once at start-up; further
// calls do nothing.
void buildKpkBitbase();

constexpr int kpkIndex(board::Square strongKing, board::Square weakKing, board::Square pawn) {
    return (strongKing * 64 + weakKing) * 6 + (board::rankOf(pawn) - 1);
}

// Lookups with the pawn on ranks 2-7 (squares already normalised to a White
// pawn). Only legal positions give meaningful answers.
inline bool kpkMoverWins(board::Square strongKing, board::Square weakKing, board::Square pawn) {
    return (KpkBitbase.mover[kpkIndex(strongKing, weakKing, pawn)] >> board::fileOf(pawn)) & 1;
}
inline bool kpkWaiterWins(board::Square strongKing, board::Square weakKing, board::Square pawn) {
    return (KpkBitbase.waiter[kpkIndex(strongKing, weakKing, pawn)] >> board::fileOf(pawn)) & 1;
}

}  // namespace eval
