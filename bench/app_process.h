#pragma once

// Starting the desktop app from a benchmark: where its binary is, that its
// fixed ports are free, and a headless start with folders of its own.

#include <fcntl.h>
#include <spawn.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "tests/support/folders.h"
#include "tests/support/ports.h"

extern char** environ;

namespace tessaravine::bench {

// The first argument, else $TV_APP_BIN, else the build's app folder beside bench/.
inline std::filesystem::path app_binary(int argc, char** argv) {
  if (argc > 1) return argv[1];
  if (const char* bin = std::getenv("TV_APP_BIN")) return bin;
  return std::filesystem::canonical("/proc/self/exe").parent_path().parent_path() / "app" / "tessaravine_app";
}

// False, with the reason printed, when another program holds one of the
// app's fixed ports: a benchmark measures and drives only the app it started.
inline bool fixed_ports_free() {
  if (const int port = testing::taken_fixed_port(); port != 0) {
    std::fprintf(stderr, "%s\n", testing::port_taken_message(port).c_str());
    return false;
  }
  return true;
}

// Starts `app` without a display, its home and data folders under `root`, the
// log at errors only and its output dropped, with `extra_env` added ("NAME=value").
// The process id, or -1 when it could not be started.
inline pid_t spawn_headless_app(const std::filesystem::path& app, const std::filesystem::path& root,
                                const std::vector<std::string>& extra_env = {}) {
  std::vector<std::string> env_strings;
  for (char** e = environ; *e != nullptr; ++e) {
    std::string entry(*e);
    bool dropped = false;
    for (const char* drop : {"HOME=", "XDG_", "DISPLAY=", "WAYLAND_DISPLAY=", "TESSARAVINE_"}) {
      dropped = dropped || entry.rfind(drop, 0) == 0;
    }
    if (!dropped) env_strings.push_back(entry);
  }
  for (const auto& [variable, value] : testing::user_folders_under(root)) env_strings.push_back(variable + "=" + value);
  env_strings.push_back("TESSARAVINE_LOG=error");
  env_strings.insert(env_strings.end(), extra_env.begin(), extra_env.end());
  std::vector<char*> envp;
  for (auto& s : env_strings) envp.push_back(s.data());
  envp.push_back(nullptr);
  std::string program = app.string();
  char* argv[] = {program.data(), nullptr};
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  pid_t pid = 0;
  if (posix_spawn(&pid, program.c_str(), &actions, nullptr, argv, envp.data()) != 0) pid = -1;
  posix_spawn_file_actions_destroy(&actions);
  return pid;
}

}  // namespace tessaravine::bench
