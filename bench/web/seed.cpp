// Fills the default space of a database for the bookmark screen's figures:
// `bookmarks` bookmarks in one folder per 50 of them (at least one), a
// hundredth of the folders at the top level and the rest below earlier ones
// (several levels deep), 200 tags with 3 on each bookmark, one bookmark in 20
// a favourite. One prepared INSERT per table in one transaction.
//
//   bench_web_seed <database> <bookmarks>
// Prints {"spaceId":...,"folders":N,"firstFolder":"<id>"} (the top-level
// folder the screen opens for its timing).

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "shared/db/guard.h"
#include "shared/db/open.h"
#include "shared/db/schema.h"
#include "shared/db/spaces.h"
#include "shared/util/ids.h"
#include "shared/util/time.h"

using namespace tessaravine;

namespace {

constexpr int kTags = 200;
constexpr int kTagsPerBookmark = 3;

[[noreturn]] void fail(const std::string& what) {
  std::fprintf(stderr, "bench_web_seed: %s\n", what.c_str());
  std::exit(1);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: bench_web_seed <database> <bookmarks>\n");
    return 2;
  }
  const long count = std::strtol(argv[2], nullptr, 10);
  const int folders = static_cast<int>(std::max(1L, count / 50));
  const int top = std::max(1, folders / 100);

  auto opened = open_encrypted_db(argv[1]);
  if (!opened) fail(fmt::format("open: {}", opened.error().what()));
  db::Connection conn = std::move(opened).value();
  if (auto ready = init_schema(conn); !ready) fail(fmt::format("schema: {}", ready.error().what()));
  auto space = db::get_default_space(conn);
  if (!space) fail("no default space");
  const std::string space_id = space->id;

  std::vector<std::string> folder_ids;
  db::with_transaction(conn, "BEGIN", [&] {
    const std::string now = current_timestamp();
    std::vector<std::string> tag_ids;
    db::Statement tag = conn.prepare("INSERT INTO tags (id, name, color, space_id, created_at) VALUES (?1, ?2, NULL, ?3, ?4)");
    for (int t = 0; t < kTags; ++t) {
      tag_ids.push_back(generate_id());
      tag.bind_all(tag_ids.back(), fmt::format("tag-{:03}", t), space_id, now).execute();
      tag.reset();
    }
    db::Statement row = conn.prepare(
        "INSERT INTO bookmarks (id, parent_id, title, url, description, is_folder, is_favorite, sort_order, space_id, "
        "created_at, updated_at) VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10, ?10)");
    db::Statement link = conn.prepare("INSERT INTO bookmark_tags (bookmark_id, tag_id) VALUES (?1, ?2)");
    std::vector<int> children(static_cast<std::size_t>(folders), 0);
    for (int f = 0; f < folders; ++f) {
      folder_ids.push_back(generate_id());
      std::optional<std::string> parent;
      int order = f;
      if (f >= top) {
        // Spread below earlier folders so the tree has several levels.
        int p = static_cast<int>((static_cast<long>(f) * 7919) % f);
        parent = folder_ids[static_cast<std::size_t>(p)];
        order = children[static_cast<std::size_t>(p)]++;
      }
      row.bind_all(folder_ids.back(), parent, fmt::format("Folder {} {}", f, f % 7 == 0 ? "with a rather long name that does not fit" : "notes"),
                   std::optional<std::string>{}, std::optional<std::string>{}, 1, 0, order, space_id, now)
          .execute();
      row.reset();
    }
    for (long i = 0; i < count; ++i) {
      std::string id = generate_id();
      const auto f = static_cast<std::size_t>(i % folders);
      row.bind_all(id, folder_ids[f], fmt::format("Bookmark {}", i), fmt::format("https://example.com/page/{}", i),
                   std::string("A page worth keeping"), 0, i % 20 == 0 ? 1 : 0,
                   static_cast<int>(i / folders) + children[f], space_id, now)
          .execute();
      row.reset();
      for (int k = 0; k < kTagsPerBookmark; ++k) {
        link.bind_all(id, tag_ids[static_cast<std::size_t>((i + k * (kTags / kTagsPerBookmark)) % kTags)]).execute();
        link.reset();
      }
    }
  });
  std::printf("{\"spaceId\":\"%s\",\"folders\":%d,\"firstFolder\":\"%s\"}\n", space_id.c_str(), folders,
              folder_ids.front().c_str());
  return 0;
}
