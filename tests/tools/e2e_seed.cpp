// Fills a database with many bookmarks at once for the end-to-end speed checks,
// which would take minutes through one HTTP request per bookmark.
//
//   tv_e2e_seed <database> <count> [--folder TITLE] [--tag NAME] [--prefix TEXT]
//
// Creates the schema when needed; with --folder, first creates a top-level
// folder and puts the bookmarks in it. Prints {"spaceId":...,"folderId":...}.

#include <cstdio>
#include <cstdlib>
#include <stdexcept>
#include <string>
#include <string_view>

#include "shared/db/bookmarks.h"
#include "shared/db/open.h"
#include "shared/db/schema.h"
#include "shared/db/spaces.h"

namespace {

template <class R>
auto must(R&& result, const char* what) {
  if (!result) {
    std::fprintf(stderr, "tv_e2e_seed: %s: %s\n", what, result.error().message.c_str());
    std::exit(1);
  }
  return std::move(result).value();
}

}  // namespace

int main(int argc, char** argv) {
  using namespace tessaravine;
  if (argc < 3) {
    std::fprintf(stderr, "usage: tv_e2e_seed <database> <count> [--folder TITLE] [--tag NAME] [--prefix TEXT]\n");
    return 2;
  }
  const std::string path = argv[1];
  const long count = std::strtol(argv[2], nullptr, 10);
  std::string folder_title, tag, prefix = "Bookmark";
  for (int i = 3; i + 1 < argc; i += 2) {
    const std::string_view flag = argv[i];
    if (flag == "--folder") folder_title = argv[i + 1];
    else if (flag == "--tag") tag = argv[i + 1];
    else if (flag == "--prefix") prefix = argv[i + 1];
  }

  auto opened = open_encrypted_db(path);
  if (!opened) {
    std::fprintf(stderr, "tv_e2e_seed: open: %s\n", opened.error().what());
    return 1;
  }
  db::Connection conn = std::move(opened).value();
  if (auto init = init_schema(conn); !init) {
    std::fprintf(stderr, "tv_e2e_seed: schema: %s\n", init.error().what());
    return 1;
  }
  const std::string space_id = must(db::get_default_space(conn), "default space").id;

  std::string folder_id;
  if (!folder_title.empty()) {
    CreateBookmarkRequest folder;
    folder.title = folder_title;
    folder.is_folder = true;
    folder_id = must(db::create_bookmark(conn, space_id, folder), "folder").id;
  }

  db::with_transaction(conn, "BEGIN", [&] {
    for (long i = 0; i < count; ++i) {
      CreateBookmarkRequest req;
      req.title = prefix + " " + std::to_string(i);
      req.url = "https://example.com/" + prefix + "/" + std::to_string(i);
      if (!folder_id.empty()) req.parent_id = folder_id;
      if (!tag.empty()) req.tags = std::vector<std::string>{tag};
      auto made = db::create_bookmark(conn, space_id, req);
      if (!made) throw std::runtime_error(made.error().message);
    }
  });
  std::printf("{\"spaceId\":\"%s\",\"folderId\":\"%s\"}\n", space_id.c_str(), folder_id.c_str());
  return 0;
}
