#include "movegen/generate.h"

namespace movegen {

using board::Bitboard;
using board::MoveEntry;
using board::Position;

template <board::Color Us>
MoveEntry* generateCaptures(const Position&, MoveEntry* list, Bitboard) { *list = 0; return list; }
template <board::Color Us>
MoveEntry* generateQuietMoves(const Position&, MoveEntry* list) { *list = 0; return list; }
template <board::Color Us>
MoveEntry* generateEvasions(const Position&, MoveEntry* list, Bitboard) { *list = 0; return list; }
template <board::Color Us>
MoveEntry* generateQuietChecks(const Position&, MoveEntry* list, Bitboard) { *list = 0; return list; }
template <board::Color Us>
MoveEntry* generatePositionalMoves(const Position&, MoveEntry* list, std::int32_t) { *list = 0; return list; }

#define INSTANTIATE(C)                                                              \
    template MoveEntry* generateCaptures<C>(const Position&, MoveEntry*, Bitboard);  \
    template MoveEntry* generateQuietMoves<C>(const Position&, MoveEntry*);          \
    template MoveEntry* generateEvasions<C>(const Position&, MoveEntry*, Bitboard);  \
    template MoveEntry* generateQuietChecks<C>(const Position&, MoveEntry*, Bitboard); \
    template MoveEntry* generatePositionalMoves<C>(const Position&, MoveEntry*, std::int32_t);
INSTANTIATE(board::White)
INSTANTIATE(board::Black)
#undef INSTANTIATE

}  // namespace movegen
