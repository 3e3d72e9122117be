#include "support/test_position.h"

#include <cstring>
#include <mutex>
#include <string>

#include "board/fen.h"
#include "uci/commands.h"

namespace testsupport {

void initEngineTables() {
    static std::once_flag once;
    std::call_once(once, [] { uci::buildTables(); });
}

std::unique_ptr<TestPosition> makePosition(const char* text) {
    initEngineTables();
    auto t = std::make_unique<TestPosition>();
    t->pos.stateStack = t->stack;
    t->pos.current = t->stack;
    std::string command = text;
    if (command.rfind("startpos", 0) != 0 && command.rfind("fen ", 0) != 0 && command.rfind("moves", 0) != 0)
        command = "fen " + command;
    board::positionCommand(t->pos, command.c_str());
    return t;
}

}  // namespace testsupport
