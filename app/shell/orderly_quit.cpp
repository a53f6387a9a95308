/*
 * Turns a termination signal into a normal end of the event loop, and closes the database state if
 * the application has one.
 */
#include "app/shell/orderly_quit.h"

#include <csignal>

#include "app/core/db_state.h"
#include "app/shell/console_line.h"
#include "shared/util/logging.h"

namespace tessaravine::app {

std::unique_ptr<boost::asio::signal_set> quit_on_signals(boost::asio::io_context& runtime, platform::Ui& ui) {
  auto signals = std::make_unique<boost::asio::signal_set>(runtime, SIGTERM, SIGINT);
  signals->async_wait([&ui](const boost::system::error_code& error, int signal_number) {
    // Cancelling or destroying the set also completes the wait, with an error, and must not quit.
    if (error) return;
    logger("tessaravine_app_lib")->info("Received {}: quitting", signal_number == SIGTERM ? "SIGTERM" : "SIGINT");
    ui.quit(0);
  });
  return signals;
}

void close_database(const AppHandle& app) {
  auto db = app.state<DbState>();
  if (!db) return;
  db->close();
  print_line("Database closed");
}

}  // namespace tessaravine::app
