// The few calls that differ from the standard library: reading command lines
// from standard input with a test for a waiting line, the clocks, and the
// memory the process may use.
#pragma once

#include <cstddef>
#include <cstdint>

namespace base {

// Longest piece of a line handed over at once; a longer line comes in pieces.
constexpr std::size_t MaxLineLength = 65535;

// Blocks until a line (or a piece of MaxLineLength characters) is there and
// copies it without its line end into buffer (MaxLineLength + 1 bytes).
// Returns false at the end of input when nothing is left.
bool readInputLine(char* buffer);

// True when readInputLine would not block: a whole line or piece is
// buffered, or the end of input has come. A failed test counts as waiting.
bool inputWaiting();

// True once the end of input has come and no line or piece is left.
bool inputAtEnd();

// Reads from this descriptor instead of standard input (tests).
void setInputDescriptor(int fd);

// Milliseconds of a monotonic clock, and process CPU time in microseconds.
std::int64_t tickMilliseconds();
std::int64_t processMicroseconds();

// Bytes of memory this process may use: the physical memory, or a lower limit
// of its control group (cgroup v2 memory.max, v1 memory.limit_in_bytes) or of
// its address space (RLIMIT_AS). 0 when none of them is known.
std::uint64_t usableMemory();

// The limit that a control-group file's text gives: a decimal byte count, or
// none (all bits set) for "max" and for text that is not a number.
std::uint64_t memoryLimitOfText(const char* text);

}  // namespace base
