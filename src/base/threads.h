// The most search threads the engine runs: the thread records of the
// parallel search, the per-thread slices of the history and gain tables and
// the range of the thread-count options are all sized from it.
#pragma once

namespace base {

constexpr int MaxThreads = 4;

}  // namespace base
