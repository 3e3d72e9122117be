/*
 * Builds the evasion list in place: generated moves get an ordering word above their move bits,
 * then one insertion pass sorts them descending and closes the list with a zero.
 */
#include "search/rules.h"

namespace search {

using namespace board;

template <Color Us>
MoveEntry* orderEvasions(Position& p, MoveEntry* list, Move hashMove, bool keepHash, bool historyBit0Cleared,
                         int* generatedCount) {
    MoveEntry* begin = list;
    // With keepHash the move goes unvalidated, since an invalid one simply matches no generated
    // evasion.
    if (!keepHash && hashMove && movegen::moveIsValid<Us>(p, hashMove))
        *begin++ = hashMove;
    else
        hashMove = keepHash ? hashMove : 0;
    MoveEntry* const sorted = begin;
    MoveEntry* end = movegen::generateEvasions<Us>(p, sorted, ~Bitboard{0});
    // Counted before the loop, so a hash move dropped there is still included.
    if (generatedCount) *generatedCount = static_cast<int>(end - sorted);
    const PlyState& st = *p.current;
    const std::uint16_t* history = movegen::HistoryTable[p.threadIndex][0];
    // out never passes e, so sorting overwrites no unread entry.
    MoveEntry* out = sorted;
    for (MoveEntry* e = sorted; e < end; ++e) {
        MoveEntry entry = *e;
        const Move m = entryMove(entry);
        if (hashMove && m == hashMove) {
            if (!keepHash) continue;  // searched first on its own
            entry = (entry & 0xFFFF) | 0xFFFF0000u;
        } else if (entry >= 0x80000000u) {
            // a capture keeps its ordering word
        } else if (m == st.killers[0]) {
            entry |= 0x7FFF8000u;
        } else if (m == st.killers[1]) {
            entry |= 0x7FFF0000u;
        } else {
            unsigned h = history[p.board[moveFrom(m)] * 64 + moveTo(m)];
            if (historyBit0Cleared) h &= ~1u;
            // The 16-bit history tops out at 0x7FFF8000, below every capture's bit 31. Bit 0 lands
            // on bit 15: h = 3 gives 0x18000, or 0x10000 once cleared.
            entry |= h << 15;
        }
        // Insertion into the sorted part, descending; equal entries keep
        // their generation order.
        MoveEntry* q = out++;
        while (q > sorted && q[-1] < entry) {
            *q = q[-1];
            --q;
        }
        *q = entry;
    }
    *out = 0;
    return out;
}

template MoveEntry* orderEvasions<White>(Position&, MoveEntry*, Move, bool, bool, int*);
template MoveEntry* orderEvasions<Black>(Position&, MoveEntry*, Move, bool, bool, int*);

}  // namespace search
