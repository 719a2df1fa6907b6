// The machine's own IPv4 addresses.
#pragma once

#include <functional>
#include <vector>

#include "platform/text.h"

namespace platform {

// The machine's IPv4 addresses as dotted texts, found by resolving the host's
// name, in the resolver's order, at most ten; none when the name cannot be
// read or resolved.
std::vector<Text> get_local_ip_list();

// Replaces the resolver's answer (before the cap of ten), for tests; an empty
// function restores the real lookup.
void set_host_addresses_for_testing(std::function<std::vector<Text>()> source);

}  // namespace platform
