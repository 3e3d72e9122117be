// Every protocol line leaves through printLine, flushed at once; bad input
// ends the process through the two fatal reports.
#pragma once

#ifdef TARVOSK_FUZZING
#include <string>
#endif

namespace base {

// While set, printLine prints nothing (a benchmark's searches run silent).
extern bool outputSuppressed;

[[gnu::format(printf, 1, 2)]] void printLine(const char* format, ...);

// "*** ERRORE ***" and the message, then exit status 1.
[[noreturn, gnu::format(printf, 1, 2)]] void fatalError(const char* format, ...);
// "*** FEN ERR ***" and the message, then exit status 1.
[[noreturn, gnu::format(printf, 1, 2)]] void fatalFenError(const char* format, ...);

// Ends the process at once with the given status, flushing standard output.
[[noreturn]] void endProcess(int status);

#ifdef TARVOSK_FUZZING
// The fuzz build keeps the process alive across inputs: the end of the
// process ("quit", the end of input, a fatal report) leaves the command loop
// by this exception instead. A fatal report carries its header line, its
// format and the formatted message; the plain end of the process none.
struct ProcessEnd {
    int status;
    const char* header;
    const char* format;
    std::string message;
};
#endif

}  // namespace base
