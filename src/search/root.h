// Iterative deepening and the root move loop, with the root results that the
// time control and the reports read.
#pragma once

#include <cstdint>

#include "board/position.h"

namespace search {

// Root results (main thread writes, reports read).
extern board::Move rootBestMove;   // 0 while none found
extern int rootScore;
extern int rootDepth;              // half plies
extern bool easyMove;
extern bool bestMoveChanged;
extern bool scoreDropped;

// Root state kept between searches.
extern board::MoveEntry rootMoves[board::MoveListSize];  // zero-terminated
extern int previousDepth;          // rootDepth of the previous search; 1000 after a new game
extern bool instantMoveAllowed;
extern int lastIterationScore;

// The new-game reset of the root state.
void resetRootState();

// Runs a whole search on the command loop's position after parseGo: reports
// and prints "bestmove" through uci::finishSearch.
void startSearch(board::Position& p);

}  // namespace search
