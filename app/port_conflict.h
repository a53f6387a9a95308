#pragma once

#include <cstdint>

namespace tessaravine::app {

// Tells the user, through a desktop notification (or the log when there is no
// display), that `port` is taken by another program. Never fails.
void notify_port_conflict(std::uint16_t port);

}  // namespace tessaravine::app
