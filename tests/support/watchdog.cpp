#include "support/watchdog.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <memory>

namespace testsupport {

Watchdog::Watchdog(std::chrono::milliseconds limit, std::string what, std::function<std::string()> describe) {
    thread_ = std::thread([this, limit, what = std::move(what), describe = std::move(describe)] {
        std::unique_lock<std::mutex> lock(mutex_);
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

// Arms a watchdog for every test of the program.
class PerTestWatchdog : public testing::EmptyTestEventListener {
    void OnTestStart(const testing::TestInfo& test) override {
        const std::string suite = test.test_suite_name();
        const int seconds = suite == "Make" ? WholeBuildSeconds : PerTestSeconds;
        dog_ =
            std::make_unique<Watchdog>(std::chrono::seconds(seconds), std::string("test ") + suite + "." + test.name());
    }
    void OnTestEnd(const testing::TestInfo&) override { dog_.reset(); }
    std::unique_ptr<Watchdog> dog_;
};

class InstallWatchdog : public testing::Environment {
    void SetUp() override { testing::UnitTest::GetInstance()->listeners().Append(new PerTestWatchdog); }
};

[[maybe_unused]] testing::Environment* const installed = testing::AddGlobalTestEnvironment(new InstallWatchdog);

}  // namespace

}  // namespace testsupport
