/*
 * Writes formatted lines to standard output and ends the process. Both fatal reports hand a header
 * and their arguments to fatal, which prints even while outputSuppressed is set and then leaves
 * through endProcess or, in the fuzz build, by throwing ProcessEnd.
 */
#include "base/output.h"

#include <cstdarg>
#include <cstdio>
#include <cstdlib>

namespace base {

bool outputSuppressed = false;

void printLine(const char* format, ...) {
    if (outputSuppressed) return;
    va_list args;
    va_start(args, format);
    std::vfprintf(stdout, format, args);
    va_end(args);
    std::fflush(stdout);
}

void endProcess(int status) {
    // _Exit need not flush stdio buffers, so text still held there could be lost without this.
    std::fflush(stdout);
#ifdef TARVOSK_FUZZING
    throw ProcessEnd{status, nullptr, nullptr, {}};
#endif
    // Worker threads may still be running: leave without static destructors.
    std::_Exit(status);
}

namespace {
[[noreturn]] void fatal(const char* header, const char* format, va_list args) {
    std::fputs(header, stdout);
#ifdef TARVOSK_FUZZING
    va_list copy;
    // The measuring call uses up its argument list, so it gets a copy and args stays fresh for the
    // real formatting.
    va_copy(copy, args);
    std::string message(static_cast<std::size_t>(std::vsnprintf(nullptr, 0, format, copy)), '\0');
    va_end(copy);
    std::vsnprintf(message.data(), message.size() + 1, format, args);
    std::fputs(message.c_str(), stdout);
    std::fflush(stdout);
    throw ProcessEnd{1, header, format, message};
#else
    std::vfprintf(stdout, format, args);
    endProcess(1);
#endif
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

}  // namespace base
