// Threads, critical sections and sleeping.
#pragma once

#include <cstdint>

namespace platform {

// The calling thread sleeps at least `ms` milliseconds.
void sleep_ms(int ms);

// Critical sections are named by handles. The runtime keeps every section it
// created until its shutdown; entering or leaving a handle it did not create
// does nothing. Sections are re-entrant for the thread that holds them.
int32_t create_critical_section();
void enter_critical_section(int32_t handle);
void leave_critical_section(int32_t handle);

// Deletes every critical section (the runtime's shutdown, after the exit routines).
void delete_all_critical_sections();

}  // namespace platform
