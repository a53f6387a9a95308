// Fills the default space of a database for the bookmark screen's figures:
// `bookmarks` bookmarks in one folder per 50 of them (at least one), a
// hundredth of the folders at the top level and the rest below earlier ones
// (several levels deep), 200 tags with 3 on each bookmark, one bookmark in 20
// a favourite. One prepared INSERT per table in one transaction.
//
//   bench_web_seed <database> <bookmarks>
// Prints {"spaceId":...,"folders":N,"firstFolder":"<id>"} (the top-level
// folder the screen opens for its timing).

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "shared/db/guard.h"
#include "tests/support/bulk_seed.h"

using namespace tessaravine;

namespace {

constexpr int kTags = 200;
constexpr int kTagsPerBookmark = 3;

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: bench_web_seed <database> <bookmarks>\n");
    return 2;
  }
  const long count = std::strtol(argv[2], nullptr, 10);
  const int folders = static_cast<int>(std::max(1L, count / 50));
  const int top = std::max(1, folders / 100);

  db::Connection conn = testing::open_seed_database(argv[1], "bench_web_seed");
  const std::string space_id = testing::default_space_id(conn, "bench_web_seed");

  std::vector<std::string> folder_ids;
  db::with_transaction(conn, "BEGIN", [&] {
    testing::BulkSeed seed(conn, space_id);
    std::vector<std::string> tag_ids;
    for (int t = 0; t < kTags; ++t) tag_ids.push_back(seed.tag(fmt::format("tag-{:03}", t)));
    std::vector<int> children(static_cast<std::size_t>(folders), 0);
    for (int f = 0; f < folders; ++f) {
      testing::SeedRow folder{
          .title = fmt::format("Folder {} {}", f, f % 7 == 0 ? "with a rather long name that does not fit" : "notes"),
          .is_folder = true,
          .sort_order = f};
      if (f >= top) {
        // Spread below earlier folders so the tree has several levels.
        int p = static_cast<int>((static_cast<long>(f) * 7919) % f);
        folder.parent_id = folder_ids[static_cast<std::size_t>(p)];
        folder.sort_order = children[static_cast<std::size_t>(p)]++;
      }
      folder_ids.push_back(seed.add(folder));
    }
    std::vector<std::string> tags(kTagsPerBookmark);
    for (long i = 0; i < count; ++i) {
      const auto f = static_cast<std::size_t>(i % folders);
      for (int k = 0; k < kTagsPerBookmark; ++k)
        tags[static_cast<std::size_t>(k)] =
            tag_ids[static_cast<std::size_t>((i + k * (kTags / kTagsPerBookmark)) % kTags)];
      seed.add({.parent_id = folder_ids[f],
                .title = fmt::format("Bookmark {}", i),
                .url = fmt::format("https://example.com/page/{}", i),
                .description = "A page worth keeping",
                .is_favorite = i % 20 == 0,
                .sort_order = i / folders + children[f]},
               tags);
    }
  });
  std::printf("{\"spaceId\":\"%s\",\"folders\":%d,\"firstFolder\":\"%s\"}\n", space_id.c_str(), folders,
              folder_ids.front().c_str());
  return 0;
}
