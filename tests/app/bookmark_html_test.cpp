// Reading and writing the bookmark HTML file, below the commands.

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <random>
#include <tuple>

#include "app/bookmark_html/bookmark_html.h"
#include "app/bookmark_html/common_shape.h"
#include "app/bookmark_html/reader_messages.h"
#include "shared/util/text.h"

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

std::string repeat(const std::string& text, int times) {
  std::string out;
  for (int i = 0; i < times; ++i) out += text;
  return out;
}

// The parser's own limits, met however the markup is disguised: each of
// these once went past a look at the text ahead of the parse and then
// crashed the app or took minutes.
TEST(BookmarkHtml, ParserLimitsHoldForWhatItBuilds) {
  const std::string deep = "The file nests elements more than 1024 levels deep";
  const std::string complex = "The file is too complex to import";
  std::string copies = "<DL><p>";
  for (int i = 0; i < 250; ++i) copies += "<b x=" + std::to_string(i) + ">";
  const std::pair<std::string, std::string> cases[] = {
      // SVG content keeps links open inside each other.
      {"<DL><svg>" + repeat("<a>", 40), "The file nests SVG or MathML elements more than 32 levels deep"},
      {"<!--><DL>" + repeat("<div>", 1100), deep},
      {"<DL>" + repeat("<span></x>", 1100), deep},
      {"<DL>" + repeat("<div title=\"</div></dl>\">", 1100), deep},
      {"<DL>" + repeat("<DL><DT>", 600), "The file nests folders more than 256 levels deep"},
      // Within the depth limit, but each end tag searches a thousand open elements.
      {"<DL>" + repeat("<span>", 1000) + repeat("</x>", 30000), complex},
      // Each paragraph gets copies of 250 open formatting elements.
      {copies + repeat("<p>x", 6000), complex},
  };
  for (const auto& [text, error] : cases) {
    SCOPED_TRACE(text.substr(0, 40));
    TraceBuffer trace(-1);
    auto parsed = parse_bookmarks_html(text, trace);
    ASSERT_FALSE(parsed.ok());
    EXPECT_EQ(parsed.error(), error);
  }
  // A thousand open elements are still read (and the tree freed).
  auto items = parse("<DL><DT><A HREF=\"u\">a</A></DL>" + repeat("<span>", 1000));
  ASSERT_EQ(items.size(), 1u);
  EXPECT_EQ(items[0].title, "a");
}

TEST(BookmarkHtml, KeepsAnUntitledFolderWithItsItems) {
  auto items = parse("<DL><DT><H3 ADD_DATE=\"5\">  </H3><DL><DT><A HREF=\"u\">A</A></DL><DT><H3></H3></DL>");
  ASSERT_EQ(items.size(), 2u);
  EXPECT_EQ(items[0], (ParsedBookmark{.title = "", .add_date = 5, .is_folder = true,
                                     .children = {ParsedBookmark{.title = "A", .url = "u"}}}));
  EXPECT_EQ(items[1], (ParsedBookmark{.title = "", .is_folder = true}));
}

// gumbo turns a numeric reference past the last code point into bytes that
// are no UTF-8; what is read is UTF-8 all the same.
TEST(BookmarkHtml, ReferencePastTheLastCodePointReadsAsReplacement) {
  const std::string huge = "&#39666666666666666666666666666666666";
  auto items = parse("<DL><DT><H3>f" + huge + "</H3><DL><DT><A HREF=\"u" + huge + "\" ICON=\"" + huge + "\">t" +
                     huge + "</A></DL></DL>");
  ASSERT_EQ(items.size(), 1u);
  ASSERT_EQ(items[0].children.size(), 1u);
  const ParsedBookmark& link = items[0].children[0];
  for (const std::string& text : {items[0].title, link.title, *link.url, *link.icon}) {
    EXPECT_TRUE(is_valid_utf8(text)) << text;
    EXPECT_NE(text.find("\uFFFD"), std::string::npos) << text;
  }
}

TEST(BookmarkHtml, TraceShowsLongTextsShortened) {
  EXPECT_EQ(shortened("short"), "short");
  // Cut at a character's start: 100 two-byte characters are 200 bytes.
  const std::string accents = repeat("é", 150);
  EXPECT_EQ(shortened(accents), repeat("é", 100) + "… (300 bytes)");
  EXPECT_EQ(shortened("x" + accents), "x" + repeat("é", 99) + "… (301 bytes)");

  const std::string title(100000, 't');
  const std::string url = "https://e.example/" + std::string(100000, 'u');
  std::string trace;
  auto items = parse("<DL><DT><A HREF=\"" + url + "\">" + title + "</A></DL>", &trace);
  ASSERT_EQ(items.size(), 1u);
  EXPECT_EQ(items[0].title, title);
  EXPECT_EQ(items[0].url, url);
  EXPECT_LT(trace.size(), 2000u);
  EXPECT_NE(trace.find("title='" + std::string(200, 't') + "… (100000 bytes)', url=Some(\"https://"), std::string::npos);
}

// The builder of the common shape keeps each link's DT bare.
TEST(BookmarkHtml, CommonShapeKeepsLinksBare) {
  const std::string text =
      "<DL><DT>x<A HREF=\"u\" ADD_DATE=\"5\">a &amp; b</A>\n<DD>d\n<DT><A ICON='i'>c</A><DT><A HREF=\"v\">last</A></DL>";
  Document document(text);
  ASSERT_TRUE(document.built_directly());
  Node list = document.root().first_descendant("dl");
  std::vector<Node> dts = list.descendants("dt");
  ASSERT_EQ(dts.size(), 3u);
  auto first = dts[0].pruned_link();
  ASSERT_TRUE(first);
  EXPECT_EQ(first->text_before, "x");
  EXPECT_EQ(first->title, "a & b");
  EXPECT_EQ(first->text_after, "\n");
  EXPECT_EQ(first->href, "u");
  EXPECT_EQ(first->add_date, "5");
  EXPECT_EQ(first->icon, std::nullopt);
  EXPECT_EQ(dts[0].child_count(), 0u);
  auto second = dts[1].pruned_link();
  ASSERT_TRUE(second);
  EXPECT_EQ(second->href, std::nullopt);
  EXPECT_EQ(second->icon, "i");
  EXPECT_EQ(list.first_descendant("dd").descendant_text(), "d\n");
  // The last one too, closed by its list; an ancestor's text still has theirs.
  ASSERT_TRUE(dts[2].pruned_link());
  EXPECT_EQ(list.descendant_text(), "xa & b\nd\nclast");
  EXPECT_EQ(dts[0].descendant_text(), "xa & b\n");
}

// The import's reading (the common-shape builder's where it takes the
// file) against the general parse's: the same items, trace and error. With
// `reader_too`, the reading in the reader program as well.
void expect_reads_alike(const std::string& text, bool reader_too = false) {
  TraceBuffer general_trace(-1);
  auto general = parse_bookmarks_html(text, general_trace, Building::general_only, GeneralParse::this_process);
  auto expect_same = [&](Building building, GeneralParse where) {
    TraceBuffer trace(-1);
    auto read = parse_bookmarks_html(text, trace, building, where);
    ASSERT_EQ(read.ok(), general.ok());
    if (general.ok()) {
      EXPECT_EQ(*read, *general);
    } else {
      EXPECT_EQ(read.error(), general.error());
    }
    EXPECT_EQ(trace.text(), general_trace.text());
  };
  expect_same(Building::common_shape_first, GeneralParse::this_process);
  if (reader_too) expect_same(Building::general_only, GeneralParse::reader_process);
}

bool built_directly(const std::string& text) { return Document(text).built_directly(); }

// Files where the tree building moves, copies or reopens what a DT holds,
// or puts DTs where a title is read from; in this process and in the reader
// program alike.
TEST(BookmarkHtml, FilesTheTreeBuildingRearrangesReadAlike) {
  const std::string cases[] = {
      // As browsers write them: descriptions, entities, quoting of every kind.
      "<DL><p>\n  <DT><A HREF=\"https://a.example/?x=1&amp;y=2\" ADD_DATE=\"5\" ICON='data:x'>A &amp; B</A>\n"
      "  <DD>About A\n  <DT><A HREF=u2 add_date=+7>  spaced  </A>\n  <DT><A HREF=\"\">中文 &lt;x&gt;</A>\n"
      "  <DT><A>no href</A>\n  <DT><A HREF=u3></A>\n  <DT><A HREF=u4 HREF=dup>dup</A>\n"
      "  <DT>before<A HREF=u5>t<!-- c -->u</A>after\n  <DT><A HREF=u6>a\r\nb</A>\n  <DT><H3>F</H3>\n"
      "  <DL><p><DT><A HREF=u7>in</A>\n<DT><A HREF=u8>in2</A>\n</DL><p>\n</DL>",
      // Links left open: the next link closes them, reconstruction copies them.
      "<DL><DT><A HREF=u>a<DT><A HREF=v>b<DT><A HREF=w>c</DL>",
      "<DL><DT><A HREF=u>a</A><b><DT><A HREF=v>b</A><DT><A HREF=w>c</A></b><DT>x</DL>",
      "<DL><DT><b><A HREF=u>a</b>t</A><DT><A HREF=v>b</A><DT><i>x<A HREF=w>c</A><DT>y</i></DL>",
      // Misnested formatting around lists: the adoption agency moves DLs and
      // their DTs, here into a link that is a folder's title.
      "<DL><DT><A HREF=h>head<DL><DT><A HREF=u>a</A><DT><A HREF=v>b</A><DT>z</A>q</DL></DL>",
      "<DL><DT><H3>F</H3><b><DL><DT><A HREF=u>a</A><DT><A HREF=v>b</A><DT></b><A HREF=w>c</A></DL></DL>",
      "<DL><DT><H3><b>T<DL><DT><A HREF=u>a</A><DT><A HREF=v>b</A></b><DT>x</H3></DL>",
      "<DL><DT><A HREF=h><div><DL><DT><A HREF=u>a</A><DT><A HREF=v>b</A><DT></A>y</DL></div></DL>",
      // DTs and descriptions inside a folder's title.
      "<DL><DT><H3>F<DT><A HREF=u>a</A><DT><A HREF=v>b</A><DT>c</H3><DL><DT><A HREF=w>w</A></DL></DL>",
      "<DL><DT><H3>F<DD>d &amp; e<DT><A HREF=u>a</A><DD>x<DT>y</H3><DL><DT><A HREF=w>w</A></DL></DL>",
      // Tables: lists and links put before the table.
      "<DL><table><DT><A HREF=u>a</A><DT><A HREF=v>b</A><tr><td><DT><A HREF=w>c</A><DT>x</table></DL>",
      "<table><DL><DT><A HREF=u>a</A><DT><A HREF=v>b</A><DT><A HREF=w>c</A></DL><tr>t</table>",
      // Forms, templates, foreign content, buttons and selects.
      "<DL><DT><form><A HREF=u>a</A><DT><A HREF=v>b</A></form><DT><form><A HREF=w>c</A><DT></DL>",
      "<DL><template><DT><A HREF=u>a</A><DT><A HREF=v>b</A><DT></template><DT><A HREF=w>c</A></DL>",
      "<DL><DT><svg><a>s</a><DT><A HREF=u>a</A><DT><A HREF=v>b</A></svg><DT><math><DT>m</math></DL>",
      "<DL><DT><A HREF=u><svg>t</svg></A><DT><A HREF=v><button>b</button></A><DT><select><DT>x</select></DL>",
      // Wrapped lists: the fallback finds each DT under any element.
      "<DL><DIV><DL><DT><A HREF=u>a</A><DT><A HREF=v>b</A><DT><H3>F</H3><DL><DT><A HREF=w>c</A><DT>.</DL></DL></DIV></DL>",
      // NOLINTBEGIN(bugprone-suspicious-missing-comma): one file's text over two lines
      "<DL><p><DT><A HREF=u>a</A><DD><DL><DT><A HREF=v>b</A><DT><A HREF=w>c</A></DL><DT><H3>G</H3><DD>d<DL><DT>"
      "<A HREF=x>x</A><DT><A HREF=y>y</A></DL></DL>",
      // NOLINTEND(bugprone-suspicious-missing-comma)
      // Text after the last DT, nested anchors and the end of file inside a tag.
      "<DL><DT><A HREF=u>a</A><DT><A HREF=v>b</A>tail",
      "<DL><DT><A HREF=u>a</A><DT><A HREF=v>b</A><DT><A HREF=w",
  };
  for (const auto& text : cases) {
    SCOPED_TRACE(text);
    expect_reads_alike(text, true);
  }
  // The real browser files.
  const auto fixtures = std::filesystem::path(std::getenv("TV_SOURCE_DIR")) / "tests/commands/fixtures";
  for (const auto& entry : std::filesystem::directory_iterator(fixtures)) {
    SCOPED_TRACE(entry.path().string());
    std::ifstream in(entry.path(), std::ios::binary);
    expect_reads_alike(std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()), true);
  }
}

// Files in the shape browsers write are built without the general parse,
// and read as it reads them; files that leave the shape anywhere, as often
// only at one character, go to the general parse.
TEST(BookmarkHtml, CommonShapeIsBuiltAsTheParseBuildsIt) {
  const std::string prelude =
      "<!DOCTYPE NETSCAPE-Bookmark-file-1>\n<!-- This is an automatically generated file.\n -- DO NOT EDIT! -->\n"
      "<META HTTP-EQUIV=\"Content-Type\" CONTENT=\"text/html; charset=UTF-8\">\n<meta content='a > b'></meta>\n"
      "<TITLE>Bookmarks & more</TITLE>\n<H1 LAST_MODIFIED=\"1\">Bookmarks</H1>\n\n";
  const std::pair<std::string, bool> cases[] = {
      // As browsers write them.
      {prelude +
           "<DL><p>\n    <DT><H3 ADD_DATE=\"1\" PERSONAL_TOOLBAR_FOLDER=\"true\">Bar</H3>\n    <DL><p>\n"
           "        <DT><A HREF=\"https://a.example/?x=1&amp;y=2\" ADD_DATE=\"5\" ICON=\"data:x\">A &amp; B</A>\n"
           "        <DD>About &lt;A&gt; &#20013; &#x4E2D;\n        <HR>\n"
           "        <DT><A HREF=\"place:sort=8&maxResults=10&region=x&reg=1&times2& \">中文 &quot;q&quot;</A>\n"
           "        <HR>\n        <DT><H3></H3>\n        <DD>Folder notes\n        <DL><p>\n"
           "            <DT><A HREF='single' add_date=\"-7\" FOLDED>  spaced  </A>\n        </DL><p>\n"
           "    </DL><p>\n    <DT><A HREF=\"u\"></A>\n    <DT><A>no href</A>\n</DL><p>\n",
       true},
      {"<dl><p>\r\n<dt><a href=\"u\r\nv\">a\r\nb</a>\r\n<dt>before<a href=\"w\">t</a>after\r\n<dt>no link\r\n</dl>",
       true},
      // Two links, a link beside a rule, closing tags written out, a file cut short.
      {"<DL><DT><A HREF=u1>a</A> <A HREF=u2>b</A>\n<DT><A HREF=\"u3\">c</A><HR>\n<DT><A HREF=\"u4\">d</A></DT>\n"
       "<DD>e</DD><p>x</p><DL><DT><A HREF=\"u5\">f</A></DL>\n<DT><H3>G</H3><DL><p><DT><A HREF=\"u6\">g",
       false},
      {"<DL><DT><A HREF=\"u1\">a</A> <A HREF=\"u2\">b</A>\n<DT><A HREF=\"u3\">c</A><HR>\n<DT><A HREF=\"u4\">d</A></DT>\n"
       "<DD>e</DD><p>x</p><DL><DT><A HREF=\"u5\">f</A></DL>\n<DT><H3>G</H3><DL><p><DT><A HREF=\"u6\">g",
       true},
      {"<DL><p><DT><A HREF=\"u\">a</A></DL><p>\n</BODY></HTML>\n", true},
      // One step outside the shape: an element or comment among the lists,
      // references read otherwise, control characters, an odd tag or an
      // element the tree building would move or reopen.
      {"<DL><DT><A HREF=\"u\">a <b>b</b></A></DL>", false},
      {"<DL><!-- c --><DT><A HREF=\"u\">a</A></DL>", false},
      {"<DL><DT><A HREF=\"u\">&copy 2024</A></DL>", false},
      {"<DL><DT><A HREF=\"u&copy\">a</A></DL>", false},
      {"<DL><DT><A HREF=\"u\">&apos;&AMP;&#0;&#x110000;&#128;&#xD800;&#65</A></DL>", false},
      {"<DL><DT><A HREF=\"u\">a\x01</A></DL>", false},
      {"<DL><DT><A HREF=\"u\">a\xC2\x85</A></DL>", false},
      {"<DL><DT><A HREF=\"u\">a < b</A></DL>", false},
      {"<DL><DT><H3>F<DT><A HREF=\"u\">a</A></DL>", false},
      {"<DL><DT><A HREF=\"u\">a<DT><A HREF=\"v\">b</A></DL>", false},
      {"<DL><DT><A HREF=\"u\">a</A></DL></DL><DT><A HREF=\"v\">b</A>", false},
      {"<DL><DT><A HREF=\"u\">a</A></DL><DL><DT><A HREF=\"v\">b</A></DL>", false},
      {"<DL/><DT><A HREF=\"u\">a</A></DL>", false},
      {"<DL><DT><A HREF=\"u\"/>a</A></DL>", false},
      {"<DL><p><A HREF=\"u\">a</A></DL>", false},
      {"\xEF\xBB\xBF<DL><DT><A HREF=\"u\">a</A></DL>", false},
      {"<TITLE>x<b></TITLE><DL><DT><A HREF=\"u\">a</A></DL>", false},
      {"<H1>x<DL><DT><A HREF=\"u\">a</A></DL>", false},
      {"<!--><DL><DT><A HREF=\"u\">a</A></DL>-->", false},
      {"No list here", false},
  };
  for (const auto& [text, direct] : cases) {
    SCOPED_TRACE(text);
    expect_reads_alike(text);
    EXPECT_EQ(built_directly(text), direct);
  }
  // Every reference HTML reads without a semicolon, with one, and followed
  // by what makes an attribute keep it as written.
  for (const char* name : {"nbsp", "iexcl", "copy", "reg", "not", "para", "times", "divide", "yuml", "szlig", "THORN",
                           "AElig", "frac34", "sup1", "amp", "lt", "gt", "quot", "AMP", "LT", "GT", "QUOT", "COPY",
                           "REG", "notin", "apos", "ampx", "Amp"}) {
    const std::string n = name;
    const std::string text = "<DL><DT><A HREF=\"?a&" + n + ";&" + n + "=1&" + n + "x&" + n + "\" ICON=\"&" + n +
                             "\">&" + n + ";</A><DT><A HREF=\"u\">&" + n + "x &" + n + "</A></DL>";
    SCOPED_TRACE(text);
    expect_reads_alike(text);
  }
  // The real browser files.
  const auto fixtures = std::filesystem::path(std::getenv("TV_SOURCE_DIR")) / "tests/commands/fixtures";
  for (const char* name : {"chrome.html", "firefox.html", "entities_cjk.html", "nested.html"}) {
    std::ifstream in(fixtures / name, std::ios::binary);
    EXPECT_TRUE(built_directly(std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>())))
        << name;
  }
}

// The builder gives up where its tree would go past the general parse's
// memory budget, and deeper than it knows the general parse's work to stay
// within that parse's budget; then the general parse reads the file.
TEST(BookmarkHtml, CommonShapeKeepsToTheParseBudget) {
  std::vector<std::unique_ptr<char[]>> blocks;
  const TreeMemory memory{&blocks, [](void* owner, std::size_t size) -> void* {
                            auto& kept = *static_cast<std::vector<std::unique_ptr<char[]>>*>(owner);
                            kept.push_back(std::make_unique<char[]>(size));
                            return kept.back().get();
                          }};
  std::string text = "<DL><p>\n";
  for (int i = 0; i < 2000; ++i) text += "<DT><A HREF=\"u\">t</A>\n<DT>\n";
  text += "</DL>";
  EXPECT_NE(build_common_shape(text, memory, text.size() * 1000), nullptr);
  EXPECT_EQ(build_common_shape(text, memory, text.size()), nullptr);

  auto nested = [](int folders, const std::string& items) {
    std::string file = "<DL><p>\n";
    for (int i = 0; i < folders; ++i) file += "<DT><H3>F" + std::to_string(i) + "</H3>\n<DL><p>\n";
    return file + items + repeat("</DL><p>\n", folders) + "</DL>\n";
  };
  const std::string deep = nested(40, "<DT><A HREF=\"u\">a</A>\n");
  EXPECT_FALSE(built_directly(deep));
  expect_reads_alike(deep);
  // The densest markup at the deepest the builder goes, past the general
  // parse's fixed allowance: the general parse reads it too.
  const std::string dense = nested(21, repeat("<p>x", 300000));
  EXPECT_TRUE(built_directly(dense));
  expect_reads_alike(dense);
}

// Random files of what browsers write, with now and then a piece the
// common-shape builder leaves to the general parse.
TEST(BookmarkHtml, CommonShapeReadsAsTheParseForRandomFiles) {
  const std::vector<std::string> usual = {
      "<DT><A HREF=\"https://a.example/?q=1&amp;r=2&s\" ADD_DATE=\"5\">x &amp; y &copy;</A>\n",
      "<DT><A HREF=\"u\" ICON='i' ADD_DATE=\"+3\">中文 &#20013;</A>\n<DD>d &lt;e&gt;\n",
      "<DT><H3 ADD_DATE=\"1\">F</H3>\n<DL><p>\n", "</DL><p>\n", "<HR>\n", "<DT><A HREF=\"v\"></A>",
      "<DT>t<A HREF='w'>a</A> <A>b</A>\n", "<DT><H3>G</H3><DD>g\n<DL>", "<p>\n", "<DT>text\r\n"};
  const std::vector<std::string> loose = {"<DT>", "<DD>", "</DT>", "</DD>", "<A HREF=\"w\">", "</A>", "<H3>", "</H3>",
                                          "</p>", "t", " ", "\r\n", "&amp;", "&", "&reg", "&reg=", "&AMP;"};
  const std::vector<std::string> odd = {"<b>", "</b>", "<!-- c -->", "<DL>", "</DL>", "<table>", "<br>", "\x01"};
  std::mt19937 random(20261218);
  int direct = 0;
  for (int file = 0; file < 3000; ++file) {
    std::string text = "<TITLE>t</TITLE><DL><p>\n";
    const int length = 4 + static_cast<int>(random() % 60);
    for (int i = 0; i < length; ++i) {
      const unsigned kind = random() % 100;
      const auto& pieces = kind < 2 ? odd : kind < 8 ? loose : usual;
      text += pieces[random() % pieces.size()];
    }
    SCOPED_TRACE(text);
    expect_reads_alike(text);
    if (HasFailure()) break;
    direct += built_directly(text) ? 1 : 0;
  }
  // Enough files are built directly for the comparison to show something.
  EXPECT_GT(direct, 300);
}

// Random files of the pieces the tree building treats specially.
TEST(BookmarkHtml, RandomFilesOfSpecialPiecesReadAlike) {
  const std::vector<std::string> pieces = {
      "<DL>", "</DL>", "<DT>", "</DT>", "<DD>", "</DD>", "<A HREF=u>", "<A HREF=\"v&amp;w\" ADD_DATE=3 ICON=i>",
      "<A>", "</A>", "<H3>", "</H3>", "<b>", "</b>", "<i>", "</i>", "<nobr>", "<p>", "</p>", "<div>", "</div>",
      "<table>", "</table>", "<tr>", "<td>", "</td>", "<caption>", "<template>", "</template>", "<svg>", "</svg>",
      "<math>", "<mi>", "<form>", "</form>", "<select>", "<option>", "</select>", "<button>", "</button>", "<li>",
      "<ul>", "</ul>", "<object>", "</object>", "<marquee>", "</marquee>", "<h1>", "</h1>", "<span>", "</span>",
      "<br>", "<img src=x>", "<!-- c -->", "<pre>", "<textarea>", "</textarea>", "<html x=1>", "<body>", "</body>",
      "t", "  ", "\n", "&amp;", "&lt;", "中", "\r\n"};
  // What a browser writes, mixed in.
  const std::vector<std::string> usual = {"<DT><A HREF=a>x</A>\n", "<DT><A HREF=b>y &amp; z</A>\n<DD>d\n",
                                          "<DT><H3>F</H3>\n<DL><p>\n", "</DL><p>\n"};
  std::mt19937 random(20261217);
  for (int file = 0; file < 3000; ++file) {
    std::string text = "<DL>";
    const int length = 4 + static_cast<int>(random() % 60);
    for (int i = 0; i < length; ++i) {
      text += random() % 2 == 0 ? usual[random() % usual.size()] : pieces[random() % pieces.size()];
    }
    SCOPED_TRACE(text);
    expect_reads_alike(text);
    if (HasFailure()) break;
  }
}

// Where gumbo reads a file otherwise than browsers do: control characters
// and noncharacters are kept, a numeric reference past the last code point
// (its count past 2^31 too) is one U+FFFD with the text after it kept; where
// references are not read, it stays as written.
TEST(BookmarkHtml, ReadsCharactersAndReferencesAsBrowsersDo) {
  struct Case {
    std::string title_written, href_written, title, url;
  };
  const Case cases[] = {
      {"Report &#2147483648; Q3 final", "u", "Report \uFFFD Q3 final", "u"},
      {"t", "https://example.com/a?x=1&#2147483648;&y=2", "t", "https://example.com/a?x=1\uFFFD&y=2"},
      {"&#x100000041;", "&#4294967297", "\uFFFD", "\uFFFD"},
      {"a&#1114112;b&#39666666666666666666666666666666666;c", "u", "a\uFFFDb\uFFFDc", "u"},
      {"A\x01" "B\u0085" "C\x7F", "u\x1F", "A\x01" "B\u0085" "C\x7F", "u\x1F"},
      {"\uFDD0\uFFFE\U0010FFFF", "u\uFFFF", "\uFDD0\uFFFE\U0010FFFF", "u\uFFFF"},
      // Characters of the private use planes beside them read as written.
      {"\U00100000\U00100001\x01\U000FFFFD", "u", "\U00100000\U00100001\x01\U000FFFFD", "u"},
      // Vertical tab and form feed are white space: the URL is the title.
      {"\x0B", "u", "u", "u"},
      {"\x0B\x0C", "v", "v", "v"},
      // In the text of script, style and the like a reference is not read.
      {"a<style>&#2147483648;\x01</style>b", "u", "a&#2147483648;\x01" "b", "u"},
  };
  for (const auto& c : cases) {
    const std::string text = "<DL><DT><A HREF=\"" + c.href_written + "\">" + c.title_written + "</A></DL>";
    SCOPED_TRACE(text);
    auto items = parse(text);
    ASSERT_EQ(items.size(), 1u);
    EXPECT_EQ(items[0].title, c.title);
    EXPECT_EQ(items[0].url, c.url);
    expect_reads_alike(text);
  }
  // An element's name, as the trace shows it.
  std::string trace;
  parse("<DL><x\x01&#2147483648;><DT><A HREF=\"u\">t</A></x\x01&#2147483648;></DL>", &trace);
  EXPECT_NE(trace.find("child: <x\x01&#2147483648;>"), std::string::npos) << trace;
}

// Unusual but valid files import at any size: these shapes once did at
// half these counts, and at these were too complex to import.
TEST(BookmarkHtml, UnusualShapesImportAtAnySize) {
  const std::pair<std::string, int> shapes[] = {
      {"<DT><A HREF=\"u\">t", 400000},
      {"<DT><A>t</A><!---->", 500000},
      {"<DT><A><b>t</A></b>", 400000},
  };
  for (const auto& [item, count] : shapes) {
    SCOPED_TRACE(item);
    TraceBuffer trace(-1);
    auto items = parse_bookmarks_html("<DL><p>\n" + repeat(item, count) + "</DL>\n", trace);
    ASSERT_TRUE(items.ok()) << items.error();
    EXPECT_EQ(items->size(), static_cast<std::size_t>(count));
  }
}

// The reader program's messages: what it sends arrives as it was, in any
// pieces; a stream that breaks the rules or ends early reads as no outcome.
TEST(BookmarkHtml, ReaderMessagesArriveWholeOrNotAtAll) {
  const ParsedBookmark folder{.title = "F", .add_date = -7, .is_folder = true,
                              .children = {ParsedBookmark{.title = "a", .url = "u", .add_date = 5, .icon = "i"},
                                           ParsedBookmark{.title = "", .url = ""}}};
  std::string sent;
  MessageWriter writer([&sent](std::string_view bytes) { sent += bytes; });
  writer.trace("line 1\nline 2\n");
  writer.item(folder);
  writer.item(ParsedBookmark{.title = std::string("x\0y", 3)});
  writer.refused(Refusal::foreign_too_deep);

  auto take_in = [](std::string_view bytes, std::size_t piece) {
    TraceBuffer trace(-1);
    std::vector<ParsedBookmark> items;
    MessageReader reader(trace, [&items](ParsedBookmark&& item) { items.push_back(std::move(item)); }, bytes.size());
    bool fed = true;
    for (std::size_t at = 0; at < bytes.size() && fed; at += piece) fed = reader.feed(bytes.substr(at, piece));
    return std::make_tuple(fed, reader.outcome(), items, trace.text());
  };
  for (std::size_t piece : {std::size_t{1}, std::size_t{3}, sent.size()}) {
    auto [fed, outcome, items, trace] = take_in(sent, piece);
    EXPECT_TRUE(fed);
    ASSERT_TRUE(outcome);
    ASSERT_FALSE(outcome->ok());
    EXPECT_EQ(outcome->error(), "The file nests SVG or MathML elements more than 32 levels deep");
    EXPECT_EQ(items, (std::vector<ParsedBookmark>{folder, ParsedBookmark{.title = std::string("x\0y", 3)}}));
    EXPECT_EQ(trace, "line 1\nline 2\n");
  }

  std::string done;
  MessageWriter([&done](std::string_view bytes) { done += bytes; }).done();
  std::string long_length = done;
  long_length[1] = '\x01';
  const std::string broken[] = {
      sent.substr(0, sent.size() - 1),  // ended early
      sent + done,                      // more after the outcome
      "X" + done.substr(1),             // an unknown kind
      long_length,                      // a length past what arrived
      std::string("I\x06\0\0\0\x40\0\0\0\0x", 11),  // an unknown flag
      std::string("I\x09\0\0\0\x01\0\0\0\0\xff\xff\xff\x0f", 14),  // more children than bytes
      std::string("R\x01\0\0\0\x00", 6),  // a refusal that is none
  };
  for (const std::string& bytes : broken) {
    SCOPED_TRACE(::testing::PrintToString(bytes));
    auto [fed, outcome, items, trace] = take_in(bytes, 1);
    EXPECT_FALSE(outcome);
  }
  // No more than was allowed.
  TraceBuffer trace(-1);
  MessageReader reader(trace, [](ParsedBookmark&&) {}, sent.size() - 1);
  EXPECT_FALSE(reader.feed(sent));
  EXPECT_TRUE(reader.broken());
}

// A paragraph that gets copies of `count` formatting elements.
std::string copies(int count) {
  std::string text = "<DL><p>";
  for (int i = 0; i < count; ++i) text += "<b x=" + std::to_string(i) + ">";
  return text;
}

// A file outside the common shape is read in the reader program, which a
// file past a limit stops at once: the same texts as in this process.
TEST(BookmarkHtml, ReaderProgramRefusesAsThisProcessDoes) {
  const std::string files[] = {
      "<DL><svg>" + repeat("<a>", 40),
      "<!--><DL>" + repeat("<span title=\"</dl></span>\"></x><!-->", 3000),
      "<DL>" + repeat("<DL><DT>", 600),
      "<DL><p>" + repeat("<span>", 1000) + repeat("</x>", 300000),
      copies(250) + repeat("<p>x", 1200),
  };
  for (const std::string& text : files) {
    SCOPED_TRACE(text.substr(0, 40));
    TraceBuffer trace(-1);
    auto here = parse_bookmarks_html(text, trace, Building::common_shape_first, GeneralParse::this_process);
    auto there = parse_bookmarks_html(text, trace, Building::common_shape_first, GeneralParse::reader_process);
    ASSERT_FALSE(here.ok());
    ASSERT_FALSE(there.ok());
    EXPECT_EQ(there.error(), here.error());
  }
}

}  // namespace
}  // namespace tessaravine::app::html
