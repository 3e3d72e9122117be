/*
 * Runs a timer thread that aborts the whole test program unless its owner is destroyed in time. A
 * gtest listener, installed during static initialisation, keeps one such timer for the running
 * test, replaced at its start and dropped at its end. A test can swap in a new limit under the
 * same name.
 */
#include "support/watchdog.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <memory>

namespace testsupport {

Watchdog::Watchdog(std::chrono::milliseconds limit, std::string what, std::function<std::string()> describe) {
    thread_ = std::thread([this, limit, what = std::move(what), describe = std::move(describe)] {
        std::unique_lock<std::mutex> lock(mutex_);
        // The predicate is checked before waiting and after each wake, so an early disarm or
        // spurious wake-up does no harm; false means the limit passed.
        if (wake_.wait_for(lock, limit, [this] { return disarmed_; })) return;
        std::fprintf(stderr, "\nwatchdog: %s still running after %lld ms\n", what.c_str(),
                     static_cast<long long>(limit.count()));
        if (describe) std::fprintf(stderr, "%s\n", describe().c_str());
        std::fflush(stderr);
        std::abort();
    });
}

Watchdog::~Watchdog() {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        disarmed_ = true;
    }
    wake_.notify_all();
    thread_.join();
}

namespace {

// The watchdog of the running test.
std::unique_ptr<Watchdog> testDog;
std::string testName;

void armTestDog(int seconds) {
    // Disarms and joins the old timer first; assignment alone would start the new one while the
    // old still ran.
    testDog.reset();
    testDog = std::make_unique<Watchdog>(std::chrono::seconds(seconds), "test " + testName);
}

// Arms a watchdog for every test of the program.
class PerTestWatchdog : public testing::EmptyTestEventListener {
    void OnTestStart(const testing::TestInfo& test) override {
        const std::string suite = test.test_suite_name();
        testName = suite + "." + test.name();
        armTestDog(suite == "Make" ? WholeBuildSeconds : PerTestSeconds);
    }
    void OnTestEnd(const testing::TestInfo&) override { testDog.reset(); }
};

class InstallWatchdog : public testing::Environment {
    void SetUp() override { testing::UnitTest::GetInstance()->listeners().Append(new PerTestWatchdog); }
};

// gtest owns and deletes the environment, as it does the appended listener.
[[maybe_unused]] testing::Environment* const installed = testing::AddGlobalTestEnvironment(new InstallWatchdog);

}  // namespace

void allowTestSeconds(int seconds) { armTestDog(seconds); }

}  // namespace testsupport
