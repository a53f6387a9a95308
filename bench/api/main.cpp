// Throughput of the local HTTP API on loopback, measured with wrk:
//   1. requests per second of GET /api/spaces (with the token) beside the
//      entry page GET / (target: the API route at least 0.5x the page);
//   2. the time of GET /api/bookmarks?space_id=... on a space of 100,000
//      bookmarks beside the same listing done in process (target: at most
//      1.5x), and the resident memory once idle after it (target: at most
//      120 MB within 10 s).
// Usage: bench_api [seconds per wrk run, default 3] [bookmarks, default 100000]

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include <unistd.h>

#include "bench/http_get.h"
#include "bench/idle_memory.h"
#include "bench/served_api.h"
#include "shared/db/bookmark_reads.h"
#include "shared/db/bookmarks.h"
#include "shared/json/store_forms.h"
#include "shared/db/spaces.h"
#include "shared/util/allocator.h"
#include "shared/util/ids.h"
#include "shared/util/time.h"

using namespace tessaravine;
using Clock = std::chrono::steady_clock;

namespace {

double wrk_rate(std::uint16_t port, const std::string& path, const std::string& token, int seconds) {
  std::string command = "wrk -t2 -c32 -d" + std::to_string(seconds) + "s --latency";
  if (!token.empty()) command += " -H 'X-API-Token: " + token + "'";
  command += " http://127.0.0.1:" + std::to_string(port) + path + " 2>&1";
  FILE* pipe = ::popen(command.c_str(), "r");
  if (!pipe) return 0;
  char line[512];
  double rate = 0;
  bool errors = false;
  while (std::fgets(line, sizeof line, pipe)) {
    std::string text(line);
    if (text.rfind("Requests/sec:", 0) == 0) rate = std::atof(text.c_str() + 13);
    if (text.find("Non-2xx") != std::string::npos) errors = true;
  }
  ::pclose(pipe);
  if (errors) std::printf("  (wrk saw non-2xx replies on %s)\n", path.c_str());
  return rate;
}

}  // namespace

int main(int argc, char** argv) {
  configure_allocator();  // as the application sets it
  start_idle_trim();
  int seconds = argc > 1 ? std::atoi(argv[1]) : 3;
  int count = argc > 2 ? std::atoi(argv[2]) : 100000;
  if (std::system("command -v wrk >/dev/null 2>&1") != 0) {
    std::fprintf(stderr, "wrk is not installed (scripts/install-deps.sh)\n");
    return 1;
  }
  bench::ServedApi api_server("api");
  auto& db = api_server.db;
  std::string space = db->with([](db::Connection& c) { return db::get_default_space(c); })->id;
  (void)db->with([&](db::Connection& c) -> Result<void> {
    db::with_transaction(c, "BEGIN", [&] {
      std::string now = current_timestamp();
      for (int i = 0; i < count; ++i) {
        c.execute(
            "INSERT INTO bookmarks (id, title, url, is_folder, sort_order, created_at, updated_at, space_id) "
            "VALUES (?1, ?2, ?3, 0, ?4, ?5, ?5, ?6)",
            generate_id(), "Bookmark " + std::to_string(i), "https://example.com/" + std::to_string(i), i, now, space);
      }
    });
    return {};
  });

  const std::string& token = api_server.token;
  api_server.start();
  const std::uint16_t port = api_server.port();

  std::printf("wrk, %d s each, 2 threads, 32 connections, loopback\n", seconds);
  // The listing of 100,000 rows would dominate GET /api/spaces' neighbour,
  // so the rates run first.
  double page = wrk_rate(port, "/", "", seconds);
  double api = wrk_rate(port, "/api/spaces", token, seconds);
  std::printf("GET /            %10.0f req/s\n", page);
  std::printf("GET /api/spaces  %10.0f req/s  ratio %.2f (target >= 0.50)\n", api, page > 0 ? api / page : 0.0);

  const int rounds = 3;
  double in_process = 1e9;
  for (int r = 0; r < rounds; ++r) {
    auto start = Clock::now();
    // The route's read: the rows, and their tags on the second connection
    // meanwhile.
    auto rows = db->read_with_helper([&](db::Connection& c, db::Connection* helper) -> Result<std::size_t> {
      std::vector<Bookmark> list;
      auto tags = db::list_bookmarks_with_tag_refs(c, helper, space, true, list);
      if (!tags.ok()) return tags.error();
      return list.size();
    });
    in_process = std::min(in_process, std::chrono::duration<double>(Clock::now() - start).count());
    if (!rows.ok()) return 1;
  }
  // Where the difference goes: writing the list as JSON text.
  double serialise = 1e9;
  {
    auto list = db->with([&](db::Connection& c) -> Result<std::vector<Bookmark>> {
      auto stmt = c.query("SELECT * FROM bookmarks WHERE space_id = ?1 ORDER BY created_at DESC, rowid DESC", space);
      auto rows = db::collect_bookmarks(stmt);
      if (auto tagged = db::attach_tags(c, rows); !tagged.ok()) return tagged.error();
      return rows;
    });
    if (!list.ok()) return 1;
    for (int r = 0; r < rounds; ++r) {
      auto start = Clock::now();
      std::string text = json::to_text(*list);
      serialise = std::min(serialise, std::chrono::duration<double>(Clock::now() - start).count());
      if (text.empty()) return 1;
    }
  }
  double over_http = 1e9;
  std::size_t bytes = 0;
  for (int r = 0; r < rounds; ++r) {
    std::string reply;
    over_http = std::min(over_http, bench::http_get(port, "/api/bookmarks?space_id=" + space, token, &reply));
    bytes = reply.size();
  }
  std::printf("listing %d bookmarks: in process %.1f ms, over HTTP %.1f ms (%zu bytes)  ratio %.2f (target <= 1.50)\n",
              count, in_process * 1000, over_http * 1000, bytes, over_http / in_process);
  std::printf("  of which JSON text of the list %.1f ms\n", serialise * 1000);
  bench::print_idle_memory("memory after the large listings", 120);
  return 0;
}
