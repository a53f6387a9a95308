#include "app/shell/app.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <boost/asio/executor_work_guard.hpp>
#include <boost/asio/io_context.hpp>
#include <cstdio>
#include <cstdlib>
#include <thread>

#include "app/api/frontend.h"
#include "app/api/server.h"
#include "app/command_bridge/bridged_ui.h"
#include "app/command_bridge/socket_server.h"
#include "app/commands/bridge.h"
#include "app/commands/plugin_commands.h"
#include "app/platform/headless_ui.h"
#include "app/platform/posix_env.h"
#include "app/platform/wx_ui.h"
#include "app/shell/api_token_state.h"
#include "app/shell/db_state.h"
#include "app/shell/env_config.h"
#include "app/shell/fatal.h"
#include "app/shell/hooks.h"
#include "app/shell/host_registration.h"
#include "app/shell/notice_listener.h"
#include "app/shell/single_instance.h"
#include "app/shell/tray.h"
#include "app/shell/window_rules.h"
#include "app/update/updater.h"
#include "shared/config/data_dir.h"
#include "shared/db/open.h"
#include "shared/db/schema.h"
#include "shared/util/allocator.h"
#include "shared/util/ids.h"
#include "shared/util/logging.h"

namespace tessaravine::app {

namespace fs = std::filesystem;

namespace {

// The window's page files come from the interface built into the program.
std::optional<platform::PageFile> serve_embedded_page_file(std::string_view path) {
  auto file = api::get_embedded_asset(api::embedded_files(), path);
  if (!file) return std::nullopt;
  return platform::PageFile{file->bytes, file->content_type};
}

void print_line(const std::string& line) {
  std::fputs(line.c_str(), stdout);
  std::fputc('\n', stdout);
  std::fflush(stdout);
}

fs::path resolve_data_dir(const AppContext& context) {
  auto roaming = roaming_data_folder();
  if (!roaming) fatal("Failed to get app data dir");
  return *roaming / context.identifier;
}

}  // namespace

bool has_display() {
  for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY"}) {
    const char* value = std::getenv(name);
    if (value != nullptr && *value != '\0') return true;
  }
  return false;
}

fs::path app_db_path(const fs::path& data_dir) {
  std::error_code error;
  fs::create_directories(data_dir, error);
  if (error) fatal("Failed to create app data dir", error.message());
  ::chmod(data_dir.c_str(), 0700);
  return data_dir / "tessaravine.db";
}

Result<void, std::string> setup_app(const AppHandle& app, const AppContext& context,
                                    const std::vector<std::string>& arguments) {
  // 1. Updater service.
  auto program = app.env().current_exe();
  auto updater = add_updater(app, context, program ? *program : fs::path{});
  if (!updater) return std::move(updater).error();

  // 2-4. Environment settings, data folder, database path.
  init_env_config(context.identifier);
  const EnvConfig& env = get_env_config();
  const fs::path data_dir = resolve_data_dir(context);
  const fs::path db_path = app_db_path(data_dir);
  app.set_data_dir(data_dir);

  // 5. A restore scheduled by the previous run, before anything opens the file.
  auto restored = hooks::execute_pending_restore(data_dir, db_path);
  if (!restored) {
    logger("tessaravine_app_lib")->error("Failed to execute pending restore: {}", restored.error().display());
  } else if (*restored) {
    print_line("Database restored from pending backup");
  }

  // 6-8. The one connection, keyed and brought up to date, behind one lock.
  // A new file is made 0600 first; the engine gives its side files the same mode.
  if (int fd = ::open(db_path.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0600); fd >= 0) ::close(fd);
  auto opened = open_encrypted_db(db_path);
  if (!opened) fatal("Failed to open encrypted database", opened.error().what());
  db::Connection connection = std::move(opened).value();
  if (auto schema = init_schema(connection); !schema) fatal("Failed to initialize database", schema.error().what());
  auto db = std::make_shared<DbState>(std::move(connection));
  app.manage(db);
  print_line("Database initialized at: " + db_path.string());

  // 10. The API token of this run.
  auto token = std::make_shared<ApiTokenState>(ApiTokenState{generate_api_token()});
  app.manage(token);
  print_line("API Token generated for HTTP authentication");

  // 11-13. HTTP server, host notice listener, host registration.
  api::ApiState api_state{db, token->token, data_dir};
  api_state.development = env.is_dev;
  api::start_http_server(app.runtime(), std::move(api_state), env.http_port);
  start_socket_server(app);
  register_native_host();

  // 14. Tray.
  if (auto tray = setup_tray(app); !tray) logger("tessaravine_app_lib")->error("Failed to setup tray: {}", tray.error());

  // 15. Started at login: stay in the tray.
  if (started_minimized(arguments) && app.ui().has_main_window()) {
    (void)app.ui().hide_main_window();
    print_line("Started in minimized mode (to tray)");
  }

  // 16-17. Backups.
  hooks::start_backup_scheduler(app, data_dir, db);
  print_line("Backup scheduler started");
  return {};
}

int run(boost::asio::io_context& runtime, int argc, char** argv) {
  init_logging("info");
  std::vector<std::string> arguments(argv, argv + argc);

  // Services, dispatcher and handlers come before the context; the context is
  // built on a thread of its own.
  CommandRegistry app_commands;
  hooks::install_commands(app_commands);
  AppContext context = build_app_context_or_exit();
  platform::PosixEnv env(context.identifier, arguments);

  // Single instance: a second launch hands over to the first and ends.
  std::error_code cwd_error;
  const std::string cwd = fs::current_path(cwd_error).string();
  auto roaming = roaming_data_folder();
  const fs::path lock_folder =
      SingleInstance::runtime_folder(roaming ? *roaming / context.identifier : fs::temp_directory_path());
  auto instance = SingleInstance::acquire(lock_folder, context.identifier, arguments, cwd);
  if (!instance) {
    std::fprintf(stderr, "Tessaravine is already running; its window was asked to show\n");
    return 0;
  }

  // Build the application: a window when there is a display, else headless.
  std::unique_ptr<platform::Ui> ui;
  if (has_display()) {
    // The page's site data lives in the data folder, so each mode keeps its own.
    platform::PageSource page{serve_embedded_page_file,
                              roaming ? *roaming / context.identifier / "webview" : fs::path{}};
    auto made = platform::load_wx_ui(argc, argv, context.main_window, page);
    if (!made) fatal("Failed to build the application", made.error());
    ui = std::move(made->ui);
    env.set_notifier(std::move(made->notifier));
  } else {
    ui = std::make_unique<platform::HeadlessUi>();
  }
  // Tests and tools may drive the commands over a local socket; dialogs are
  // then answered by them.
  const auto bridge_path = test_bridge_path();
  BridgedUi* bridged_ui = nullptr;
  if (bridge_path) {
    auto wrapped = std::make_unique<BridgedUi>(std::move(ui));
    bridged_ui = wrapped.get();
    ui = std::move(wrapped);
  }
  AppHandle app(std::make_shared<AppCore>(env, *ui, runtime));
  AppHandle::set_current(app);

  Bridge bridge(app, std::move(app_commands), plugin_commands());
  ui->set_page_invoke(bridge.page_invoke());
  ui->set_close_handler([app] { return on_close_requested(app); });
  ui->set_link_opener([app](const std::string& url) { open_link_outside(app, url); });
  instance->listen([app](std::vector<std::string> second_arguments, std::string working_folder) {
    app.ui().post([app, second_arguments = std::move(second_arguments), working_folder = std::move(working_folder)] {
      focus_main_window(app, second_arguments, working_folder);
    });
  });

  std::shared_ptr<CommandBridgeServer> bridge_server;
  return ui->run([&] {
    auto result = setup_app(app, context, arguments);
    if (!result) fatal("Failed to set up the application", result.error());
    if (bridge_path) {
      auto started = CommandBridgeServer::start(runtime, *bridge_path, bridge, *bridged_ui);
      if (!started) fatal("Failed to start the command bridge", started.error());
      bridge_server = std::move(started).value();
      print_line("Command bridge listening at: " + bridge_path->string());
    }
  });
}

int process_entry(int argc, char** argv) {
  configure_allocator();
  start_idle_trim();
  // Supervisors and tests read the output while the program runs.
  std::setvbuf(stdout, nullptr, _IOLBF, 0);
  std::setvbuf(stderr, nullptr, _IONBF, 0);

  boost::asio::io_context runtime;
  auto work = boost::asio::make_work_guard(runtime);
  std::vector<std::thread> workers;
  try {
    const unsigned count = std::max(2u, std::thread::hardware_concurrency());
    for (unsigned i = 0; i < count; ++i) {
      workers.emplace_back([&runtime] {
        for (;;) {
          try {
            runtime.run();
            return;
          } catch (const std::exception& error) {
            logger("tessaravine_app_lib")->error("A task on the runtime failed: {}", error.what());
          } catch (...) {
            logger("tessaravine_app_lib")->error("A task on the runtime failed");
          }
        }
      });
    }
  } catch (const std::exception& error) {
    fatal("Failed building the Runtime", error.what());
  }
  int code = run(runtime, argc, argv);
  exit_process(code);
}

}  // namespace tessaravine::app
