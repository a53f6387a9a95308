#pragma once

// The page's command calls and their answers: the command registry, the errors
// and JSON answers of command bodies, and the bridge that runs a call where
// its command says. A registry is built on one thread and only read once the
// bridge holds it; the bridge is safe from any thread.

#include <functional>
#include <map>
#include <ostream>
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>

#include "app/core/app_handle.h"
#include "shared/models/app_error.h"
#include "shared/util/result.h"

namespace tessaravine::app {

// What a failed command hands the page: for the application's own commands
// the {code, message} object of its AppError, otherwise a plain text.
struct CommandError {
  nlohmann::json value;
};
CommandError command_error(const AppError& error);
CommandError command_error(std::string text);

// A command's answer as JSON text, so records reach the page with their keys
// in the record's own order (a value tree would sort them).
struct JsonText {
  std::string text = "null";

  JsonText() = default;
  // Any value tree, written compactly (bytes that are not UTF-8 replaced).
  JsonText(const nlohmann::json& value);
  // Text that is already JSON, such as a record written by shared/json.
  static JsonText from_text(std::string json_text);

  nlohmann::json parse() const;
  friend bool operator==(const JsonText& a, const nlohmann::json& b) { return a.parse() == b; }
  friend void PrintTo(const JsonText& value, std::ostream* out) { *out << value.text; }
};

using CommandResult = Result<JsonText, CommandError>;

// A command body: gets the application handle and the call's arguments (an
// object, or a binary value when the call carried raw bytes).
using CommandHandler = std::function<CommandResult(const AppHandle& app, const nlohmann::json& args)>;

// Where a command body runs: `task` on a worker thread of the shared runtime
// (free to wait for dialogs or the network), `main` on the UI thread, one
// call after another, for short database work.
enum class Runs { task, main };

class CommandRegistry {
 public:
  struct Command {
    CommandHandler handler;
    Runs runs = Runs::task;
  };

  // Adds (or replaces) the command `name`.
  void add(std::string name, CommandHandler handler, Runs runs = Runs::task);
  const CommandHandler* find(std::string_view name) const;
  const Command* find_command(std::string_view name) const;
  bool empty() const { return commands_.empty(); }

 private:
  std::map<std::string, Command, std::less<>> commands_;
};

// Carries the page's command calls to their bodies: names beginning with
// "plugin:" go to the framework services' commands if the window is granted
// them ("Command {} not allowed" otherwise), every other name to the
// application's command dispatcher. A body runs where its command says (a
// worker thread or the UI thread); its answer is handed back through the UI
// thread. A name nobody
// knows is answered with "Command {} not found"; a body that throws is
// answered with the exception's text and never takes the process down.
class Bridge {
 public:
  Bridge(AppHandle app, CommandRegistry app_commands, CommandRegistry plugin_commands);

  using Reply = std::function<void(const CommandResult&)>;
  // Any thread; `reply` runs on the UI thread.
  void invoke(std::string name, nlohmann::json args, Reply reply) const;

  // invoke() with the answer as the page gets it: (true, the value's JSON
  // text) or (false, the error's JSON text). Any thread; `reply` runs on the
  // UI thread.
  using TextReply = std::function<void(bool ok, std::string json)>;
  void call(std::string name, nlohmann::json args, TextReply reply) const;

  // The Ui's page hook: arguments and answers as JSON text.
  platform::Ui::PageInvoke page_invoke() const;

 private:
  AppHandle app_;
  std::shared_ptr<const CommandRegistry> app_commands_;
  std::shared_ptr<const CommandRegistry> plugin_commands_;
};

}  // namespace tessaravine::app
