// tarvosk-bench [depth] [threads] [hash MB]
//
// The engine's bench (also `tarvosk bench`): every bench position searched to
// a fixed depth, each after a new game, with the engine's own output switched
// off and no input read. Prints "<index> <nodes> <bestmove>" per position,
// then "nodes <total> nps <N>". With one thread the node counts are the same
// on every run: a change that moves them changes what the search does.
#include "uci/bench.h"

int main(int argc, char** argv) { return uci::runBench(argc - 1, argv + 1); }
