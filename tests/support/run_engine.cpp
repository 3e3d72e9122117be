/*
 * Runs a program as a child process and collects what it prints, for tests that drive it from
 * outside. runEngine is the one-shot path: it feeds all input from a file, reads both outputs
 * until they end or time runs out, and returns the lines with the exit status. EngineSession keeps
 * a child alive for a dialogue: send writes a line, waitFor reads until an answer shows up, and
 * finish ends the input and collects the status. Both start the child through spawn and translate
 * its end with exitStatus.
 */
#include "support/run_engine.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <string>

namespace testsupport {

using Clock = std::chrono::steady_clock;

std::string buildPath(const std::string& program) {
    return program.rfind('/', 0) == 0 ? program : std::string(TARVOSK_BINARY_DIR) + "/" + program;
}

std::string transcript(const std::vector<std::string>& input, const std::vector<std::string>& output) {
    std::string t = "--- input\n";
    for (const auto& l : input) t += "> " + l.substr(0, 300) + "\n";
    t += "--- output\n";
    for (const auto& l : output) t += "< " + l.substr(0, 300) + "\n";
    return t;
}

namespace {

// Clamped to 0..1000000 because poll takes a negative timeout as "wait for ever". A remainder
// under one millisecond becomes 0, which the callers treat as expired.
int milliseconds(Clock::duration d) {
    const long long ms = std::chrono::duration_cast<std::chrono::milliseconds>(d).count();
    return ms < 0 ? 0 : ms > 1000000 ? 1000000 : static_cast<int>(ms);
}

// Starts the program with the given descriptor as its input and pipes for
// its output and errors.
pid_t spawn(const std::string& path, const std::vector<std::string>& args, int inFd, int outPipe[2], int errPipe[2],
            long long addressSpaceLimit) {
    const pid_t pid = fork();
    if (pid == 0) {
        // Set after the fork, so the limit binds the child alone and not the test process.
        if (addressSpaceLimit > 0) {
            const rlimit limit{static_cast<rlim_t>(addressSpaceLimit), static_cast<rlim_t>(addressSpaceLimit)};
            setrlimit(RLIMIT_AS, &limit);
        }
        dup2(inFd, 0);
        dup2(outPipe[1], 1);
        // Without an error pipe the child keeps the test's own stderr.
        if (errPipe) dup2(errPipe[1], 2);
        close(outPipe[0]);
        if (errPipe) close(errPipe[0]);
        std::vector<char*> argv;
        argv.push_back(const_cast<char*>(path.c_str()));
        for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
        argv.push_back(nullptr);
        execv(path.c_str(), argv.data());
        // Reached only when execv fails. _exit skips the exit handlers and stdio buffers copied
        // from the test process, which exit would run and flush a second time.
        _exit(127);
    }
    return pid;
}

// A child ended by a signal gives 128 plus its number, so SIGKILL (9) reads as 137.
int exitStatus(int status) { return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status); }

}  // namespace

EngineRun runEngine(const std::vector<std::string>& input, const std::string& program,
                    const std::vector<std::string>& args, const std::string& rawInput, long long addressSpaceLimit) {
    std::string text = rawInput;
    for (const auto& l : input) text += l + "\n";

    // Input goes through a temporary file so that a program that stops
    // reading early can never block the test.
    char inName[] = "/tmp/tarvosk-input-XXXXXX";
    const int inFd = mkstemp(inName);
    if (inFd < 0 || write(inFd, text.data(), text.size()) != static_cast<ssize_t>(text.size())) std::abort();
    // The child shares this file offset; without the rewind it would start at the end and read
    // nothing.
    lseek(inFd, 0, SEEK_SET);
    // The name goes at once, but the data lives on while a descriptor is open, so no file is left
    // behind.
    unlink(inName);

    int outPipe[2], errPipe[2];
    if (pipe(outPipe) != 0 || pipe(errPipe) != 0) std::abort();
    const pid_t pid = spawn(buildPath(program), args, inFd, outPipe, errPipe, addressSpaceLimit);
    close(inFd);
    // While the test holds a write end open, its reads would never see the end of the output.
    close(outPipe[1]);
    close(errPipe[1]);

    // Both outputs until they end or the time runs out.
    EngineRun run;
    std::string out;
    const Clock::time_point deadline = Clock::now() + std::chrono::seconds(ProcessSeconds);
    pollfd fds[2] = {{outPipe[0], POLLIN, 0}, {errPipe[0], POLLIN, 0}};
    int open = 2;
    // Both pipes are drained in one loop, since a child blocked on a full error pipe would never
    // finish its output.
    while (open > 0) {
        const int left = milliseconds(deadline - Clock::now());
        if (left == 0) {
            run.timedOut = true;
            break;
        }
        if (poll(fds, 2, left) < 0 && errno != EINTR) break;
        for (pollfd& f : fds) {
            if (f.fd < 0 || !(f.revents & (POLLIN | POLLHUP | POLLERR))) continue;
            char buf[65536];
            const ssize_t n = read(f.fd, buf, sizeof buf);
            if (n > 0) {
                (f.fd == outPipe[0] ? out : run.errors).append(buf, static_cast<std::size_t>(n));
            } else {
                // poll skips negative descriptors, so a finished pipe no longer wakes the loop.
                f.fd = -1;
                --open;
            }
        }
    }
    if (run.timedOut) kill(pid, SIGKILL);
    close(outPipe[0]);
    close(errPipe[0]);
    int status = 0;
    waitpid(pid, &status, 0);
    run.status = exitStatus(status);
    splitLines(out, run.lines);
    if (run.timedOut)
        ADD_FAILURE() << program << " still running after " << ProcessSeconds << " s, killed\n"
                      << transcript(input, run.lines);
    return run;
}

// Searches from the end for the last "info time" line with a pv and returns the number after
// "nodes ", or -1 when there is no such line.
long long finalNodes(const std::vector<std::string>& lines) {
    for (auto it = lines.rbegin(); it != lines.rend(); ++it)
        if (it->rfind("info time", 0) == 0 && it->find(" pv ") != std::string::npos)
            return std::stoll(it->substr(it->find("nodes ") + 6));
    return -1;
}

EngineSession::EngineSession(const std::string& program) {
    int inPipe[2], outPipe[2];
    if (pipe(inPipe) != 0 || pipe(outPipe) != 0) std::abort();
    // The test's end of the input pipe must not reach the child.
    fcntl(inPipe[1], F_SETFD, FD_CLOEXEC);
    fcntl(outPipe[0], F_SETFD, FD_CLOEXEC);
    pid_ = spawn(buildPath(program), {}, inPipe[0], outPipe, nullptr, 0);
    close(inPipe[0]);
    close(outPipe[1]);
    in_ = inPipe[1];
    out_ = outPipe[0];
    // Writing to a child that has gone then fails with an error that send reports, instead of
    // killing the test process.
    signal(SIGPIPE, SIG_IGN);
}

EngineSession::~EngineSession() {
    if (pid_ > 0) finish(std::chrono::seconds(2));
    if (out_ >= 0) close(out_);
}

void EngineSession::send(const std::string& line) {
    sent_.push_back(line);
    const std::string text = line + "\n";
    if (in_ < 0 || write(in_, text.data(), text.size()) != static_cast<ssize_t>(text.size()))
        ADD_FAILURE() << "cannot send " << line << "\n" << transcript();
}

// Returns true when bytes came in, even if they complete no line; the rest waits in pending_.
// False means timeout, end of output or an error.
bool EngineSession::readSome(Clock::time_point deadline) {
    pollfd f{out_, POLLIN, 0};
    const int left = milliseconds(deadline - Clock::now());
    if (left == 0 || poll(&f, 1, left) <= 0) return false;
    char buf[65536];
    const ssize_t n = read(out_, buf, sizeof buf);
    if (n <= 0) return false;
    pending_.append(buf, static_cast<std::size_t>(n));
    std::size_t end;
    while ((end = pending_.find('\n')) != std::string::npos) {
        lines_.push_back(pending_.substr(0, end));
        pending_.erase(0, end + 1);
    }
    return true;
}

bool EngineSession::waitFor(const std::string& prefix, std::chrono::milliseconds limit) {
    const Clock::time_point deadline = Clock::now() + limit;
    // Lines already collected before the call do not count, only those read from here on.
    std::size_t seen = lines_.size();
    for (;;) {
        for (; seen < lines_.size(); ++seen)
            if (lines_[seen].rfind(prefix, 0) == 0) return true;
        if (!readSome(deadline)) return false;
    }
}

int EngineSession::finish(std::chrono::milliseconds limit) {
    // End of input is what tells the child to stop; its output is then drained so that it cannot
    // block on a full pipe.
    if (in_ >= 0) close(in_);
    in_ = -1;
    const Clock::time_point deadline = Clock::now() + limit;
    while (readSome(deadline)) {
    }
    int status = 0;
    while (waitpid(pid_, &status, WNOHANG) == 0) {
        if (Clock::now() >= deadline) {
            kill(pid_, SIGKILL);
            waitpid(pid_, &status, 0);
            // Marks the child as reaped, so the destructor does not call finish again.
            pid_ = -1;
            return -1;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    pid_ = -1;
    return exitStatus(status);
}

// A last line without a newline is kept, and empty lines stay: "a\n\nb" gives "a", "" and "b".
void splitLines(const std::string& out, std::vector<std::string>& lines) {
    std::size_t start = 0;
    while (start < out.size()) {
        std::size_t end = out.find('\n', start);
        if (end == std::string::npos) end = out.size();
        lines.push_back(out.substr(start, end - start));
        start = end + 1;
    }
}

}  // namespace testsupport
