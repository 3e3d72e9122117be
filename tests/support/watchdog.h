// Nothing in the suite may hang. A test that runs past its time limit ends
// the test program at once, with its name and what it was doing on standard
// error, instead of leaving it to the test runner's much later timeout:
// every test gets a watchdog of its own (PerTestSeconds; the whole-build
// tests more), and a test may keep a narrower one around one step (a search,
// a process run) that says what was running.
#pragma once

#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <string>
#include <thread>

namespace testsupport {

// The sanitizer builds run several times slower: their limits are scaled.
#ifdef TARVOSK_SANITIZED
constexpr int SlowBuildFactor = 4;
#else
constexpr int SlowBuildFactor = 1;
#endif

// The time limit of one test (of a whole-build test: WholeBuildSeconds).
constexpr int PerTestSeconds = 30 * SlowBuildFactor;
constexpr int WholeBuildSeconds = 110;

// Fails the test program when it is not disarmed in time: prints
// "watchdog: <what> still running after <n> ms", then what `describe`
// returns (a transcript), and aborts.
class Watchdog {
public:
    Watchdog(std::chrono::milliseconds limit, std::string what, std::function<std::string()> describe = {});
    ~Watchdog();
    Watchdog(const Watchdog&) = delete;
    Watchdog& operator=(const Watchdog&) = delete;

private:
    std::mutex mutex_;
    std::condition_variable wake_;
    bool disarmed_ = false;
    std::thread thread_;
};

// Gives the running test a new time limit, from now (a long stress run).
void allowTestSeconds(int seconds);

}  // namespace testsupport
