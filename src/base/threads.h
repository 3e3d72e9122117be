// The most search threads the engine runs: the thread records of the
// parallel search, the per-thread slices of the history and gain tables, the
// worker lists of the positions and the range of the "Threads" option are
// all sized from it.
#pragma once

namespace base {

constexpr int MaxThreads = 256;

}  // namespace base
