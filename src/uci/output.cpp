/*
 * Formats text to standard output, flushing after each message, and ends the process with status 1
 * after a fatal one.
 */
#include "uci/output.h"

#include <cstdarg>
#include <cstdio>
#include <cstdlib>

namespace uci {

bool outputSuppressed = false;

void printLine(const char* format, ...) {
    if (outputSuppressed) return;
    va_list args;
    va_start(args, format);
    std::vfprintf(stdout, format, args);
    va_end(args);
    // A piped stdout is usually block buffered; unflushed, the line could sit unread.
    std::fflush(stdout);
}

void endProcess(int status) {
    // _Exit may skip this flush and lose buffered text.
    std::fflush(stdout);
    // Worker threads may still be running: leave without static destructors.
    std::_Exit(status);
}

namespace {
// Ignores outputSuppressed: the message appears even while printLine is silent.
[[noreturn]] void fatal(const char* header, const char* format, va_list args) {
    std::fputs(header, stdout);
    std::vfprintf(stdout, format, args);
    endProcess(1);
}
}  // namespace

void fatalError(const char* format, ...) {
    va_list args;
    va_start(args, format);
    fatal("*** ERRORE ***\n", format, args);
}

void fatalFenError(const char* format, ...) {
    va_list args;
    va_start(args, format);
    fatal("*** FEN ERR ***\n", format, args);
}

}  // namespace uci
