/*
 * Lists the machine's IPv4 addresses by resolving its own host name, or from a test source when
 * one is set, and keeps at most ten. The source is copied under a mutex and called unlocked.
 */
#include "platform/host.h"

#include <arpa/inet.h>
#include <netdb.h>
#include <sys/socket.h>
#include <unistd.h>

#include <climits>
#include <mutex>

namespace platform {

namespace {
std::mutex g_source_mutex;
std::function<std::vector<Text>()> g_test_source;

std::vector<Text> resolve_host_name() {
    std::vector<Text> out;
    char name[HOST_NAME_MAX + 1] = {};
    // Passing one byte less than the buffer keeps its last zero, so the name stays terminated even
    // when gethostname truncates it.
    if (gethostname(name, sizeof name - 1) != 0) return out;
    addrinfo hints{};
    hints.ai_family = AF_INET;
    hints.ai_socktype = SOCK_STREAM;  // one entry per address, not per socket type
    addrinfo* found = nullptr;
    if (getaddrinfo(name, nullptr, &hints, &found) != 0) return out;
    for (addrinfo* a = found; a != nullptr; a = a->ai_next) {
        char text[INET_ADDRSTRLEN] = {};
        auto* in = reinterpret_cast<sockaddr_in*>(a->ai_addr);
        if (inet_ntop(AF_INET, &in->sin_addr, text, sizeof text)) out.emplace_back(text);
    }
    freeaddrinfo(found);
    return out;
}
}  // namespace

std::vector<Text> get_local_ip_list() {
    std::function<std::vector<Text>()> source;
    {
        std::lock_guard<std::mutex> lock(g_source_mutex);
        // Copying the function lets it run outside the lock, so a source that itself calls
        // set_host_addresses_for_testing does not block on the mutex.
        source = g_test_source;
    }
    std::vector<Text> list = source ? source() : resolve_host_name();
    // Example: twelve resolved addresses keep the first ten, in resolver order.
    if (list.size() > 10) list.resize(10);
    return list;
}

void set_host_addresses_for_testing(std::function<std::vector<Text>()> source) {
    std::lock_guard<std::mutex> lock(g_source_mutex);
    g_test_source = std::move(source);
}

}  // namespace platform
