#pragma once

// Files and folders for the tests: the headless environment of the app and
// whole-file reads and writes. Stateless; safe from any thread.

#include <filesystem>
#include <map>
#include <string>

#include "tests/support/folders.h"

namespace tessaravine::testing {

// The folders of user_folders_under plus no display and English: how the
// tests start the app.
std::map<std::string, std::string> headless_app_env(const std::filesystem::path& base);

std::string read_file(const std::filesystem::path& path);
void write_file(const std::filesystem::path& path, const std::string& content);
// The permission bits of a file or folder; 0 when there is none.
unsigned mode_of(const std::filesystem::path& path);

}  // namespace tessaravine::testing
