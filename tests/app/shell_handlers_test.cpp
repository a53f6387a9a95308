#include <gtest/gtest.h>

#include <boost/asio/executor_work_guard.hpp>
#include <boost/asio/io_context.hpp>
#include <chrono>
#include <thread>

#include "app/bridge.h"
#include "app/env_config.h"
#include "app/platform/page_bridge.h"
#include "app/platform/fake/fake_platform.h"
#include "app/plugin_commands.h"
#include "app/port_conflict.h"
#include "app/tray.h"
#include "app/window_rules.h"

namespace tessaravine::app {
namespace {

using nlohmann::json;
using platform::TrayClick;

// An application handle over the in-memory platform, with a runtime whose
// worker thread runs command bodies.
struct Harness {
  platform::FakeEnv env;
  platform::FakeUi ui;
  boost::asio::io_context runtime;
  boost::asio::executor_work_guard<boost::asio::io_context::executor_type> work{runtime.get_executor()};
  std::thread worker{[this] { runtime.run(); }};
  AppHandle app{std::make_shared<AppCore>(env, ui, runtime)};

  ~Harness() {
    work.reset();
    runtime.stop();
    worker.join();
  }

  // Waits until a posted reply has run on the "UI thread".
  template <class Pred>
  bool pump_until(Pred done) {
    for (int i = 0; i < 200 && !done(); ++i) {
      ui.run_posted();
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return done();
  }
};

class ShellHandlers : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { init_env_config("com.tessaravine.app"); }
  Harness h;
};

TEST_F(ShellHandlers, TrayMenuItems) {
  h.ui.visible = false;
  on_tray_menu_event(h.app, "show_window");
  EXPECT_TRUE(h.ui.visible);
  EXPECT_TRUE(h.ui.focused);

  // Showing failed: the focus is still tried.
  h.ui.focused = false;
  h.ui.show_error = "cannot show";
  on_tray_menu_event(h.app, "show_window");
  EXPECT_TRUE(h.ui.focused);

  on_tray_menu_event(h.app, "open");
  EXPECT_EQ(h.env.opened, std::vector<std::string>{"http://127.0.0.1:19528"});
  h.env.open_error = "no browser";
  on_tray_menu_event(h.app, "open");  // logged only

  on_tray_menu_event(h.app, "something-else");
  EXPECT_FALSE(h.ui.quit_code.has_value());
  h.ui.visible = false;
  on_tray_menu_event(h.app, "quit");
  EXPECT_EQ(h.ui.quit_code, 0);
}

TEST_F(ShellHandlers, TrayIconOnlyLeftReleaseShowsTheWindow) {
  const std::pair<TrayClick, bool> cases[] = {
      {{TrayClick::Button::Left, TrayClick::State::Up}, true},
      {{TrayClick::Button::Left, TrayClick::State::Down}, false},
      {{TrayClick::Button::Right, TrayClick::State::Up}, false},
      {{TrayClick::Button::Middle, TrayClick::State::Up}, false},
  };
  for (const auto& [click, shows] : cases) {
    h.ui.visible = false;
    h.ui.focused = false;
    on_tray_icon_event(h.app, click);
    EXPECT_EQ(h.ui.visible, shows);
    EXPECT_EQ(h.ui.focused, shows);
  }
  h.ui.window_exists = false;
  on_tray_icon_event(h.app, {TrayClick::Button::Left, TrayClick::State::Up});
  on_tray_menu_event(h.app, "show_window");
  EXPECT_FALSE(h.ui.focused);
}

TEST_F(ShellHandlers, SetupTrayInstallsTheLabelledMenu) {
  h.env.languages = {"zh_CN.UTF-8"};
  ASSERT_TRUE(setup_tray(h.app).ok());
  ASSERT_TRUE(h.ui.tray.has_value());
  EXPECT_EQ(h.ui.tray->tooltip, "Tessaravine");
  ASSERT_EQ(h.ui.tray->items.size(), 3u);
  EXPECT_EQ(h.ui.tray->items[0].label, "打开书签管理");
  h.ui.tray->on_menu("quit");
  EXPECT_EQ(h.ui.quit_code, 0);
}

TEST_F(ShellHandlers, CloseHidesAndSecondLaunchShows) {
  EXPECT_TRUE(on_close_requested(h.app));
  EXPECT_FALSE(h.ui.visible);
  focus_main_window(h.app, {"app", "--minimized"}, "/");
  EXPECT_TRUE(h.ui.visible);
  EXPECT_TRUE(h.ui.focused);
}

TEST_F(ShellHandlers, EmitReachesThePageAndRefusesUnwritablePayloads) {
  ASSERT_TRUE(h.app.emit("native-host-event", json{{"type", "bookmark_added"}, {"n", 1}}).ok());
  ASSERT_EQ(h.ui.events.size(), 1u);
  EXPECT_EQ(h.ui.events[0].first, "native-host-event");
  EXPECT_EQ(json::parse(h.ui.events[0].second), (json{{"type", "bookmark_added"}, {"n", 1}}));
  EXPECT_FALSE(h.app.emit("x", json("\xff\xfe")).ok());
  EXPECT_EQ(h.ui.events.size(), 1u);
}

TEST_F(ShellHandlers, BridgeRoutesCallsAndAnswersThroughTheUiThread) {
  CommandRegistry commands;
  std::thread::id body_thread;
  commands.add("echo", [&](const AppHandle&, const json& args) -> CommandResult {
    body_thread = std::this_thread::get_id();
    return args;
  });
  commands.add("fails", [](const AppHandle&, const json&) -> CommandResult {
    return command_error(AppError::not_found("空间不存在"));
  });
  commands.add("throws", [](const AppHandle&, const json&) -> CommandResult { throw std::runtime_error("boom"); });
  CommandRegistry plugins;
  plugins.add("plugin:x|y", [](const AppHandle&, const json&) -> CommandResult { return json("plugin"); });
  Bridge bridge(h.app, std::move(commands), std::move(plugins));

  struct Case {
    std::string name;
    json args;
    bool ok;
    json value;
  };
  const Case cases[] = {
      {"echo", json{{"spaceId", "s"}}, true, json{{"spaceId", "s"}}},
      {"echo", json(nullptr), true, json::object()},
      {"fails", json::object(), false, json{{"code", "NOT_FOUND"}, {"message", "空间不存在"}}},
      {"throws", json::object(), false, json("boom")},
      {"missing", json::object(), false, json("Command missing not found")},
      {"plugin:x|y", json::object(), true, json("plugin")},
      {"plugin:echo", json::object(), false, json("Command plugin:echo not found")},
  };
  for (const auto& c : cases) {
    std::optional<CommandResult> answer;
    bridge.invoke(c.name, c.args, [&](const CommandResult& result) { answer = result; });
    ASSERT_TRUE(h.pump_until([&] { return answer.has_value(); })) << c.name;
    ASSERT_EQ(answer->ok(), c.ok) << c.name;
    EXPECT_EQ(c.ok ? answer->value() : answer->error().value, c.value) << c.name;
  }
  EXPECT_NE(body_thread, std::this_thread::get_id());
}

TEST_F(ShellHandlers, PageBridgeQueuesEventsUntilReadyAndResolvesCalls) {
  std::vector<std::string> scripts;
  PageBridge page([&](const std::string& script) { scripts.push_back(script); });
  page.set_invoke([](std::string name, std::string args, std::function<void(bool, std::string)> reply) {
    reply(name == "ok", args);
  });

  page.deliver("native-host-event", R"({"type":"a"})");
  page.deliver("native-host-event", R"({"type":"b"})");
  EXPECT_TRUE(scripts.empty());
  page.on_message(R"({"kind":"ready"})");
  ASSERT_EQ(scripts.size(), 2u);
  EXPECT_EQ(scripts[0], R"(window.__TESSARAVINE_IPC__.emit("native-host-event", {"type":"a"});)");
  EXPECT_EQ(scripts[1], R"(window.__TESSARAVINE_IPC__.emit("native-host-event", {"type":"b"});)");

  scripts.clear();
  page.on_message(R"({"kind":"invoke","id":7,"cmd":"ok","args":{"x":1}})");
  page.on_message(R"({"kind":"invoke","id":8,"cmd":"no"})");
  page.on_message(R"({"kind":"invoke","id":"9","cmd":"ok"})");  // malformed: ignored
  page.on_message("not json");
  ASSERT_EQ(scripts.size(), 2u);
  EXPECT_EQ(scripts[0], R"(window.__TESSARAVINE_IPC__.resolve(7, true, {"x":1});)");
  EXPECT_EQ(scripts[1], R"(window.__TESSARAVINE_IPC__.resolve(8, false, {});)");

  scripts.clear();
  page.on_navigation();
  page.deliver("e", "1");
  EXPECT_TRUE(scripts.empty());
}

TEST_F(ShellHandlers, PortConflictGoesThroughTheApplicationsNotifications) {
  h.env.languages = {"zh-CN"};
  AppHandle::set_current(h.app);
  notify_port_conflict(19528);
  notify_port_conflict(19527, true);
  AppHandle::set_current(std::nullopt);
  ASSERT_EQ(h.env.notifications.size(), 2u);
  EXPECT_EQ(h.env.notifications[0],
            std::make_pair(std::string("Tessaravine 端口冲突"), std::string("HTTP 端口 19528 被占用，浏览器管理页面无法访问")));
  EXPECT_EQ(h.env.notifications[1].second, "Socket 端口 19527 被占用，Chrome 扩展无法同步书签到主应用");
}

TEST_F(ShellHandlers, PluginCommands) {
  Bridge bridge(h.app, CommandRegistry{}, plugin_commands());
  auto call = [&](const std::string& name, json args) {
    std::optional<CommandResult> answer;
    bridge.invoke(name, std::move(args), [&](const CommandResult& result) { answer = result; });
    EXPECT_TRUE(h.pump_until([&] { return answer.has_value(); }));
    return *answer;
  };
  EXPECT_EQ(call("plugin:autostart|is_enabled", {}).value(), json(false));
  EXPECT_TRUE(call("plugin:autostart|enable", {}).ok());
  EXPECT_TRUE(h.env.autostart);
  EXPECT_EQ(call("plugin:autostart|is_enabled", {}).value(), json(true));

  for (const char* refused : {"file:///etc/passwd", "/usr/bin/xterm", "-x", "javascript:alert(1)", "https://", ""}) {
    EXPECT_FALSE(call("plugin:shell|open", {{"path", refused}}).ok()) << refused;
  }
  for (const char* allowed : {"https://example.org/a?b", "http://127.0.0.1:19528", "mailto:a@b.c", "tel:+123"}) {
    EXPECT_TRUE(call("plugin:shell|open", {{"path", allowed}}).ok()) << allowed;
  }
  EXPECT_EQ(h.env.opened.size(), 4u);

  h.ui.next_file = "/tmp/bookmarks.html";
  EXPECT_EQ(call("plugin:dialog|open", {{"filters", json::array({{{"name", "HTML"}, {"extensions", {"html"}}}})}})
                .value(),
            json("/tmp/bookmarks.html"));
  EXPECT_TRUE(call("plugin:analytics|track_event", {{"name", "app_started"}}).ok());
  EXPECT_FALSE(call("plugin:analytics|track_event", {{"props", json::object()}}).ok());
}

}  // namespace
}  // namespace tessaravine::app
