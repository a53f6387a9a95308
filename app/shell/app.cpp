#include "app/shell/app.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <boost/asio/executor_work_guard.hpp>
#include <boost/asio/io_context.hpp>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <optional>
#include <thread>
#include <vector>

#include "app/api/frontend.h"
#include "app/api/server.h"
#include "app/command_bridge/bridged_ui.h"
#include "app/command_bridge/socket_server.h"
#include "app/commands/bridge.h"
#include "app/commands/plugin_commands.h"
#include "app/platform/child_reaper.h"
#include "app/platform/headless_ui.h"
#include "app/platform/posix_env.h"
#include "app/platform/wx_ui.h"
#include "app/core/api_token_state.h"
#include "app/core/db_state.h"
#include "app/core/env_config.h"
#include "app/core/fatal.h"
#include "app/shell/console_line.h"
#include "app/shell/hooks.h"
#include "app/shell/host_registration.h"
#include "app/shell/notice_listener.h"
#include "app/shell/orderly_quit.h"
#include "app/shell/single_instance.h"
#include "app/shell/tray.h"
#include "app/shell/window_rules.h"
#include "app/update/updater.h"
#include "shared/config/data_dir.h"
#include "shared/config/database_files.h"
#include "shared/db/open.h"
#include "shared/db/schema.h"
#include "shared/util/allocator.h"
#include "shared/util/ids.h"
#include "shared/util/logging.h"

namespace tessaravine::app {

namespace fs = std::filesystem;

namespace {

const char* const kLogTarget = "tessaravine_app_lib";

// The window's page files come from the interface built into the program.
std::optional<platform::PageFile> serve_embedded_page_file(std::string_view path) {
  auto file = api::get_embedded_asset(api::embedded_files(), path);
  if (!file) return std::nullopt;
  return platform::PageFile{file->bytes, file->content_type};
}

// ---- The process ----

// Every worker runs the one io_context until it is stopped; a task that
// throws is logged and the worker goes on. The workers serve the commands,
// the HTTP API, the notices and the backups; none of them waits for the chat
// service (those requests wait on the HTTP client's own thread, shared/net),
// so a slow or rate-limited service never holds them.
std::vector<std::thread> start_runtime_workers(boost::asio::io_context& runtime) {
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
            logger(kLogTarget)->error("A task on the runtime failed: {}", error.what());
          } catch (...) {
            logger(kLogTarget)->error("A task on the runtime failed");
          }
        }
      });
    }
  } catch (const std::exception& error) {
    fatal("Failed building the Runtime", error.what());
  }
  return workers;
}

// ---- Before the event loop ----

CommandRegistry desktop_commands() {
  CommandRegistry commands;
  hooks::install_commands(commands);
  return commands;
}

// The application's own folder under the roaming data folder, if there is one.
std::optional<fs::path> app_folder(const AppContext& context) {
  auto roaming = roaming_data_folder();
  if (!roaming) return std::nullopt;
  return *roaming / context.identifier;
}

// nullptr: another instance runs and was handed this launch's arguments.
std::unique_ptr<SingleInstance> take_single_instance(const AppContext& context, const std::optional<fs::path>& folder,
                                                     const std::vector<std::string>& arguments) {
  std::error_code cwd_error;
  const std::string cwd = fs::current_path(cwd_error).string();
  const fs::path lock_folder = SingleInstance::runtime_folder(folder ? *folder : fs::temp_directory_path());
  return SingleInstance::acquire(lock_folder, context.identifier, arguments, cwd);
}

// A window when there is a display, else the headless interface.
std::unique_ptr<platform::Ui> build_ui(int argc, char** argv, const AppContext& context,
                                       const std::optional<fs::path>& folder, platform::PosixEnv& env) {
  if (!has_display()) return std::make_unique<platform::HeadlessUi>();
  // The page's site data lives in the data folder, so each mode keeps its own.
  platform::PageSource page{serve_embedded_page_file, folder ? *folder / "webview" : fs::path{}};
  // Started at login: the window is never shown, not even until set-up hides it.
  WindowConfig window = context.main_window;
  window.visible = !started_minimized(std::vector<std::string>(argv, argv + argc));
  auto made = platform::load_wx_ui(argc, argv, window, page);
  if (!made) fatal("Failed to build the application", made.error());
  env.set_notifier(std::move(made->notifier));
  return std::move(made->ui);
}

// Tests and tools may drive the commands over a local socket; dialogs are
// then answered by them. nullptr when the socket is off.
BridgedUi* wrap_for_command_bridge(const std::optional<fs::path>& bridge_path, std::unique_ptr<platform::Ui>& ui) {
  if (!bridge_path) return nullptr;
  auto wrapped = std::make_unique<BridgedUi>(std::move(ui));
  BridgedUi* bridged_ui = wrapped.get();
  ui = std::move(wrapped);
  return bridged_ui;
}

// The page's calls, the close button, links and later launches.
void connect_window(platform::Ui& ui, const AppHandle& app, const Bridge& bridge, SingleInstance& instance) {
  ui.set_page_invoke(bridge.page_invoke());
  ui.set_close_handler([app] { return on_close_requested(app); });
  ui.set_link_opener([app](const std::string& url) { open_link_outside(app, url); });
  instance.listen([app](std::vector<std::string> second_arguments, std::string working_folder) {
    app.ui().post([app, second_arguments = std::move(second_arguments), working_folder = std::move(working_folder)] {
      focus_main_window(app, second_arguments, working_folder);
    });
  });
}

// ---- Set-up, once the event loop runs ----

struct DataFolder {
  fs::path dir;
  fs::path db_path;
};

// Without a data folder there is nowhere to keep the collection: fatal.
DataFolder open_data_folder(const AppHandle& app, const AppContext& context) {
  auto folder = app_folder(context);
  if (!folder) fatal("Failed to get app data dir");
  DataFolder opened{*folder, app_db_path(*folder)};
  app.set_data_dir(opened.dir);
  return opened;
}

// A restore scheduled by the previous run, before anything opens the file.
void run_pending_restore(const AppHandle& app, const DataFolder& folder) {
  auto restored = hooks::execute_pending_restore(app, folder.dir, folder.db_path);
  if (!restored) {
    logger(kLogTarget)->error("Failed to execute pending restore: {}", restored.error().display());
  } else if (*restored) {
    print_line("Database restored from pending backup");
  }
}

// The one connection, keyed and brought up to date, behind one lock.
std::shared_ptr<DbState> open_database(const AppHandle& app, const fs::path& db_path) {
  // A new file is made 0600 first; the engine gives its side files the same mode.
  if (int fd = ::open(db_path.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0600); fd >= 0) ::close(fd);
  auto opened = open_encrypted_db(db_path);
  if (!opened) fatal("Failed to open encrypted database", opened.error().what());
  db::Connection connection = std::move(opened).value();
  if (auto schema = init_schema(connection); !schema) fatal("Failed to initialize database", schema.error().what());
  auto db = std::make_shared<DbState>(std::move(connection));
  app.manage(db);
  print_line("Database initialized at: " + db_path.string());
  return db;
}

// Made once per run and kept in memory only.
std::shared_ptr<ApiTokenState> make_api_token(const AppHandle& app) {
  auto token = std::make_shared<ApiTokenState>(ApiTokenState{generate_api_token()});
  app.manage(token);
  print_line("API Token generated for HTTP authentication");
  return token;
}

void start_http_api(const AppHandle& app, std::shared_ptr<DbState> db, const std::string& token,
                    const fs::path& data_dir, const EnvConfig& env) {
  api::ApiState api_state{std::move(db), token, data_dir};
  api_state.development = env.is_dev;
  api::start_http_server(app.runtime(), std::move(api_state), env.http_port);
}

// The app runs on without a tray; the failure is only logged.
void show_tray(const AppHandle& app) {
  if (auto tray = setup_tray(app); !tray) logger(kLogTarget)->error("Failed to setup tray: {}", tray.error());
  if (app.ui().has_main_window() && !app.ui().tray_available()) {
    logger(kLogTarget)->info("No system tray is available: closing the window quits the application");
  }
}

void start_backups(const AppHandle& app, const fs::path& data_dir, std::shared_ptr<DbState> db) {
  hooks::start_backup_scheduler(app, data_dir, std::move(db));
  print_line("Backup scheduler started");
}

std::shared_ptr<CommandBridgeServer> start_command_bridge(boost::asio::io_context& runtime, const fs::path& path,
                                                          const Bridge& bridge, BridgedUi& ui) {
  auto started = CommandBridgeServer::start(runtime, path, bridge, ui);
  if (!started) fatal("Failed to start the command bridge", started.error());
  print_line("Command bridge listening at: " + path.string());
  return std::move(started).value();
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
  return database_path(data_dir);
}

Result<void, std::string> setup_app(const AppHandle& app, const AppContext& context,
                                    const std::vector<std::string>& arguments) {
  auto program = app.env().current_exe();
  if (auto updater = add_updater(app, context, program ? *program : fs::path{}); !updater) {
    return std::move(updater).error();
  }
  init_env_config(context.identifier);
  const EnvConfig& env = get_env_config();
  const DataFolder folder = open_data_folder(app, context);
  run_pending_restore(app, folder);
  auto db = open_database(app, folder.db_path);
  auto token = make_api_token(app);
  start_http_api(app, db, token->token, folder.dir, env);
  start_socket_server(app);  // the browser host's notices
  register_native_host();
  show_tray(app);
  apply_minimized_start(app, arguments);
  start_backups(app, folder.dir, db);
  return {};
}

int run(boost::asio::io_context& runtime, int argc, char** argv) {
  init_logging("info");
  std::vector<std::string> arguments(argv, argv + argc);

  // Services, dispatcher and handlers come before the context; the context is
  // built on a thread of its own.
  CommandRegistry app_commands = desktop_commands();
  AppContext context = build_app_context_or_exit();
  platform::PosixEnv env(context.identifier, arguments);

  const std::optional<fs::path> folder = app_folder(context);
  auto instance = take_single_instance(context, folder, arguments);
  if (!instance) {
    std::fprintf(stderr, "Tessaravine is already running; its window was asked to show\n");
    return 0;
  }

  std::unique_ptr<platform::Ui> ui = build_ui(argc, argv, context, folder, env);
  const auto bridge_path = test_bridge_path();
  BridgedUi* bridged_ui = wrap_for_command_bridge(bridge_path, ui);
  AppHandle app(std::make_shared<AppCore>(env, *ui, runtime));
  AppHandle::set_current(app);

  Bridge bridge(app, std::move(app_commands), plugin_commands());
  connect_window(*ui, app, bridge, *instance);

  std::shared_ptr<CommandBridgeServer> bridge_server;
  auto signals = quit_on_signals(runtime, *ui);
  const int code = ui->run([&] {
    auto result = setup_app(app, context, arguments);
    if (!result) fatal("Failed to set up the application", result.error());
    if (bridge_path) bridge_server = start_command_bridge(runtime, *bridge_path, bridge, *bridged_ui);
  });
  close_database(app);
  return code;
}

int process_entry(int argc, char** argv) {
  // After a restart, the replaced program's helpers are still this process's children.
  platform::reap_inherited_children();
  configure_allocator();
  start_idle_trim();
  // Supervisors and tests read the output while the program runs.
  std::setvbuf(stdout, nullptr, _IOLBF, 0);
  std::setvbuf(stderr, nullptr, _IONBF, 0);

  boost::asio::io_context runtime;
  auto work = boost::asio::make_work_guard(runtime);
  std::vector<std::thread> workers = start_runtime_workers(runtime);
  int code = run(runtime, argc, argv);
  exit_process(code);
}

}  // namespace tessaravine::app
