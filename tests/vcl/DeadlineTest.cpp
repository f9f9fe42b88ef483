// A teardown with a deadline: one that returns goes on, one that hangs ends the process with
// success and says so.

#include "vcl/Deadline.h"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

namespace {

TEST(DeadlineDeathTest, AHangingTeardownEndsTheProcessAsItWouldHaveEnded)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    bool ran = false;
    vcl::WithDeadline(std::chrono::seconds(5), [&] { ran = true; });
    EXPECT_TRUE(ran) << "a teardown that returns is run once and the program goes on";
    EXPECT_EXIT(vcl::WithDeadline(std::chrono::milliseconds(100),
                                  [] { std::this_thread::sleep_for(std::chrono::hours(1)); }),
                ::testing::ExitedWithCode(0), "teardown did not return");
}

} // namespace
