// Play at a chosen strength: the options UCI_LimitStrength, UCI_Elo and
// Skill Level, the search they allow for a rating (a node budget and a few
// root lines to choose from), the seeded choice among those lines, and the
// pace of the answer.
#pragma once

#include <cstdint>

namespace uci::strength {

constexpr int MinElo = 1350;
constexpr int MaxElo = 2850;
constexpr int MaxSkill = 20;  // full strength
// The ratings above this one play at full strength.
constexpr int FullStrengthFrom = 2400;

// What a rating allows: the search stops at `nodes`, searches `lines` root
// lines, and plays one of them chosen with a random weakness of `weakness`
// centipawns (0: always the best line); a line more than `margin`
// centipawns below the best one is never played. No nodes: full strength.
struct Play {
    std::uint64_t nodes;
    int lines;
    int weakness;
    int margin;
};
Play playFor(int elo);

// The rating that a Skill Level below 20 stands for: from MinElo up in
// equal steps, level 19 just below full strength.
constexpr int SkillStep = 55;
int eloOfSkill(int level);

// The rating played at by the options' values in the session record (of
// Skill Level and the two rating options, whichever was set last holds), or
// 0 for full strength.
int activeElo();

// A new game: the generator of the choice starts again from its seed, a
// fresh one unless fixSeed gave one (the environment variable TARVOSK_SEED,
// read at start-up, gives one too).
void newGame();
void fixSeed(std::uint64_t seed);

// After "go" has set the limits: with a rating, lowers them to its play
// (node budget, lines, one thread).
void adjustLimits();

// Of `count` line scores, best first, the index to play at this rating,
// drawing from the game's generator.
int chooseLine(const int* scores, int count, const Play& play);

// Wraps the search's hooks (after the command loop installed its own): the
// lines' reports, and the choice and pace before the answer.
void installHooks();

}  // namespace uci::strength
