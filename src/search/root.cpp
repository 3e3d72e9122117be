#include "search/root.h"

#include "eval/evaluate.h"
#include "movegen/generate.h"
#include "board/makemove.h"
#include "uci/report.h"

namespace search {

using namespace board;

Move rootBestMove = 0;
int rootScore = 0;
int rootDepth = 0;
bool easyMove = false;
bool bestMoveChanged = false;
bool scoreDropped = false;

MoveEntry rootMoves[MoveListSize];
int previousDepth = 1000;
bool instantMoveAllowed = false;
int lastIterationScore = -30000;

void resetRootState() {
    previousDepth = 1000;
    instantMoveAllowed = false;
}

// Placeholder until the searches land: plays the first legal move.
void startSearch(Position& p) {
    rootBestMove = 0;
    rootScore = 0;
    rootDepth = 0;
    MoveEntry list[2 * MoveListSize];
    const bool white = whiteToMove(p);
    MoveEntry* end = white ? movegen::generateAllMoves<White>(p, list) : movegen::generateAllMoves<Black>(p, list);
    for (MoveEntry* e = list; e < end; ++e) {
        const Move m = entryMove(*e);
        makeMoveUncounted(p, m);
        eval::evaluate(p, eval::WidestLo, eval::WidestHi, m);
        const bool legal = white ? !kingAttacked<White>(p) : !kingAttacked<Black>(p);
        unmakeLastMove(p, m);
        if (legal) {
            rootBestMove = m;
            rootDepth = 2;
            break;
        }
    }
    uci::finishSearch(p);
}

}  // namespace search
