// The choice between the two searches of "Threads": the split search and the
// shared-table one, in which every thread searches from the root.
#include <cstdlib>
#include <cstring>

#include "search/parallel.h"

namespace search {

namespace {

enum class Scheme { ByCount, Shared, Split };

Scheme developerSwitch() {
    const char* v = std::getenv("TARVOSK_PARALLEL");
    if (!v) return Scheme::ByCount;
    if (std::strcmp(v, "shared") == 0) return Scheme::Shared;
    if (std::strcmp(v, "split") == 0) return Scheme::Split;
    return Scheme::ByCount;
}

}  // namespace

bool sharedTableFor(int threads) {
    static const Scheme scheme = developerSwitch();
    if (threads < 2) return false;
    switch (scheme) {
        case Scheme::Shared:
            return true;
        case Scheme::Split:
            return false;
        default:
            return false;
    }
}

}  // namespace search
