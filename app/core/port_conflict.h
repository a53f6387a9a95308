#pragma once

// The notice that one of the app's fixed ports is taken by another program.
// Safe from any thread.

#include <cstdint>
#include <string>
#include <vector>

namespace tessaravine::app {

struct PortConflictNotice {
  std::string title;
  std::string body;
};

// The notice's texts: Chinese when the first preferred language begins with
// "zh", English otherwise; the socket-port body when `is_socket_port`, else
// the HTTP-port body.
PortConflictNotice port_conflict_notice(const std::vector<std::string>& languages, std::uint16_t port,
                                        bool is_socket_port);

// Tells the user, through a desktop notification (or the log when there is no
// display), that `port` is taken by another program: the HTTP port unless
// `is_socket_port`. Uses the platform services that set-up installed (see
// app/shell/app_handle.h); before that the notice goes to the log. Never fails.
void notify_port_conflict(std::uint16_t port, bool is_socket_port = false);

}  // namespace tessaravine::app
