/*
 * Serves commands and page events to local clients over a Unix socket, one line of JSON at a time.
 * start() binds and listens, and accept_next() turns each connection into a Session, which reads a
 * line, passes it to the bridge or the interface, and queues the reply on its own strand. Events
 * arrive through the sink set on the interface and reach the sessions through State::broadcast().
 * Pending handlers hold shared pointers to what they use, so a session lasts as long as some
 * handler or callback still refers to it.
 */
#include "app/command_bridge/socket_server.h"

#include <sys/stat.h>

#include <boost/asio/io_context.hpp>
#include <boost/asio/local/stream_protocol.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/read_until.hpp>
#include <boost/asio/streambuf.hpp>
#include <boost/asio/strand.hpp>
#include <boost/asio/write.hpp>
#include <cstdlib>
#include <deque>
#include <mutex>
#include <vector>

#include "shared/json/writer.h"
#include "shared/util/logging.h"

namespace tessaravine::app {

namespace asio = boost::asio;
namespace fs = std::filesystem;
using stream = asio::local::stream_protocol;
using nlohmann::json;

namespace {

// A request line longer than this closes the connection.
constexpr std::size_t kMaxLine = 16 * 1024 * 1024;

std::string compact(const json& value) { return tessaravine::json::value_to_text(value); }

// Pastes `id` and `value` in as they are, so both must already be JSON text; plain messages go
// through compact() first to be quoted. With id 7, true and null the line is
// {"id":7,"ok":true,"value":null}.
std::string reply_line(const std::string& id, bool ok, const std::string& value) {
  return "{\"id\":" + id + ",\"ok\":" + (ok ? "true" : "false") + ",\"value\":" + value + "}";
}

class Session;

}  // namespace

// Shared by the server object, the accept handler and every session, so it can outlive the server
// object. `ui` is a plain reference and has to outlive them all.
struct CommandBridgeServer::State : std::enable_shared_from_this<CommandBridgeServer::State> {
  State(asio::io_context& runtime, Bridge bridge, BridgedUi& ui)
      : bridge(std::move(bridge)), ui(ui), acceptor(runtime) {}

  void accept_next();
  void broadcast(const std::string& line);

  Bridge bridge;
  BridgedUi& ui;
  stream::acceptor acceptor;
  fs::path path;
  // Guards `sessions` only.
  std::mutex mutex;
  // Weak, because each session owns the State: strong pointers both ways would keep the two alive
  // forever.
  std::vector<std::weak_ptr<Session>> sessions;
};

namespace {

// One client. Its socket was accepted onto a strand of its own; everything
// touching the socket runs there, so lines go out whole and in the order they
// were sent.
class Session : public std::enable_shared_from_this<Session> {
 public:
  // The limit given to `input_` is what enforces kMaxLine: when the buffer is full and holds no
  // line feed, the read ends with an error and the session closes.
  Session(stream::socket socket, std::shared_ptr<CommandBridgeServer::State> server)
      : strand_(socket.get_executor()), socket_(std::move(socket)), input_(kMaxLine), server_(std::move(server)) {}

  // Separate from the constructor because shared_from_this() works only once a shared_ptr owns the
  // object.
  void start() {
    asio::post(strand_, [self = shared_from_this()] { self->read_next(); });
  }

  // May be called from any thread, since the queue and `closed_` are touched only in the posted
  // part. After close() the line is dropped.
  void send(std::string line) {
    line.push_back('\n');
    asio::post(strand_, [self = shared_from_this(), line = std::move(line)]() mutable {
      if (self->closed_) return;
      self->outgoing_.push_back(std::move(line));
      // A size of 1 means no write is under way. With a line already being written the size
      // becomes 2, and that write's handler sends this one next, so two writes never overlap.
      if (self->outgoing_.size() == 1) self->write_next();
    });
  }

 private:
  void read_next() {
    asio::async_read_until(socket_, input_, '\n',
                           [self = shared_from_this()](boost::system::error_code error, std::size_t size) {
                             // End of input counts as an error too, so a client that shuts down
                             // its sending side gets no replies still outstanding.
                             if (error) {
                               self->close();
                               return;
                             }
                             // `size` includes the line feed, and the buffer may hold bytes beyond
                             // it. For "ab\ncd" it is 3: the line is "ab", and consume(3) leaves
                             // "cd" for the next read.
                             std::string line(asio::buffers_begin(self->input_.data()),
                                              asio::buffers_begin(self->input_.data()) + size - 1);
                             self->input_.consume(size);
                             self->handle(line);
                             // Does not wait for the reply, so a quick command can overtake a slow
                             // one; clients pair replies with requests by id.
                             self->read_next();
                           });
  }

  void write_next() {
    // Sends straight from the front string without a copy. send() may append meanwhile, because
    // push_back on a deque leaves references to its elements valid.
    asio::async_write(socket_, asio::buffer(outgoing_.front()),
                      [self = shared_from_this()](boost::system::error_code error, std::size_t) {
                        // Closed meanwhile (the client hung up): the lines left
                        // have nowhere to go.
                        if (error || self->closed_) {
                          self->outgoing_.clear();
                          self->close();
                          return;
                        }
                        self->outgoing_.pop_front();
                        if (!self->outgoing_.empty()) self->write_next();
                      });
  }

  // A write under way keeps its line until its handler runs: the reactor may
  // still be sending from it on another thread.
  void close() {
    // Makes lines posted later drop out in send(), and tells the handler of a write under way to
    // clear the queue. Calling close() again does no harm.
    closed_ = true;
    boost::system::error_code ignored;
    socket_.close(ignored);
  }

  // Looks for "dialogs", then "page_script", then "cmd", and the first one present decides: a line
  // with both "dialogs" and "cmd" runs no command. A malformed line gets an ok:false reply and the
  // connection stays open.
  void handle(const std::string& line) {
    const json message = json::parse(line, nullptr, /*allow_exceptions=*/false);
    if (!message.is_object()) {
      send(reply_line("null", false, compact("invalid request: a line must hold one JSON object")));
      return;
    }
    std::string id = "null";
    // Any JSON value serves as an id and is echoed back; without one the reply carries null.
    if (auto it = message.find("id"); it != message.end()) id = compact(*it);

    if (auto dialogs = message.find("dialogs"); dialogs != message.end()) {
      std::vector<std::optional<std::string>> answers;
      if (dialogs->is_array()) {
        for (const auto& answer : *dialogs) {
          if (answer.is_string()) {
            answers.emplace_back(answer.get<std::string>());
          } else if (answer.is_null()) {
            answers.emplace_back(std::nullopt);
          } else {
            answers.clear();
            // end() marks the list as refused. Nothing has been queued yet, so ["/a", 5] adds no
            // answer at all, not even "/a".
            dialogs = message.end();
            break;
          }
        }
      }
      if (dialogs == message.end() || !dialogs->is_array()) {
        send(reply_line(id, false, compact("invalid request: \"dialogs\" must be a list of paths or nulls")));
        return;
      }
      server_->ui.queue_dialog_answers(answers);
      send(reply_line(id, true, "null"));
      return;
    }

    if (auto script = message.find("page_script"); script != message.end()) {
      if (!script->is_string()) {
        send(reply_line(id, false, compact("invalid request: \"page_script\" must be a string")));
        return;
      }
      // The callback keeps the session alive until the script answers; if the client has left by
      // then, send() drops the line.
      server_->ui.evaluate_in_page(
          script->get<std::string>(),
          [self = shared_from_this(), id](bool ok, std::string value) { self->send(reply_line(id, ok, value)); });
      return;
    }

    auto cmd = message.find("cmd");
    if (cmd == message.end() || !cmd->is_string()) {
      send(reply_line(id, false, compact("invalid request: \"cmd\" must be a string")));
      return;
    }
    json args = json::object();
    if (auto it = message.find("args"); it != message.end()) args = *it;
    // A call whose payload is raw bytes, as the page can also make one.
    if (auto bytes = message.find("bytes"); bytes != message.end()) {
      std::vector<std::uint8_t> data;
      // A value that is no list is swapped for [-1], whose only element fails the check below, so
      // both mistakes get the same error. Negative numbers, fractions and 256 are refused as well.
      for (const auto& byte : bytes->is_array() ? *bytes : json::array({-1})) {
        if (!byte.is_number_unsigned() || byte.get<std::uint64_t>() > 255) {
          send(reply_line(id, false, compact("invalid request: \"bytes\" must be a list of byte values")));
          return;
        }
        data.push_back(static_cast<std::uint8_t>(byte.get<std::uint64_t>()));
      }
      // Replaces "args" when a line carries both.
      args = json::binary(std::move(data));
    }
    server_->bridge.call(
        cmd->get<std::string>(), std::move(args),
        [self = shared_from_this(), id](bool ok, std::string value) { self->send(reply_line(id, ok, value)); });
  }

  asio::any_io_executor strand_;
  stream::socket socket_;
  asio::streambuf input_;
  std::deque<std::string> outgoing_;
  bool closed_ = false;
  std::shared_ptr<CommandBridgeServer::State> server_;
};

}  // namespace

void CommandBridgeServer::State::accept_next() {
  // The strand given here becomes the executor of the new socket, which is where Session takes its
  // own strand from.
  acceptor.async_accept(asio::make_strand(acceptor.get_executor()),
                        [self = shared_from_this()](boost::system::error_code error, stream::socket socket) {
                          // Closing the acceptor ends the loop here; after any other error it logs
                          // and goes on accepting.
                          if (error == asio::error::operation_aborted || !self->acceptor.is_open()) return;
                          if (!error) {
                            auto session = std::make_shared<Session>(std::move(socket), self);
                            {
                              std::lock_guard lock(self->mutex);
                              // Entries of departed clients are swept out only when a new one
                              // connects; until then broadcast() skips them.
                              std::erase_if(self->sessions, [](const auto& s) { return s.expired(); });
                              self->sessions.push_back(session);
                            }
                            session->start();
                          } else {
                            logger("tessaravine_app_lib::command_bridge")->warn("Accept failed: {}", error.message());
                          }
                          self->accept_next();
                        });
}

// Session::send() only posts, so a slow client cannot hold up the caller, and holding the mutex
// gives every session the events in the same order.
void CommandBridgeServer::State::broadcast(const std::string& line) {
  std::lock_guard lock(mutex);
  for (const auto& weak : sessions) {
    if (auto session = weak.lock()) session->send(line);
  }
}

std::optional<fs::path> test_bridge_path() {
  const char* value = std::getenv(kTestBridgeVariable);
  if (value == nullptr || *value == '\0') return std::nullopt;
  return fs::path(value);
}

Result<std::shared_ptr<CommandBridgeServer>, std::string> CommandBridgeServer::start(asio::io_context& runtime,
                                                                                     const fs::path& path,
                                                                                     Bridge bridge, BridgedUi& ui) {
  // Replace a socket left by an earlier run, but never any other file.
  struct stat info {};
  // lstat() looks at the path itself, so a symbolic link is refused even when it points to a
  // socket.
  if (::lstat(path.c_str(), &info) == 0) {
    if (!S_ISSOCK(info.st_mode)) return "the path " + path.string() + " exists and is not a socket";
    std::error_code ignored;
    fs::remove(path, ignored);
  }
  auto state = std::make_shared<State>(runtime, std::move(bridge), ui);
  state->path = path;
  boost::system::error_code error;
  state->acceptor.open(stream(), error);
  if (!error) state->acceptor.bind(stream::endpoint(path.string()), error);
  // Only this user may connect; nothing is accepted before listen().
  if (!error && ::chmod(path.c_str(), 0600) != 0) error.assign(errno, boost::system::system_category());
  if (!error) state->acceptor.listen(asio::socket_base::max_listen_connections, error);
  if (error) return "cannot listen on " + path.string() + ": " + error.message();

  // The interface keeps the sink, so a strong pointer here would keep the State alive through it.
  std::weak_ptr<State> weak = state;
  ui.set_event_sink([weak](const std::string& name, const std::string& payload_json) {
    if (auto live = weak.lock())
      live->broadcast("{\"event\":" + compact(json(name)) + ",\"payload\":" + payload_json + "}");
  });
  asio::post(state->acceptor.get_executor(), [state] { state->accept_next(); });
  // The constructor is private, which rules out make_shared.
  return std::shared_ptr<CommandBridgeServer>(new CommandBridgeServer(state));
}

// Clears the sink first so that no new events come in, then closes the acceptor on its executor,
// with the captured pointer keeping the State alive until that has run. Sessions already open are
// not closed here and can go on serving their clients.
CommandBridgeServer::~CommandBridgeServer() {
  state_->ui.set_event_sink(nullptr);
  asio::post(state_->acceptor.get_executor(), [state = state_] {
    boost::system::error_code ignored;
    state->acceptor.close(ignored);
  });
  std::error_code ignored;
  fs::remove(state_->path, ignored);
}

}  // namespace tessaravine::app
