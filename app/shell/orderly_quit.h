#pragma once

// How the application ends in order, whoever asks: the tray's Quit, closing
// the window where there is no tray, or SIGTERM and SIGINT (a logout, a
// service manager, Ctrl+C). The event loop ends first, then the database is
// closed, then the process exits with the loop's code.

#include <boost/asio/io_context.hpp>
#include <boost/asio/signal_set.hpp>
#include <memory>

#include "app/core/app_handle.h"
#include "app/platform/ui.h"

namespace tessaravine::app {

// From now on SIGTERM and SIGINT end the event loop of `ui` with code 0, as
// the tray's Quit does, instead of killing the process mid-write. The watch
// runs on `runtime` and lasts as long as the returned object.
std::unique_ptr<boost::asio::signal_set> quit_on_signals(boost::asio::io_context& runtime, platform::Ui& ui);

// After the event loop (main thread): waits for the database work under way
// to finish or roll back, then closes the database, so the write-ahead log
// is checkpointed into the file. Database work that other threads try after
// this fails instead. Nothing to do when the database was never opened.
void close_database(const AppHandle& app);

}  // namespace tessaravine::app
