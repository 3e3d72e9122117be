// Runs a program of the build (the engine by default) with lines on its
// standard input and collects its output lines and exit status.
#pragma once

#include <chrono>
#include <string>
#include <vector>

#include "support/watchdog.h"

namespace testsupport {

struct EngineRun {
    std::vector<std::string> lines;  // standard output, split at newlines
    int status = -1;                 // exit status, or 128 + signal
    std::string errors;              // standard error
    bool timedOut = false;           // killed by the time limit of the run
};

// Longest time a program run may take (seconds) before it is killed and the
// test fails with its transcript.
constexpr int ProcessSeconds = 20 * SlowBuildFactor;

// `rawInput` goes first, unchanged; `input` follows, each line ended by a
// newline; closing the input afterwards gives the program its end of input.
// A non-zero addressSpaceLimit (bytes) caps the program's memory. A program
// still running after ProcessSeconds is killed: the test fails with the
// input and the output so far, and the run has timedOut set.
EngineRun runEngine(const std::vector<std::string>& input, const std::string& program = "tarvosk",
                    const std::vector<std::string>& args = {}, const std::string& rawInput = "",
                    long long addressSpaceLimit = 0);

// The lines of a program's output, split at newlines (a last line without
// one included).
void splitLines(const std::string& out, std::vector<std::string>& lines);

// The input lines and the output lines of a run, for failure messages.
std::string transcript(const std::vector<std::string>& input, const std::vector<std::string>& output);

// An engine process driven line by line: lines are sent when the test
// chooses and the output is read with a deadline, so that a test can act
// while a search runs (time it, stop it). Every wait has a limit; a process
// still running at the end is killed.
class EngineSession {
public:
    explicit EngineSession(const std::string& program = "tarvosk");
    ~EngineSession();
    EngineSession(const EngineSession&) = delete;
    EngineSession& operator=(const EngineSession&) = delete;

    void send(const std::string& line);
    // Reads until a line starting with `prefix` arrives (true) or the time
    // runs out or the output ends (false). Every line read is kept.
    bool waitFor(const std::string& prefix, std::chrono::milliseconds limit);
    // Closes the input and waits for the exit status (-1 when it had to be killed).
    int finish(std::chrono::milliseconds limit = std::chrono::seconds(ProcessSeconds));
    const std::vector<std::string>& lines() const { return lines_; }
    // What was sent and what came back, for failure messages.
    std::string transcript() const { return testsupport::transcript(sent_, lines_); }

private:
    bool readSome(std::chrono::steady_clock::time_point deadline);
    int pid_ = -1, in_ = -1, out_ = -1;
    std::string pending_;
    std::vector<std::string> lines_, sent_;
};

// The node count of the last principal-variation line of an engine's
// output (the final report of its last search); -1 when there is none.
long long finalNodes(const std::vector<std::string>& lines);

// Path of a program in the build folder (an absolute path stays as it is).
std::string buildPath(const std::string& program);

}  // namespace testsupport
