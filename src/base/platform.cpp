#include "base/platform.h"

#include <poll.h>
#include <sys/resource.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <ctime>

namespace base {

namespace {

// Bytes read from the descriptor but not yet handed over as lines.
constexpr std::size_t BufferSize = 1 << 17;
char inputBuffer[BufferSize];
std::size_t bufferStart = 0, bufferEnd = 0;
bool inputEnded = false;
int inputFd = 0;

// Length of the next line or piece in the buffer, or 0 if it is incomplete.
// A line's length includes its newline.
std::size_t completeLength() {
    const std::size_t available = bufferEnd - bufferStart;
    // A newline counts only where the line before it still fits.
    const std::size_t searched = available < MaxLineLength + 1 ? available : MaxLineLength + 1;
    const void* nl = std::memchr(inputBuffer + bufferStart, '\n', searched);
    if (nl) return static_cast<const char*>(nl) - (inputBuffer + bufferStart) + 1;
    if (available >= MaxLineLength) return MaxLineLength;
    if (inputEnded) return available;
    return 0;
}

// One read into the free part of the buffer; blocks if nothing is waiting.
void fillBuffer() {
    if (bufferStart > 0) {
        std::memmove(inputBuffer, inputBuffer + bufferStart, bufferEnd - bufferStart);
        bufferEnd -= bufferStart;
        bufferStart = 0;
    }
    for (;;) {
        const ssize_t n = ::read(inputFd, inputBuffer + bufferEnd, BufferSize - bufferEnd);
        if (n > 0) {
            bufferEnd += static_cast<std::size_t>(n);
            return;
        }
        if (n < 0 && errno == EINTR) continue;
        inputEnded = true;  // end of input, or an error that will not clear
        return;
    }
}

}  // namespace

void setInputDescriptor(int fd) {
    inputFd = fd;
    bufferStart = bufferEnd = 0;
    inputEnded = false;
}

bool readInputLine(char* buffer) {
    std::size_t length;
    while ((length = completeLength()) == 0 && !inputEnded) fillBuffer();
    if (length == 0) return false;  // end of input, nothing left
    const char* start = inputBuffer + bufferStart;
    std::size_t text = length;
    if (start[text - 1] == '\n') {
        --text;
        if (text > 0 && start[text - 1] == '\r') --text;
    }
    std::memcpy(buffer, start, text);
    buffer[text] = '\0';
    bufferStart += length;
    return true;
}

bool inputWaiting() {
    if (inputEnded || completeLength() > 0) return true;
    pollfd p{inputFd, POLLIN, 0};
    const int ready = ::poll(&p, 1, 0);
    if (ready < 0) return errno != EINTR;
    if (ready == 0) return false;
    fillBuffer();  // cannot block: the descriptor is readable or closed
    return inputEnded || completeLength() > 0;
}

bool inputAtEnd() { return inputEnded && completeLength() == 0; }

std::int64_t tickMilliseconds() {
    using namespace std::chrono;
    return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

std::int64_t processMicroseconds() {
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return static_cast<std::int64_t>(t.tv_sec) * 1000000 + t.tv_nsec / 1000;
}

namespace {
constexpr std::uint64_t NoLimit = ~std::uint64_t{0};

// The limit in a control group's file; none when the file is not there.
std::uint64_t memoryLimitOfFile(const char* path) {
    std::FILE* f = std::fopen(path, "r");
    if (!f) return NoLimit;
    char text[64] = {};
    const bool read = std::fgets(text, sizeof text, f) != nullptr;
    std::fclose(f);
    return read ? memoryLimitOfText(text) : NoLimit;
}
}  // namespace

std::uint64_t memoryLimitOfText(const char* text) {
    std::uint64_t value = 0;
    const char* c = text;
    for (; *c >= '0' && *c <= '9'; ++c) {
        const unsigned digit = static_cast<unsigned>(*c - '0');
        if (value > (NoLimit - digit) / 10) return NoLimit;
        value = value * 10 + digit;
    }
    if (c == text || (*c != '\0' && *c != '\n')) return NoLimit;
    return value;
}

std::uint64_t usableMemory() {
    std::uint64_t limit = NoLimit;
    auto lower = [&](std::uint64_t l) { limit = l < limit ? l : limit; };
    const long pages = sysconf(_SC_PHYS_PAGES);
    const long pageSize = sysconf(_SC_PAGESIZE);
    if (pages > 0 && pageSize > 0) lower(static_cast<std::uint64_t>(pages) * static_cast<std::uint64_t>(pageSize));
    lower(memoryLimitOfFile("/sys/fs/cgroup/memory.max"));
    lower(memoryLimitOfFile("/sys/fs/cgroup/memory/memory.limit_in_bytes"));
    rlimit r{};
    if (getrlimit(RLIMIT_AS, &r) == 0 && r.rlim_cur != RLIM_INFINITY) lower(static_cast<std::uint64_t>(r.rlim_cur));
    return limit == NoLimit ? 0 : limit;
}

}  // namespace base
