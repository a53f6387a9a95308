#pragma once

// Children this process did not start itself. Call once, on the main thread,
// before the process starts any child of its own.

namespace tessaravine::app::platform {

// A restart re-executes the program in the same process, which keeps the
// children of the program it replaced (the web engine's helper processes).
// Nobody in the new program knows them, so when they end they would stay
// as zombies: each child there is now is waited for on a thread of its own.
// Returns the number of such children.
int reap_inherited_children();

}  // namespace tessaravine::app::platform
