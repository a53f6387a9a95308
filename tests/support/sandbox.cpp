#include "tests/support/sandbox.h"

#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <sstream>
#include <stdexcept>

namespace tessaravine::testing {
namespace fs = std::filesystem;

TempDir::TempDir() {
  std::string pattern = (fs::temp_directory_path() / "tv-test-XXXXXX").string();
  if (!mkdtemp(pattern.data())) throw std::runtime_error("mkdtemp failed");
  path_ = pattern;
}

TempDir::~TempDir() {
  std::error_code ignored;
  fs::permissions(path_, fs::perms::owner_all, fs::perm_options::add, ignored);
  fs::remove_all(path_, ignored);
}

std::map<std::string, std::string> user_folders_under(const fs::path& base) {
  const std::pair<const char*, const char*> folders[] = {
      {"HOME", "home"}, {"XDG_DATA_HOME", "home/.local/share"}, {"XDG_CONFIG_HOME", "home/.config"},
      {"XDG_CACHE_HOME", "home/.cache"}, {"XDG_RUNTIME_DIR", "runtime"}};
  std::map<std::string, std::string> env;
  for (const auto& [variable, relative] : folders) {
    fs::create_directories(base / relative);
    env[variable] = (base / relative).string();
  }
  fs::permissions(base / "runtime", fs::perms::owner_all, fs::perm_options::replace);
  return env;
}

std::map<std::string, std::string> headless_app_env(const fs::path& base) {
  auto env = user_folders_under(base);
  env["DISPLAY"] = "";
  env["WAYLAND_DISPLAY"] = "";
  env["LANGUAGE"] = "en_US";
  return env;
}

fs::path isolate_user_folders() {
  static TempDir root;
  for (const auto& [variable, value] : user_folders_under(root.path())) setenv(variable.c_str(), value.c_str(), 1);
  return root.path();
}

fs::path make_data_folder(bool development) {
  const char* data_home = getenv("XDG_DATA_HOME");
  fs::path folder = fs::path(data_home ? data_home : "") / (development ? "com.tessaravine.app.dev" : "com.tessaravine.app");
  fs::create_directories(folder);
  fs::permissions(folder, fs::perms::owner_all, fs::perm_options::replace);
  return folder;
}

unsigned mode_of(const fs::path& path) {
  struct stat info {};
  if (::stat(path.c_str(), &info) != 0) return 0;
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
