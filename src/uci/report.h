// The lines a search prints: iteration notices, principal variation with its
// score, the periodic line, and "bestmove".
#pragma once

#include <cstdint>

#include "board/position.h"

namespace uci {

// Nodes of every position of every search thread (the main position alone
// with one thread).
std::uint64_t totalNodes();

// "upperbound" (score <= alpha), "lowerbound" (score >= beta) or "" (an
// exact score).
const char* boundWord(int alpha, int score, int beta);

// "mate N", "mate -N" or "cp N" for a score from the side to move's view.
// buffer needs 24 characters.
char* scoreText(int score, char* buffer);

// "score <score>", followed by " <bound word>" for a bound: "score cp 12",
// "score cp 35 upperbound", "score mate 3 lowerbound". buffer needs 48
// characters.
char* scoreField(int alpha, int score, int beta, char* buffer);

// "info time .. nodes .. nps .. hashfull .. score .. depth .. seldepth ..
// pv ..", without " pv .." when the line has no move (no legal move at the
// root); seldepth is the greatest height reached in the iteration, at least
// the depth. p.current must be the search root.
// With several lines (MultiPV) it carries "multipv 1" before the score.
void printSearchInfo(board::Position& p, std::int64_t elapsed, int alpha, int score, int beta);

// The same line for the line that starts with `first`, found at `depth`
// (half plies); `multipv` 0 leaves the "multipv" word out.
void printLineInfo(board::Position& p, std::int64_t elapsed, board::Move first, int depth, int alpha, int score,
                   int beta, int multipv);

// Every line of the last completed iteration of a search with several
// lines, "multipv 1" to "multipv N", down to the first whose score is more
// than MultiCentiPawnPV below the best one's.
void printLines(board::Position& p, std::int64_t elapsed);

// A search that cannot last a second (a clock or movetime search whose hard
// limit is under one, neither infinite nor pondering) reports briefly: only
// its final line before "bestmove". An interface reads every line of an
// engine before its answer, and at a few milliseconds a move on a busy
// machine the iteration notices and the principal variations of each
// iteration and of each new best move (which interfaces parse move by move)
// held the "bestmove" line back for longer than the increment, on the
// engine's clock. Every other search prints every line.
constexpr std::int64_t BriefSearchLimit = 1000000;  // µs
extern bool briefReports;
// Set by "go" from its limits.
void chooseReports(bool infinite, bool ponder, std::int64_t hardLimit);

// The reports of the root search, each left out of a brief search:
// "info depth" at the start of an iteration, the current move, a new best
// move inside the window, and the result of an iteration.
void reportIterationStart(int plies);
void reportCurrentMove(board::Position& p, board::Move m, int number);
void reportNewBest(board::Position& p, int alpha, int score, int beta);
void reportIterationEnd(board::Position& p, int alpha, int score, int beta);
void reportLines(board::Position& p);

// "bestmove <move> ponder <move>", "bestmove <move>" when there is no ponder
// move, or "bestmove 0000" (no legal move) for the root results; p.current must be the
// search root. buffer needs 32 characters.
char* bestMoveText(board::Position& p, char* buffer);
void printBestMove(board::Position& p);

// The end of a search, after the driver has unwound the root position: the
// final report, the bestmove and ponder texts fixed at once, the waits of
// "go infinite" and "go ponder", then "bestmove".
void finishSearch(board::Position& p);

}  // namespace uci
