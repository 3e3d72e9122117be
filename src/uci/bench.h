// The bench: a fixed set of positions, each searched to a fixed depth after
// a new game, with the engine's own lines silent and no input read. With one
// thread its node total is the search's signature, the same on every run and
// every machine: a change that moves it changes what the engine searches.
#pragma once

namespace uci {

// FEN text of the positions.
extern const char* const BenchPositions[];
extern const int BenchPositionCount;

// The depth in plies of a bench without a depth argument (or with 0).
constexpr int DefaultBenchDepth = 12;

// The bench with its arguments "[depth] [threads] [hash MB]" (argc of them
// at argv): prints "<index> <nodes> <bestmove>" for each position, then
// "nodes <total> nps <N>", and returns the exit status.
int runBench(int argc, char** argv);

}  // namespace uci
