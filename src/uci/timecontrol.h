// "go" parameters, the time budget, the periodic check that a running search
// makes, and the input poll.
#pragma once

#include <cstdint>

#include "board/position.h"

namespace uci {

constexpr std::int64_t Unlimited = 0x0FFFFFFFFFFFFFFFLL;

// Search-control variables, set by "go", read by the periodic check and the root.
extern int maxDepth;                  // plies; the search stops after completing it
extern std::int64_t hardLimit;        // µs of elapsed time after which the search stops
extern std::int64_t idealLimit;       // µs after which no new iteration starts
extern std::int64_t easyLimit;        // the same for an easy move
extern std::int64_t iterationLimit;   // the same for a stable best move
extern bool noClock;                  // no clock time for the side to move
extern bool searchMovesGiven;
extern board::Move searchMoves[board::MoveListSize];  // zero-terminated
extern std::int64_t lastInfoTime;     // µs, elapsed time of the last periodic line
extern std::int64_t startTime;        // µs, tick count at the search start
extern std::int64_t clockAtStart;     // µs of process time at the search start
extern std::uint64_t nodeLimit;       // "go nodes": 0 = none
extern int mateLimit;                 // "go mate": moves, 0 = none
extern bool searchLimited;            // "go" gave a depth, time, clock, node or mate limit
// While false, the periodic check reads no input (a benchmark's searches end
// only by their depth).
extern bool inputPollEnabled;

// Poll interval of the make-move (a mask of the main thread's White-move
// count) while a node limit is set: about every 512 nodes.
constexpr std::uint64_t NodeLimitPollMask = 255;
// Hard limits up to this many µs are polled with the finer interval too.
constexpr std::int64_t ShortHardLimit = 1000000;

// Option "Move Overhead": the part of the side to move's clock that the
// budget never spends (in µs), for the time between the interface's clock
// and the engine's. In milliseconds the option runs from 0 to 5000.
constexpr int DefaultMoveOverheadMs = 100;
constexpr int MaxMoveOverheadMs = 5000;
extern std::int64_t moveOverhead;

// Budget from the side to move's clock T, increment I (µs) and moves to go.
struct ClockLimits {
    std::int64_t hard, ideal, easy, iteration;
};
ClockLimits clockFormula(std::int64_t T, std::int64_t I, int movesToGo);

// Parses a "go" line (its whole text, "go" included) for the side to move of p.
void parseGo(const char* line, const board::Position& p);

// Depth 0 from the make-move of the main thread, the completed iteration's
// plies from the root. May leave the search by throwing SearchJump.
void periodicCheck(int depth);

// Makes periodicCheck the make-move's poll (start-up).
void installPeriodicCheck();

// A command line can be read without blocking.
bool inputAvailable();

void printPeriodicInfo(std::int64_t elapsed);

// The search starts now: startTime and clockAtStart.
void startClocks();

// Microseconds since the search started.
std::int64_t elapsedMicroseconds();

}  // namespace uci
