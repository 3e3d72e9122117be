// Runs whole searches of the engine on its main position, as "go" does.
#pragma once

#include <cstdint>
#include <string>

#include "board/position.h"

namespace testsupport {

struct SearchResult {
    board::Move move;
    int score;
    int depth;  // half plies
    std::uint64_t nodes;
};

// A new game, the position command text ("startpos ...", "fen ..."), then
// the "go" line; returns the root results.
SearchResult runSearch(const std::string& position, const std::string& go);

// The coordinate text of a move.
std::string moveText(board::Move m);

}  // namespace testsupport
