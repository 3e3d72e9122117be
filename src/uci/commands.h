// Start-up, the command loop and the dispatcher; the options are the rows of
// options.h.
#pragma once

#include "uci/options.h"  // setOption

namespace uci {

// Allocates the hash tables at their default sizes and builds every
// precomputed table; the engine, the tools and the tests call it once.
void buildTables();

// Banner, then initEngine.
void startUp();

// Everything start-up does but the banner: the session record, the game's
// position and its stack, every table, the thread records, the new-game
// reset, the make-move poll and the search's hooks.
void initEngine();

// Clears the game and sets up the start position with fresh tables.
void newGameReset();

// Reads one line (or piece of an over-long line) and dispatches it. At the
// end of standard input the process ends with status 0.
void readCommand();

// One command line, as the main loop and the input poll of a search hand it;
// blanks and tabs around and between its words count as one blank.
void dispatchCommand(const char* line);

// What the new-game reset clears but the position: the hash, pawn and
// evaluation tables, the history, the gains and the root's memory of the
// last search (option "Clear Hash").
void clearSearchMemory();

// What "go" does: parses the limits and, when the position is ready, runs
// the search to its "bestmove". Tests put a stand-in search here.
extern void (*goHook)(const char* line);

// Build constants of the identification.
extern const char* const EngineName;
extern const char* const EngineVersion;

}  // namespace uci
