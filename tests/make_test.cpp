// The Makefile's two ways to the engine alone: `make EXE=<path>`, as testing
// frameworks build engines (the Release engine, copied to the path), and
// `make run`, which builds nothing but the engine before it starts it. Each
// builds in a folder of its own under the build folder, kept between runs.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "support/run_engine.h"

namespace {

const std::string BinaryDir = TARVOSK_BINARY_DIR;

bool exists(const std::string& path) {
    struct stat s;
    return stat(path.c_str(), &s) == 0;
}

std::string fileText(const std::string& path) {
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// Runs make in the source folder with the arguments, outside the make that
// may be running the tests; its output goes to `log`.
int make(const std::string& arguments, const std::string& log, const std::string& input = "/dev/null") {
    const std::string command = "cd '" TARVOSK_SOURCE_DIR "' && env -u MAKEFLAGS -u MFLAGS -u MAKELEVEL make " +
                                arguments + " JOBS=2 <'" + input + "' >'" + log + "' 2>&1";
    return std::system(command.c_str());
}

std::vector<std::string> withoutSpeed(std::vector<std::string> lines) {
    if (!lines.empty()) lines.back() = lines.back().substr(0, lines.back().find(" nps "));
    return lines;
}

}  // namespace

TEST(Make, ExeBuildsTheReleaseEngineAloneAndCopiesIt) {
    const std::string dir = BinaryDir + "/make-exe";
    const std::string copy = BinaryDir + "/make-exe-copy/engine";
    std::system(("mkdir -p '" + BinaryDir + "/make-exe-copy' && rm -f '" + copy + "'").c_str());
    ASSERT_EQ(make("EXE='" + copy + "' EXE_BUILD='" + dir + "'", BinaryDir + "/make-exe.log"), 0)
        << fileText(BinaryDir + "/make-exe.log");
    ASSERT_TRUE(exists(copy));
    EXPECT_FALSE(exists(dir + "/tarvosk_tests"));
    EXPECT_FALSE(exists(dir + "/tarvosk-bench"));
    EXPECT_NE(fileText(dir + "/CMakeCache.txt").find("CMAKE_BUILD_TYPE:STRING=Release"), std::string::npos);

    // The copy is the engine, and benches on its own, far from the sources.
    const auto reply = testsupport::runEngine({"uci", "quit"}, copy);
    EXPECT_EQ(reply.status, 0);
    ASSERT_FALSE(reply.lines.empty());
    EXPECT_EQ(reply.lines.back(), "uciok");
    const auto bench = testsupport::runEngine({}, copy, {"bench", "3"});
    EXPECT_EQ(bench.status, 0);
    EXPECT_EQ(withoutSpeed(bench.lines), withoutSpeed(testsupport::runEngine({}, "tarvosk", {"bench", "3"}).lines));
}

TEST(Make, RunBuildsOnlyTheEngine) {
    const std::string dir = BinaryDir + "/make-run";
    const std::string input = BinaryDir + "/make-run.input";
    std::ofstream(input) << "isready\nquit\n";
    ASSERT_EQ(make("run BUILD='" + dir + "'", BinaryDir + "/make-run.log", input), 0)
        << fileText(BinaryDir + "/make-run.log");
    EXPECT_NE(fileText(BinaryDir + "/make-run.log").find("\nreadyok\n"), std::string::npos);
    EXPECT_TRUE(exists(dir + "/tarvosk"));
    EXPECT_FALSE(exists(dir + "/tarvosk_tests"));
    EXPECT_FALSE(exists(dir + "/tarvosk-perft"));
}
