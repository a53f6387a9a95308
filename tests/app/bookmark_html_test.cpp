// Reading and writing the bookmark HTML file, below the commands.

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "app/bookmark_html/bookmark_html.h"

namespace tessaravine::app::html {
namespace {

std::vector<ParsedBookmark> parse(const std::string& text, std::string* trace_out = nullptr) {
  TraceBuffer trace(-1);
  auto parsed = parse_bookmarks_html(text, trace);
  EXPECT_TRUE(parsed.ok()) << (parsed.ok() ? "" : parsed.error());
  if (trace_out) *trace_out = trace.text();
  return parsed.ok() ? std::move(parsed).value() : std::vector<ParsedBookmark>{};
}

TEST(BookmarkHtml, AddDateIsASignedDecimalInRange) {
  const std::pair<std::string, std::optional<std::int64_t>> cases[] = {
      {"123", 123},
      {"+5", 5},
      {"-5", -5},
      {"9223372036854775807", INT64_MAX},
      {"-9223372036854775808", INT64_MIN},
      {"", std::nullopt},
      {" 5", std::nullopt},
      {"5.0", std::nullopt},
      {"abc", std::nullopt},
      {"+-5", std::nullopt},
      {"+", std::nullopt},
      {"9223372036854775808", std::nullopt},
  };
  for (const auto& [value, expected] : cases) {
    auto items = parse("<DL><DT><A HREF=\"u\" ADD_DATE=\"" + value + "\">t</A></DL>");
    ASSERT_EQ(items.size(), 1u);
    EXPECT_EQ(items[0].add_date, expected) << value;
  }
}

TEST(BookmarkHtml, TracesEachStep) {
  std::string trace;
  auto items = parse(
      "<DL>text<DT><H3>F</H3></DT>\n<DL><DT><A HREF=\"u\">A</A></DL>"
      "<DT><H3>G</H3></DT><DT><A>no href</A></DL>",
      &trace);
  ASSERT_EQ(items.size(), 3u);
  EXPECT_EQ(items[0].children.size(), 1u);
  EXPECT_EQ(trace,
            "[DEBUG] Root DL found, analyzing children...\n"
            "[DEBUG] Child 0: TEXT 'text'\n"
            "[DEBUG] Child 1: <dt> \n"
            "[DEBUG] Child 3: <dl> \n"
            "[DEBUG] Child 4: <dt> \n"
            "[DEBUG] Child 5: <dt> \n"
            "[DEBUG] parse_dl_element at depth 0\n"
            "[DEBUG]   child: <dt>\n"
            "[DEBUG]   Found <H3> folder: 'F'\n"
            "[DEBUG]   find_nested_dl: checking for nested DL...\n"
            "[DEBUG]     No DL inside DT, checking siblings...\n"
            "[DEBUG]     Sibling 2: <dl>\n"
            "[DEBUG]     Found sibling DL!\n"
            "[DEBUG]   parse_dl_element at depth 1\n"
            "[DEBUG]     child: <dt>\n"
            "[DEBUG]     Found <A>: title='A', url=Some(\"u\")\n"
            "[DEBUG]     -> parsed item: A (is_folder: false, children: 0)\n"
            "[DEBUG]     found 1 DT children, parsed 1 items\n"
            "[DEBUG]   Folder 'F' has 1 children\n"
            "[DEBUG]   -> parsed item: F (is_folder: true, children: 1)\n"
            "[DEBUG]   child: <dl>\n"
            "[DEBUG]   child: <dt>\n"
            "[DEBUG]   Found <H3> folder: 'G'\n"
            "[DEBUG]   find_nested_dl: checking for nested DL...\n"
            "[DEBUG]     No DL inside DT, checking siblings...\n"
            "[DEBUG]     Sibling 1: <dt>\n"
            "[DEBUG]     Hit next DT, stopping search\n"
            "[DEBUG]     No nested DL found after 1 siblings\n"
            "[DEBUG]   Folder 'G' has 0 children\n"
            "[DEBUG]   -> parsed item: G (is_folder: true, children: 0)\n"
            "[DEBUG]   child: <dt>\n"
            "[DEBUG]   Found <A>: title='no href', url=None\n"
            "[DEBUG]   -> parsed item: no href (is_folder: false, children: 0)\n"
            "[DEBUG]   found 3 DT children, parsed 3 items\n");
}

TEST(BookmarkHtml, FallsBackToEveryDtBelowWhenNoDirectOneGivesAnItem) {
  std::string trace;
  auto items = parse("<DL><DIV><DL><DT><H3>F</H3><DL><DT><A HREF=\"u\">A</A></DL></DL></DIV></DL>", &trace);
  // The nested DT comes once inside its folder and once more on its own.
  ASSERT_EQ(items.size(), 2u);
  EXPECT_EQ(items[0].title, "F");
  EXPECT_EQ(items[0].children.size(), 1u);
  EXPECT_EQ(items[1].title, "A");
  EXPECT_NE(trace.find("[DEBUG]   No direct DT children, trying selector...\n[DEBUG]   DT parent: Some(\"dl\")\n"),
            std::string::npos);
  EXPECT_NE(trace.find("[DEBUG]   selector found 2 items\n"), std::string::npos);
  EXPECT_EQ(count_parsed_items(items), std::make_pair(2u, 1u));
}

// A first bookmark, then folders whose lists are read again by every
// enclosing list's fallback, until the reader gives up.
std::string repeating_file() {
  std::string text = "<DL><DT><A HREF=\"https://first.example/\">First</A>\n";
  for (int i = 0; i < 24; ++i) text += "<DT><H3>F" + std::to_string(i) + "</H3><DL><DT></DT><DIV><DL>";
  return text;
}

TEST(BookmarkHtml, HandsOverEachTopLevelItemAsItIsRead) {
  TraceBuffer trace(-1);
  std::vector<std::string> taken;
  const ItemSink take = [&](ParsedBookmark&& item) { taken.push_back(item.title + "/" + std::to_string(item.children.size())); };
  auto read = read_bookmarks_html("<DL><DT><H3>F</H3><DL><DT><A HREF=\"u\">A</A></DL><DT><A HREF=\"v\">B</A></DL>", trace, take);
  ASSERT_TRUE(read.ok());
  EXPECT_EQ(taken, (std::vector<std::string>{"F/1", "B/0"}));
  EXPECT_EQ(count_parsed_items(ParsedBookmark{.title = "F", .is_folder = true, .children = {ParsedBookmark{}}}),
            std::make_pair(1u, 1u));

  // A failure after the first item: that item was already handed over.
  taken.clear();
  read = read_bookmarks_html(repeating_file(), trace, take);
  ASSERT_FALSE(read.ok());
  EXPECT_EQ(read.error(), "The file repeats its items too often to import");
  EXPECT_EQ(taken, std::vector<std::string>{"First/0"});
}

TEST(BookmarkHtml, EscapesTheFiveCharactersOnly) {
  EXPECT_EQ(escape_html("a&b<c>d\"e'f &amp; 中"), "a&amp;b&lt;c&gt;d&quot;e&#39;f &amp;amp; 中");
  EXPECT_EQ(escape_html("plain"), "plain");
}

TEST(BookmarkHtml, ExportDateFallsBackToTheCreatedTime) {
  auto node = [](std::optional<std::int64_t> add_date, std::string created) {
    BookmarkTreeNode n;
    n.bookmark.title = "t";
    n.bookmark.add_date = add_date;
    n.bookmark.created_at = std::move(created);
    return n;
  };
  std::string text = generate_bookmarks_html({node(42, "2024-01-01T00:00:00+00:00"),
                                               node(std::nullopt, "1970-01-01T00:01:40+00:00"),
                                               node(std::nullopt, "1970-01-01T02:01:40.999+02:00"),
                                               node(std::nullopt, "yesterday")});
  EXPECT_NE(text.find("    <DT><A HREF=\"\" ADD_DATE=\"42\">t</A>\n"
                      "    <DT><A HREF=\"\" ADD_DATE=\"100\">t</A>\n"
                      "    <DT><A HREF=\"\" ADD_DATE=\"100\">t</A>\n"
                      "    <DT><A HREF=\"\" ADD_DATE=\"0\">t</A>\n"),
            std::string::npos)
      << text;
}

std::vector<ParsedBookmark> guess(const std::string& text) {
  std::vector<ParsedBookmark> items;
  guess_bookmarks_html(text, [&](ParsedBookmark&& item) {
    items.push_back(std::move(item));
    return true;
  });
  return items;
}

std::string fixture(const std::string& name) {
  std::ifstream in(std::filesystem::path(std::getenv("TV_SOURCE_DIR")) / "tests/commands/fixtures" / name,
                   std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// Where the guess gives items they are the parse's first ones: all of them
// for the layouts browsers write, fewer where it meets anything else.
TEST(BookmarkHtml, GuessGivesTheFirstItemsOfTheParse) {
  const std::string usual =
      "<!DOCTYPE NETSCAPE-Bookmark-file-1>\r\n<!-- <DL> in a comment -->\r\n<TITLE>Bookmarks</TITLE>\r\n"
      "<DL><p>\r\n  <DT><H3 ADD_DATE=\"-7\" PERSONAL_TOOLBAR_FOLDER=\"true\">Bar &amp; more</H3>\r\n  <DL><p>\r\n"
      "    <DT><A HREF=\"https://a.example/?x=1&y=2&amp;z=&quot;3&quot;\" ICON=\"data:x\" ADD_DATE='+9'>T &lt;1&gt; "
      "&#20013;&#x6587; & more</A>\r\n    <DD>Notes &amp; more\r\n    <HR>\r\n"
      "    <DT><H3>Empty</H3>\r\n    <DL><p>\r\n    </DL><p>\r\n    <DT><H3>No list</H3>\r\n"
      "    <DT><A HREF=\"https://b.example/\"></A>\r\n    <DT><A>no href</A>\r\n  </DL><p>\r\n"
      "  <dt><a href=\"https://c.example/\" add_date=\"1\" add_date=\"2\">lower</a></dt>\r\n</DL><p>\r\n";
  struct Case {
    std::string name;
    std::string text;
    std::size_t guessed;
  };
  const Case cases[] = {
      {"chrome.html", fixture("chrome.html"), 3},
      {"firefox.html", fixture("firefox.html"), 3},
      {"nested.html", fixture("nested.html"), 1},
      {"entities_cjk.html", fixture("entities_cjk.html"), 0},
      {"no_href.html", fixture("no_href.html"), 3},
      {"usual", usual, 2},
      {"element in a title", "<DL><DT><A HREF=\"u\">a</A><DT><A HREF=\"v\"><B>b</B></A><DT><A HREF=\"w\">c</A></DL>", 1},
      {"unknown entity", "<DL><DT><A HREF=\"u\">a</A><DT><A HREF=\"v\">&copy;</A></DL>", 1},
      {"unquoted value", "<DL><DT><A HREF=u>a</A></DL>", 0},
      {"described folders", "<DL><DT><H3>F</H3><DD>about F<DT><H3>G</H3>\n<DD>about G\n</DL>", 2},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const auto parsed = parse(c.text);
    const auto guessed = guess(c.text);
    EXPECT_EQ(guessed.size(), c.guessed);
    ASSERT_LE(guessed.size(), parsed.size());
    EXPECT_TRUE(std::equal(guessed.begin(), guessed.end(), parsed.begin()));
  }
}

// Only a guess: text the parser reads as a title's is taken for the list.
TEST(BookmarkHtml, GuessCanDifferFromTheParse) {
  const std::string text =
      "<TITLE><DL><DT><A HREF=\"https://wrong.example/\">Wrong</A></DL></TITLE>\n"
      "<DL><p><DT><A HREF=\"https://right.example/\">Right</A></DL>";
  const auto guessed = guess(text);
  const auto parsed = parse(text);
  ASSERT_EQ(guessed.size(), 1u);
  ASSERT_EQ(parsed.size(), 1u);
  EXPECT_EQ(guessed[0].title, "Wrong");
  EXPECT_EQ(parsed[0].title, "Right");
}

}  // namespace
}  // namespace tessaravine::app::html
