/*
 * Drives the engine through its global UCI position and search results, so calls must run one
 * after another.
 */
#include "search/search_support.h"

#include "board/fen.h"
#include "search/root.h"
#include "support/test_position.h"
#include "uci/commands.h"
#include "uci/position_command.h"
#include "uci/state.h"
#include "uci/timecontrol.h"

namespace testsupport {

SearchResult runSearch(const std::string& position, const std::string& go) {
    initEngineTables();
    // Comes before the position is set, so that repeated calls give identical moves, scores and
    // node counts.
    uci::newGameReset();
    uci::positionCommand(uci::mainPosition, position.c_str());
    uci::parseGo(go.c_str(), uci::mainPosition);
    search::startSearch(uci::mainPosition);
    return {search::rootResults.bestMove, search::rootResults.score, search::rootResults.depth,
            uci::mainPosition.nodes};
}

std::string moveText(board::Move m) {
    // A promotion such as g7g8n needs five characters plus the terminator.
    char buffer[8];
    return board::moveToText(m, buffer);
}

}  // namespace testsupport
