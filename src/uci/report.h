// The lines a search prints: iteration notices, principal variation with its
// score, the periodic line, and "bestmove".
#pragma once

#include <cstdint>

#include "board/position.h"

namespace uci {

// Nodes of every position of every search thread (the main position alone
// with one thread).
std::uint64_t totalNodes();

// "upperbound" (score <= alpha), "lowerbound" (score >= beta) or "score".
const char* boundWord(int alpha, int score, int beta);

// "mate N", "mate -N" or "cp N" for a score from the side to move's view.
// buffer needs 24 characters.
char* scoreText(int score, char* buffer);

// "info time .. nodes .. nps .. <bound word> <score> depth .. seldepth 0 pv ..".
// p.current must be the search root.
void printSearchInfo(board::Position& p, std::int64_t elapsed, int alpha, int score, int beta);

// "bestmove <move> ponder <move>" (or "bestmove NULL") for the root results;
// p.current must be the search root. buffer needs 32 characters.
char* bestMoveText(board::Position& p, char* buffer);
void printBestMove(board::Position& p);

// The end of a search, after the driver has unwound the root position: the
// final report, the bestmove and ponder texts fixed at once, the waits of
// "go infinite" and "go ponder", then "bestmove".
void finishSearch(board::Position& p);

}  // namespace uci
