/*
 * Writes the message to stderr, flushes it, then ends the process at once, without running
 * destructors or atexit handlers.
 */
#include "native-host/fatal.h"

#include <cstdio>
#include <cstdlib>
#include <string>

namespace tessaravine::host {

void fatal(std::string_view message, std::string_view detail) {
  std::string line(message);
  if (!detail.empty()) line.append(": ").append(detail);
  line += '\n';
  std::fwrite(line.data(), 1, line.size(), stderr);
  std::fflush(stderr);
  std::_Exit(101);
}

}  // namespace tessaravine::host
