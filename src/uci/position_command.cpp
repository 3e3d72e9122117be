#include "uci/position_command.h"

#include <cstdint>
#include <cstring>
#include <string>

#include "base/output.h"
#include "base/text.h"
#include "board/fen.h"
#include "board/makemove.h"
#include "eval/attacks.h"
#include "eval/gaintable.h"
#include "movegen/generate.h"
#include "uci/state.h"

namespace uci {

using namespace board;

namespace {

// Plays one listed move of Us; fails when it is not generated or leaves Us's
// king attacked.
template <Color Us>
void replayMove(Position& p, Move move, const char* token) {
    MoveEntry list[2 * MoveListSize];
    const MoveEntry* end = movegen::generateAllMoves<Us>(p, list);
    bool found = false;
    for (const MoveEntry* e = list; e != end; ++e)
        if (move != NoMove && entryMove(*e) == move) found = true;
    if (!found) base::fatalError("moves? %s\n", token);
    makeMoveUncounted(p, move);
    eval::computeAttackInfo(p);
    if (kingAttacked<Us>(p)) base::fatalError("moves? %s\n", token);
}

// Keeps a long game inside the ply stack and the key history: only the
// positions since the last capture, pawn move or castling can recur, so when
// either array reaches the limit the older records and keys are dropped and
// the recent ones slide down to the bottom.
void dropUnrepeatablePositions(Position& p) {
    const std::uint64_t reversible = p.current->rule50;
    const std::uint64_t top = static_cast<std::uint64_t>(p.current - p.stateStack);
    const std::uint64_t keepRecords = (reversible < top ? reversible : top) + 1;
    if (keepRecords <= top) {
        std::memmove(p.stateStack, p.current - (keepRecords - 1), keepRecords * sizeof(PlyState));
        std::memset(p.stateStack + keepRecords, 0, (top + 1 - keepRecords) * sizeof(PlyState));
        p.current = p.stateStack + (keepRecords - 1);
    }
    const std::uint64_t keepKeys = (reversible < p.keyCount ? reversible : p.keyCount) + 1;
    if (keepKeys <= p.keyCount) {
        std::memmove(p.keyHistory, p.keyHistory + (p.keyCount + 1 - keepKeys), keepKeys * sizeof(std::uint64_t));
        p.keyCount = keepKeys - 1;
    }
}

// The FEN reader with the flag that lets "go" start: a set-up that fails
// ends the process, so the flag is set only once it has completed.
const char* readGameFen(Position& p, const char* text) {
    session.positionReady = false;
    const char* rest = readFen(p, text);
    session.positionReady = true;
    return rest;
}

}  // namespace

void applyMoveList(Position& p, const char* text) {
    const char* s = base::skipBlanks(text);
    // The generators read the attack information; each replayed move leaves
    // it computed for the position it reaches.
    eval::computeAttackInfo(p);
    while (*s) {
        const char* end = base::wordEnd(s);
        const std::string token(s, end);
        const Move move = convertMoveText(token.c_str(), token.size(), token.size() == 5, p);
        if (p.current - p.stateStack >= GameHistoryLimit || p.keyCount >= GameHistoryLimit)
            dropUnrepeatablePositions(p);
        if (whiteToMove(p))
            replayMove<White>(p, move, token.c_str());
        else
            replayMove<Black>(p, move, token.c_str());
        s = base::skipBlanks(end);
    }
}

void positionCommand(Position& p, const char* text) {
    globalNodeCount = 0;
    const char* end = base::wordEnd(text);
    const char* rest = text;
    if (base::wordIs(text, end, "startpos")) {
        readGameFen(p, StartFen);
        rest = base::afterBlank(end);
    } else if (base::wordIs(text, end, "fen")) {
        rest = readGameFen(p, base::afterBlank(end));
    }
    rest = base::skipBlanks(rest);
    const char* restEnd = base::wordEnd(rest);
    if (base::wordIs(rest, restEnd, "moves")) applyMoveList(p, base::afterBlank(restEnd));
    p.height = 0;
    if (session.newGamePending) eval::clearGainTable();
}

}  // namespace uci
