#pragma once

// The desktop app's commands in this process, over a database file, with
// fake platform services: what a benchmark calls to run a command as the
// page would (the import through import_bookmarks_from_file, ...). For the
// benchmark's main thread.

#include <filesystem>
#include <memory>
#include <stdexcept>
#include <string>

#include <boost/asio/io_context.hpp>
#include <nlohmann/json.hpp>

#include "app/commands/bridge.h"
#include "app/core/app_handle.h"
#include "app/core/db_state.h"
#include "app/platform/fake/fake_platform.h"
#include "app/shell/hooks.h"
#include "shared/db/open.h"
#include "shared/db/schema.h"

namespace tessaravine::bench {

struct AppUnderTest {
  explicit AppUnderTest(const std::filesystem::path& db_path) {
    auto opened = open_encrypted_db(db_path);
    if (!opened) throw std::runtime_error("cannot open " + db_path.string());
    if (!init_schema(*opened).ok()) throw std::runtime_error("cannot make the schema in " + db_path.string());
    db = std::make_shared<app::DbState>(std::move(opened).value());
    app.manage(db);
    app::hooks::install_commands(registry);
  }
  app::CommandResult call(const std::string& name, const nlohmann::json& args) {
    return (*registry.find(name))(app, args);
  }
  // A task command, with this thread serving its dialog.
  app::CommandResult call_task(const std::string& name, const nlohmann::json& args) {
    return ui.run_serving([&] { return call(name, args); });
  }

  app::platform::FakeEnv env;
  app::platform::FakeUi ui;
  boost::asio::io_context runtime;
  app::AppHandle app{std::make_shared<app::AppCore>(env, ui, runtime)};
  app::CommandRegistry registry;
  std::shared_ptr<app::DbState> db;
};

}  // namespace tessaravine::bench
