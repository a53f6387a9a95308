#include <sys/stat.h>

#include <fstream>
#include <random>

#include "tests/commands/command_fixture.h"
#include "shared/util/time.h"
#include "tests/support/sandbox.h"

namespace tessaravine::testing {
namespace {

namespace fs = std::filesystem;

class ImportExport : public CommandTest {
 protected:
  static std::string fixture(const std::string& name) {
    return (fs::path(std::getenv("TV_SOURCE_DIR")) / "tests/commands/fixtures" / name).string();
  }
  std::string write_file(const std::string& name, const std::string& content) {
    fs::path path = dir.path() / name;
    std::ofstream(path, std::ios::binary) << content;
    return path.string();
  }
  static CommandBridgeClient::Reply import(const std::string& path, const std::string& space,
                                           const json& options = json::object()) {
    return client().call("import_bookmarks_from_file", {{"filePath", path}, {"options", options}, {"spaceId", space}});
  }
  // The import's reply, with its duration left out.
  static json imported(const std::string& path, const std::string& space, const json& options = json::object()) {
    auto reply = import(path, space, options);
    EXPECT_TRUE(reply.ok) << reply.value_text;
    json value = reply.value;
    EXPECT_TRUE(value["durationMs"].is_number_unsigned()) << reply.value_text;
    value.erase("durationMs");
    return value;
  }
  static json counts(std::uint32_t bookmarks, std::uint32_t folders, std::uint32_t skipped) {
    return {{"success", true},
            {"bookmarksCount", bookmarks},
            {"foldersCount", folders},
            {"skippedCount", skipped},
            {"error", nullptr}};
  }
  // The space's tree as "title|url|addDate" lines, children indented.
  static std::vector<std::string> outline(const std::string& space) {
    std::vector<std::string> lines;
    std::function<void(const json&, int)> walk = [&](const json& list, int depth) {
      for (const auto& node : list) {
        std::string line(static_cast<std::size_t>(depth) * 2, ' ');
        line += node["title"].get<std::string>();
        if (!node["isFolder"].get<bool>()) line += "|" + node["url"].get<std::string>();
        if (!node["addDate"].is_null()) line += "|" + std::to_string(node["addDate"].get<long long>());
        lines.push_back(line);
        walk(node["children"], depth + 1);
      }
    };
    walk(ok("get_bookmark_tree", {{"spaceId", space}}), 0);
    return lines;
  }
  static std::vector<json> import_events() {
    std::vector<json> out;
    for (auto& event : client().take_events()) {
      if (event.name == "import-progress") out.push_back(event.payload);
    }
    return out;
  }
  static json progress(const std::string& stage, int current, int total, const json& item) {
    return {{"stage", stage}, {"current", current}, {"total", total}, {"currentItem", item}};
  }

  TempDir dir;
};

TEST_F(ImportExport, ReadsBrowserLayouts) {
  struct Case {
    std::string file;
    json reply;
    std::vector<std::string> tree;
  };
  const Case cases[] = {
      {"chrome.html",
       counts(4, 3, 0),
       {"Bookmarks bar|1700000000", "  News|https://news.example.com/|1700000100", "  Work|1700000200",
        "    Board|https://tracker.example.com/board?id=7&view=list|1700000210",
        "    Docs|https://docs.example.com/|1700000220", "Other bookmarks|1700000400",
        "Top level|https://top.example.org/|1700000500"}},
      // Separators and descriptions are passed over; a folder described by
      // a DD keeps its items.
      {"firefox.html",
       counts(4, 2, 0),
       {"Get Started|https://start.example.org/|1600000000", "Reading|1600000100",
        "  A post|https://blog.example.net/post|1600000110", "  Most Visited|place:sort=8&maxResults=10|1600000120",
        "Bookmarks Toolbar|1600000300", "  Tool|https://tool.example.com/|1600000310"}},
      // An untitled folder keeps its items.
      {"nested.html",
       counts(4, 6, 0),
       {"L1", "  L2", "    L3", "      Deep|https://deep.example/", "    In L2|https://l2.example/", "Sibling layout",
        "  From the sibling list|https://sibling.example/", "Empty at the end", "",
        "  Kept in its untitled folder|https://untitled.example/"}},
      {"entities_cjk.html",
       counts(3, 1, 0),
       {"中文 & 日本語|5", "  书签 <一> '引号' © 😀|https://例子.测试/路径?q=一&r=\"2\"|-5",
        "  한국어 제목|https://ko.example/", "  lower-case names|https://lower.example/|123"}},
      {"no_href.html",
       counts(4, 0, 1),
       {"https://only-address.example/|https://only-address.example/", "|", "After an image|https://after-img.example/",
        "Kept|https://kept.example/"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.file);
    const std::string space = new_space("layout");
    client().take_events();
    EXPECT_EQ(imported(fixture(c.file), space), c.reply);
    EXPECT_EQ(outline(space), c.tree);
    auto events = import_events();
    ASSERT_GE(events.size(), 3u);
    const int total =
        c.reply["bookmarksCount"].get<int>() + c.reply["foldersCount"].get<int>() + c.reply["skippedCount"].get<int>();
    EXPECT_EQ(events.front(), progress("parsing", 0, 0, nullptr));
    EXPECT_EQ(events[1], progress("parsing", total, total, "Parsing completed"));
    EXPECT_EQ(events.back(), progress("importing", total, total, "Import completed"));
  }
  // The icon is kept as the favicon; every source value reads alike.
  const std::string space = new_space("icon");
  EXPECT_EQ(imported(fixture("chrome.html"), space, {{"source", "raindrop"}}), counts(4, 3, 0));
  auto news = ok("find_bookmark_by_url", {{"url", "https://news.example.com/"}, {"spaceId", space}});
  EXPECT_EQ(news["favicon"], "data:image/png;base64,iVBORw0KGgo=");
  EXPECT_EQ(news["description"], nullptr);
  // The steps are traced on stdout once the import is over.
  EXPECT_NE(app_->stdout_text().find("[DEBUG] Root DL found, analyzing children...\n"), std::string::npos);
  EXPECT_NE(
      app_->stdout_text().find("[DEBUG]   Found <A>: title='Top level', url=Some(\"https://top.example.org/\")\n"),
      std::string::npos);
}

TEST_F(ImportExport, ProgressEventsEveryFiftyItemsAndAtTheEnd) {
  std::string items;
  for (int i = 1; i <= 60; ++i)
    items += "<DT><A HREF=\"https://e.example/" + std::to_string(i) + "\">B" + std::to_string(i) + "</A>\n";
  const std::string space = new_space("events");
  client().take_events();
  EXPECT_EQ(imported(write_file("sixty.html", "<DL><p><DT><H3>F</H3><DL><p>" + items + "</DL><p></DL>"), space),
            counts(60, 1, 0));
  EXPECT_EQ(import_events(),
            (std::vector<json>{progress("parsing", 0, 0, nullptr), progress("parsing", 61, 61, "Parsing completed"),
                               progress("importing", 50, 61, "B50"), progress("importing", 61, 61, "F"),
                               progress("importing", 61, 61, "Import completed")}));

  // Top-level items are stored while the rest of the file is read; the
  // events still come in the same order.
  std::string top_level;
  for (int i = 1; i <= 120; ++i)
    top_level += "<DT><A HREF=\"https://t.example/" + std::to_string(i) + "\">T" + std::to_string(i) + "</A>\n";
  EXPECT_EQ(imported(write_file("top_level.html", "<DL><p>" + top_level + "</DL><p>"), space), counts(120, 0, 0));
  EXPECT_EQ(import_events(),
            (std::vector<json>{progress("parsing", 0, 0, nullptr), progress("parsing", 120, 120, "Parsing completed"),
                               progress("importing", 50, 120, "T50"), progress("importing", 100, 120, "T100"),
                               progress("importing", 120, 120, "T120"),
                               progress("importing", 120, 120, "Import completed")}));

  // A list whose items give nothing imports nothing, and says so.
  EXPECT_EQ(imported(write_file("empty_list.html", "<DL><p><DT><A></A></DL>"), space), counts(0, 0, 0));
  EXPECT_EQ(import_events(),
            (std::vector<json>{progress("parsing", 0, 0, nullptr), progress("parsing", 0, 0, "Parsing completed"),
                               progress("importing", 0, 0, "Import completed")}));
}

// The space gets what the parser builds, not what the text seems to hold,
// sorted as usual after what it held, with the same events.
TEST_F(ImportExport, StoresWhatWasParsedWhereTheGuessDiffers) {
  struct Case {
    std::string name;
    std::string text;
    json reply;
    std::vector<std::string> tree;
    std::string last;
  };
  const Case cases[] = {
      {"differs",
       "<TITLE><DL><DT><A HREF=\"https://wrong.example/\">Wrong</A></DL></TITLE>\n"
       "<DL><p><DT><A HREF=\"https://right.example/\">Right</A></DL>",
       counts(1, 0, 0),
       {"Kept|https://kept.example/", "Right|https://right.example/"},
       "Right"},
      {"stops short",
       "<DL><DT><A HREF=\"https://a.example/\">a</A><DT><A HREF=\"https://b.example/\"><B>b</B></A>"
       "<DT><H3>F</H3><DL><DT><A HREF=\"https://c.example/\">c</A></DL></DL>",
       counts(3, 1, 0),
       {"Kept|https://kept.example/", "a|https://a.example/", "b|https://b.example/", "F", "  c|https://c.example/"},
       "F"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string space = new_space("guess " + c.name);
    add_bookmark(space, "Kept", "https://kept.example/");
    client().take_events();
    EXPECT_EQ(imported(write_file("guess.html", c.text), space), c.reply);
    EXPECT_EQ(outline(space), c.tree);
    const int total = c.reply["bookmarksCount"].get<int>() + c.reply["foldersCount"].get<int>();
    EXPECT_EQ(import_events(), (std::vector<json>{progress("parsing", 0, 0, nullptr),
                                                  progress("parsing", total, total, "Parsing completed"),
                                                  progress("importing", total, total, c.last),
                                                  progress("importing", total, total, "Import completed")}));
  }
}

// The window's events show long titles shortened; the rows keep them whole.
TEST_F(ImportExport, EventsShowLongTitlesShortened) {
  const std::string title(300000, 't');
  std::string items;
  for (int i = 0; i < 50; ++i)
    items += "<DT><A HREF=\"https://e.example/" + std::to_string(i) + "\">" + title + "</A>\n";
  const std::string space = new_space("long titles");
  client().take_events();
  EXPECT_EQ(imported(write_file("long.html", "<DL>" + items + "</DL>"), space), counts(50, 0, 0));
  const std::string shown = std::string(200, 't') + "… (300000 bytes)";
  EXPECT_EQ(
      import_events(),
      (std::vector<json>{progress("parsing", 0, 0, nullptr), progress("parsing", 50, 50, "Parsing completed"),
                         progress("importing", 50, 50, shown), progress("importing", 50, 50, "Import completed")}));
  auto stored = ok("find_bookmark_by_url", {{"url", "https://e.example/7"}, {"spaceId", space}});
  EXPECT_EQ(stored["title"], title);
  EXPECT_EQ(app_->stdout_text().find(std::string(201, 't')), std::string::npos);
}

TEST_F(ImportExport, TargetFolderTakesTheItemsAfterItsChildren) {
  const std::string space = new_space("target");
  auto folder = add_folder(space, "Target");
  add_bookmark(space, "Existing", "https://existing.example", {{"parentId", folder["id"]}, {"sortOrder", 7}});
  EXPECT_EQ(imported(fixture("no_href.html"), space, {{"targetFolderId", folder["id"]}}), counts(4, 0, 1));
  auto children = ok("get_bookmarks_by_parent", {{"spaceId", space}, {"parentId", folder["id"]}});
  ASSERT_EQ(children.size(), 5u);
  EXPECT_EQ(children[1]["sortOrder"], 8);
  EXPECT_EQ(children[4]["sortOrder"], 11);

  // Not a folder of this space: nothing is stored, the reply says why.
  auto bookmark = add_bookmark(space, "Plain", "https://plain.example");
  const std::string other = new_space("other");
  auto foreign = add_folder(other, "Elsewhere");
  struct Case {
    json target;
    std::string error;
  };
  for (const auto& c : {Case{"no-such-id", "Parent folder not found"}, Case{bookmark["id"], "Parent must be a folder"},
                        Case{foreign["id"], "Parent must be a folder"}}) {
    auto reply = import(fixture("chrome.html"), space, {{"targetFolderId", c.target}});
    ASSERT_TRUE(reply.ok);
    EXPECT_EQ(reply.value["success"], false);
    EXPECT_EQ(reply.value["error"], c.error);
    EXPECT_EQ(reply.value["bookmarksCount"], 0);
  }
  EXPECT_EQ(ok("get_all_bookmarks", {{"spaceId", space}}).size(), 7u);
  EXPECT_EQ(ok("get_all_bookmarks", {{"spaceId", other}}).size(), 1u);

  // A space that does not exist breaks the first insert: rolled back.
  auto reply = import(fixture("chrome.html"), "no-such-space");
  ASSERT_TRUE(reply.ok);
  EXPECT_EQ(reply.value["success"], false);
  EXPECT_EQ(reply.value["error"], "FOREIGN KEY constraint failed");
  EXPECT_EQ(reply.value["foldersCount"], 0);
}

TEST_F(ImportExport, BadFilesGiveClearErrorsAndStoreNothing) {
  const std::string space = new_space("bad");
  std::string deep;
  for (int i = 0; i < 100000; ++i) deep += "<DL><p><DT><H3>x</H3>";
  std::string dl_in_a =
      "<DL><DT><A HREF=\"https://outer.example/\">Outer<DL><DT><A HREF=\"https://inner.example/\">Inner</A></DL></A></DL>";
  std::string divs;
  for (int i = 0; i < 100000; ++i) divs += "<div>";
  std::string folders_257;
  for (int i = 0; i < 257; ++i) folders_257 += "<DT><H3>f</H3><DL>";
  std::string links;
  for (int i = 0; i < 1000; ++i) links += "<a>";
  const std::string fifo = (dir.path() / "fifo.html").string();
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  const std::string large = write_file("large.html", "");
  fs::resize_file(large, (std::uintmax_t{512} << 20) + 1);
  std::string repeats = "<DL><DT><A HREF=\"https://first.example/\">First</A>\n";
  for (int i = 0; i < 24; ++i) repeats += "<DT><H3>F" + std::to_string(i) + "</H3><DL><DT></DT><DIV><DL>";
  struct Case {
    std::string name;
    std::string path;
    json error;
    int events;
  };
  const Case cases[] = {
      {"empty", write_file("empty.html", ""), app_error("DATABASE_ERROR", "No <DL> element found in the document"), 1},
      {"not html", write_file("plain.txt", "just words, no markup\n"),
       app_error("DATABASE_ERROR", "No <DL> element found in the document"), 1},
      {"page without DL", fixture("no_dl.html"), app_error("DATABASE_ERROR", "No <DL> element found in the document"),
       1},
      {"not UTF-8", write_file("latin1.html", "<DL><DT><A HREF=\"x\">caf\xe9</A></DL>"),
       app_error("VALIDATION_ERROR", "Failed to read file: stream did not contain valid UTF-8"), 0},
      {"missing", (dir.path() / "missing.html").string(),
       app_error("VALIDATION_ERROR", "Failed to read file: No such file or directory (os error 2)"), 0},
      {"folder", dir.path().string(),
       app_error("VALIDATION_ERROR", "Failed to read file: Is a directory (os error 21)"), 0},
      {"100,000 levels", write_file("deep.html", "<DL>" + deep),
       app_error("DATABASE_ERROR", "The file nests folders more than 256 levels deep"), 1},
      {"257 folder levels", write_file("deep257.html", "<DL>" + folders_257),
       app_error("DATABASE_ERROR", "The file nests folders more than 256 levels deep"), 1},
      {"100,000 other elements", write_file("divs.html", "<DL>" + divs),
       app_error("DATABASE_ERROR", "The file nests elements more than 1024 levels deep"), 1},
      // Links kept open inside SVG: the parse stops long before they add up.
      {"links inside SVG", write_file("svg.html", "<DL><svg>" + links),
       app_error("DATABASE_ERROR", "The file nests SVG or MathML elements more than 32 levels deep"), 1},
      // Only regular files, read once, up to 512 MiB: nothing else is waited for or read whole.
      {"FIFO", fifo, app_error("VALIDATION_ERROR", "Failed to read file: not a regular file"), 0},
      {"device", "/dev/zero", app_error("VALIDATION_ERROR", "Failed to read file: not a regular file"), 0},
      {"over 512 MiB", large, app_error("VALIDATION_ERROR", "Failed to read file: the file is larger than 512 MiB"), 0},
      {"changes while read", "/proc/self/status",
       app_error("VALIDATION_ERROR", "Failed to read file: the file changed while it was read"), 0},
      // Fails after its first item has been handed on to be stored.
      {"repeats after a first item", write_file("repeats.html", repeats),
       app_error("DATABASE_ERROR", "The file repeats its items too often to import"), 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    client().take_events();
    EXPECT_EQ(
        fails("import_bookmarks_from_file", {{"filePath", c.path}, {"options", json::object()}, {"spaceId", space}}),
        c.error);
    EXPECT_EQ(import_events().size(), static_cast<std::size_t>(c.events));
  }
  EXPECT_EQ(ok("get_all_bookmarks", {{"spaceId", space}}), json::array());

  // 256 folder levels are still read.
  const std::string deep_space = new_space("deep");
  std::string folders_256;
  for (int i = 0; i < 256; ++i) folders_256 += "<DT><H3>f</H3><DL>";
  EXPECT_EQ(imported(write_file("deep256.html", "<DL>" + folders_256), deep_space), counts(0, 256, 0));

  // A DL inside an A: the parser moves the list out of the link; the link is
  // one bookmark and the list, being no folder's, is not read.
  EXPECT_EQ(imported(write_file("dl_in_a.html", dl_in_a), space), counts(1, 0, 0));
  EXPECT_EQ(outline(space), std::vector<std::string>{"Outer|https://outer.example/"});

  // 200 MB of random bytes: refused as text, quickly and without a trace of it in the space.
  {
    std::mt19937_64 random(7);
    std::ofstream out(dir.path() / "garbage.bin", std::ios::binary);
    std::vector<std::uint64_t> block(1 << 16);
    for (int i = 0; i < 200 * 1024 * 1024 / static_cast<int>(block.size() * 8); ++i) {
      for (auto& word : block) word = random();
      out.write(reinterpret_cast<const char*>(block.data()), static_cast<std::streamsize>(block.size() * 8));
    }
  }
  EXPECT_EQ(
      fails("import_bookmarks_from_file",
            {{"filePath", (dir.path() / "garbage.bin").string()}, {"options", json::object()}, {"spaceId", space}}),
      app_error("VALIDATION_ERROR", "Failed to read file: stream did not contain valid UTF-8"));
  fs::remove(dir.path() / "garbage.bin");
  EXPECT_EQ(ok("get_all_bookmarks", {{"spaceId", space}}).size(), 1u);
}

TEST_F(ImportExport, ArgumentsAreReadInOrderAndNothingChanges) {
  const std::string space = new_space("args");
  struct Case {
    std::string command;
    json args;
    std::string error;
  };
  const Case cases[] = {
      {"import_bookmarks_from_file",
       {{"options", json::object()}, {"spaceId", space}},
       "invalid args `filePath` for command `import_bookmarks_from_file`: command import_bookmarks_from_file missing "
       "required key filePath"},
      {"import_bookmarks_from_file",
       {{"filePath", fixture("chrome.html")}, {"options", 3}, {"spaceId", space}},
       "invalid args `options` for command `import_bookmarks_from_file`: invalid type: integer `3`, expected struct "
       "ImportOptions"},
      {"import_bookmarks_from_file",
       {{"filePath", fixture("chrome.html")}, {"options", {{"source", "opera"}}}, {"spaceId", space}},
       "invalid args `options` for command `import_bookmarks_from_file`: unknown variant `opera`, expected one of "
       "`chrome`, `raindrop`, `auto`"},
      {"import_bookmarks_from_file",
       {{"filePath", fixture("chrome.html")}, {"options", json::object()}, {"spaceId", 1}},
       "invalid args `spaceId` for command `import_bookmarks_from_file`: invalid type: integer `1`, expected a string"},
      {"export_bookmarks",
       {{"spaceId", space}},
       "invalid args `spaceName` for command `export_bookmarks`: command export_bookmarks missing required key spaceName"},
      {"get_export_preview",
       {{"spaceId", false}},
       "invalid args `spaceId` for command `get_export_preview`: invalid type: boolean `false`, expected a string"},
  };
  for (const auto& c : cases) EXPECT_EQ(fails(c.command, c.args), c.error) << c.args.dump();
  EXPECT_EQ(ok("get_all_bookmarks", {{"spaceId", space}}), json::array());
}

TEST_F(ImportExport, ExportWritesTheBookmarkFileLayout) {
  const std::string space = new_space("export");
  auto folder = add_folder(space, "Tools & <Things>", {{"addDate", 100}});
  add_bookmark(space, "A \"quoted\" 'title' &amp;", "https://a.example/?x=1&y=2", {{"addDate", 200}});
  add_folder(space, "Inner", {{"parentId", folder["id"]}, {"addDate", 300}});
  add_bookmark(space, "中文", "https://b.example/", {{"parentId", folder["id"]}, {"addDate", -1}});
  const std::string path = (dir.path() / "out.html").string();

  EXPECT_EQ(ok("get_export_preview", {{"spaceId", space}}).dump(), R"({"bookmarksCount":2,"foldersCount":2})");
  client().queue_dialogs({path});
  auto reply = client().call("export_bookmarks", {{"spaceId", space}, {"spaceName", "Mine"}});
  ASSERT_TRUE(reply.ok) << reply.value_text;
  EXPECT_EQ(reply.value_text, R"({"success":true,"filePath":")" + path + R"(","bookmarksCount":2,"foldersCount":2})");
  EXPECT_EQ(read_file(path),
            "<!DOCTYPE NETSCAPE-Bookmark-file-1>\n"
            "<!-- This is an automatically generated file.\n"
            "     It will be read and overwritten.\n"
            "     DO NOT EDIT! -->\n"
            "<META HTTP-EQUIV=\"Content-Type\" CONTENT=\"text/html; charset=UTF-8\">\n"
            "<TITLE>Bookmarks</TITLE>\n"
            "<H1>Bookmarks</H1>\n"
            "<DL><p>\n"
            "    <DT><H3 ADD_DATE=\"100\">Tools &amp; &lt;Things&gt;</H3>\n"
            "    <DL><p>\n"
            "        <DT><H3 ADD_DATE=\"300\">Inner</H3>\n"
            "        <DL><p>\n"
            "        </DL><p>\n"
            "        <DT><A HREF=\"https://b.example/\" ADD_DATE=\"-1\">中文</A>\n"
            "    </DL><p>\n"
            "    <DT><A HREF=\"https://a.example/?x=1&amp;y=2\" ADD_DATE=\"200\">A &quot;quoted&quot; &#39;title&#39; "
            "&amp;amp;</A>\n"
            "</DL><p>\n");

  // Cancelled: null, nothing written. An unwritable target: the error, and no partial file.
  EXPECT_EQ(ok("export_bookmarks", {{"spaceId", space}, {"spaceName", "Mine"}}), nullptr);
  client().queue_dialogs({(dir.path() / "no-such-folder/out.html").string(), dir.path().string()});
  for (int i = 0; i < 2; ++i) {
    auto failed = fails("export_bookmarks", {{"spaceId", space}, {"spaceName", "Mine"}});
    EXPECT_EQ(failed["code"], "VALIDATION_ERROR");
    EXPECT_EQ(failed["message"].get<std::string>().rfind("Failed to write file: ", 0), 0u) << failed.dump();
  }
  EXPECT_FALSE(fs::exists(dir.path() / "no-such-folder"));
  // A read-only file is not replaced.
  ASSERT_EQ(::chmod(path.c_str(), 0444), 0);
  client().queue_dialogs({path});
  EXPECT_EQ(fails("export_bookmarks", {{"spaceId", space}, {"spaceName", "Mine"}}),
            app_error("VALIDATION_ERROR", "Failed to write file: Permission denied (os error 13)"));
  EXPECT_EQ(read_file(path).substr(0, 35), "<!DOCTYPE NETSCAPE-Bookmark-file-1>");
  std::size_t files = 0;
  for ([[maybe_unused]] const auto& entry : fs::directory_iterator(dir.path())) ++files;
  EXPECT_EQ(files, 1u);

  // An empty space: the header and the empty list, nine lines.
  const std::string empty = new_space("empty");
  EXPECT_EQ(ok("get_export_preview", {{"spaceId", empty}}), json({{"bookmarksCount", 0}, {"foldersCount", 0}}));
  client().queue_dialogs({(dir.path() / "empty.html").string()});
  EXPECT_EQ(ok("export_bookmarks", {{"spaceId", empty}, {"spaceName", "E"}})["bookmarksCount"], 0);
  std::string text = read_file(dir.path() / "empty.html");
  EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 9);
  EXPECT_EQ(text.substr(text.size() - 17), "<DL><p>\n</DL><p>\n");
}

TEST_F(ImportExport, ExportThenImportGivesTheSameTree) {
  const std::string space = new_space("round trip");
  auto a = add_folder(space, "Alpha", {{"addDate", 1111}});
  add_bookmark(space, "One & <two>", "https://one.example/?a=1&b='2'", {{"parentId", a["id"]}, {"addDate", 2222}});
  auto b = add_folder(space, "Béta 中", {{"parentId", a["id"]}});
  add_bookmark(space, "Deep \"q\"", "https://deep.example/", {{"parentId", b["id"]}, {"addDate", -7}});
  add_folder(space, "Empty", {{"addDate", 3333}});
  // An untitled folder comes back with its items.
  auto untitled = add_folder(space, "", {{"addDate", 4444}});
  add_bookmark(space, "Inside", "https://inside.example/", {{"parentId", untitled["id"]}, {"addDate", 5555}});
  auto top = add_bookmark(space, "Top", "https://top.example/");
  const std::string path = (dir.path() / "trip.html").string();
  client().queue_dialogs({path});
  ok("export_bookmarks", {{"spaceId", space}, {"spaceName", "trip"}});

  const std::string copy = new_space("copy");
  EXPECT_EQ(imported(path, copy), counts(4, 4, 0));
  // Items without an add date come back with their created time as one.
  auto original = outline(space);
  auto created_seconds = [](const json& item) {
    return std::to_string(
        *parse_rfc3339_seconds(ok("get_bookmark", {{"id", item["id"]}})["createdAt"].get<std::string>()));
  };
  ASSERT_EQ(original.size(), 8u);
  auto copied = outline(copy);
  ASSERT_EQ(copied.size(), 8u);
  EXPECT_EQ(copied[0], original[0]);
  EXPECT_EQ(copied[1], original[1]);
  EXPECT_EQ(copied[2], "  Béta 中|" + created_seconds(b));
  EXPECT_EQ(copied[3], original[3]);
  EXPECT_EQ(copied[4], original[4]);
  EXPECT_EQ(copied[5], "|4444");
  EXPECT_EQ(copied[6], "  Inside|https://inside.example/|5555");
  EXPECT_EQ(copied[7], "Top|https://top.example/|" + created_seconds(top));
}

TEST_F(ImportExport, FileDialogAnswersThePath) {
  client().queue_dialogs({"/some/where/bookmarks.html"});
  EXPECT_EQ(ok("select_import_file"), "/some/where/bookmarks.html");
  EXPECT_EQ(ok("select_import_file"), nullptr);
}

}  // namespace
}  // namespace tessaravine::testing
