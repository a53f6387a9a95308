/*
 * Carries a page call from JSON text to a command body and its answer back. page_invoke parses the
 * arguments, call turns the result into JSON text, and invoke picks the registry, finds the
 * command and chooses the UI thread, the runtime's workers or the serial strand. The body's answer
 * is then given on the UI thread. Registries are filled first and become const once the bridge
 * holds them, so concurrent calls read them without a lock.
 */
#include "app/commands/bridge.h"

#include <boost/asio/io_context.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/strand.hpp>
#include <atomic>
#include <exception>
#include <memory>

#include "app/commands/plugin_commands.h"
#include "shared/json/writer.h"
#include "shared/util/allocator.h"

namespace tessaravine::app {

CommandError command_error(const AppError& error) {
  return {nlohmann::json{{"code", error.code}, {"message", error.message}}};
}

CommandError command_error(std::string text) { return {nlohmann::json(std::move(text))}; }

JsonText::JsonText(const nlohmann::json& value) : text(json::value_to_text(value)) {}

JsonText JsonText::from_text(std::string json_text) {
  JsonText value;
  value.text = std::move(json_text);
  return value;
}

// Text that is not JSON gives a discarded value instead of an exception.
nlohmann::json JsonText::parse() const { return nlohmann::json::parse(text, nullptr, false); }

void CommandRegistry::add(std::string name, CommandHandler handler, Runs runs) {
  commands_.insert_or_assign(std::move(name), Command{std::move(handler), runs});
}

// The plain handler stays empty, so find() returns null for an asynchronous command. Use
// find_command() to reach it.
void CommandRegistry::add_async(std::string name, AsyncCommandHandler handler) {
  commands_.insert_or_assign(std::move(name), Command{nullptr, Runs::task, std::move(handler)});
}

// The pointer leads into a map node. It stays valid while the registry lives, even when other
// commands are added.
const CommandRegistry::Command* CommandRegistry::find_command(std::string_view name) const {
  auto it = commands_.find(name);
  return it == commands_.end() ? nullptr : &it->second;
}

const CommandHandler* CommandRegistry::find(std::string_view name) const {
  const Command* command = find_command(name);
  return command == nullptr || !command->handler ? nullptr : &command->handler;
}

namespace {

// Runs a body; whatever it throws becomes a text reply, never a crash.
CommandResult run_body(const CommandHandler& handler, const AppHandle& app, const std::string& name,
                       const nlohmann::json& args) {
  try {
    // A call without arguments arrives as null. Bodies get an empty object instead, so they can
    // look up keys in either case.
    return handler(app, args.is_null() ? nlohmann::json::object() : args);
  } catch (const std::exception& error) {
    return command_error(error.what());
  } catch (...) {
    return command_error("command " + name + " failed");
  }
}

// Starts an asynchronous body; whatever it throws becomes a text reply. The
// answer goes through `done` once, whoever gives it first.
void start_async_body(const AsyncCommandHandler& handler, const AppHandle& app, const std::string& name,
                      const nlohmann::json& args, CommandDone done) {
  // Flag and callback are shared because `answer` is copied, and every copy must see the same
  // state. The first exchange returns false and the answer goes out; a later one returns true and
  // is dropped, for example when a body answers and then throws.
  auto once = std::make_shared<std::atomic<bool>>(false);
  auto shared_done = std::make_shared<CommandDone>(std::move(done));
  auto answer = [once, shared_done](CommandResult result) {
    if (once->exchange(true)) return;
    (*shared_done)(std::move(result));
  };
  try {
    handler(app, args.is_null() ? nlohmann::json::object() : args, answer);
  } catch (const std::exception& error) {
    answer(command_error(error.what()));
  } catch (...) {
    answer(command_error("command " + name + " failed"));
  }
}

}  // namespace

// The line of `serial` bodies: a strand of the runtime.
struct Bridge::Serial {
  // A strand runs its tasks one at a time in the order posted, without tying up a worker while the
  // line is empty.
  explicit Serial(boost::asio::io_context& runtime) : strand(boost::asio::make_strand(runtime)) {}
  boost::asio::strand<boost::asio::io_context::executor_type> strand;
};

// serial_ is built from app_, not from the parameter, which has been moved from by then. Strand
// and registries are held by shared_ptr, so copies of the bridge share one serial line.
Bridge::Bridge(AppHandle app, CommandRegistry app_commands, CommandRegistry plugin_commands)
    : app_(std::move(app)),
      serial_(std::make_shared<Serial>(app_.runtime())),
      app_commands_(std::make_shared<const CommandRegistry>(std::move(app_commands))),
      plugin_commands_(std::make_shared<const CommandRegistry>(std::move(plugin_commands))) {}

void Bridge::invoke(std::string name, nlohmann::json args, Reply reply) const {
  // The command is work in progress until its reply has been handed over
  // (the last copy of the reply goes then).
  reply = [busy = std::make_shared<WorkInProgress>(), reply = std::move(reply)](const CommandResult& result) {
    reply(result);
  };
  const bool service = std::string_view(name).starts_with("plugin:");
  // The grant is tested before the look-up, so an unknown "plugin:" name that is not granted is
  // answered with "not allowed", not "not found".
  if (service && !plugin_command_granted(name)) {
    app_.ui().post([reply = std::move(reply), name = std::move(name)] {
      reply(command_error("Command " + name + " not allowed"));
    });
    return;
  }
  // The tasks below capture this shared_ptr along with `command`. That keeps the raw pointer valid
  // even if the bridge is gone when they run.
  const auto& registry = service ? plugin_commands_ : app_commands_;
  const CommandRegistry::Command* command = registry->find_command(name);
  if (command == nullptr) {
    app_.ui().post(
        [reply = std::move(reply), name = std::move(name)] { reply(command_error("Command " + name + " not found")); });
    return;
  }
  if (command->runs == Runs::main) {
    app_.ui().post([app = app_, registry, command, name = std::move(name), args = std::move(args),
                    reply = std::move(reply)] { reply(run_body(command->handler, app, name, args)); });
    return;
  }
  // Must come before the ordinary path: an asynchronous command has no plain handler to run.
  if (command->async) {
    boost::asio::post(app_.runtime(), [app = app_, registry, command, name = std::move(name), args = std::move(args),
                                       reply = std::move(reply)]() mutable {
      // The body may answer from any thread, so the answer is posted to the UI thread. `name` and
      // `args` live only until this task ends, so a body that answers later must copy what it
      // needs.
      start_async_body(command->async, app, name, args, [app, reply = std::move(reply)](CommandResult result) {
        app.ui().post([reply, result = std::move(result)] { reply(result); });
      });
    });
    return;
  }
  // Mutable, so that `reply` can be moved on to the UI task instead of copied.
  auto run = [app = app_, registry, command, name = std::move(name), args = std::move(args),
              reply = std::move(reply)]() mutable {
    CommandResult result = run_body(command->handler, app, name, args);
    app.ui().post([reply = std::move(reply), result = std::move(result)] { reply(result); });
  };
  if (command->runs == Runs::serial) {
    boost::asio::post(serial_->strand, std::move(run));
  } else {
    boost::asio::post(app_.runtime(), std::move(run));
  }
}

void Bridge::call(std::string name, nlohmann::json args, TextReply reply) const {
  invoke(std::move(name), std::move(args), [reply = std::move(reply)](const CommandResult& result) {
    if (result.ok()) {
      reply(true, result.value().text);
    } else {
      // The error goes through the same writer as a value tree, so a plain text error reaches the
      // page as a quoted JSON string.
      reply(false, JsonText(result.error().value).text);
    }
  });
}

platform::Ui::PageInvoke Bridge::page_invoke() const {
  // The hook holds its own copy of the bridge and does not depend on the lifetime of the object it
  // came from.
  return [bridge = *this](std::string name, std::string args_json, std::function<void(bool, std::string)> reply) {
    auto args = nlohmann::json::parse(args_json, nullptr, /*allow_exceptions=*/false);
    // Only broken JSON ends here. The text "null" parses and later becomes an empty object.
    if (args.is_discarded()) {
      reply(false, json::value_to_text("invalid arguments for command " + name));
      return;
    }
    bridge.call(std::move(name), std::move(args), std::move(reply));
  };
}

}  // namespace tessaravine::app
