// A long game for the history guard of the position command: both sides
// shuffle a knight (g1-f3, g8-f6) and now and then push a pawn one square,
// which resets the fifty-move count. The game is tracked on a plain
// character board, independent of the engine, so that the FEN of any of its
// positions can be written down.
#pragma once

#include <string>
#include <vector>

namespace boardtest {

struct LongGame {
    std::vector<std::string> moves;
    std::vector<std::string> fens;  // fens[i]: the position before moves[i]; fens.back() after the last
};

inline LongGame makeLongGame(int plies, const std::vector<int>& pawnPlies) {
    static const char* const whitePawnMoves[] = {"a2a3", "b2b3", "c2c3", "d2d3", "e2e3", "g2g3", "h2h3",
                                                 "a3a4", "b3b4", "c3c4", "d3d4", "e3e4", "g3g4", "h3h4"};
    static const char* const blackPawnMoves[] = {"a7a6", "b7b6", "c7c6", "d7d6", "e7e6", "h7h6", "g7g6",
                                                 "a6a5", "b6b5", "c6c5", "d6d5", "e6e5", "h6h5", "g6g5"};
    std::string board[8] = {"RNBQKBNR", "PPPPPPPP", "........", "........",
                            "........", "........", "pppppppp", "rnbqkbnr"};  // rank 1 first
    int fifty = 0;
    int whitePawns = 0, blackPawns = 0;
    bool whiteKnightOut = false, blackKnightOut = false;
    LongGame game;
    auto fen = [&](bool whiteToMove) {
        std::string f;
        for (int r = 7; r >= 0; --r) {
            int empty = 0;
            for (char c : board[r]) {
                if (c == '.') {
                    ++empty;
                    continue;
                }
                if (empty) f += std::to_string(empty);
                empty = 0;
                f += c;
            }
            if (empty) f += std::to_string(empty);
            if (r) f += '/';
        }
        return f + (whiteToMove ? " w" : " b") + " KQkq - " + std::to_string(fifty > 255 ? 255 : fifty) + " 1";
    };
    for (int ply = 0; ply < plies; ++ply) {
        const bool white = ply % 2 == 0;
        game.fens.push_back(fen(white));
        bool pawn = false;
        for (int p : pawnPlies) pawn = pawn || p == ply;
        std::string move;
        if (pawn) {
            move = white ? whitePawnMoves[whitePawns++] : blackPawnMoves[blackPawns++];
        } else if (white) {
            move = whiteKnightOut ? "f3g1" : "g1f3";
            whiteKnightOut = !whiteKnightOut;
        } else {
            move = blackKnightOut ? "f6g8" : "g8f6";
            blackKnightOut = !blackKnightOut;
        }
        const int fromFile = move[0] - 'a', fromRank = move[1] - '1';
        const int toFile = move[2] - 'a', toRank = move[3] - '1';
        board[toRank][toFile] = board[fromRank][fromFile];
        board[fromRank][fromFile] = '.';
        fifty = pawn ? 0 : fifty + 1;
        game.moves.push_back(move);
    }
    game.fens.push_back(fen(plies % 2 == 0));
    return game;
}

// The moves from..to-1 joined by blanks.
inline std::string joinMoves(const LongGame& g, std::size_t from, std::size_t to) {
    std::string s;
    for (std::size_t i = from; i < to; ++i) s += (i > from ? " " : "") + g.moves[i];
    return s;
}

// The standard long game: 1500 plies, pawn pushes (both sides) at irregular
// intervals, one stretch of 350 plies without any, the last pushes 198 plies
// before the end.
inline LongGame standardLongGame() {
    std::vector<int> pawnPlies;
    for (int p : {20, 130, 250, 600, 700, 820, 900, 1000, 1100, 1200, 1250, 1302}) {
        pawnPlies.push_back(p);
        pawnPlies.push_back(p + 1);
    }
    return makeLongGame(1500, pawnPlies);
}

}  // namespace boardtest
