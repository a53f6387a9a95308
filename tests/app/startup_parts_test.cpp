/*
 * Checks the parts that run before the window exists: building the application context on a
 * separate thread, handing a second launch over to the running instance, and writing the autostart
 * entry. The context test measures the builder thread from inside and compares what comes back.
 * The instance test keeps the first instance alive while a second tries to start in the same
 * folder. The autostart test works in a temporary configuration folder, which must be set before
 * the environment object is used.
 */
#include <gtest/gtest.h>
#include <pthread.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "app/platform/posix_env.h"
#include "app/core/app_context.h"
#include "app/shell/single_instance.h"
#include "tests/support/sandbox.h"

namespace tessaravine::app {
namespace {

// Puts XDG_CONFIG_HOME back when a test that moved it ends.
struct ConfigHome {
  // The variable may be unset, and a string can't be built from a null pointer, so it is tested
  // first. Unset is saved as empty, and the XDG rules treat the two alike.
  std::string saved = std::getenv("XDG_CONFIG_HOME") ? std::getenv("XDG_CONFIG_HOME") : "";
  ~ConfigHome() { setenv("XDG_CONFIG_HOME", saved.c_str(), 1); }
};

TEST(ContextThread, BuildsOnAnEightMebibyteStackAndHandsTheContextOver) {
  std::size_t stack = 0;
  std::thread::id builder_thread;
  auto context = build_context_on_thread([&] {
    pthread_attr_t attributes;
    // Asks for the attributes of the thread that runs the builder. The call fills in an attribute
    // object with resources of its own, so it is destroyed again below.
    pthread_getattr_np(pthread_self(), &attributes);
    pthread_attr_getstacksize(&attributes, &stack);
    pthread_attr_destroy(&attributes);
    builder_thread = std::this_thread::get_id();
    AppContext built = build_app_context();
    // A mark that only this builder sets, so finding it in the result proves that the very context
    // built on the thread was handed over.
    built.version = "from-builder";
    return built;
  });
  ASSERT_TRUE(context.ok());
  EXPECT_EQ(stack, 8u * 1024 * 1024);
  EXPECT_NE(builder_thread, std::this_thread::get_id());
  EXPECT_EQ(context->version, "from-builder");
  EXPECT_EQ(context->identifier, "com.tessaravine.app");
  EXPECT_EQ(context->main_window.width, 1200);
  EXPECT_EQ(context->main_window.min_height, 600);
}

TEST(ContextThread, FailingBuilderIsReportedNotRaised) {
  // The return type is spelled out because a body that only throws would otherwise be deduced as
  // void and not fit as a builder.
  auto context = build_context_on_thread([]() -> AppContext { throw std::runtime_error("broken"); });
  ASSERT_FALSE(context.ok());
  EXPECT_EQ(context.error().kind, ContextThreadError::Kind::Failed);
}

TEST(SingleInstance, SecondAcquireHandsItsArgumentsToTheFirst) {
  testing::TempDir dir;
  // The first instance has to stay alive for the whole test, since the second finds it through the
  // same folder and name.
  auto first = SingleInstance::acquire(dir.path(), "com.example", {"app"}, "/");
  ASSERT_NE(first, nullptr);
  std::mutex mutex;
  std::vector<std::string> received;
  std::string received_cwd;
  std::atomic<bool> called{false};
  first->listen([&](std::vector<std::string> arguments, std::string cwd) {
    std::lock_guard lock(mutex);
    received = std::move(arguments);
    received_cwd = std::move(cwd);
    // Set last and still under the lock, so whoever sees the flag and then takes the lock finds
    // both values complete.
    called = true;
  });
  // A null result tells the second process that its arguments were handed over and that it should
  // end.
  EXPECT_EQ(SingleInstance::acquire(dir.path(), "com.example", {"app", "--minimized"}, "/work"), nullptr);
  // The message arrives on another thread, so the test polls for up to two seconds (200 times 10
  // ms) and stops as soon as the flag is set.
  for (int i = 0; i < 200 && !called; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  ASSERT_TRUE(called);
  std::lock_guard lock(mutex);
  EXPECT_EQ(received, (std::vector<std::string>{"app", "--minimized"}));
  EXPECT_EQ(received_cwd, "/work");

  // Another name is another application.
  EXPECT_NE(SingleInstance::acquire(dir.path(), "com.other", {"app"}, "/"), nullptr);
}

TEST(Autostart, EntryStartsTheProgramMinimizedWithItsPathQuoted) {
  // The space is covered by the quotes around the path, but "$" and the quote character keep a
  // meaning inside them, so each gets a backslash. The flag stands outside the quotes as a
  // separate argument.
  EXPECT_EQ(platform::autostart_entry("/opt/Tessa ravine/$x\"app"),
            "[Desktop Entry]\nType=Application\nName=Tessaravine\n"
            "Exec=\"/opt/Tessa ravine/\\$x\\\"app\" --minimized\nTerminal=false\nX-GNOME-Autostart-enabled=true\n");
}

TEST(Autostart, EnableAndDisableTheUserEntry) {
  testing::TempDir dir;
  // Declared after the folder and so destroyed before it: the variable no longer points there when
  // the folder is removed.
  ConfigHome keep;
  setenv("XDG_CONFIG_HOME", dir.path().c_str(), 1);
  platform::PosixEnv env("com.tessaravine.app", {"app"});
  EXPECT_EQ(env.autostart_enabled().value(), false);
  ASSERT_TRUE(env.set_autostart(true).ok());
  EXPECT_EQ(env.autostart_enabled().value(), true);
  // The line break in the searched text shows that the flag ends its line in the written file.
  EXPECT_NE(testing::read_file(dir / "autostart/com.tessaravine.app.desktop").find(" --minimized\n"),
            std::string::npos);
  ASSERT_TRUE(env.set_autostart(false).ok());
  EXPECT_EQ(env.autostart_enabled().value(), false);
}

}  // namespace
}  // namespace tessaravine::app
