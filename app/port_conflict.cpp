/*
 * Writes one line naming the occupied port to standard error.
 */
#include "app/port_conflict.h"

#include <cstdio>

namespace tessaravine::app {

void notify_port_conflict(std::uint16_t port) {
  std::fprintf(stderr, "Port %u is already in use\n", static_cast<unsigned>(port));
}

}  // namespace tessaravine::app
