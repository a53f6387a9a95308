#pragma once

// Where the programs keep their data: the user's roaming folder and the data
// folder inside it. Reads the environment on each call; safe from any thread
// while nobody changes the environment.

#include <filesystem>
#include <optional>

namespace tessaravine {

// The current user's roaming application-data folder: $XDG_DATA_HOME when it
// is set to an absolute path, else $HOME/.local/share when HOME is an
// absolute path, else none.
std::optional<std::filesystem::path> roaming_data_folder();

// The per-user data folder: <roaming>/com.tessaravine.app, or
// com.tessaravine.app.dev in development mode. Not created here. Without a
// roaming folder the program cannot keep its data: it prints one line to
// stderr and exits with code 101.
std::filesystem::path data_dir(bool is_dev);

// The folder name of the data folder for a mode.
const char* data_folder_name(bool is_dev);

}  // namespace tessaravine
