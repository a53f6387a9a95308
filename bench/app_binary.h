#pragma once

// Where the benchmarks that start the desktop app find it: the first
// argument, else $TV_APP_BIN, else the build's app folder beside bench/.

#include <cstdlib>
#include <filesystem>

namespace tessaravine::bench {

inline std::filesystem::path app_binary(int argc, char** argv) {
  if (argc > 1) return argv[1];
  if (const char* bin = std::getenv("TV_APP_BIN")) return bin;
  return std::filesystem::canonical("/proc/self/exe").parent_path().parent_path() / "app" / "tessaravine_app";
}

}  // namespace tessaravine::bench
