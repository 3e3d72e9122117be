// Runs whole searches of the engine on its main position, as "go" does.
#pragma once

#include <cstdint>
#include <string>

#include "board/position.h"
#include "search/parallel.h"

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

// Runs "Threads" searches on the given scheme while it lives, whatever
// TARVOSK_PARALLEL says, and puts the one before back.
class ParallelSchemeScope {
public:
    explicit ParallelSchemeScope(search::ParallelScheme s) : before_(search::parallelScheme) {
        search::parallelScheme = s;
    }
    ~ParallelSchemeScope() { search::parallelScheme = before_; }
    ParallelSchemeScope(const ParallelSchemeScope&) = delete;
    ParallelSchemeScope& operator=(const ParallelSchemeScope&) = delete;

private:
    search::ParallelScheme before_;
};

}  // namespace testsupport
