/*
 * Drives the shell's event handlers, the page bridge and the command bridge against an in-memory
 * environment and user interface, then reads the fakes' recorded fields to see what happened.
 * Tray, close and launch handlers act at once on the calling thread. Commands run on a worker
 * thread and post their answer back, so those tests must pump the posted work until it arrives.
 * The page bridge is tested by feeding it JSON messages and comparing the exact script text it
 * hands out. Each fixture test gets its own harness, while the environment configuration is set
 * once for the suite.
 */
#include <gtest/gtest.h>

#include <boost/asio/io_context.hpp>
#include <chrono>
#include <thread>

#include "app/commands/bridge.h"
#include "app/commands/plugin_commands.h"
#include "app/platform/fake/fake_platform.h"
#include "app/platform/page_bridge.h"
#include "app/platform/renderer_deaths.h"
#include "app/core/env_config.h"
#include "app/core/port_conflict.h"
#include "app/shell/tray.h"
#include "app/shell/window_rules.h"
#include "tests/support/runtime_threads.h"

namespace tessaravine::app {
namespace {

using nlohmann::json;
using platform::TrayClick;

// An application handle over the in-memory platform, with a runtime whose
// worker thread runs command bodies.
struct Harness {
  // The fakes and the runtime are declared before the handle built over them, so they are
  // destroyed after it. Keep this order when adding members.
  platform::FakeEnv env;
  platform::FakeUi ui;
  boost::asio::io_context runtime;
  testing::RuntimeThreads worker{runtime};
  AppHandle app{std::make_shared<AppCore>(env, ui, runtime)};

  // The destructor's body runs before any member is destroyed, so the worker is stopped while the
  // handle, the runtime and the fakes it may be using still exist.
  ~Harness() { worker.stop(); }

  // Waits until a posted reply has run on the "UI thread".
  template <class Pred>
  bool pump_until(Pred done) {
    // At most 200 rounds of 5 ms, so about one second of waiting. The condition is tested before
    // each round, so nothing posted is run once it already holds.
    for (int i = 0; i < 200 && !done(); ++i) {
      ui.run_posted();
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    // Asked once more after the loop, so a reply that ran in the last round still counts.
    return done();
  }
};

class ShellHandlers : public ::testing::Test {
 protected:
  // Runs once, before the first fixture and its harness are built.
  static void SetUpTestSuite() { init_env_config("com.tessaravine.app"); }
  Harness h;
};

// Each step resets only the flag it is about to check, so the calls share one harness and their
// order matters.
TEST_F(ShellHandlers, TrayMenuItems) {
  h.ui.visible = false;
  on_tray_menu_event(h.app, "show_window");
  EXPECT_TRUE(h.ui.visible);
  EXPECT_TRUE(h.ui.focused);

  // Showing failed: the focus is still tried.
  h.ui.focused = false;
  // The fake now reports an error from showing. The focus flag was cleared just before, so finding
  // it set proves that this second call reached the focus step.
  h.ui.show_error = "cannot show";
  on_tray_menu_event(h.app, "show_window");
  EXPECT_TRUE(h.ui.focused);

  on_tray_menu_event(h.app, "open");
  EXPECT_EQ(h.env.opened, std::vector<std::string>{"http://127.0.0.1:19528"});
  h.env.open_error = "no browser";
  // No expectation follows: the call only has to return normally when the browser can't be opened.
  on_tray_menu_event(h.app, "open");  // logged only

  // An unknown item id must not fall through to quitting, so the quit code is still empty here.
  on_tray_menu_event(h.app, "something-else");
  EXPECT_FALSE(h.ui.quit_code.has_value());
  h.ui.visible = false;
  on_tray_menu_event(h.app, "quit");
  // The quit code is optional, and an empty one never equals 0, so this checks both that a quit
  // was asked for and that its code is 0.
  EXPECT_EQ(h.ui.quit_code, 0);
}

// A click arrives as a press and a release. Acting on the release alone gives one reaction per
// click, and the other buttons give none.
TEST_F(ShellHandlers, TrayIconOnlyLeftReleaseShowsTheWindow) {
  const std::pair<TrayClick, bool> cases[] = {
      {{TrayClick::Button::Left, TrayClick::State::Up}, true},
      {{TrayClick::Button::Left, TrayClick::State::Down}, false},
      {{TrayClick::Button::Right, TrayClick::State::Up}, false},
      {{TrayClick::Button::Middle, TrayClick::State::Up}, false},
  };
  for (const auto& [click, shows] : cases) {
    // Both flags are cleared for each row, or the true left by the first row would hide a handler
    // that does nothing, and would fail the rows that expect false.
    h.ui.visible = false;
    h.ui.focused = false;
    on_tray_icon_event(h.app, click);
    EXPECT_EQ(h.ui.visible, shows);
    EXPECT_EQ(h.ui.focused, shows);
  }
  // With no window, both ways of showing it must return quietly. The focus flag is still false
  // from the last row above, so it would reveal a focus that was wrongly recorded.
  h.ui.window_exists = false;
  on_tray_icon_event(h.app, {TrayClick::Button::Left, TrayClick::State::Up});
  on_tray_menu_event(h.app, "show_window");
  EXPECT_FALSE(h.ui.focused);
}

TEST_F(ShellHandlers, SetupTrayInstallsTheLabelledMenu) {
  // The language is set before the tray, because the labels are already part of the menu that the
  // setup hands over. The locale form with an underscore and an encoding must select the Chinese
  // texts.
  h.env.languages = {"zh_CN.UTF-8"};
  ASSERT_TRUE(setup_tray(h.app).ok());
  ASSERT_TRUE(h.ui.tray.has_value());
  EXPECT_EQ(h.ui.tray->tooltip, "Tessaravine");
  ASSERT_EQ(h.ui.tray->items.size(), 3u);
  EXPECT_EQ(h.ui.tray->items[0].label, "打开书签管理");
  // Calls the callback stored in the installed menu, not the handler directly, so it proves that
  // the two are connected.
  h.ui.tray->on_menu("quit");
  EXPECT_EQ(h.ui.quit_code, 0);
}

TEST_F(ShellHandlers, CloseHidesAndSecondLaunchShows) {
  // Installing the tray first is what makes closing hide the window; the test without a tray shows
  // the other outcome.
  ASSERT_TRUE(setup_tray(h.app).ok());
  // The handler answers true here and also when it quits for lack of a tray, so the result doesn't
  // tell the two apart. The window and the quit code do.
  EXPECT_TRUE(on_close_requested(h.app));
  EXPECT_FALSE(h.ui.visible);
  EXPECT_FALSE(h.ui.quit_code.has_value());
  // A second launch shows the window even when its own arguments ask for a minimised start, for
  // that flag only concerns the first start.
  focus_main_window(h.app, {"app", "--minimized"}, "/");
  EXPECT_TRUE(h.ui.visible);
  EXPECT_TRUE(h.ui.focused);
}

// A hidden window is reachable only through a tray: without one, closing the
// window quits and a start at login leaves the window minimised, not hidden.
TEST_F(ShellHandlers, WithoutATrayTheWindowIsNeverHiddenForGood) {
  struct Case {
    bool tray;
    std::vector<std::string> arguments;
    bool visible, minimized;
  };
  // The columns are tray, arguments, visible, minimised. The same flag gives a hidden window with
  // a tray and a visible, minimised one without. The third row shows that the flag is compared
  // with its case: "--Minimized" is ignored.
  const Case minimized_starts[] = {
      {true, {"app", "--minimized"}, false, false},
      {false, {"app", "--minimized"}, true, true},
      {false, {"app", "--Minimized"}, true, false},
      {false, {"app"}, true, false},
  };
  for (const auto& c : minimized_starts) {
    // Every row needs its own harness, since the tray, the visibility and the minimised state
    // would otherwise carry over from the row before.
    Harness fresh;
    fresh.ui.has_tray = c.tray;
    // A desktop without a tray is not a setup error: the call succeeds, and the later handlers
    // choose their behaviour by whether a tray is there.
    ASSERT_TRUE(setup_tray(fresh.app).ok());
    apply_minimized_start(fresh.app, c.arguments);
    EXPECT_EQ(fresh.ui.visible, c.visible) << c.tray << " " << c.arguments.back();
    EXPECT_EQ(fresh.ui.minimized, c.minimized) << c.tray << " " << c.arguments.back();
    // Whichever state the start left, a second launch must undo both hiding and minimising.
    focus_main_window(fresh.app, {"app"}, "/");
    EXPECT_TRUE(fresh.ui.visible && !fresh.ui.minimized) << "a second launch brings the window back";
  }

  // The fixture's own harness has not been used by the rows above, so its quit code is still empty
  // before the close.
  h.ui.has_tray = false;
  ASSERT_TRUE(setup_tray(h.app).ok());
  EXPECT_TRUE(on_close_requested(h.app));
  EXPECT_EQ(h.ui.quit_code, 0);
}

// The page is loaded again after each death of its process, until the third
// within a minute; deaths longer ago no longer count, and a retry starts afresh.
TEST(RendererDeaths, GivesUpAtTheThirdDeathWithinAMinute) {
  using std::chrono::seconds;
  // The times are passed in, so the test needs no waiting. Starting an hour past the clock's zero
  // leaves room to look a minute back from the first death.
  const auto t0 = std::chrono::steady_clock::time_point{} + std::chrono::hours(1);
  platform::RendererDeaths deaths;
  EXPECT_FALSE(deaths.count_and_give_up(t0));
  EXPECT_FALSE(deaths.count_and_give_up(t0 + seconds(30)));
  // At 61 s the minute reaches back to 1 s, so the death at 0 s drops out and those at 30 s and 61
  // s make two.
  EXPECT_FALSE(deaths.count_and_give_up(t0 + seconds(61))) << "the first death is over a minute old";
  // The deaths at 30, 61 and 62 s all lie within one minute, so this is the third and the answer
  // turns to true.
  EXPECT_TRUE(deaths.count_and_give_up(t0 + seconds(62)));
  // Without this the call at 63 s would still find the deaths at 30, 61 and 62 s and give up at
  // once. After it, 63 and 64 s are the first and second, and 65 s is the third.
  deaths.forget();
  EXPECT_FALSE(deaths.count_and_give_up(t0 + seconds(63)));
  EXPECT_FALSE(deaths.count_and_give_up(t0 + seconds(64)));
  EXPECT_TRUE(deaths.count_and_give_up(t0 + seconds(65)));
}

TEST_F(ShellHandlers, EmitReachesThePageAndRefusesUnwritablePayloads) {
  ASSERT_TRUE(h.app.emit("native-host-event", json{{"type", "bookmark_added"}, {"n", 1}}).ok());
  ASSERT_EQ(h.ui.events.size(), 1u);
  EXPECT_EQ(h.ui.events[0].first, "native-host-event");
  // Parsed before comparing, so the order of the keys in the sent text doesn't matter.
  EXPECT_EQ(json::parse(h.ui.events[0].second), (json{{"type", "bookmark_added"}, {"n", 1}}));
  // These two bytes are not valid UTF-8, so the value can't be written as JSON. The failure must
  // come back as a result, and the unchanged event count shows that nothing was sent.
  EXPECT_FALSE(h.app.emit("x", json("\xff\xfe")).ok());
  EXPECT_EQ(h.ui.events.size(), 1u);
}

// Numbers leave for the page in the same text as every reply and record.
TEST_F(ShellHandlers, NumbersReachThePageAsTheRecordsWriteThem) {
  std::vector<std::string> scripts;
  PageBridge page([&](const std::string& script) { scripts.push_back(script); });
  // Echoes the argument text as it was received, so the resolve script shows how the bridge itself
  // rewrote the number.
  page.set_invoke(
      [](std::string, std::string args, std::function<void(bool, std::string)> reply) { reply(true, args); });
  page.on_message(R"({"kind":"ready"})");
  // The exponent has neither a plus sign nor a padding zero: 1e16, not 1e+16, and 2.5e-7, not
  // 2.5e-07. Plain digits are used up to 1e15, and a whole number keeps ".0" so that it stays a
  // floating-point one.
  const std::pair<double, std::string> cases[] = {
      {1e16, "1e16"}, {1e21, "1e21"}, {2.5e-7, "2.5e-7"}, {1e15, "1000000000000000.0"}, {0.1, "0.1"}, {3.0, "3.0"}};
  for (const auto& [number, text] : cases) {
    SCOPED_TRACE(text);
    const json payload{{"n", number}};
    const std::string expected = R"({"n":)" + text + "}";
    // Three routes must give the same text: the writer called directly, an emitted event, and an
    // invoke whose arguments go through the page bridge.
    EXPECT_EQ(JsonText(payload).text, expected);
    h.ui.events.clear();
    ASSERT_TRUE(h.app.emit("progress", payload).ok());
    ASSERT_EQ(h.ui.events.size(), 1u);
    EXPECT_EQ(h.ui.events[0].second, expected);
    // Cleared just before the message, so the one script counted afterwards can only be this
    // call's answer.
    scripts.clear();
    page.on_message(R"({"kind":"invoke","id":1,"cmd":"echo","args":{"n":)" + text + "}}");
    ASSERT_EQ(scripts.size(), 1u);
    EXPECT_EQ(scripts[0], "window.__TESSARAVINE_IPC__.resolve(1, true, " + expected + ");");
  }
}

TEST_F(ShellHandlers, BridgeRoutesCallsAndAnswersThroughTheUiThread) {
  CommandRegistry commands;
  std::thread::id body_thread;
  commands.add("echo", [&](const AppHandle&, const json& args) -> CommandResult {
    // Written on the thread that runs the body and read by the test only after the answer has come
    // back, so the two accesses don't overlap.
    body_thread = std::this_thread::get_id();
    return args;
  });
  commands.add("fails", [](const AppHandle&, const json&) -> CommandResult {
    return command_error(AppError::not_found("空间不存在"));
  });
  // An exception leaving a body must not end the worker. The bridge turns it into a failed answer
  // holding just its text, unlike an application error, which becomes an object with a code and a
  // message.
  commands.add("throws", [](const AppHandle&, const json&) -> CommandResult { throw std::runtime_error("boom"); });
  CommandRegistry plugins;
  plugins.add("plugin:process|restart", [](const AppHandle&, const json&) -> CommandResult { return json("plugin"); });
  // Registered on purpose although it is not granted: if the grant check were skipped, the answer
  // would be "ran" and not a refusal.
  plugins.add("plugin:process|exit", [](const AppHandle&, const json&) -> CommandResult { return json("ran"); });
  Bridge bridge(h.app, std::move(commands), std::move(plugins));

  struct Case {
    std::string name;
    json args;
    bool ok;
    json value;
  };
  // Null arguments reach a body as an empty object. For plugin names the grant is looked at before
  // the registry: "plugin:process|exit" is registered but "not allowed", while
  // "plugin:updater|check" is granted but absent here, hence "not found". "plugin:echo" must not
  // fall back to the ordinary "echo".
  const Case cases[] = {
      {"echo", json{{"spaceId", "s"}}, true, json{{"spaceId", "s"}}},
      {"echo", json(nullptr), true, json::object()},
      {"fails", json::object(), false, json{{"code", "NOT_FOUND"}, {"message", "空间不存在"}}},
      {"throws", json::object(), false, json("boom")},
      {"missing", json::object(), false, json("Command missing not found")},
      {"plugin:process|restart", json::object(), true, json("plugin")},
      {"plugin:process|exit", json::object(), false, json("Command plugin:process|exit not allowed")},
      {"plugin:updater|check", json::object(), false, json("Command plugin:updater|check not found")},
      {"plugin:echo", json::object(), false, json("Command plugin:echo not allowed")},
  };
  for (const auto& c : cases) {
    std::optional<CommandResult> answer;
    bridge.invoke(c.name, c.args, [&](const CommandResult& result) { answer = result; });
    // The callback holds a reference to this round's local answer, so the loop waits for the
    // answer before moving on.
    ASSERT_TRUE(h.pump_until([&] { return answer.has_value(); })) << c.name;
    ASSERT_EQ(answer->ok(), c.ok) << c.name;
    EXPECT_EQ(c.ok ? answer->value() : answer->error().value, c.value) << c.name;
  }
  // Only "echo" records its thread, so this compares the thread of its last run with the test's.
  EXPECT_NE(body_thread, std::this_thread::get_id());
}

TEST_F(ShellHandlers, PageBridgeQueuesEventsUntilReadyAndResolvesCalls) {
  std::vector<std::string> scripts;
  PageBridge page([&](const std::string& script) { scripts.push_back(script); });
  // Replies before it returns, so the scripts can be checked straight after each message without
  // pumping.
  page.set_invoke([](std::string name, std::string args, std::function<void(bool, std::string)> reply) {
    reply(name == "ok", args);
  });

  // The page has not said "ready" yet, so both events are queued and no script may be handed out.
  page.deliver("native-host-event", R"({"type":"a"})");
  page.deliver("native-host-event", R"({"type":"b"})");
  EXPECT_TRUE(scripts.empty());
  page.on_message(R"({"kind":"ready"})");
  ASSERT_EQ(scripts.size(), 1u);
  // The whole queue leaves as one script in the order of delivery. The closing emitted() call
  // makes the page report back, and that report releases the next batch.
  EXPECT_EQ(scripts[0], R"(window.__TESSARAVINE_IPC__.emit("native-host-event", {"type":"a"});)"
                        R"(window.__TESSARAVINE_IPC__.emit("native-host-event", {"type":"b"});)"
                        "window.__TESSARAVINE_IPC__.emitted();");
  // Until the page has run them, later events wait, then go out together.
  page.deliver("import-progress", "1");
  // A list of events joins the same queue behind the single one before it, so the next script
  // carries 1, 2, 3.
  page.deliver_all({{"import-progress", "2"}, {"import-progress", "3"}});
  EXPECT_EQ(scripts.size(), 1u);
  page.on_message(R"({"kind":"emitted"})");
  ASSERT_EQ(scripts.size(), 2u);
  EXPECT_EQ(scripts[1], R"(window.__TESSARAVINE_IPC__.emit("import-progress", 1);)"
                        R"(window.__TESSARAVINE_IPC__.emit("import-progress", 2);)"
                        R"(window.__TESSARAVINE_IPC__.emit("import-progress", 3);)"
                        "window.__TESSARAVINE_IPC__.emitted();");
  // With nothing queued the report sends no script; an empty batch would make the page report
  // again without end.
  page.on_message(R"({"kind":"emitted"})");
  EXPECT_EQ(scripts.size(), 2u);

  scripts.clear();
  // The four messages give two answers. A call without "args" is passed an empty object, which the
  // second answer returns as {}. An id that is text and a line that is not JSON are dropped
  // without a reply.
  page.on_message(R"({"kind":"invoke","id":7,"cmd":"ok","args":{"x":1}})");
  page.on_message(R"({"kind":"invoke","id":8,"cmd":"no"})");
  page.on_message(R"({"kind":"invoke","id":"9","cmd":"ok"})");  // malformed: ignored
  page.on_message("not json");
  ASSERT_EQ(scripts.size(), 2u);
  EXPECT_EQ(scripts[0], R"(window.__TESSARAVINE_IPC__.resolve(7, true, {"x":1});)");
  EXPECT_EQ(scripts[1], R"(window.__TESSARAVINE_IPC__.resolve(8, false, {});)");

  // A script for the page waits for it, and its answer comes back by id; a
  // new document fails what the old one was still running.
  scripts.clear();
  std::vector<std::pair<bool, std::string>> results;
  auto keep = [&](bool ok, std::string value) { results.emplace_back(ok, std::move(value)); };
  // A navigation puts the bridge back to waiting for "ready", so both the event and the evaluation
  // below are held.
  page.on_navigation();
  page.deliver("e", "1");
  page.evaluate("document.title", keep);
  EXPECT_TRUE(scripts.empty());
  page.on_message(R"({"kind":"ready"})");
  ASSERT_EQ(scripts.size(), 2u);
  // The queued event is the first script and the evaluation the second. The code to run travels as
  // a quoted JSON string, together with the id its result must carry.
  EXPECT_EQ(scripts[1], R"(window.__TESSARAVINE_IPC__.evaluate(1, "document.title");)");
  page.on_message(R"({"kind":"result","id":1,"ok":true,"value":{"t":"Tessaravine"}})");
  // The id was used up by the first result. That the list holds exactly two results at the end
  // shows that this one called nothing.
  page.on_message(R"({"kind":"result","id":1,"ok":true,"value":2})");  // answered already: ignored
  // New windows the page asks for go to the link opener.
  std::vector<std::string> links;
  page.set_link_opener([&](const std::string& url) { links.push_back(url); });
  page.on_message(R"({"kind":"open","url":"https://example.org/a%20b"})");
  // A URL that is not text is dropped, so the opener has still been called once.
  page.on_message(R"({"kind":"open","url":7})");
  EXPECT_EQ(links, std::vector<std::string>{"https://example.org/a%20b"});
  // The interface's language, which the window's own dialogs speak.
  EXPECT_EQ(page.language(), "");
  page.on_message(R"({"kind":"language","lang":"zh"})");
  // A malformed message leaves the language as it was and does not reset it to the empty start
  // value.
  page.on_message(R"({"kind":"language","lang":5})");  // malformed: ignored
  EXPECT_EQ(page.language(), "zh");

  // This promise never settles, so the evaluation is certain to be unanswered when the navigation
  // comes.
  page.evaluate("new Promise(() => {})", keep);
  page.on_navigation();
  ASSERT_EQ(results.size(), 2u);
  EXPECT_EQ(results[0], std::make_pair(true, std::string(R"({"t":"Tessaravine"})")));
  // The failure value is JSON text like any other result, which is why the message has its own
  // quotes.
  EXPECT_EQ(results[1], std::make_pair(false, std::string(R"("the page was replaced")")));
}

TEST_F(ShellHandlers, LinksLeavingTheWindowOpenOnlyInTheOpenersScope) {
  // The first four must be opened, in this order; the last four name a local file, code, inline
  // data and a scheme outside the scope, and must leave no trace in the list.
  for (const char* url : {"https://example.org/x", "http://127.0.0.1:19528/", "mailto:a@b.c", "tel:123",
                          "file:///etc/passwd", "javascript:alert(1)", "data:text/html,x", "ftp://example.org/"}) {
    open_link_outside(h.app, url);
  }
  EXPECT_EQ(h.env.opened,
            (std::vector<std::string>{"https://example.org/x", "http://127.0.0.1:19528/", "mailto:a@b.c", "tel:123"}));
}

TEST_F(ShellHandlers, PortConflictGoesThroughTheApplicationsNotifications) {
  h.env.languages = {"zh-CN"};
  // The notifying function takes no handle and finds the application through this process-wide
  // one, so it has to be set before the calls.
  AppHandle::set_current(h.app);
  notify_port_conflict(19528);
  // The second argument selects the text about the socket port in place of the one about the HTTP
  // port.
  notify_port_conflict(19527, true);
  // Cleared before the first assertion that can leave the test early, so that the handle doesn't
  // stay current after the harness it refers to is gone.
  AppHandle::set_current(std::nullopt);
  ASSERT_EQ(h.env.notifications.size(), 2u);
  EXPECT_EQ(h.env.notifications[0], std::make_pair(std::string("Tessaravine 端口冲突"),
                                                   std::string("HTTP 端口 19528 被占用，浏览器管理页面无法访问")));
  EXPECT_EQ(h.env.notifications[1].second, "Socket 端口 19527 被占用，Chrome 扩展无法同步书签到主应用");
}

TEST_F(ShellHandlers, PluginCommands) {
  // The ordinary registry is empty, so every answer below comes from the real plugin commands or
  // from the bridge's own checks.
  Bridge bridge(h.app, CommandRegistry{}, plugin_commands());
  // Makes a call look synchronous: it starts the command, pumps posted work until the answer has
  // arrived and returns a copy of it.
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

  // The shell's pattern and the opener's scope; a chosen program is refused.
  struct Open {
    const char* command;
    json args;
    bool opens;
  };
  const Open opens[] = {
      {"plugin:shell|open", {{"path", "https://example.org/a?b"}}, true},
      {"plugin:shell|open", {{"path", "http://127.0.0.1:19528"}}, true},
      {"plugin:shell|open", {{"path", "mailto:a@b.c"}}, true},
      {"plugin:shell|open", {{"path", "tel:+123"}}, false},  // "\w+" must follow "tel:"
      {"plugin:shell|open", {{"path", "tel:0123"}}, true},
      {"plugin:shell|open", {{"path", "https://x"}}, false},
      {"plugin:shell|open", {{"path", "file:///etc/passwd"}}, false},
      {"plugin:shell|open", {{"path", "/usr/bin/xterm"}}, false},
      {"plugin:shell|open", {{"path", "javascript:alert(1)"}}, false},
      {"plugin:shell|open", {{"path", "https://example.org"}, {"with", "firefox"}}, false},
      {"plugin:shell|open", {{"path", "https://example.org"}, {"with", nullptr}}, true},
      {"plugin:opener|open_url", {{"url", "https://example.org"}}, true},
      {"plugin:opener|open_url", {{"url", "mailto:a@b.c"}}, true},
      {"plugin:opener|open_url", {{"url", "file:///etc/passwd"}}, false},
      {"plugin:opener|open_url", {{"url", "ftp://example.org"}}, false},
      {"plugin:opener|open_url", {{"url", "https://example.org"}, {"with", "xterm"}}, false},
      // Read as the pattern reads: "." is anything but a line break, "\w" is ASCII.
      {"plugin:shell|open", {{"path", "https://_x"}}, true},
      {"plugin:shell|open", {{"path", "https://a\nb"}}, false},
      {"plugin:shell|open", {{"path", "https://ab\n"}}, true},
      {"plugin:shell|open", {{"path", "tel:1\r"}}, false},
      {"plugin:shell|open", {{"path", "https://\xC3\xA9x"}}, false},
      {"plugin:shell|open", {{"path", "HTTPS://example.org"}}, false},
      {"plugin:shell|open", {{"path", " https://example.org"}}, false},
      // Long links are checked without recursion; past the limit they are refused.
      {"plugin:shell|open", {{"path", "https://a" + std::string(30'000, 'b')}}, true},
      {"plugin:shell|open", {{"path", "https://a" + std::string(kMaxLinkBytes - 9, 'b')}}, true},
      {"plugin:shell|open", {{"path", "https://a" + std::string(kMaxLinkBytes - 8, 'b')}}, false},
      {"plugin:opener|open_url", {{"url", "https://a" + std::string(kMaxLinkBytes - 9, 'b')}}, true},
      {"plugin:opener|open_url", {{"url", "https://a" + std::string(kMaxLinkBytes - 8, 'b')}}, false},
  };
  for (const auto& o : opens) {
    const auto before = h.env.opened.size();
    EXPECT_EQ(call(o.command, o.args).ok(), o.opens) << o.command << " " << o.args.dump();
    // The answer alone is not enough: an accepted link must reach the environment exactly once and
    // a refused one not at all.
    EXPECT_EQ(h.env.opened.size(), before + (o.opens ? 1 : 0)) << o.args.dump();
  }

  EXPECT_EQ(call("plugin:shell|open", {{"path", "https://" + std::string(1'000'000, 'a')}}).error().value,
            json("Not allowed to open: a link of 1000008 bytes (at most 32768)"));
  EXPECT_EQ(call("plugin:shell|open", {{"path", "/usr/bin/xterm"}}).error().value,
            json("Not allowed to open: /usr/bin/xterm"));

  // Commands outside the grants are refused and nothing runs.
  h.env.opened.clear();
  // The last name shows that grants are compared whole and not by their beginning, since
  // "plugin:autostart|enable" itself is granted. The arguments hold a link that could be opened,
  // so an empty list afterwards means that no body ran.
  for (const char* refused : {"plugin:process|exit", "plugin:os|platform", "plugin:os|arch", "plugin:updater|download",
                              "plugin:updater|install", "plugin:opener|open_path", "plugin:shell|execute",
                              "plugin:fs|read_text_file", "plugin:window|close", "plugin:autostart|enable2"}) {
    auto answer = call(refused, {{"path", "https://example.org"}, {"program", "sh"}});
    ASSERT_FALSE(answer.ok()) << refused;
    EXPECT_EQ(answer.error().value, json(std::string("Command ") + refused + " not allowed"));
  }
  EXPECT_TRUE(h.env.opened.empty());
  EXPECT_EQ(h.env.restarts, 0);

  // Without an updater service its commands say so.
  EXPECT_EQ(call("plugin:updater|check", {}).error().value, json("the updater is not available"));

  // The fake dialog gives back this path as the user's choice, and the command must return it as a
  // plain string.
  h.ui.next_file = "/tmp/bookmarks.html";
  EXPECT_EQ(
      call("plugin:dialog|open", {{"filters", json::array({{{"name", "HTML"}, {"extensions", {"html"}}}})}}).value(),
      json("/tmp/bookmarks.html"));
  EXPECT_TRUE(call("plugin:analytics|track_event", {{"name", "app_started"}}).ok());
  // An event without a name is refused; the properties alone are not enough.
  EXPECT_FALSE(call("plugin:analytics|track_event", {{"props", json::object()}}).ok());
}

}  // namespace
}  // namespace tessaravine::app
