#pragma once

// How the process ends: after a failure it can't go on from, and in order
// after the event loop. Safe from any thread.

#include <string_view>

namespace tessaravine::app {

// Ends the process in order after a failure it can't go on from: the message
// goes to standard error as one line, both standard streams are flushed and
// the process exits with code 101. Worker threads are not joined: nothing
// they hold needs an orderly end, and running static destructors under them
// would be the unsafe part.
[[noreturn]] void fatal(std::string_view message);

// Like fatal(), with ": " and the error's diagnostic text after the message.
[[noreturn]] void fatal(std::string_view message, std::string_view detail);

// Flushes the standard streams and the logger, then ends the process with
// `code` without running static destructors (see fatal()).
[[noreturn]] void exit_process(int code);

}  // namespace tessaravine::app
