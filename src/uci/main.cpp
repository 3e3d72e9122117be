// The Tarvosk engine: UCI on standard input and output. `tarvosk bench
// [depth] [threads] [hash MB]` runs the bench instead and ends.
#include <cstring>

#include "uci/bench.h"
#include "uci/commands.h"

int main(int argc, char** argv) {
    if (argc > 1 && std::strcmp(argv[1], "bench") == 0) return uci::runBench(argc - 2, argv + 2);
    uci::startUp();
    for (;;) uci::readCommand();
}
