// Threads at the end of the process.
#include "platform/threads.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>

namespace {

std::atomic<int32_t> ended_handle{0};
std::atomic<int32_t> running_handle{0};

// exit() with one thread that has ended and one that still runs, neither
// joined: the process ends with exit()'s code, not through std::terminate.
TEST(Threads, ThreadsNotJoinedAreLetGoWhenTheProcessExits) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            ASSERT_TRUE(platform::start_thread([] {}, ended_handle));
            ASSERT_TRUE(platform::start_thread(
                [] {
                    for (;;) platform::sleep_ms(1000);
                },
                running_handle));
            platform::sleep_ms(100);
            std::exit(3);
        },
        ::testing::ExitedWithCode(3), "");
}

}  // namespace
