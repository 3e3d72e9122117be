#include "uci/strength.h"

#include <chrono>
#include <cmath>
#include <cstdlib>
#include <random>
#include <thread>

#include "base/platform.h"
#include "board/makemove.h"
#include "search/hooks.h"
#include "search/root.h"
#include "search/search.h"
#include "uci/commands.h"
#include "uci/report.h"
#include "uci/state.h"
#include "uci/timecontrol.h"

namespace uci::strength {

namespace {

// The play of the running search (engaged: the search runs at a rating),
// and the lines the interface asked for.
bool engaged = false;
Play current{};
int askedLines = 1;

// The game's generator: the seed of the game and its state.
bool seedFixed = false;
std::uint64_t fixedSeed = 0;
std::uint64_t generatorState = 0;

// SplitMix64: small, fast, and the same sequence on every platform.
std::uint64_t nextRandom() {
    std::uint64_t z = (generatorState += 0x9E3779B97F4A7C15ULL);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ULL;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBULL;
    return z ^ (z >> 31);
}

// A uniform draw in (0, 1), never 0 or 1.
double uniformDraw() { return (static_cast<double>(nextRandom() >> 11) + 0.5) / 9007199254740992.0; }

// The measured anchors of the scale: the node budget and the weakness at
// each rating; ratings between two anchors take the geometric mean of their
// budgets, weighted by distance, and the weakness in a straight line. Above
// the last one the search is the full-strength one: on one thread at fast
// controls it plays at about that rating.
struct Anchor {
    int elo;
    double nodes;
    double weakness;
};
constexpr Anchor Anchors[] = {
    {1350, 3300, 85}, {1400, 4800, 80}, {1800, 7500, 28}, {2200, 250000, 0}, {FullStrengthFrom, 2500000, 0},
};
constexpr int AnchorCount = sizeof Anchors / sizeof Anchors[0];

// The hooks of the command loop that the wrappers below hand on to.
void (*reportLinesHook)(board::Position&) = nullptr;
void (*reportIterationHook)(board::Position&, int, int, int) = nullptr;
void (*finishHook)(board::Position&) = nullptr;

// An iteration's lines: all of them when the interface asked for several
// (the ones the choice is made from among them), otherwise line 1 alone, as
// a one-line search reports it.
void linesEnded(board::Position& p) {
    if (!engaged || askedLines > 1) {
        if (reportLinesHook) reportLinesHook(p);
        return;
    }
    const search::RootLine& best = search::rootResults.lines[0];
    search::limits.multiPV = 1;
    if (reportIterationHook) reportIterationHook(p, best.alpha, best.score, best.beta);
    search::limits.multiPV = current.lines > askedLines ? current.lines : askedLines;
}

// The answer comes no sooner than a full-strength search on the same clock
// could give it (its easy-move limit): a low budget would otherwise answer at
// once. The wait behaves as a search does: "stop" ends it, "isready" is
// answered, other commands wait for the answer.
void keepPace() {
    const search::SearchLimits& l = search::limits;
    // Only a search that spent its budget waits: one ended by "stop" or by
    // the clock answers at once.
    if (l.noClock || l.infinite || l.ponder || totalNodes() < l.nodeLimit) return;
    const std::int64_t pace = l.easyLimit < l.hardLimit ? l.easyLimit : l.hardLimit;
    search::searching = true;
    while (elapsedMicroseconds() < pace) {
        if (inputAvailable()) {
            try {
                readCommand();
            } catch (const search::SearchJump&) {
                break;
            }
            continue;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    search::searching = false;
}

void finished(board::Position& p) {
    if (engaged) {
        search::RootResults& r = search::rootResults;
        const int count = r.lineCount < current.lines ? r.lineCount : current.lines;
        if (count > 1) {
            int scores[search::MaxMultiPV];
            for (int k = 0; k < count; ++k) scores[k] = r.lines[k].score;
            const int k = chooseLine(scores, count, current);
            // Line 1 stays what the search holds, which may come from the
            // deeper iteration it was stopped in.
            if (k > 0) {
                r.bestMove = r.lines[k].move;
                r.score = r.lines[k].score;
                r.depth = r.lines[k].depth;
            }
        }
        search::limits.multiPV = askedLines;
        keepPace();
        engaged = false;
    }
    if (finishHook) finishHook(p);
}

}  // namespace

Play playFor(int elo) {
    if (elo > FullStrengthFrom) return Play{0, 1, 0, 0};
    elo = elo < MinElo ? MinElo : elo;
    int i = 0;
    while (i + 2 < AnchorCount && elo > Anchors[i + 1].elo) ++i;
    const Anchor& a = Anchors[i];
    const Anchor& b = Anchors[i + 1];
    const double t = static_cast<double>(elo - a.elo) / (b.elo - a.elo);
    Play play;
    play.nodes = static_cast<std::uint64_t>(std::exp(std::log(a.nodes) + t * (std::log(b.nodes) - std::log(a.nodes))));
    play.weakness = static_cast<int>(std::lround(a.weakness + t * (b.weakness - a.weakness)));
    // Each line shares the budget: a small weakness chooses between two.
    play.lines = play.weakness >= 30 ? 4 : play.weakness > 0 ? 2 : 1;
    play.margin = 3 * play.weakness + 30;
    return play;
}

int eloOfSkill(int level) {
    level = level < 0 ? 0 : level > MaxSkill - 1 ? MaxSkill - 1 : level;
    return MinElo + SkillStep * level;
}

int activeElo() {
    if (session.skillSetLast) return session.skillLevel < MaxSkill ? eloOfSkill(session.skillLevel) : 0;
    return session.limitStrength ? session.elo : 0;
}

void fixSeed(std::uint64_t seed) {
    seedFixed = true;
    fixedSeed = seed;
    generatorState = seed;
}

void newGame() {
    static bool environmentRead = false;
    if (!environmentRead) {
        environmentRead = true;
        if (const char* text = std::getenv("TARVOSK_SEED")) fixSeed(std::strtoull(text, nullptr, 10));
    }
    if (seedFixed) {
        generatorState = fixedSeed;
        return;
    }
    std::random_device device;
    generatorState =
        (static_cast<std::uint64_t>(device()) << 32) ^ device() ^ static_cast<std::uint64_t>(base::tickMilliseconds());
}

void adjustLimits() {
    const int elo = activeElo();
    current = playFor(elo);
    // Full strength, or a rating that the full-strength search plays at.
    engaged = elo > 0 && current.nodes > 0;
    if (!engaged) return;
    search::SearchLimits& l = search::limits;
    askedLines = l.multiPV;
    if (current.lines > l.multiPV) l.multiPV = current.lines;
    l.threads = 0;
    if (!l.nodeLimit || l.nodeLimit > current.nodes) l.nodeLimit = current.nodes;
    // Polls close enough together that a small budget is kept to the node.
    board::pollMask = l.nodeLimit < 20000 ? 63 : NodeLimitPollMask;
}

int chooseLine(const int* scores, int count, const Play& play) {
    if (count <= 1 || play.weakness <= 0) return 0;
    // The largest score plus a Gumbel draw scaled by the weakness: a line
    // `d` centipawns below another is played e^(-d / weakness) times as
    // often. Every line is drawn for, so the generator moves on by the same
    // count whatever is chosen.
    int chosen = 0;
    double top = -1e300;
    for (int k = 0; k < count; ++k) {
        const double noise = -std::log(-std::log(uniformDraw())) * play.weakness;
        if (scores[0] - scores[k] > play.margin) continue;
        const double value = scores[k] + noise;
        if (value > top) {
            top = value;
            chosen = k;
        }
    }
    return chosen;
}

void installHooks() {
    if (search::hooks.finished == finished) return;  // installed already
    reportLinesHook = search::hooks.linesEnded;
    reportIterationHook = search::hooks.iterationEnded;
    finishHook = search::hooks.finished;
    search::hooks.linesEnded = linesEnded;
    search::hooks.finished = finished;
}

}  // namespace uci::strength
