// The texts of control-group memory limit files.
#include "base/platform.h"

#include <gtest/gtest.h>

namespace {

constexpr std::uint64_t None = ~std::uint64_t{0};

TEST(Platform, ControlGroupLimitTexts) {
    const struct {
        const char* text;
        std::uint64_t limit;
    } cases[] = {
        {"max\n", None},
        {"max", None},
        {"1073741824\n", 1ULL << 30},
        {"9223372036854771712\n", 9223372036854771712ULL},  // the cgroup v1 "no limit"
        {"0\n", 0},
        {"", None},
        {"\n", None},
        {"12k\n", None},
        {"99999999999999999999\n", None},
    };
    for (const auto& c : cases) EXPECT_EQ(base::memoryLimitOfText(c.text), c.limit) << c.text;
}

}  // namespace
