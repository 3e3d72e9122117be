// The node searches, each a template on the colour of the side to move,
// instantiated for both colours in the file of its family. Depths of the
// full-width searches are in half plies; scores follow the conventions of
// scores.h.
#pragma once

#include "board/position.h"
#include "search/scores.h"

namespace search {

// The kinds of node of the full-width searches: the principal-variation
// node, the zero-window all node (which stores its fail-highs with the
// all-node flag), the zero-window cut node (which stores its fail-lows with
// the cut-node flag) and the exclusion search of the singular test. The
// first three are also the kinds of a split point.
enum class NodeKind : int { PV = 1, All = 2, Cut = 3, Exclude = 4 };

// The ply records of a search's stack: the record below the root, the
// root's own, and the records above it, which start empty.
constexpr int SearchStackRecords = 256;
constexpr int RecordsAboveRoot = SearchStackRecords - 2;
static_assert(SearchStackRecords <= board::StateStackSize, "a search fits in the ply stack");

// Quiescence: zero window at value v or open window (alpha, beta), with the
// quiescence depth counter d (0 for the zero-window entry, 1 for the open one).
template <board::Color Us>
int qsearch(board::Position& p, int v, int d);
template <board::Color Us>
int qsearchInCheck(board::Position& p, int v, int d);
template <board::Color Us>
int qsearchPV(board::Position& p, int alpha, int beta, int d);
template <board::Color Us>
int qsearchPVInCheck(board::Position& p, int alpha, int beta, int d);

// The last full-width plies (depth 2 to 7; in check 7 or less).
template <board::Color Us>
int searchShallow(board::Position& p, int v, int d);
template <board::Color Us>
int searchShallowInCheck(board::Position& p, int v, int d);

// Zero-window cut and all nodes (depth 8 and more), and the exclusion search
// that leaves one move out under a modified key.
template <board::Color Us>
int searchCut(board::Position& p, int v, int d);
template <board::Color Us>
int searchAll(board::Position& p, int v, int d);
template <board::Color Us>
int searchExclude(board::Position& p, int v, int d, board::Move excluded);
template <board::Color Us>
int searchCutInCheck(board::Position& p, int v, int d);
template <board::Color Us>
int searchAllInCheck(board::Position& p, int v, int d);
template <board::Color Us>
int searchExcludeInCheck(board::Position& p, int v, int d, board::Move excluded);

// The principal-variation search with an open window.
template <board::Color Us>
int searchPV(board::Position& p, int alpha, int beta, int d, bool inCheck);

}  // namespace search
