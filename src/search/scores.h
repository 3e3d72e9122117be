// The score conventions of every search, its table and its reports. Scores
// are from the side to move's view (each child's score is negated for its
// parent), about 100 to a pawn: 0 is a draw, height - MateScore is mated at
// that height, and beyond MateThreshold a score is a mate score.
#pragma once

namespace search {

constexpr int MateScore = 30000;         // height - 30000: mated at that height
constexpr int OpenLimit = 30000;         // bounds of an open window
constexpr int ZeroWindowLimit = 29999;   // bounds of a zero-window value
constexpr int MateThreshold = 25000;     // beyond it a score is a mate score
constexpr int NoMoveYet = -32750;        // no move searched yet
constexpr int FinalReportBound = 32767;  // the window of a search's final report: -32767 to 32767

// Every score lies within -32768 to 32767: a score plus this is an unsigned
// 16-bit word that orders as the scores do.
constexpr int ScoreWordBias = 32768;

// Scores reported as a mate: within 1024 plies of it.
constexpr int MateReportThreshold = MateScore - 1024;
// The moves to the mate of a reported mate score: positive when the side to
// move mates, negative when it is mated.
constexpr int mateInMoves(int score) { return score > 0 ? (MateScore + 1 - score) / 2 : (-MateScore - score) / 2; }

}  // namespace search
