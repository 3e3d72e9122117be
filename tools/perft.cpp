// tarvosk-perft "<FEN or startpos>" <depth> [divide] [chess960]
//
// The position is read as the engine reads it with UCI_Chess960 on: castling
// rights in any of its forms (KQkq, rook files as in HAha, an inner rook's
// file beside K or Q), standard positions as they always read, and castling
// in a move list as the king taking its own rook. With "chess960" the divide
// lines write castling that way too (e1h1); otherwise as the king's move
// (e1g1).
//
// Counts the legal move paths of the given depth with the engine's own
// generators: check evasions when the side to move is in check, otherwise
// captures followed by quiet moves; a made move is kept when the mover's king
// is not attacked afterwards. Prints "<move> <count>" per root move with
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
#include "movegen/generate.h"
#include "uci/commands.h"
#include "uci/position_command.h"

using namespace board;

namespace {

Position position;
PlyState stateStack[StateStackSize];

// Leaves the attack information of the new position in the current record.
template <Color Us>
bool makeLegal(Position& p, Move move) {
    makeMove<Us>(p, move);
    eval::computeAttackInfo(p);
    if (kingAttacked<Us>(p)) {
        unmakeMove<Us>(p, move);
        return false;
    }
    return true;
}

template <Color Us>
std::uint64_t perft(Position& p, int depth, bool divide) {
    MoveEntry list[2 * MoveListSize];
    const MoveEntry* end = movegen::generateAllMoves<Us>(p, list);
    std::uint64_t total = 0;
    for (const MoveEntry* e = list; e != end; ++e) {
        const Move move = entryMove(*e);
        if (!makeLegal<Us>(p, move)) continue;
        const std::uint64_t count = depth <= 1 ? 1 : perft<Them<Us>>(p, depth - 1, false);
        unmakeMove<Us>(p, move);
        total += count;
        if (divide) {
            char text[8];
            std::printf("%s %llu\n", moveToText(move, text, p), static_cast<unsigned long long>(count));
        }
    }
    return total;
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
        nodes = whiteToMove(position) ? perft<White>(position, depth, divide) : perft<Black>(position, depth, divide);
    else
        nodes = 1;
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    std::printf("nodes %llu\n", static_cast<unsigned long long>(nodes));
    std::fflush(stdout);
    std::fprintf(stderr, "nps %llu\n", static_cast<unsigned long long>(seconds > 0 ? nodes / seconds : 0));
    return 0;
}
