#pragma once

// Drives the real desktop application through its command bridge, the way
// the page does: calls by name with {ok, value} answers, the events it emits
// (in order), and answers for its file and folder dialogs.
//
//   BridgedApp app;                                   // headless, own HOME
//   auto reply = app.client().call("get_app_info");   // reply.ok, reply.value
//   app.client().queue_dialogs({"/tmp/x.html", std::nullopt});
//   app.client().wait_for_event("import-progress");
//
// A client is safe to use from one test thread while its reader thread
// collects what the application sends.

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/process.h"
#include "tests/support/sandbox.h"

namespace tessaravine::testing {

class CommandBridgeClient {
 public:
  struct Reply {
    bool ok = false;
    nlohmann::json value;      // what the page's invoke resolves (ok) or rejects with
    std::string value_text;    // the same, as the application wrote it (key order kept)
    std::size_t position = 0;  // index among every line received on this connection
  };
  struct Event {
    std::string name;
    nlohmann::json payload;
    std::string payload_text;
    std::size_t position = 0;
  };

  // Connects to the bridge socket, retrying until `timeout`; nullptr on failure.
  static std::unique_ptr<CommandBridgeClient> connect(const std::filesystem::path& socket,
                                                      std::chrono::milliseconds timeout = std::chrono::seconds(20));
  ~CommandBridgeClient();
  CommandBridgeClient(const CommandBridgeClient&) = delete;
  CommandBridgeClient& operator=(const CommandBridgeClient&) = delete;

  // Calls `cmd` and waits for its reply. A reply that does not come in time
  // fails the test and is returned as {ok false, value "timeout"}.
  Reply call(const std::string& cmd, const nlohmann::json& args = nlohmann::json::object(),
             std::chrono::milliseconds timeout = std::chrono::seconds(60));
  // The same with the arguments as JSON text, sent as written.
  Reply call_text(const std::string& cmd, const std::string& args_json,
                  std::chrono::milliseconds timeout = std::chrono::seconds(60));
  // A call whose payload is raw bytes instead of an object of arguments.
  Reply call_bytes(const std::string& cmd, const std::vector<std::uint8_t>& bytes,
                   std::chrono::milliseconds timeout = std::chrono::seconds(60));
  // Sends a whole request line as written (for malformed requests); waits for
  // the reply with `id`.
  Reply send_line(const std::string& line, long long id, std::chrono::milliseconds timeout = std::chrono::seconds(60));

  // Sends a call without waiting for its reply (for a test that ends the
  // application while the call runs).
  void send(const std::string& cmd, const nlohmann::json& args = nlohmann::json::object());

  // Answers for the next file and folder dialogs: a path, or nullopt to cancel.
  void queue_dialogs(const std::vector<std::optional<std::string>>& answers);

  // Every event received so far, in order.
  std::vector<Event> events() const;
  // Removes and returns the events received so far.
  std::vector<Event> take_events();
  // Waits until an event `name` has arrived (one received earlier counts).
  std::optional<Event> wait_for_event(const std::string& name,
                                      std::chrono::milliseconds timeout = std::chrono::seconds(20));

 private:
  explicit CommandBridgeClient(int fd);
  void read_loop();
  void write_line(const std::string& line);

  int fd_ = -1;
  long long next_id_ = 1;
  std::thread reader_;
  mutable std::mutex mutex_;
  std::condition_variable arrived_;
  std::map<long long, Reply> replies_;
  std::vector<Event> events_;
  std::size_t received_ = 0;
  bool closed_ = false;
};

// The desktop application started headless with the command bridge on, in a
// home of its own (HOME, XDG folders, no display), with its output in files.
// Stopping it (or the destructor) sends SIGTERM and waits.
class BridgedApp {
 public:
  struct Options {
    // Where HOME and the XDG folders live; empty: a fresh temporary folder.
    // Pass the root() of an earlier app to start again on its data.
    std::filesystem::path root;
    std::map<std::string, std::string> env;  // added to / overriding the defaults
    std::vector<std::string> args;
  };

  BridgedApp() : BridgedApp(Options{}) {}
  explicit BridgedApp(Options options);
  ~BridgedApp();
  BridgedApp(const BridgedApp&) = delete;
  BridgedApp& operator=(const BridgedApp&) = delete;

  // The connected client; fails the test if the app did not come up, or
  // ("port taken") if another program holds the app's HTTP port.
  CommandBridgeClient& client();
  // A further connection to the same application.
  std::unique_ptr<CommandBridgeClient> connect_another();

  const std::filesystem::path& root() const { return root_; }
  std::filesystem::path home() const { return root_ / "home"; }
  std::filesystem::path data_dir() const { return root_ / "home/.local/share/com.tessaravine.app"; }
  std::filesystem::path socket_path() const { return root_ / "runtime/bridge.sock"; }

  std::string stdout_text() const;
  std::string stderr_text() const;
  bool running() { return process_ && process_->running(); }
  // SIGTERM, then waits; returns the exit code (nullopt if it did not end).
  std::optional<int> stop();
  // SIGKILL, as a crash or power cut would end it, then waits.
  void kill();

 private:
  std::unique_ptr<TempDir> own_root_;
  std::filesystem::path root_;
  std::unique_ptr<Process> process_;
  std::unique_ptr<CommandBridgeClient> client_;
  bool port_taken_ = false;  // another program held the HTTP port
};

}  // namespace tessaravine::testing
