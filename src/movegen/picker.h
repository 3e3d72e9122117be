// The staged move picker: hands a node search one move at a time, generating
// lazily so that a cut-off by the hash move or an early capture saves the
// quiet-move generation. Also the validity test of moves that come from the
// tables or the killers, the quiet-move sort and the history updates.
#pragma once

#include <cstddef>
#include <cstdint>

#include "board/position.h"
#include "movegen/history.h"

namespace movegen {

// Room of the deferred-capture list, its terminator included.
constexpr int BadCaptureRoom = 64;

// One node's picker; lives in the node's frame (shared under the split
// point's lock once the node splits).
struct MovePicker {
    std::uint32_t stage;         // 0 full sequence, 7 captures+checks, 12 captures+checks+gain moves
    std::int32_t gainThreshold;  // threshold of the gain-filtered moves of stage 16
    std::uint32_t badCount;      // captures deferred in stage 2
    std::uint32_t hashMove;      // move from the table, 0 = none
    std::uint32_t index;         // read position in the current list
    board::Bitboard captureTargets;
    board::MoveEntry moves[board::MoveListSize];
    board::MoveEntry badCaptures[BadCaptureRoom];
};
static_assert(offsetof(MovePicker, gainThreshold) == 4 && offsetof(MovePicker, badCount) == 8 &&
                  offsetof(MovePicker, hashMove) == 12 && offsetof(MovePicker, index) == 16 &&
                  offsetof(MovePicker, captureTargets) == 24 && offsetof(MovePicker, moves) == 32 &&
                  offsetof(MovePicker, badCaptures) == 32 + 4 * board::MoveListSize &&
                  sizeof(MovePicker) == 32 + 4 * (board::MoveListSize + BadCaptureRoom),
              "the picker's fields in their order and widths");

// The sequences' first stages and the stages the searches test.
enum : std::uint32_t {
    StageFull = 0,
    StagePastHashMove = 1,   // the full sequence has handed out its hash move
    StageQuiet = 5,          // handing out the sorted quiet moves
    StageTargetsChecks = 7,  // captures within captureTargets, then quiet checks
    StageListInOrder = 11,   // hand out `moves` in list order (the caller filled it)
    StageCapturesChecksGain = 12,
    StageGainMoves = 16,
    StageDone = 17,
};

// The bits of a picker entry that keep a quiet move from late-move pruning:
// en passant and the promotions (move kind bits 13-14) and the mark of a
// checking move (ordering bit 15).
constexpr std::uint32_t TacticalBits = 0xE000;

// Sets the fields a search sets before the first nextMove.
inline void startPicker(MovePicker& mp, std::uint32_t stage, board::Move hashMove, board::Bitboard captureTargets,
                        std::int32_t gainThreshold = 0) {
    mp.stage = stage;
    mp.gainThreshold = gainThreshold;
    mp.badCount = 0;
    mp.hashMove = hashMove;
    mp.index = 0;
    mp.captureTargets = captureTargets;
}

// The stages that hand out `moves` in list order (the sorted quiet moves,
// the quiet checks, the gain-filtered moves, a list the caller filled).
constexpr std::uint32_t ListStages =
    1u << StageQuiet | 1u << 10 | 1u << StageListInOrder | 1u << 15 | 1u << StageGainMoves;

// The stage sequences behind nextMove.
template <board::Color Us>
board::MoveEntry nextStagedMove(board::Position& p, MovePicker& mp);

// Next entry (move in bits 0-14, ordering word kept), 0 when exhausted.
// Inline for the common case, an entry left in a list stage; the stages'
// own code, and every change of stage, are out of line.
template <board::Color Us>
inline board::MoveEntry nextMove(board::Position& p, MovePicker& mp) {
    if (mp.stage < 32 && (ListStages >> mp.stage & 1)) {
        const board::MoveEntry e = mp.moves[mp.index];
        if (e) {
            mp.index += 1;
            return e;
        }
    }
    return nextStagedMove<Us>(p, mp);
}

// True when the move is pseudo-legal in the position (Us to move).
template <board::Color Us>
bool moveIsValid(const board::Position& p, board::Move move);
// The same for the side to move.
bool moveIsValidForSideToMove(const board::Position& p, board::Move move);

// Removes the hash move and the killers from [begin, end) (end is the
// terminating zero) and sorts the rest in descending order. The list holds
// each move at most once, so no two words it keeps are equal.
void sortQuietMoves(board::MoveEntry* begin, board::MoveEntry* end, board::Move hashMove, board::Move killer1,
                    board::Move killer2);

// History updates of the piece on the move's origin and its destination, in
// the slice of the position's thread.
// Inline: a node search calls them on every cut-off and failed quiet move,
// and out of line each is a call for a load and a store.
inline void historyGood(const board::Position& p, board::Move move, int depth) {
    std::uint16_t& h = HistoryTable[p.threadIndex][p.board[board::moveFrom(move)]][board::moveTo(move)];
    h = static_cast<std::uint16_t>(h + (((0xFF00 - h) * depth) >> 8));
}
inline void historyBad(const board::Position& p, board::Move move, int depth) {
    std::uint16_t& h = HistoryTable[p.threadIndex][p.board[board::moveFrom(move)]][board::moveTo(move)];
    h = static_cast<std::uint16_t>(h - ((h * depth) >> 8));
}

// A quiet move failed high at this ply: it becomes the first killer.
inline void updateKillers(board::PlyState& st, board::Move move) {
    if (st.killers[0] != move) {
        st.killers[1] = st.killers[0];
        st.killers[0] = move;
    }
}

}  // namespace movegen
