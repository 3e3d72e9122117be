// FEN reading, position set-up and validation, and the coordinate text of
// moves.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "board/position.h"

namespace board {

extern const char* const StartFen;

// Option UCI_Chess960: the FEN reader takes the castling fields of any rook
// files, and castling is written and read as the king taking its own rook.
// Off, only the standard rook squares castle and castling is the king's
// two-square move.
extern bool chess960;

// The castling rooks of standard chess (a- and h-files), as the new-game
// reset and the FEN reader start from.
void setStandardCastlingRooks(Position& p);

// Reads the six FEN fields of `text` into the position, runs setUpPosition,
// and returns the text that follows the last field read (never past the end).
const char* readFen(Position& p, const char* text);

// The piece placement field only (one token): fills the 64 board entries.
void readFenBoard(const char* text, std::uint8_t board[64]);

// From the board array, sideToMove, the castling rooks' squares and the
// castling, epSquare and rule50 of the current ply record, computes every
// other field and validates the position. Bad positions end the process. Leaves the key history holding
// just this position. (The command loop's positionReady flag is set by its
// callers once this returns.)
void setUpPosition(Position& p);

// What the castling rights of the current record derive from the rooks'
// squares and the king squares: the rights each square keeps, the squares to
// be empty and not attacked, the key of every set of rights. setUpPosition
// runs it once the rights are validated; a position built by hand needs it
// too.
void layOutCastling(Position& p);

// Coordinate text of a move (e2e4, e7e8q, the null move "0000" for 0); `buffer` needs room
// for 6 characters. Returns buffer.
char* moveToText(Move move, char* buffer);
// The same in this position's game: with UCI_Chess960 on, castling is
// written as the king taking its own rook (e1h1, b1a1).
char* moveToText(Move move, char* buffer, const Position& p);

// The move named by the first `length` characters of a coordinate text, with
// castling and en-passant kinds added from the board, and the promotion kind
// of the fifth character when `promotionLetter` is set; no legality test. 0
// for a text that names no squares of the board.
Move convertMoveText(const char* text, std::size_t length, bool promotionLetter, const Position& p);

// The move that a coordinate text names in this position, with castling,
// en-passant and promotion kinds added; no legality test. 0 for a text that
// names no squares of the board.
Move textToMove(std::string_view text, const Position& p);

}  // namespace board
