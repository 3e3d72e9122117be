/*
 * Sets up engine positions inside the test process and switches the engine's global state for
 * searches run there. Positions go through the engine's own position command, after the start-up
 * tables are built once. The quiet-search pair and the Chess960 guard change process-wide state,
 * so each start needs its matching end.
 */
#include "support/test_position.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <mutex>
#include <string>

#include "base/output.h"
#include "base/platform.h"
#include "board/fen.h"
#include "board/makemove.h"
#include "uci/commands.h"
#include "uci/position_command.h"
#include "uci/state.h"
#include "uci/timecontrol.h"

// The sanitizer builds run the assertions and debug checks as well.
#if defined(TARVOSK_SANITIZED) && defined(NDEBUG)
#error "a sanitizer build without assertions"
#endif

namespace testsupport {

void initEngineTables() {
    static std::once_flag once;
    std::call_once(once, [] {
        uci::buildTables();
        uci::installSearchHooks();
    });
}

std::vector<std::string> perftFens() { return perftFens(PerftFile); }

std::vector<std::string> perftFens(const char* file) {
    std::vector<std::string> fens;
    std::ifstream in(file);
    std::string line;
    while (std::getline(in, line)) {
        if (line.rfind('#', 0) == 0) continue;
        // Without a ';' find gives npos and the whole line stays; "<FEN> ;D1 20" leaves "<FEN> ",
        // whose trailing space the loop drops.
        std::string fen = line.substr(0, line.find(';'));
        while (!fen.empty() && fen.back() == ' ') fen.pop_back();
        if (!fen.empty()) fens.push_back(fen);
    }
    // A file that can't be opened yields no lines and ends here too, so no test passes by looping
    // over nothing.
    if (fens.empty()) {
        std::fprintf(stderr, "no positions in %s\n", file);
        std::abort();
    }
    return fens;
}

Chess960On::Chess960On() { board::chess960 = true; }
Chess960On::~Chess960On() { board::chess960 = false; }

std::unique_ptr<TestPosition> makePosition(const char* text) {
    initEngineTables();
    auto t = std::make_unique<TestPosition>();
    // Both pointers lead into this same heap object, so a plain copy would still point at the old
    // one's stack.
    t->pos.stateStack = t->stack;
    t->pos.current = t->stack;
    std::string command = text;
    if (command.rfind("startpos", 0) != 0 && command.rfind("fen ", 0) != 0 && command.rfind("moves", 0) != 0)
        command = "fen " + command;
    uci::positionCommand(t->pos, command.c_str());
    return t;
}

void beginQuietSearches() {
    initEngineTables();
    uci::installPeriodicCheck();
    base::outputSuppressed = true;
    uci::session.inputPollEnabled = false;
}

void endQuietSearches() {
    uci::session = uci::Session{};
    base::outputSuppressed = false;
    base::setInputDescriptor(0);
    board::periodicCheckHook = nullptr;
}

}  // namespace testsupport
