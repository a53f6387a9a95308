#pragma once

// The process and its start-up story: the runtime's workers, the single
// instance, the window or headless interface and the one-time set-up.
// Everything here runs on the main thread.

#include <string>
#include <vector>

#include "app/core/app_context.h"
#include "app/core/app_handle.h"

namespace tessaravine::app {

// The process entry: builds the shared runtime (worker threads running one
// io_context) and runs the application on it. Returns only the exit code of
// an orderly end.
int process_entry(int argc, char** argv);

// Logger, services, window or headless interface, single instance, set-up
// and the event loop.
int run(boost::asio::io_context& runtime, int argc, char** argv);

// The one-time set-up, run on the main thread when the event loop is ready.
// Returns the error of the one step it passes on; the other failures stop
// the process or are logged (see each step).
Result<void, std::string> setup_app(const AppHandle& app, const AppContext& context,
                                    const std::vector<std::string>& arguments);

// The database file in the data folder, which is created (0700) on the way.
std::filesystem::path app_db_path(const std::filesystem::path& data_dir);

// True when the process has a display to open windows on.
bool has_display();

}  // namespace tessaravine::app
