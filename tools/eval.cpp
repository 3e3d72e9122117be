// tarvosk-eval: sets up one position as the "position" command does and
// prints what its evaluation found, one item per line:
//   material <value> <evalScale> 0x<flags>   (value from White's point of view)
//   pawns <opening> <endgame>               (pawn-structure score, White's view)
//   psq, pieces, passed <opening> <endgame> (the other parts of the running score)
//   phase <n>, positional <n>, lazy <n>
//   eval <evalScore>                        (side to move's point of view)
//
// Usage: tarvosk-eval "<FEN>" | startpos  (a text starting with "startpos" or
// "fen" is passed to the position command unchanged, so "moves ..." may follow).
#include <cstdio>
#include <cstring>
#include <string>

#include "board/fen.h"
#include "eval/evaluate.h"
#include "eval/gaintable.h"
#include "eval/kpk.h"
#include "eval/material.h"
#include "eval/passed.h"
#include "eval/pawns.h"
#include "eval/pieces.h"
#include "uci/state.h"

using namespace board;

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s \"<FEN or startpos>\"\n", argv[0]);
        return 2;
    }
    initTables();
    eval::buildMaterialTable();
    eval::buildPieceSquareTable();
    eval::buildPawnTables();
    eval::buildKpkBitbase();
    eval::resizePawnTable(2);
    eval::clearEvalCache();
    eval::clearGainTable();

    Position& p = uci::mainPosition;
    std::memset(&p, 0, sizeof p);
    p.stateStack = uci::mainStateStack;
    p.current = uci::mainStateStack;

    const std::string arg = argv[1];
    const bool command = arg.rfind("startpos", 0) == 0 || arg.rfind("fen", 0) == 0;
    const std::string text = command ? arg : "fen " + arg;
    positionCommand(p, text.c_str());

    // The set-up evaluated its FEN position; a position reached through
    // "moves" is evaluated here as the search would after the last move.
    if (p.current != p.stateStack) eval::evaluate(p, eval::WidestLo, eval::WidestHi, p.current->move);
    PlyState& st = *p.current;
    // These lines show the parts of that evaluation again.
    const int evalScore = st.evalScore;
    const int positional = st.positionalScore;
    const int lazy = st.lazyEvalCount;
    const eval::MaterialLookup m = eval::lookupMaterial(p);
    std::printf("material %d %d 0x%02x\n", m.value, m.evalScale, m.flags);

    eval::PawnEntry pawns;
    eval::findPawnEntry(p, pawns);
    std::printf("pawns %d %d\n", openingOf(pawns.pawnScore), endgameOf(pawns.pawnScore));
    std::printf("psq %d %d\n", openingOf(st.psqScore), endgameOf(st.psqScore));
    std::printf("phase %d\n", eval::materialPhaseOf(st.material));
    if (eval::materialPhaseOf(st.material) != 0) {
        PackedScore pieces = 0;
        eval::evaluatePieces(p, pawns, pieces);
        PackedScore passed = 0;
        eval::passedPawnTerms(p, pawns, passed);
        std::printf("pieces %d %d\n", openingOf(pieces), endgameOf(pieces));
        std::printf("passed %d %d\n", openingOf(passed), endgameOf(passed));
    }
    std::printf("positional %d\n", positional);
    std::printf("lazy %d\n", lazy);
    std::printf("eval %d\n", evalScore);
    return 0;
}
