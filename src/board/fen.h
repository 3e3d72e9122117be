// FEN reading, position set-up and validation, the "position" command and the
// coordinate text of moves.
#pragma once

#include <cstdint>

#include "board/position.h"

namespace board {

extern const char* const StartFen;

// Records of the game stack that the replay of a move list may fill: beyond
// this the positions that can no longer repeat are dropped (see applyMoveList).
constexpr int GameHistoryLimit = 512;

// The "position" command; `text` is everything after "position" and one blank.
void positionCommand(Position& p, const char* text);

// Reads the six FEN fields of `text` into the position, runs setUpPosition,
// and returns the text that follows the last field read (never past the end).
const char* readFen(Position& p, const char* text);

// The piece placement field only (one token): fills the 64 board entries.
void readFenBoard(const char* text, std::uint8_t board[64]);

// From the board array, sideToMove and the castling, epSquare and rule50 of
// the current ply record, computes every other field and validates the
// position. Bad positions end the process. Leaves the key history holding
// just this position.
void setUpPosition(Position& p);

// Replays the moves of `text` (blank separated), each of which must be a
// generated move of its position that does not leave the mover's king
// attacked.
void applyMoveList(Position& p, const char* text);

// Coordinate text of a move (e2e4, e7e8q, "NULL" for 0); `buffer` needs room
// for 6 characters. Returns buffer.
char* moveToText(Move move, char* buffer);

// The move that a coordinate text names in this position, with castling,
// en-passant and promotion kinds added; no legality test. 0 for a text that
// names no squares of the board.
Move textToMove(const char* text, const Position& p);

}  // namespace board
