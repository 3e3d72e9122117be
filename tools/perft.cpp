// tarvosk-perft "<FEN or startpos>" <depth> [divide] [chess960]
//
// The position is read as the engine reads it with UCI_Chess960 on: castling
// rights in any of its forms (KQkq, rook files as in HAha, an inner rook's
// file beside K or Q), standard positions as they always read, and castling
// in a move list as the king taking its own rook. With "chess960" the divide
// lines write castling that way too (e1h1); otherwise as the king's move
// (e1g1).
//
// Counts the legal move paths of the given depth as "go perft" does. Prints "<move> <count>" per root move with
// "divide", then "nodes <N>"; the speed goes to standard error.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "board/bitboard.h"
#include "board/fen.h"
#include "board/makemove.h"
#include "board/position.h"
#include "eval/attacks.h"
#include "movegen/perft.h"
#include "uci/commands.h"
#include "uci/position_command.h"

using namespace board;

namespace {

Position position;
PlyState stateStack[StateStackSize];

void printRootMoveCount(Move move, std::uint64_t count, const Position& root) {
    char text[8];
    std::printf("%s %llu\n", moveToText(move, text, root), static_cast<unsigned long long>(count));
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 3) {
        std::fprintf(stderr, "usage: %s \"<FEN or startpos>\" <depth> [divide] [chess960]\n", argv[0]);
        return 2;
    }
    const int depth = std::atoi(argv[2]);
    bool divide = false, chess960Text = false;
    for (int i = 3; i < argc; ++i) {
        divide |= std::strcmp(argv[i], "divide") == 0;
        chess960Text |= std::strcmp(argv[i], "chess960") == 0;
    }

    // The engine's start-up tables: the set-up evaluates the position.
    uci::buildTables();

    position.stateStack = stateStack;
    position.current = stateStack;
    std::string command = argv[1];
    if (command.rfind("startpos", 0) != 0 && command.rfind("fen ", 0) != 0) command = "fen " + command;
    board::chess960 = true;
    uci::positionCommand(position, command.c_str());
    board::chess960 = chess960Text;
    // Positions replayed from a move list keep attack information of their
    // own; the counting starts from a fresh one.
    eval::computeAttackInfo(position);

    const auto start = std::chrono::steady_clock::now();
    std::uint64_t nodes = 0;
    if (depth > 0)
        nodes = movegen::countMovePaths(position, depth, divide ? printRootMoveCount : nullptr);
    else
        nodes = 1;
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    std::printf("nodes %llu\n", static_cast<unsigned long long>(nodes));
    std::fflush(stdout);
    std::fprintf(stderr, "nps %llu\n", static_cast<unsigned long long>(seconds > 0 ? nodes / seconds : 0));
    return 0;
}
