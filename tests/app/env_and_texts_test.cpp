/*
 * These tests pin the rules that turn an application identifier, language settings and
 * command-line arguments into configuration, user-visible texts and start-up behaviour. Most tests
 * feed literal inputs to a function and compare whole results, so a changed port, label or message
 * fails here. The configuration accessors are the exception: they share process-wide state that
 * must be set once before it is read, so their misuse is exercised in death-test child processes.
 * Port notices and tray labels both choose Chinese or English from an ordered language list.
 */
#include <gtest/gtest.h>

#include <cstdlib>

#include "app/core/env_config.h"
#include "app/core/port_conflict.h"
#include "app/shell/tray.h"
#include "app/shell/window_rules.h"

namespace tessaravine::app {
namespace {

TEST(EnvConfig, IdentifierSelectsTheWholeSet) {
  struct Case {
    const char* identifier;
    EnvConfig expected;
  };
  // The development set needs a case-sensitive ".dev" ending: ".dev" alone qualifies, while ".DEV"
  // or a trailing space falls back to production.
  for (const Case& c : {Case{"com.tessaravine.app", kProductionEnv}, Case{"com.tessaravine.app.dev", kDevelopmentEnv},
                        Case{"com.tessaravine.app.DEV", kProductionEnv}, Case{".dev", kDevelopmentEnv},
                        Case{"com.tessaravine.app.dev ", kProductionEnv}}) {
    EXPECT_EQ(env_config_for(c.identifier), c.expected) << c.identifier;
  }
  EXPECT_EQ(kDevelopmentEnv.socket_port, 19529);
  EXPECT_EQ(kDevelopmentEnv.http_port, 19530);
  EXPECT_EQ(kDevelopmentEnv.native_host_name, "com.tessaravine.native_host.dev");
}

TEST(EnvConfigDeathTest, ReadBeforeInitAndSecondInitStopTheProcess) {
  // The threadsafe style re-executes the test binary for each child, so initialization done in one
  // child does not carry into the parent or the next one.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(get_env_config(), ::testing::ExitedWithCode(101),
              "EnvConfig not initialized. Call init_env_config first.");
  // Both calls must run in the same child, since the second fails only after the first has stored
  // a configuration. The first identifier selects production, so "is_dev: true" in the message
  // shows that the rejected second value is reported. The brace is escaped because the expected
  // text is a regular expression.
  EXPECT_EXIT(
      {
        init_env_config("com.tessaravine.app");
        init_env_config("com.tessaravine.app.dev");
      },
      ::testing::ExitedWithCode(101), "EnvConfig already initialized: EnvConfig \\{ is_dev: true");
}

TEST(PortConflict, TextsByLanguageAndKind) {
  struct Case {
    std::vector<std::string> languages;
    bool socket;
    std::uint16_t port;
    const char* title;
    const char* body;
  };
  // Any tag here starting with lowercase "zh" gives Chinese, including "zh-TW"; "ZH-CN", an empty
  // list and the one-letter "z" give English.
  const Case cases[] = {
      {{"en-US"},
       true,
       19527,
       "Tessaravine Port Conflict",
       "Socket port 19527 is occupied. Chrome extension cannot sync bookmarks."},
      {{"zh-TW"}, true, 19529, "Tessaravine 端口冲突", "Socket 端口 19529 被占用，Chrome 扩展无法同步书签到主应用"},
      {{"zh-Hans-CN", "en"}, false, 19528, "Tessaravine 端口冲突", "HTTP 端口 19528 被占用，浏览器管理页面无法访问"},
      {{"ZH-CN"},
       false,
       19528,
       "Tessaravine Port Conflict",
       "HTTP port 19528 is occupied. Browser management page is unavailable."},
      {{}, false, 80, "Tessaravine Port Conflict", "HTTP port 80 is occupied. Browser management page is unavailable."},
      {{"z"},
       true,
       1,
       "Tessaravine Port Conflict",
       "Socket port 1 is occupied. Chrome extension cannot sync bookmarks."},
  };
  for (const auto& c : cases) {
    auto notice = port_conflict_notice(c.languages, c.port, c.socket);
    EXPECT_EQ(notice.title, c.title);
    EXPECT_EQ(notice.body, c.body);
  }
}

TEST(Languages, FirstEntryOfTheEnvironmentDecides) {
  struct Case {
    const char* language;
    const char* lc_all;
    const char* lc_messages;
    const char* lang;
    std::vector<std::string> expected;
  };
  // Rows check precedence: LANGUAGE, LC_ALL, LC_MESSAGES, then LANG. LANGUAGE is split at colons,
  // so "::" yields no entries and the lookup falls through to LANG, as it does past an empty
  // string. Encoding suffixes stay in the result.
  const Case cases[] = {
      {"zh_CN:en_US", "en_US.UTF-8", nullptr, nullptr, {"zh_CN", "en_US"}},
      {"", "en_GB.UTF-8", "zh_CN", nullptr, {"en_GB.UTF-8"}},
      {nullptr, nullptr, "zh_TW.UTF-8", "en_US", {"zh_TW.UTF-8"}},
      {"::", nullptr, nullptr, "zh_CN.UTF-8", {"zh_CN.UTF-8"}},
      {nullptr, nullptr, nullptr, nullptr, {}},
  };
  for (const auto& c : cases) {
    std::pair<const char*, const char*> vars[] = {
        {"LANGUAGE", c.language}, {"LC_ALL", c.lc_all}, {"LC_MESSAGES", c.lc_messages}, {"LANG", c.lang}};
    for (auto [name, value] : vars) {
      // A null entry must remove the variable, otherwise a value from the previous row or the
      // calling shell would decide the result.
      if (value) setenv(name, value, 1);
      else unsetenv(name);
    }
    EXPECT_EQ(platform::languages_from_environment(), c.expected);
  }
  for (const char* name : {"LANGUAGE", "LC_ALL", "LC_MESSAGES", "LANG"}) unsetenv(name);
}

TEST(Tray, LabelsFollowTheLanguageRule) {
  auto labels = [](std::vector<std::string> languages) {
    std::vector<std::string> out;
    // Joining id and label lets one vector comparison check item order, ids and texts together.
    for (const auto& item : tray_items(languages)) out.push_back(item.id + "=" + item.label);
    return out;
  };
  const std::vector<std::string> chinese{"open=打开书签管理", "show_window=显示窗口", "quit=退出"};
  const std::vector<std::string> english{"open=Open Bookmarks", "show_window=Show Window", "quit=Quit"};
  EXPECT_EQ(labels({"zh_CN.UTF-8"}), chinese);
  EXPECT_EQ(labels({"ZH-CN"}), english);
  // Only the first language counts: Chinese in second place still gives English labels.
  EXPECT_EQ(labels({"en_US", "zh_CN"}), english);
  EXPECT_EQ(labels({}), english);
}

TEST(WindowRules, MinimizedOnlyForTheExactArgument) {
  EXPECT_TRUE(started_minimized({"app", "--minimized"}));
  // Further arguments may follow the flag, but the flag itself must match in full, including case
  // and whitespace.
  EXPECT_TRUE(started_minimized({"app", "--minimized", "x"}));
  EXPECT_FALSE(started_minimized({"app", "--Minimized"}));
  EXPECT_FALSE(started_minimized({"app", "--minimized=1"}));
  EXPECT_FALSE(started_minimized({"app", " --minimized"}));
}

}  // namespace
}  // namespace tessaravine::app
