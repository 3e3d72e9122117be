// Shared set-up for the evaluation tests: the start-up tables, positions from
// FEN, FEN of a position and of its colour-mirrored twin, and a walk over the
// legal positions of a perft tree.
#pragma once

#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "board/fen.h"
#include "board/makemove.h"
#include "eval/attacks.h"
#include "eval/evaluate.h"
#include "eval/gaintable.h"
#include "eval/material.h"
#include "eval/pawns.h"
#include "movegen/generate.h"
#include "support/test_position.h"
#include "uci/commands.h"

namespace evaltest {

inline void initEvaluation() {
    static bool done = false;
    if (done) return;
    done = true;
    uci::buildTables();
    eval::clearEvalCache();
    eval::clearGainTable();
}

// A position with its own stack of ply records.
struct TestPosition {
    board::Position pos;
    board::PlyState stack[board::StateStackSize];
};

inline TestPosition& freshPosition(int slot = 0) {
    static TestPosition positions[2];
    TestPosition& t = positions[slot];
    std::memset(&t.pos, 0, sizeof t.pos);
    t.pos.stateStack = t.stack;
    t.pos.current = t.stack;
    return t;
}

// Sets up a FEN (through the engine's reader, which also evaluates it).
inline board::Position& setUp(const std::string& fen, int slot = 0) {
    initEvaluation();
    TestPosition& t = freshPosition(slot);
    board::readFen(t.pos, fen.c_str());
    return t.pos;
}

inline char pieceLetter(int code) { return " PNKBBRQ pnkbbrq"[code]; }

// FEN of the position; mirrored = the colour-mirrored twin (board flipped top
// to bottom, colours, side, castling rights and en-passant square mirrored).
inline std::string toFen(const board::Position& p, bool mirrored = false) {
    std::string fen;
    for (int rank = 7; rank >= 0; --rank) {
        int empty = 0;
        for (int file = 0; file < 8; ++file) {
            const int s = mirrored ? (file + 8 * (7 - rank)) : (file + 8 * rank);
            int code = p.board[s];
            if (!code) {
                ++empty;
                continue;
            }
            if (mirrored) code ^= 8;
            if (empty) fen += char('0' + empty);
            empty = 0;
            fen += pieceLetter(code);
        }
        if (empty) fen += char('0' + empty);
        if (rank) fen += '/';
    }
    const bool white = board::whiteToMove(p) != mirrored;
    fen += white ? " w " : " b ";
    int c = p.current->castling;
    if (mirrored) c = ((c & 3) << 2) | ((c >> 2) & 3);
    std::string rights;
    if (c & 1) rights += 'K';
    if (c & 2) rights += 'Q';
    if (c & 4) rights += 'k';
    if (c & 8) rights += 'q';
    fen += rights.empty() ? "-" : rights;
    fen += ' ';
    const int ep = p.current->epSquare;
    if (ep) {
        const int s = mirrored ? ep ^ 56 : ep;
        fen += char('a' + (s & 7));
        fen += char('1' + (s >> 3));
    } else {
        fen += '-';
    }
    fen += ' ' + std::to_string(p.current->rule50) + " 1";
    return fen;
}

inline std::vector<std::string> perftFens() { return testsupport::perftFens(); }

// Pseudo-legal moves of the side to move (the attack information of the
// current record must be up to date).
inline int generateAll(const board::Position& p, board::MoveEntry* list) {
    using namespace board;
    const MoveEntry* end =
        whiteToMove(p) ? movegen::generateAllMoves<White>(p, list) : movegen::generateAllMoves<Black>(p, list);
    return static_cast<int>(end - list);
}

// Visits every legal position of the tree below p down to `depth` plies
// (p itself included), each right after it was made and evaluated with the
// widest window. The visitor may change the ply's evaluation fields.
template <typename Visit>
void walkTree(board::Position& p, int depth, Visit&& visit) {
    using namespace board;
    visit(p);
    if (depth == 0) return;
    // The visitor may have left other attack information; recompute it for the generators.
    eval::computeAttackInfo(p);
    MoveEntry list[2 * MoveListSize];
    const int n = generateAll(p, list);
    for (int i = 0; i < n; ++i) {
        const Move m = entryMove(list[i]);
        const bool white = whiteToMove(p);
        if (white)
            makeMove<White>(p, m);
        else
            makeMove<Black>(p, m);
        eval::evaluate(p, eval::WidestLo, eval::WidestHi, m);
        const Bitboard ownKing = squareBit[white ? p.whiteKingSquare : p.blackKingSquare];
        const bool legal = !((white ? p.current->blackAttacks : p.current->whiteAttacks) & ownKing);
        if (legal) walkTree(p, depth - 1, visit);
        if (white)
            unmakeMove<White>(p, m);
        else
            unmakeMove<Black>(p, m);
    }
}

}  // namespace evaltest
