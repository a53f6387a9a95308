// The file dialogs of the import and the export, as the user sees them.

#include <gtest/gtest.h>

#include <boost/asio/io_context.hpp>
#include <regex>

#include "app/commands/bridge.h"
#include "app/platform/fake/fake_platform.h"
#include "app/core/db_state.h"
#include "app/shell/hooks.h"
#include "shared/db/open.h"
#include "shared/db/schema.h"
#include "tests/support/fake_app.h"

namespace tessaravine::app {
namespace {

using nlohmann::json;

// Inheriting from FakeApp gives every test its own app, command registry and fake user interface,
// whose recorded dialogs the tests inspect.
class ImportExportDialogs : public ::testing::Test, protected testing::FakeApp {
 protected:
  // EXPECT is used because the ASSERT macros return from the function, which a constructor does
  // not allow. The schema is set up before the database is moved into the DbState handed to the
  // app.
  ImportExportDialogs() {
    auto opened = open_encrypted_db(data.path() / "tessaravine.db");
    EXPECT_TRUE(opened.ok());
    EXPECT_TRUE(init_schema(*opened).ok());
    app.manage(std::make_shared<DbState>(std::move(opened).value()));
    hooks::install_commands(registry);
  }

  // A task command, with this thread serving its dialog.
  CommandResult run_task(const std::string& name, const json& args) {
    return ui.run_serving([&] { return (*registry.find(name))(app, args); });
  }
};

TEST_F(ImportExportDialogs, TitlesFiltersAndDefaultName) {
  // With no file to hand back, as when the user cancels, the export still succeeds and answers
  // null.
  ui.next_file = std::nullopt;
  auto exported = run_task("export_bookmarks", {{"spaceId", "default"}, {"spaceName", "工作"}});
  ASSERT_TRUE(exported.ok());
  EXPECT_EQ(exported.value().text, "null");
  // Command results are JSON text, so the chosen path comes back inside quotes.
  ui.next_file = "/chosen/file.html";
  auto chosen = run_task("select_import_file", json::object());
  ASSERT_TRUE(chosen.ok());
  EXPECT_EQ(chosen.value().text, "\"/chosen/file.html\"");

  // Dialogs are recorded in the order they opened: the export first, then the import.
  ASSERT_EQ(ui.dialogs.size(), 2u);
  const auto& save = ui.dialogs[0];
  EXPECT_EQ(save.kind, "save");
  EXPECT_EQ(save.title, "导出 工作 空间的书签");
  // The name holds the current time, so only its form can be checked: eight digits starting with
  // 20, then six more, as in bookmarks_20260101_093000.html.
  EXPECT_TRUE(std::regex_match(save.default_name, std::regex(R"(bookmarks_20\d{6}_\d{6}\.html)"))) << save.default_name;
  ASSERT_EQ(save.filters.size(), 1u);
  EXPECT_EQ(save.filters[0].name, "HTML Files");
  EXPECT_EQ(save.filters[0].extensions, (std::vector<std::string>{"html", "htm"}));
  const auto& open = ui.dialogs[1];
  EXPECT_EQ(open.kind, "open");
  EXPECT_EQ(open.title, "Select HTML File");
  ASSERT_EQ(open.filters.size(), 1u);
  EXPECT_EQ(open.filters[0].name, "Bookmark HTML");
  EXPECT_EQ(open.filters[0].extensions, (std::vector<std::string>{"html", "htm"}));
}

// No dialog opens with an empty title bar: each is named for what it asks,
// in the language of the user's system.
TEST_F(ImportExportDialogs, EveryChooserIsTitledInTheSystemLanguage) {
  struct Case {
    std::vector<std::string> languages;
    std::string command;
    std::string kind;
    std::string title;
  };
  // Chinese titles appear for zh with or without a region. No language at all, or one without its
  // own texts such as de_DE, gives English.
  const Case cases[] = {
      {{"en_US.UTF-8"}, "select_import_file", "open", "Select HTML File"},
      {{"zh_CN.UTF-8"}, "select_import_file", "open", "选择 HTML 文件"},
      {{}, "select_backup_directory", "folder", "Select Backup Directory"},
      {{"zh_TW"}, "select_backup_directory", "folder", "选择备份目录"},
      {{"de_DE"}, "select_backup_file", "open", "Select Backup File"},
      {{"zh"}, "select_backup_file", "open", "选择备份文件"},
  };
  for (const auto& c : cases) {
    // The commands were installed before this change, so the language has to be read when a
    // command runs.
    env.languages = c.languages;
    // The record would otherwise keep growing, and index 0 would show the dialog of an earlier
    // case.
    ui.dialogs.clear();
    ASSERT_TRUE(run_task(c.command, json::object()).ok()) << c.command;
    ASSERT_EQ(ui.dialogs.size(), 1u) << c.command;
    EXPECT_EQ(ui.dialogs[0].kind, c.kind) << c.command;
    EXPECT_EQ(ui.dialogs[0].title, c.title) << c.command << " in " << (c.languages.empty() ? "" : c.languages[0]);
  }
}

}  // namespace
}  // namespace tessaravine::app
