#pragma once

// The host's logging set-up and the start banner of its log file. For the
// main thread at start-up.

namespace tessaravine::host {

inline constexpr const char* kLogTarget = "tessaravine_native_host";

// Sets up the logger (stderr, errors only unless TESSARAVINE_LOG says more).
void init_host_logging();

// Appends "\n=== Native Host 启动: <UTC time> ===\n" to native_host.log in
// the data folder. Creates the file (0600) but never the folder; every
// failure is ignored.
void write_start_banner();

}  // namespace tessaravine::host
