#pragma once

// Who is at the other end of an accepted loopback TCP connection. The local
// HTTP API and the notice listener serve only the OS user the app runs as, so
// another account on the machine can't read the token or the collection.
// Stateless and safe to call from any thread.

namespace tessaravine::app::platform {

// Whether the socket that connected to the accepted socket `fd` belongs to
// the user this process runs as. On Linux the owner is read from
// /proc/net/tcp and /proc/net/tcp6; a peer that can't be found there (gone
// already, or the tables unreadable) counts as another user.
bool peer_is_same_user(int fd);

}  // namespace tessaravine::app::platform
