/*
 * Reads the local date and time, or a test clock when one is set, and formats a DateTime as text.
 * The mutex guards only the swap of the test clock.
 */
#include "platform/clock.h"

#include <ctime>
#include <mutex>

namespace platform {

namespace {
std::mutex g_clock_mutex;
std::function<DateTime()> g_test_clock;

DateTime read_system_clock() {
    std::time_t t = std::time(nullptr);
    std::tm local{};
    localtime_r(&t, &local);
    return DateTime{local.tm_year + 1900, local.tm_mon + 1, local.tm_mday,
                    local.tm_hour, local.tm_min, local.tm_sec};
}
}  // namespace

DateTime now() {
    std::function<DateTime()> clock;
    {
        std::lock_guard<std::mutex> lock(g_clock_mutex);
        // The function is copied under the lock and called outside it, so a test clock that calls
        // set_clock_for_testing cannot deadlock.
        clock = g_test_clock;
    }
    return clock ? clock() : read_system_clock();
}

void set_clock_for_testing(std::function<DateTime()> clock) {
    std::lock_guard<std::mutex> lock(g_clock_mutex);
    g_test_clock = std::move(clock);
}

Text to_text(const DateTime& v) {
    static const Text year = ansi("年"), month = ansi("月"), day = ansi("日");
    static const Text hour = ansi("时"), minute = ansi("分"), second = ansi("秒");
    Text out = std::to_string(v.year) + year + std::to_string(v.month) + month +
               std::to_string(v.day) + day;
    // The last non-zero field picks the time part: 9:00:07 shows all three fields, 9:03:00 hour
    // and minute, 9:00:00 the hour, midnight nothing.
    if (v.second != 0) {
        out += std::to_string(v.hour) + hour + std::to_string(v.minute) + minute +
               std::to_string(v.second) + second;
    } else if (v.minute != 0) {
        out += std::to_string(v.hour) + hour + std::to_string(v.minute) + minute;
    } else if (v.hour != 0) {
        out += std::to_string(v.hour) + hour;
    }
    return out;
}

}  // namespace platform
