// Threads, critical sections and sleeping.
#pragma once

#include <atomic>
#include <cstdint>

namespace platform {

// The calling thread sleeps at least `ms` milliseconds.
void sleep_ms(int ms);

// Threads are named by handles (never 0). start_thread creates a thread that
// runs `routine` at once and stores its handle in `handle` once the thread
// exists; false (nothing stored) when no thread can be made. A thread ends
// when its routine returns: there is no way to end one from outside, so a
// long routine checks a request of its own and returns.
using ThreadRoutine = void (*)();
bool start_thread(ThreadRoutine routine, std::atomic<int32_t>& handle);
// Waits for the thread to end and forgets its handle. A handle that names
// no thread (0, already joined, the calling thread itself) does nothing.
// A thread never joined is let go when the process ends through exit().
void join_thread(int32_t handle);
// Lets every thread not yet joined go (detached) and forgets its handle: for
// a process that ends now and must not wait for a thread that may be blocked.
void detach_all_threads();

// Critical sections are named by handles. The runtime keeps every section it
// created until its shutdown; entering or leaving a handle it did not create
// does nothing. Sections are re-entrant for the thread that holds them.
int32_t create_critical_section();
void enter_critical_section(int32_t handle);
void leave_critical_section(int32_t handle);

// Deletes every critical section (the runtime's shutdown, after the exit routines).
void delete_all_critical_sections();

}  // namespace platform
