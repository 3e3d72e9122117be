#include "support/run_engine.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>

namespace testsupport {

std::string buildPath(const std::string& program) {
    return program.rfind('/', 0) == 0 ? program : std::string(TARVOSK_BINARY_DIR) + "/" + program;
}

namespace {
std::string readAll(int fd) {
    std::string out;
    char buf[65536];
    ssize_t n;
    while ((n = read(fd, buf, sizeof buf)) > 0) out.append(buf, static_cast<std::size_t>(n));
    return out;
}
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
    lseek(inFd, 0, SEEK_SET);
    unlink(inName);

    int outPipe[2], errPipe[2];
    if (pipe(outPipe) != 0 || pipe(errPipe) != 0) std::abort();
    const std::string path = buildPath(program);
    const pid_t pid = fork();
    if (pid == 0) {
        if (addressSpaceLimit > 0) {
            const rlimit limit{static_cast<rlim_t>(addressSpaceLimit), static_cast<rlim_t>(addressSpaceLimit)};
            setrlimit(RLIMIT_AS, &limit);
        }
        dup2(inFd, 0);
        dup2(outPipe[1], 1);
        dup2(errPipe[1], 2);
        close(outPipe[0]);
        close(errPipe[0]);
        std::vector<char*> argv;
        argv.push_back(const_cast<char*>(path.c_str()));
        for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
        argv.push_back(nullptr);
        execv(path.c_str(), argv.data());
        _exit(127);
    }
    close(inFd);
    close(outPipe[1]);
    close(errPipe[1]);
    // Standard error is small; read it after the output.
    EngineRun run;
    const std::string out = readAll(outPipe[0]);
    run.errors = readAll(errPipe[0]);
    close(outPipe[0]);
    close(errPipe[0]);
    int status = 0;
    waitpid(pid, &status, 0);
    run.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);

    std::size_t start = 0;
    while (start < out.size()) {
        std::size_t end = out.find('\n', start);
        if (end == std::string::npos) end = out.size();
        run.lines.push_back(out.substr(start, end - start));
        start = end + 1;
    }
    return run;
}

long long finalNodes(const std::vector<std::string>& lines) {
    for (auto it = lines.rbegin(); it != lines.rend(); ++it)
        if (it->rfind("info time", 0) == 0 && it->find(" pv ") != std::string::npos)
            return std::stoll(it->substr(it->find("nodes ") + 6));
    return -1;
}

}  // namespace testsupport
