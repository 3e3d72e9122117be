// The few calls that differ from the standard library: reading command lines
// from standard input with a test for a waiting line, and the clocks.
#pragma once

#include <cstddef>
#include <cstdint>

namespace uci {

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

}  // namespace uci
