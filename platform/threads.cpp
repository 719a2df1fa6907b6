#include "platform/threads.h"

#include <chrono>
#include <map>
#include <memory>
#include <mutex>
#include <system_error>
#include <thread>

namespace platform {

namespace {
// A thread still in the table when the process ends through exit() (the
// program's orderly end joins its worker first) is let go: destroying it
// joinable would call std::terminate, and joining it could wait on a
// blocked send while the process is ending anyway.
struct ThreadTable {
    std::map<int32_t, std::thread> threads;
    ~ThreadTable() { detach_all_threads(); }
};

std::mutex g_threads_mutex;
ThreadTable g_threads;
int32_t g_next_thread = 1;

std::mutex g_sections_mutex;
std::map<int32_t, std::shared_ptr<std::recursive_mutex>> g_sections;
int32_t g_next_handle = 0x1000;

std::shared_ptr<std::recursive_mutex> find_section(int32_t handle) {
    std::lock_guard<std::mutex> lock(g_sections_mutex);
    auto it = g_sections.find(handle);
    return it == g_sections.end() ? nullptr : it->second;
}
}  // namespace

void sleep_ms(int ms) {
    if (ms > 0) std::this_thread::sleep_for(std::chrono::milliseconds(ms));
}

bool start_thread(ThreadRoutine routine, std::atomic<int32_t>& handle) {
    std::lock_guard<std::mutex> lock(g_threads_mutex);
    const int32_t id = g_next_thread++;
    try {
        g_threads.threads.emplace(id, std::thread(routine));
    } catch (const std::system_error&) {
        return false;
    }
    handle = id;
    return true;
}

void join_thread(int32_t handle) {
    std::thread thread;
    {
        std::lock_guard<std::mutex> lock(g_threads_mutex);
        auto it = g_threads.threads.find(handle);
        if (it == g_threads.threads.end() || it->second.get_id() == std::this_thread::get_id()) return;
        thread = std::move(it->second);
        g_threads.threads.erase(it);
    }
    thread.join();
}

void detach_all_threads() {
    std::lock_guard<std::mutex> lock(g_threads_mutex);
    for (auto& entry : g_threads.threads)
        if (entry.second.joinable()) entry.second.detach();
    g_threads.threads.clear();
}

int32_t create_critical_section() {
    std::lock_guard<std::mutex> lock(g_sections_mutex);
    int32_t handle = g_next_handle++;
    g_sections[handle] = std::make_shared<std::recursive_mutex>();
    return handle;
}

void enter_critical_section(int32_t handle) {
    if (auto section = find_section(handle)) section->lock();
}

void leave_critical_section(int32_t handle) {
    if (auto section = find_section(handle)) section->unlock();
}

void delete_all_critical_sections() {
    std::lock_guard<std::mutex> lock(g_sections_mutex);
    g_sections.clear();
}

}  // namespace platform
