// Sends one request line to the app's command bridge and prints the value of
// its reply: for shell scripts that drive the windowed app.
//
// usage: tv_bridge_request SOCKET REQUEST [TIMEOUT_SECONDS]
// REQUEST is a JSON object, or else an expression to run in the window's
// page. The request gets the id 1. Exit code 0: ok, 1: refused, 2: no answer.
// With TV_BRIDGE_ROUND_TRIP naming a file, the milliseconds from connecting
// to the reply are added to it as a line: the app's answer time, without
// this program's own start.
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <nlohmann/json.hpp>
#include <string>

int main(int argc, char** argv) {
  if (argc < 3) {
    std::fprintf(stderr, "usage: %s SOCKET REQUEST [TIMEOUT_SECONDS]\n", argv[0]);
    return 2;
  }
  auto request =
      argv[2][0] == '{' ? nlohmann::json::parse(argv[2], nullptr, false) : nlohmann::json{{"page_script", argv[2]}};
  if (!request.is_object()) {
    std::fprintf(stderr, "the request is not a JSON object\n");
    return 2;
  }
  request["id"] = 1;
  const long seconds = argc > 3 ? std::atol(argv[3]) : 30;

  const auto start = std::chrono::steady_clock::now();
  int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  std::strncpy(address.sun_path, argv[1], sizeof address.sun_path - 1);
  if (fd < 0 || connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) return 2;
  timeval timeout{seconds, 0};
  setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof timeout);
  const std::string line = request.dump() + "\n";
  if (write(fd, line.data(), line.size()) != static_cast<ssize_t>(line.size())) return 2;

  std::string buffer;
  char chunk[4096];
  for (;;) {
    std::size_t end;
    while ((end = buffer.find('\n')) != std::string::npos) {
      auto reply = nlohmann::json::parse(buffer.substr(0, end), nullptr, false);
      buffer.erase(0, end + 1);
      if (!reply.is_object() || reply.value("id", 0) != 1) continue;  // events
      if (const char* round_trip = std::getenv("TV_BRIDGE_ROUND_TRIP")) {
        const auto took =
            std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start);
        if (FILE* out = std::fopen(round_trip, "a")) {
          std::fprintf(out, "%lld\n", static_cast<long long>(took.count()));
          std::fclose(out);
        }
      }
      std::printf("%s\n", reply["value"].dump().c_str());
      return reply.value("ok", false) ? 0 : 1;
    }
    ssize_t n = read(fd, chunk, sizeof chunk);
    if (n <= 0) return 2;
    buffer.append(chunk, static_cast<std::size_t>(n));
  }
}
