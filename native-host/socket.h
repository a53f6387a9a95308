#pragma once

// The notice to a running desktop application that a bookmark was saved:
// one compact JSON object {"timestamp":..., "type":...} over a loopback TCP
// connection, then the connection is closed. Stateless; safe from any thread.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "shared/util/result.h"

namespace tessaravine::host {

// The production port first, then the development one.
inline const std::vector<std::uint16_t> kDesktopNoticePorts = {19527, 19529};

std::string build_host_notice(std::string_view event_type);

// Tries each port in turn (100 ms connect limit each); the first that
// accepts gets the notice and no later port is tried. Success when nobody
// listens; the write's failure when the write to an accepting port fails.
Result<void, std::string> notify_desktop_app(std::string_view event_type,
                                             const std::vector<std::uint16_t>& ports = kDesktopNoticePorts);

}  // namespace tessaravine::host
