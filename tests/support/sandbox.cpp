/*
 * Builds the environment for an app started without a display, and reads files, writes them and
 * reports their permissions for the tests.
 */
#include "tests/support/sandbox.h"

#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <sstream>
#include <stdexcept>

namespace tessaravine::testing {
namespace fs = std::filesystem;

std::map<std::string, std::string> headless_app_env(const fs::path& base) {
  auto env = user_folders_under(base);
  // Set empty rather than left out: Process lays its map over the test's own environment, so a
  // missing name would let the real display through.
  env["DISPLAY"] = "";
  env["WAYLAND_DISPLAY"] = "";
  env["LANGUAGE"] = "en_US";
  return env;
}

unsigned mode_of(const fs::path& path) {
  struct stat info {};
  if (::stat(path.c_str(), &info) != 0) return 0;
  // Drops the file type bits: 0100600 becomes 0600.
  return info.st_mode & 0777;
}

std::string read_file(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream out;
  out << in.rdbuf();
  return out.str();
}

void write_file(const fs::path& path, const std::string& content) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << content;
  if (!out) throw std::runtime_error("cannot write " + path.string());
}

}  // namespace tessaravine::testing
