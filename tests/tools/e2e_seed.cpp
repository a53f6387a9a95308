// Fills a database with many bookmarks at once for the end-to-end speed checks,
// which would take minutes through one HTTP request per bookmark.
//
//   tv_e2e_seed <database> <count> [--folder TITLE] [--tag NAME] [--prefix TEXT]
//
// Creates the schema when needed; with --folder, first creates a top-level
// folder and puts the bookmarks in it, after whatever it already holds.
// Prints {"spaceId":...,"folderId":...}.

#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "shared/db/bookmarks.h"
#include "shared/db/guard.h"
#include "shared/db/sibling_order.h"
#include "tests/support/bulk_seed.h"

namespace {

constexpr std::string_view kTool = "tv_e2e_seed";

template <class R>
auto must(R&& result, const char* what) {
  if (!result) {
    std::fprintf(stderr, "tv_e2e_seed: %s: %s\n", what, result.error().message.c_str());
    std::exit(1);
  }
  return std::forward<R>(result).value();
}

}  // namespace

int main(int argc, char** argv) {
  using namespace tessaravine;
  if (argc < 3) {
    std::fprintf(stderr, "usage: tv_e2e_seed <database> <count> [--folder TITLE] [--tag NAME] [--prefix TEXT]\n");
    return 2;
  }
  const long count = std::strtol(argv[2], nullptr, 10);
  std::string folder_title, tag, prefix = "Bookmark";
  for (int i = 3; i + 1 < argc; i += 2) {
    const std::string_view flag = argv[i];
    if (flag == "--folder") folder_title = argv[i + 1];
    else if (flag == "--tag") tag = argv[i + 1];
    else if (flag == "--prefix") prefix = argv[i + 1];
  }

  db::Connection conn = testing::open_seed_database(argv[1], kTool);
  const std::string space_id = testing::default_space_id(conn, kTool);

  std::optional<std::string> folder_id;
  if (!folder_title.empty()) {
    CreateBookmarkRequest folder;
    folder.title = folder_title;
    folder.is_folder = true;
    folder_id = must(db::create_bookmark(conn, space_id, folder), "folder").id;
  }

  db::with_transaction(conn, "BEGIN", [&] {
    testing::BulkSeed seed(conn, space_id);
    std::vector<std::string> tags;
    if (!tag.empty()) tags.push_back(seed.tag(tag));
    const std::int32_t first = must(db::next_sort_order(conn, space_id, folder_id), "sort order");
    for (long i = 0; i < count; ++i) {
      seed.add({.parent_id = folder_id,
                .title = prefix + " " + std::to_string(i),
                .url = "https://example.com/" + prefix + "/" + std::to_string(i),
                .sort_order = first + i},
               tags);
    }
  });
  std::printf("{\"spaceId\":\"%s\",\"folderId\":\"%s\"}\n", space_id.c_str(), folder_id.value_or("").c_str());
  return 0;
}
