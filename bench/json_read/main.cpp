// Reads a JSON array of 100,000 bookmark creation requests with our record
// reader, and parses the same text into a value tree with nlohmann::json in
// the same run. Prints both times and the ratio ours / nlohmann (target: at
// most 1.0).
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "shared/json/request_forms.h"

using namespace tessaravine;

namespace {

// Varies the records by index so the text mixes set and unset optional fields, escaped quotes,
// newlines, tabs and non-ASCII characters; nothing is random, so runs can be compared.
std::string make_input(int count) {
  std::vector<CreateBookmarkRequest> requests;
  requests.reserve(static_cast<std::size_t>(count));
  for (int i = 0; i < count; ++i) {
    CreateBookmarkRequest r;
    r.parent_id = fmt::format("0190c2a4-7d3e-4b1a-9c2f-{:012d}", i % 97);
    r.title = fmt::format("Bookmark number {} \u2014 \"quoted\" title", i);
    r.url = fmt::format("https://example.com/articles/{}/read?ref=feed&id={}", i % 1000, i);
    if (i % 3 == 0) r.description = "A longer description with some escapes:\n\ttab and caf\xc3\xa9.";
    r.tags = std::vector<std::string>{"reading", fmt::format("tag{}", i % 50)};
    if (i % 2 == 0) r.favicon = "https://example.com/favicon.ico";
    r.chrome_id = std::to_string(i);
    r.add_date = 1700000000000 + i;
    r.is_folder = i % 10 == 0;
    // Undoes the URL set above: record 30 is a folder with a description and a favicon but no URL.
    if (r.is_folder) r.url.reset();
    r.sort_order = i % 100;
    requests.push_back(std::move(r));
  }
  return json::to_text(requests);
}

// Keeps the fastest round, so one slowed by other work on the machine does not count. With no
// rounds it returns the starting 1e300.
template <class F>
double best_of(int rounds, F&& run) {
  double best = 1e300;
  for (int i = 0; i < rounds; ++i) {
    auto start = std::chrono::steady_clock::now();
    run();
    std::chrono::duration<double, std::milli> took = std::chrono::steady_clock::now() - start;
    best = std::min(best, took.count());
  }
  return best;
}

}  // namespace

int main() {
  // Built once, outside the timed rounds, so both readers get identical bytes and writing them
  // costs neither side.
  const std::string text = make_input(100000);
  // Uses each result so the compiler cannot drop the parsing as dead work. Ten rounds of 100,000
  // records bring it to 1,000,000.
  std::size_t sink = 0;

  // The result lives inside the lambda, so the time covers freeing it as well as building it; the
  // baseline is timed alike.
  const double ours = best_of(5, [&] {
    auto read = json::from_text<std::vector<CreateBookmarkRequest>>(text);
    if (!read) {
      std::fprintf(stderr, "read failed: %s\n", read.error().text().c_str());
      std::exit(1);
    }
    sink += read->size();
  });
  const double baseline = best_of(5, [&] {
    auto tree = nlohmann::json::parse(text);
    sink += tree.size();
  });

  std::printf("input: %zu bytes, 100000 records\n", text.size());
  std::printf("record reader:        %.2f ms\n", ours);
  std::printf("nlohmann::json::parse: %.2f ms\n", baseline);
  std::printf("ratio (ours / nlohmann): %.3f (target <= 1.0)\n", ours / baseline);
  // The exit status does not reflect the ratio: a run over the target still returns 0.
  return sink == 0 ? 1 : 0;
}
