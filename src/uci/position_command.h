// The "position" command: the game's position from FEN or the start position,
// then the replay of its move list.
#pragma once

#include "board/position.h"

namespace uci {

// Records of the game stack that the replay of a move list may fill: beyond
// this the positions that can no longer repeat are dropped (see applyMoveList).
constexpr int GameHistoryLimit = 512;

// The "position" command; `text` is everything after "position" and one blank.
void positionCommand(board::Position& p, const char* text);

// Replays the moves of `text` (blank separated), each of which must be a
// generated move of its position that does not leave the mover's king
// attacked.
void applyMoveList(board::Position& p, const char* text);

}  // namespace uci
