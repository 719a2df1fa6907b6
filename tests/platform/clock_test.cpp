// The date-time text of log entries.
#include <gtest/gtest.h>

#include "platform/clock.h"

TEST(DateTimeText, TrailingZeroFieldsAreLeftOut) {
    struct Case {
        platform::DateTime when;
        const char* text;
    };
    // Fields are dropped only from the end while they are zero, so {0, 0, 7} still writes "0时0分7秒"
    // and {9, 0, 0} stops at "9时".
    const Case cases[] = {
        {{2024, 1, 5, 9, 3, 7}, "2024年1月5日9时3分7秒"},
        {{2024, 1, 5, 9, 3, 0}, "2024年1月5日9时3分"},
        {{2024, 1, 5, 9, 0, 0}, "2024年1月5日9时"},
        {{2024, 1, 5, 0, 0, 0}, "2024年1月5日"},
        {{2024, 1, 5, 0, 0, 7}, "2024年1月5日0时0分7秒"},
        {{2024, 1, 5, 14, 0, 30}, "2024年1月5日14时0分30秒"},
        {{2024, 12, 31, 23, 59, 59}, "2024年12月31日23时59分59秒"},
        {{2024, 1, 5, 0, 30, 0}, "2024年1月5日0时30分"},
    };
    // The text is turned into UTF-8 before it is compared with the literals.
    for (const auto& c : cases) EXPECT_EQ(platform::to_utf8(platform::to_text(c.when)), c.text);
}

TEST(Clock, ReadsTheLocalTime) {
    platform::DateTime t = platform::now();
    EXPECT_GE(t.year, 2024);
    EXPECT_GE(t.month, 1);
    EXPECT_LE(t.month, 12);
    EXPECT_LE(t.second, 60);
    // Until it is set back to nullptr, now() returns the function's fixed time. Otherwise later
    // tests would read 2001.
    platform::set_clock_for_testing([] { return platform::DateTime{2001, 2, 3, 4, 5, 6}; });
    EXPECT_EQ(platform::now().year, 2001);
    platform::set_clock_for_testing(nullptr);
    EXPECT_GE(platform::now().year, 2024);
}
