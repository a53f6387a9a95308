#pragma once

// Who is at the other end of an accepted loopback TCP connection. The local
// HTTP API and the notice listener serve only the OS user the app runs as, so
// another account on the machine can't read the token or the collection.
// Stateless and safe to call from any thread.

#include <sys/types.h>

#include <optional>

namespace tessaravine::app::platform {

// Whether the socket that connected to the accepted socket `fd` belongs to
// the user this process runs as. A peer whose owner can't be found (gone
// already, or no way to ask) counts as another user.
bool peer_is_same_user(int fd);

// The owner of the socket at the other end of the accepted loopback
// connection `fd`, asked of the kernel for exactly that connection through
// the socket diagnostics of netlink, so the cost does not grow with the
// connections the machine holds. Where netlink can't be used (a kernel or
// sandbox without it), the owner is read from the tables of every TCP
// socket in /proc/net/tcp and /proc/net/tcp6 instead: the same answer, at a
// cost that grows with the number of open connections. Nothing when the
// peer is not found either way.
std::optional<uid_t> peer_owner(int fd);

// The two ways apart, for tests: nothing also when the way is unavailable.
std::optional<uid_t> peer_owner_by_diag(int fd);
std::optional<uid_t> peer_owner_by_tables(int fd);

}  // namespace tessaravine::app::platform
