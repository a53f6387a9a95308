/*
 * Prints a failure's message and ends the process; exit_process flushes loggers and streams itself
 * because _Exit runs no exit handlers.
 */
#include "app/core/fatal.h"

#include <spdlog/spdlog.h>

#include <cstdio>
#include <cstdlib>
#include <string>

namespace tessaravine::app {

void exit_process(int code) {
  spdlog::apply_all([](const std::shared_ptr<spdlog::logger>& logger) { logger->flush(); });
  std::fflush(stdout);
  std::fflush(stderr);
  std::_Exit(code);
}

void fatal(std::string_view message) {
  std::string line(message);
  line += '\n';
  // Message and line end go out in a single write.
  std::fwrite(line.data(), 1, line.size(), stderr);
  exit_process(101);
}

void fatal(std::string_view message, std::string_view detail) {
  std::string text(message);
  text += ": ";
  text += detail;
  fatal(text);
}

}  // namespace tessaravine::app
