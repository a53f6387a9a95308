#pragma once

// Starting programs on Windows: where the running one is, and the command
// line that hands another its arguments.

#include <filesystem>
#include <optional>
#include <string>

namespace tessaravine::app::platform::windows {

// The full path of the running program; none when the system cannot say
// (GetLastError() tells why).
std::optional<std::filesystem::path> running_program();

// Quotes one argument of a command line the way the C runtime reads it back.
std::wstring quote_argument(const std::wstring& argument);

}  // namespace tessaravine::app::platform::windows
