// The choice between the two searches of "Threads": the split search and the
// shared-table one, in which every thread searches from the root.
#include <cstdlib>
#include <cstring>

#include "search/busymoves.h"
#include "search/parallel.h"

namespace search {

namespace {

// "Threads" runs the shared-table search from this many threads on and the
// split search below. On four threads the two were level in games; on eight
// the split search, with its root split and its watching threads, did better
// (10+0.1: +29 against the shared-table search, +64 against four threads of
// its own, where the shared one gained about +18); on fourteen the
// shared-table search did better.
constexpr int SharedTableFrom = 9;

ParallelScheme schemeFromEnvironment() {
    const char* v = std::getenv("TARVOSK_PARALLEL");
    if (v && std::strcmp(v, "shared") == 0) return ParallelScheme::Shared;
    if (v && std::strcmp(v, "split") == 0) return ParallelScheme::Split;
    return ParallelScheme::ByCount;
}

}  // namespace

ParallelScheme parallelScheme = schemeFromEnvironment();

bool sharedTableFor(int threads) {
    if (threads < 2) return false;
    switch (parallelScheme) {
        case ParallelScheme::Shared:
            return true;
        case ParallelScheme::Split:
            return false;
        case ParallelScheme::ByCount:
            break;
    }
    // Every thread of the shared-table search is busy to the end, so with
    // more threads than cores the main thread, waiting for its turn, checks
    // the clock too late; the split search, whose idle threads sleep, keeps
    // such counts.
    return threads >= SharedTableFrom && threads <= availableCores();
}

namespace busy {

Table table;

void startSearch(bool sharedTable) { table.enabled = sharedTable || table.everyMoveBusy; }

void endSearch() {
    if (!table.enabled) return;
    for (std::atomic<std::uint64_t>& m : table.marks) m.store(0, std::memory_order_relaxed);
    table.enabled = false;
}

int marksSet() {
    int n = 0;
    for (const std::atomic<std::uint64_t>& m : table.marks) n += m.load(std::memory_order_relaxed) != 0;
    return n;
}

}  // namespace busy

}  // namespace search
