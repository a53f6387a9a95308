#pragma once

// Writing a whole buffer to a connected socket. A peer that has gone away
// fails the write instead of raising SIGPIPE. Free functions with no state:
// safe from any thread, one writer per socket at a time.

#include <string_view>

namespace tessaravine {

// Sends all of `bytes`, resuming after short writes and interruptions.
// False when the connection fails first; errno then says why.
bool send_all(int fd, std::string_view bytes);

}  // namespace tessaravine
