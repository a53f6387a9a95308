/*
 * Starts the application as a child process and talks to it over a Unix socket, one JSON object
 * per line. A reader thread sorts incoming lines into replies, kept by id, and events, kept in
 * order; callers write a line and wait on the condition variable until their id turns up. The
 * mutex guards what the two sides share: replies, events, the line counter and the closed flag.
 * BridgedApp owns the process, waits for its bridge to come up, and drops the client before it
 * ends the process.
 */
#include "tests/support/command_bridge_client.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include "shared/util/socket_io.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <mutex>
#include <vector>

namespace tessaravine::testing {

namespace fs = std::filesystem;
using nlohmann::json;
using Clock = std::chrono::steady_clock;

namespace {

// The apps this test program runs now. A test may run two at once on
// different data; only the first holds the fixed ports, and that is fine.
std::mutex running_apps_mutex;
std::vector<pid_t> running_apps;

// The pid is erased before it is added, so noting it twice still leaves one entry.
void note_running(pid_t pid, bool running) {
  std::lock_guard lock(running_apps_mutex);
  std::erase(running_apps, pid);
  if (running) running_apps.push_back(pid);
}

// Whether one of this program's apps holds `port`.
bool held_by_our_app(int port) {
  std::lock_guard lock(running_apps_mutex);
  return std::any_of(running_apps.begin(), running_apps.end(), [&](pid_t pid) { return listens_on(pid, port); });
}

}  // namespace

std::unique_ptr<CommandBridgeClient> CommandBridgeClient::connect(const fs::path& socket_path,
                                                                  std::chrono::milliseconds timeout) {
  const auto deadline = Clock::now() + timeout;
  for (;;) {
    // Each attempt gets a new socket, because POSIX leaves the state of one unspecified after a
    // failed connect.
    int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::strncpy(address.sun_path, socket_path.c_str(), sizeof address.sun_path - 1);
    if (::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0) {
      return std::unique_ptr<CommandBridgeClient>(new CommandBridgeClient(fd));
    }
    ::close(fd);
    // The deadline is checked after the attempt, so even a zero timeout tries once.
    if (Clock::now() >= deadline) return nullptr;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
}

CommandBridgeClient::CommandBridgeClient(int fd) : fd_(fd) {
  // The thread starts in the constructor's body, when the mutex and the containers it uses have
  // been built.
  reader_ = std::thread([this] { read_loop(); });
}

// The shutdown makes the reader's blocked read return, so the join can finish. The descriptor is
// closed last, since its number could otherwise be reused while the thread still reads from it.
CommandBridgeClient::~CommandBridgeClient() {
  ::shutdown(fd_, SHUT_RDWR);
  if (reader_.joinable()) reader_.join();
  ::close(fd_);
}

void CommandBridgeClient::read_loop() {
  std::string pending;
  char buffer[65536];
  for (;;) {
    ssize_t n = ::read(fd_, buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    pending.append(buffer, static_cast<std::size_t>(n));
    std::size_t end;
    // One read may bring several lines or part of one. Whole lines are taken off the front, and
    // the rest waits in `pending` for the next read.
    while ((end = pending.find('\n')) != std::string::npos) {
      const std::string line = pending.substr(0, end);
      pending.erase(0, end + 1);
      // With exceptions off, text that can't be parsed gives a discarded value, which then fails
      // the is_object test.
      json message = json::parse(line, nullptr, false);
      std::lock_guard lock(mutex_);
      // Events, replies and malformed lines share one counter, so a test can tell whether an event
      // came before or after a reply.
      const std::size_t position = received_++;
      if (!message.is_object()) {
        ADD_FAILURE() << "the bridge sent a line that is not a JSON object: " << line;
        continue;
      }
      if (message.contains("event")) {
        Event event{message["event"].get<std::string>(), message["payload"], {}, position};
        // The payload's own text, as written (the key order of records matters).
        const auto at = line.find(",\"payload\":");
        // The marker is 11 characters long and the closing brace is one more, so the payload must
        // be the last member. In {"event":"e","payload":[1]} the marker is at 12 and the size is
        // 27, which gives 3 characters from 23: [1].
        event.payload_text = line.substr(at + 11, line.size() - at - 12);
        events_.push_back(std::move(event));
      } else {
        Reply reply{message.value("ok", false), message["value"], {}, position};
        const auto at = line.find(",\"value\":");
        // The same cut as for events, with a marker of 9 characters; "value" must come last.
        reply.value_text = line.substr(at + 9, line.size() - at - 10);
        // A reply with no integer id is filed under -1, where a later one replaces it.
        const long long id = message["id"].is_number_integer() ? message["id"].get<long long>() : -1;
        replies_[id] = std::move(reply);
      }
      arrived_.notify_all();
    }
  }
  std::lock_guard lock(mutex_);
  // Set under the lock and announced, so waiting callers give up at once instead of sitting out
  // their timeout.
  closed_ = true;
  arrived_.notify_all();
}

void CommandBridgeClient::write_line(const std::string& line) {
  const std::string bytes = line + "\n";
  if (!send_all(fd_, bytes)) ADD_FAILURE() << "writing to the command bridge failed: " << std::strerror(errno);
}

CommandBridgeClient::Reply CommandBridgeClient::send_line(const std::string& line, long long id,
                                                          std::chrono::milliseconds timeout) {
  write_line(line);
  std::unique_lock lock(mutex_);
  // The wait also ends when the connection closes. The reply is looked up again afterwards,
  // because it may have arrived just before the close and then still counts.
  if (!arrived_.wait_for(lock, timeout, [&] { return replies_.count(id) > 0 || closed_; }) || !replies_.count(id)) {
    ADD_FAILURE() << "no reply from the command bridge to: " << line;
    return Reply{false, json("timeout"), "\"timeout\"", 0};
  }
  Reply reply = std::move(replies_[id]);
  replies_.erase(id);
  return reply;
}

CommandBridgeClient::Reply CommandBridgeClient::call_text(const std::string& cmd, const std::string& args_json,
                                                          std::chrono::milliseconds timeout) {
  const long long id = next_id_++;
  // The arguments go in as raw text, so their key order and number format reach the application
  // unchanged. They must be valid JSON on a single line, as a newline would end the message.
  return send_line("{\"id\":" + std::to_string(id) + ",\"cmd\":" + json(cmd).dump() + ",\"args\":" + args_json + "}",
                   id, timeout);
}

CommandBridgeClient::Reply CommandBridgeClient::call_bytes(const std::string& cmd,
                                                           const std::vector<std::uint8_t>& bytes,
                                                           std::chrono::milliseconds timeout) {
  const long long id = next_id_++;
  return send_line(json{{"id", id}, {"cmd", cmd}, {"bytes", bytes}}.dump(), id, timeout);
}

CommandBridgeClient::Reply CommandBridgeClient::call(const std::string& cmd, const json& args,
                                                     std::chrono::milliseconds timeout) {
  return call_text(cmd, args.dump(), timeout);
}

void CommandBridgeClient::send(const std::string& cmd, const json& args) {
  const long long id = next_id_++;
  // Nobody waits for this id, so its reply stays in the map as long as the client lives.
  write_line(json{{"id", id}, {"cmd", cmd}, {"args", args}}.dump());
}

void CommandBridgeClient::queue_dialogs(const std::vector<std::optional<std::string>>& answers) {
  json list = json::array();
  for (const auto& answer : answers) list.push_back(answer ? json(*answer) : json(nullptr));
  const long long id = next_id_++;
  auto reply = send_line(json{{"id", id}, {"dialogs", list}}.dump(), id);
  EXPECT_TRUE(reply.ok) << reply.value_text;
}

std::vector<CommandBridgeClient::Event> CommandBridgeClient::events() const {
  std::lock_guard lock(mutex_);
  return events_;
}

std::vector<CommandBridgeClient::Event> CommandBridgeClient::take_events() {
  std::lock_guard lock(mutex_);
  // Copying and clearing happen under one lock, so no event can slip in between and be lost.
  return std::exchange(events_, {});
}

std::optional<CommandBridgeClient::Event> CommandBridgeClient::wait_for_event(const std::string& name,
                                                                              std::chrono::milliseconds timeout) {
  std::unique_lock lock(mutex_);
  std::optional<Event> found;
  // The search starts at the oldest stored event, so one that came before the call counts too, and
  // nothing is removed. To wait for a new event of the same name, call take_events first.
  arrived_.wait_for(lock, timeout, [&] {
    for (const auto& event : events_) {
      if (event.name == name) {
        found = event;
        return true;
      }
    }
    return closed_;
  });
  return found;
}

BridgedApp::BridgedApp(Options options) {
  if (options.root.empty()) {
    own_root_ = std::make_unique<TempDir>();
    root_ = own_root_->path();
  } else {
    root_ = options.root;
  }
  fs::create_directories(root_ / "logs");

  // The output goes to files so a long run never blocks on a full pipe.
  Process::Options process;
  // The program path becomes $0 of the script and the further arguments "$@". Because of exec the
  // application keeps the shell's pid, so signals and the port check reach the application itself.
  process.args = {"-c", "exec \"$0\" \"$@\" >>\"$OUT\" 2>>\"$ERR\"", program_path("TV_APP_BIN").string()};
  process.args.insert(process.args.end(), options.args.begin(), options.args.end());
  process.env = headless_app_env(root_);
  process.env["TESSARAVINE_TEST_BRIDGE"] = socket_path().string();
  process.env["OUT"] = (root_ / "logs/stdout.txt").string();
  process.env["ERR"] = (root_ / "logs/stderr.txt").string();
  // The caller's variables go in last and override those set above.
  for (const auto& [key, value] : options.env) process.env[key] = value;
  // The logs are appended to, so an earlier run's "listening" line would otherwise look like this
  // one's.
  const std::size_t earlier_output = stdout_text().size();  // of an earlier run on the same root
  process_ = std::make_unique<Process>("/bin/sh", std::move(process));
  note_running(process_->pid(), true);

  // The socket answers once set-up is done; an earlier run's file may linger.
  const auto deadline = Clock::now() + std::chrono::seconds(30);
  // An early exit of the application ends the wait too. The constructor doesn't fail then;
  // client() reports it on first use.
  while (Clock::now() < deadline && process_->running()) {
    if (stdout_text().find("Command bridge listening at:", earlier_output) != std::string::npos) {
      // The HTTP server is up before the bridge: unless this app (or an
      // earlier one of this program) holds its port, the tests' requests
      // would reach another program.
      if (!held_by_our_app(kAppHttpPort)) {
        port_taken_ = true;
        break;
      }
      client_ = CommandBridgeClient::connect(socket_path(), std::chrono::seconds(5));
      break;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
}

BridgedApp::~BridgedApp() {
  client_.reset();
  stop();
}

CommandBridgeClient& BridgedApp::client() {
  if (port_taken_) {
    ADD_FAILURE() << port_taken_message(kAppHttpPort);
    // No reference can be returned without a client, so the test is ended by an exception after
    // the failure is recorded.
    throw std::runtime_error("port taken");
  }
  if (!client_) {
    ADD_FAILURE() << "the application did not open its command bridge\nstdout:\n"
                  << stdout_text() << "\nstderr:\n"
                  << stderr_text();
    throw std::runtime_error("no command bridge");
  }
  return *client_;
}

std::unique_ptr<CommandBridgeClient> BridgedApp::connect_another() {
  return CommandBridgeClient::connect(socket_path(), std::chrono::seconds(5));
}

std::string BridgedApp::stdout_text() const { return read_file(root_ / "logs/stdout.txt"); }
std::string BridgedApp::stderr_text() const { return read_file(root_ / "logs/stderr.txt"); }

// Asks with SIGTERM, then forces with SIGKILL after ten seconds. The result is empty if there was
// no process or no exit was seen; a second call does nothing.
std::optional<int> BridgedApp::stop() {
  if (!process_) return std::nullopt;
  client_.reset();
  process_->signal(SIGTERM);
  auto code = process_->wait(std::chrono::seconds(10));
  if (!code) {
    process_->signal(SIGKILL);
    code = process_->wait(std::chrono::seconds(5));
  }
  note_running(process_->pid(), false);
  process_.reset();
  return code;
}

// SIGKILL can't be caught, so the application gets no chance to shut down in order, unlike with
// stop().
void BridgedApp::kill() {
  if (!process_) return;
  client_.reset();
  process_->signal(SIGKILL);
  process_->wait(std::chrono::seconds(10));
  note_running(process_->pid(), false);
  process_.reset();
}

}  // namespace tessaravine::testing
