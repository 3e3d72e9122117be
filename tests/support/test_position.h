// A Position with its own ply stack, set up from FEN text for unit tests.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "board/position.h"

namespace testsupport {

// The perft reference positions kept with the tests (FEN, then ";D<depth> <count>" fields).
inline const char* const PerftFile = TARVOSK_SOURCE_DIR "/tests/board/perft.epd";
// The FEN of every position of that file; aborts when the file is missing.
std::vector<std::string> perftFens();

// The same for the Chess960 castling positions, whose FENs need UCI_Chess960.
inline const char* const Perft960File = TARVOSK_SOURCE_DIR "/tests/board/perft960.epd";
std::vector<std::string> perftFens(const char* file);

// UCI_Chess960 on for the life of the guard.
struct Chess960On {
    Chess960On();
    ~Chess960On();
    Chess960On(const Chess960On&) = delete;
    Chess960On& operator=(const Chess960On&) = delete;
};

// Builds, once per process, every start-up table (as the engine does before
// its first position), so that positions can be set up, played and evaluated.
void initEngineTables();

// The set-up of searches run inside the test process: the start-up tables,
// the periodic check, the output off and no input read.
void beginQuietSearches();
// Back to start-up's session record, the output on, standard input and no
// periodic check.
void endQuietSearches();

struct TestPosition {
    board::Position pos;
    board::PlyState stack[board::StateStackSize];
};

// A fresh position from the text of a "position" command ("startpos",
// "fen <FEN>", either followed by "moves ..."); a bare FEN is taken as
// "fen <FEN>". Calls initEngineTables. Bad input ends the process as it ends
// the engine.
std::unique_ptr<TestPosition> makePosition(const char* text = "startpos");

}  // namespace testsupport
