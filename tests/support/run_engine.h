// Runs a program of the build (the engine by default) with lines on its
// standard input and collects its output lines and exit status.
#pragma once

#include <string>
#include <vector>

namespace testsupport {

struct EngineRun {
    std::vector<std::string> lines;  // standard output, split at newlines
    int status = -1;                 // exit status, or 128 + signal
    std::string errors;              // standard error
};

// `rawInput` goes first, unchanged; `input` follows, each line ended by a
// newline; closing the input
// afterwards gives the program its end of input. A non-zero
// addressSpaceLimit (bytes) caps the program's memory.
EngineRun runEngine(const std::vector<std::string>& input, const std::string& program = "tarvosk",
                    const std::vector<std::string>& args = {}, const std::string& rawInput = "",
                    long long addressSpaceLimit = 0);

// The node count of the last principal-variation line of an engine's
// output (the final report of its last search); -1 when there is none.
long long finalNodes(const std::vector<std::string>& lines);

// Path of a program in the build folder (an absolute path stays as it is).
std::string buildPath(const std::string& program);

}  // namespace testsupport
