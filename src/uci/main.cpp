// The Tarvosk engine: UCI on standard input and output.
#include "uci/commands.h"

int main() {
    uci::startUp();
    for (;;) uci::readCommand();
}
