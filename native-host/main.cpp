// The browser's native-messaging host: reads one framed request at a time
// from stdin, carries it out, writes one framed reply to stdout.

#include <signal.h>
#include <unistd.h>

#include <exception>
#include <memory>
#include <optional>

#include "native-host/dispatcher.h"
#include "native-host/fatal.h"
#include "native-host/framing.h"
#include "native-host/host_db.h"
#include "native-host/log.h"
#include "native-host/message.h"
#include "native-host/socket.h"
#include "shared/config/data_dir.h"
#include "shared/db/schema.h"
#include "shared/util/logging.h"

using namespace tessaravine;
using namespace tessaravine::host;

namespace {

// Each start-up step that fails ends the process through fatal, but leaving the request loop
// returns 0, be it for a closed pipe or for a failed read or write.
int run() {
  // A browser that closes the pipe must end the loop through a failed write,
  // not kill the process.
  ::signal(SIGPIPE, SIG_IGN);

  init_host_logging();
  auto log = logger(kLogTarget);
  // Checked here because write_start_banner just returns when the folder is unknown and would let
  // the start go on.
  if (!roaming_data_folder()) fatal("Failed to determine the application data folder");
  write_start_banner();

  // Declared outside the try block so that it lives as long as the request loop, which
  // dereferences it without a check.
  std::unique_ptr<AiRuntime> runtime;
  try {
    runtime = std::make_unique<AiRuntime>();
  } catch (const std::exception& e) {
    fatal("Failed to create the asynchronous runtime", e.what());
  }

  const auto db_path = get_db_path();
  auto opened = open_default_db();
  if (!opened.ok()) fatal("Failed to open encrypted database", opened.error().what());
  // Moved out of the Result so that this one connection serves the schema step and then the
  // requests.
  db::Connection conn = std::move(*opened);
  if (auto schema = init_schema(conn); !schema.ok()) fatal("Failed to initialize database", schema.error().what());
  log->info("Native Host started in {} mode, DB path: {}", "PROD", db_path.string());

  const ByteSource input = fd_source(STDIN_FILENO);
  const ByteSink output = fd_sink(STDOUT_FILENO);
  for (;;) {
    auto request = read_message(input);
    // A failed read is not retried: a body that does not parse ends the loop without a reply, just
    // as a closed pipe does.
    if (!request.ok()) {
      if (request.error().kind == IoFailure::Kind::UnexpectedEof) {
        log->info("Connection closed by Chrome");
      } else {
        log->error("Failed to read message: {}", request.error().text);
      }
      break;
    }
    NativeResponse reply = handle_request(conn, *runtime, std::move(*request));
    // Only a saved bookmark is announced. The notice goes out before the reply is written, so the
    // browser waits for it, and its failure is dropped because the bookmark's reply does not
    // depend on it.
    if (reply.success && reply.bookmark) {
      [[maybe_unused]] auto ignored = notify_desktop_app("bookmark_added");
    }
    if (auto written = write_message(output, reply); !written.ok()) {
      log->error("Failed to write response: {}", written.error().text);
      break;
    }
  }
  return 0;
}

}  // namespace

int main() {
  try {
    return run();
  } catch (const std::exception& e) {
    fatal("Native host failed", e.what());
  } catch (...) {
    fatal("Native host failed");
  }
}
