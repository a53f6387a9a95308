/*
 * Checks how the desktop program registers its native messaging host: building the manifest text,
 * finding the host program near the running executable, and writing the manifest into the folders
 * of two browsers. The first two steps are tested alone, then together through
 * register_native_host_for, which has to find a program before it writes. Files live in a TempDir,
 * while XDG_CONFIG_HOME is shared by the whole process, so ConfigHome restores it.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <nlohmann/json.hpp>
#include <vector>

#include "app/shell/host_registration.h"
#include "tests/support/sandbox.h"

namespace tessaravine::app {
namespace {

// Puts XDG_CONFIG_HOME back when a test that moved it ends.
struct ConfigHome {
  // A copy is kept because the pointer from getenv may not outlive a later setenv.
  std::string saved = std::getenv("XDG_CONFIG_HOME") ? std::getenv("XDG_CONFIG_HOME") : "";
  ~ConfigHome() { setenv("XDG_CONFIG_HOME", saved.c_str(), 1); }
};

namespace fs = std::filesystem;
using testing::read_file;
using testing::TempDir;
using testing::write_file;

TEST(HostRegistration, ManifestFileForm) {
  // Keys come in alphabetical order with no final newline. Each backslash of the path is doubled
  // by JSON and again by the C++ literal, hence four here for one in the path.
  EXPECT_EQ(native_host_manifest_text(
                {"com.tessaravine.native_host", R"(C:\Program Files\T\tessaravine_native_host.exe)", false}),
            "{\n"
            "  \"allowed_origins\": [\n"
            "    \"chrome-extension://pcbnhakjmfgoedilpcbnhakjmfgoedil/\"\n"
            "  ],\n"
            "  \"description\": \"Tessaravine Native Host for Chrome Extension\",\n"
            "  \"name\": \"com.tessaravine.native_host\",\n"
            "  \"path\": \"C:\\\\Program Files\\\\T\\\\tessaravine_native_host.exe\",\n"
            "  \"type\": \"stdio\"\n"
            "}");
  // The development flag selects the other extension's origin. Non-ASCII text stays as it is,
  // while quotes are escaped.
  auto dev = native_host_manifest_text({"com.tessaravine.native_host.dev", "/opt/书签/\"host\"", true});
  EXPECT_NE(dev.find("chrome-extension://gamcjbnohpeklifdgamcjbnohpeklifd/"), std::string::npos);
  EXPECT_NE(dev.find(R"("path": "/opt/书签/\"host\"")"), std::string::npos);
}

// The tree grows as the test runs, and each expectation depends on the files made before it, so
// the order of the steps matters.
TEST(HostRegistration, FindsTheHostProgram) {
  TempDir dir;
  const fs::path root = dir / "src";
  const fs::path exe_dir = root / "build" / "app";  // two levels below the root build file
  const fs::path release = root / "build" / "native-host" / std::string(kNativeHostExecutable);
  const fs::path debug = root / "build-debug" / "native-host" / std::string(kNativeHostExecutable);
  fs::create_directories(exe_dir);
  write_file(root / "CMakeLists.txt", "");

  // The root build file is found here, but no build exists yet.
  EXPECT_EQ(find_native_host_binary(exe_dir, true), std::nullopt);
  fs::create_directories(release.parent_path());
  write_file(release, "");
  EXPECT_EQ(find_native_host_binary(exe_dir, true), release);
  fs::create_directories(debug.parent_path());
  write_file(debug, "");
  // Development mode prefers the debug build once there is one; before that it fell back to the
  // release build.
  EXPECT_EQ(find_native_host_binary(exe_dir, true), debug);
  EXPECT_EQ(find_native_host_binary(exe_dir, false), release);

  // Installed layout: the program beside the desktop one wins in both modes.
  const fs::path beside = exe_dir / std::string(kNativeHostExecutable);
  write_file(beside, "");
  EXPECT_EQ(find_native_host_binary(exe_dir, true), beside);
  EXPECT_EQ(find_native_host_binary(exe_dir, false), beside);

  // The nearest root build file ends the search even when one further up
  // would have a build.
  const fs::path nested = root / "build" / "nested";
  // The search from nested/bin stops at nested, which has no build, although root has a release
  // one.
  fs::create_directories(nested / "bin");
  write_file(nested / "CMakeLists.txt", "");
  EXPECT_EQ(find_native_host_binary(nested / "bin", false), std::nullopt);

  // At most the program's folder and four ancestors are searched.
  const fs::path deep = root / "build" / "a" / "b" / "c" / "d";
  // From d the four ancestors are c, b, a and build, so root is one too far. From c the fourth is
  // root itself, and its release build is found.
  fs::create_directories(deep);
  EXPECT_EQ(find_native_host_binary(deep, false), std::nullopt);
  EXPECT_EQ(find_native_host_binary(root / "build" / "a" / "b" / "c", false), release);
}

TEST(HostRegistration, WritesBothModesSideBySideAndRewritesTheSameBytes) {
  TempDir dir;
  ConfigHome keep;
  setenv("XDG_CONFIG_HOME", (dir / "config").c_str(), 1);
  const fs::path install = dir / "install";
  fs::create_directories(install);
  write_file(install / std::string(kNativeHostExecutable), "");
  const fs::path exe = install / "tessaravine_app";

  auto registered = register_native_host_for(exe, "com.tessaravine.native_host", false);
  ASSERT_TRUE(registered.ok()) << registered.error();
  // Google Chrome's folder and Chromium's, the same text in both.
  const std::vector<fs::path> both{dir / "config/google-chrome/NativeMessagingHosts/com.tessaravine.native_host.json",
                                   dir / "config/chromium/NativeMessagingHosts/com.tessaravine.native_host.json"};
  ASSERT_EQ(*registered, both);
  const std::string first = read_file(both[0]);
  EXPECT_EQ(read_file(both[1]), first);
  // The path goes through the JSON library so that it is quoted and escaped as in the manifest.
  EXPECT_NE(first.find("\"path\": " + nlohmann::json((install / std::string(kNativeHostExecutable)).string()).dump()),
            std::string::npos)
      << first;
  ASSERT_TRUE(register_native_host_for(exe, "com.tessaravine.native_host", false).ok());
  EXPECT_EQ(read_file(both[0]), first);

  // The development name gives separate files, so the two written earlier must survive.
  auto development = register_native_host_for(exe, "com.tessaravine.native_host.dev", true);
  ASSERT_TRUE(development.ok());
  ASSERT_EQ(development->size(), 2u);
  EXPECT_TRUE(fs::exists(both[0]) && fs::exists(both[1]));
  EXPECT_NE(read_file(development->back()).find("gamcjbnohpeklifdgamcjbnohpeklifd"), std::string::npos);

  auto missing = register_native_host_for(dir / "elsewhere" / "tessaravine_app", "n", false);
  ASSERT_FALSE(missing.ok());
  EXPECT_EQ(missing.error(), "找不到 Native Host 二进制文件");

  // The manifest folder can't be made: a file stands in its way.
  setenv("XDG_CONFIG_HOME", (dir / "blocked").c_str(), 1);
  // The host program can still be found through exe, so this failure comes from making the folder
  // and not from the search.
  fs::create_directories(dir / "blocked");
  write_file(dir / "blocked" / "google-chrome", "");
  auto blocked = register_native_host_for(exe, "n", false);
  ASSERT_FALSE(blocked.ok());
  EXPECT_TRUE(blocked.error().starts_with("创建 manifest 目录失败: ")) << blocked.error();
}

}  // namespace
}  // namespace tessaravine::app
