// The runtime's clock: local date and time in whole seconds.
#pragma once

#include <functional>

#include "platform/text.h"

namespace platform {

struct DateTime {
    int year = 0;
    int month = 1;   // 1..12
    int day = 1;     // 1..31
    int hour = 0;    // 0..23
    int minute = 0;  // 0..59
    int second = 0;  // 0..59
};

// The current local date and time; every field from one reading of the clock.
DateTime now();

// The date-time text, e.g. "2024年1月5日9时3分7秒"; the time part is
// shortened when its trailing fields are zero ("9时3分", "9时", nothing).
Text to_text(const DateTime& value);

// Replaces the clock, for tests; an empty function restores the real one.
void set_clock_for_testing(std::function<DateTime()> clock);

}  // namespace platform
