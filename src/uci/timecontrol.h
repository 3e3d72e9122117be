// "go" parameters, the time budget, the periodic check that a running search
// makes, and the input poll.
#pragma once

#include <cstdint>

#include "board/position.h"
#include "search/limits.h"

namespace uci {

// Poll interval of the make-move (a mask of the main thread's White-move
// count) while a node limit is set: about every 512 nodes.
constexpr std::uint64_t NodeLimitPollMask = 255;
// Hard limits up to this many µs are polled with the finer interval too.
constexpr std::int64_t ShortHardLimit = 1000000;

// Budget from the side to move's clock T, increment I (µs) and moves to go.
struct ClockLimits {
    std::int64_t hard, ideal, easy, iteration;
};
ClockLimits clockFormula(std::int64_t T, std::int64_t I, int movesToGo);

// Parses a "go" line (its whole text, "go" included, its words one blank
// apart as the command loop hands it over) for the side to move of p. Words
// that are no keyword of "go" (before "searchmoves") are skipped.
void parseGo(const char* line, const board::Position& p);

// Depth 0 from the make-move of the main thread, the completed iteration's
// plies from the root. May leave the search by throwing SearchJump.
void periodicCheck(int depth);

// Makes periodicCheck the make-move's poll (start-up).
void installPeriodicCheck();

// Fills the search's hooks with the command loop's reports, clocks and
// periodic check (start-up; the tools and the tests call it too).
void installSearchHooks();

// A command line can be read without blocking.
bool inputAvailable();

void printPeriodicInfo(std::int64_t elapsed);

// The search starts now: its start time and process time.
void startClocks();

// Microseconds since the search started.
std::int64_t elapsedMicroseconds();

}  // namespace uci
