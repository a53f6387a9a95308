// Reading requests without a socket: route matching, query strings, the
// token and Host checks, content types and the served web interface.

#include <gtest/gtest.h>

#include <array>

#include "app/api/dispatch.h"
#include "app/api/extract.h"
#include "app/api/frontend.h"
#include "app/api/query.h"
#include "app/api/router.h"
#include "shared/util/text.h"

namespace tessaravine::app::api {
namespace {

// Calls the functions that take a request apart directly, with strings and hand-built requests,
// mostly from tables of cases with the expected result beside the input. A path is matched first
// and the method picked from the match afterwards; query strings are decoded into pairs and then
// read into typed records that either hold values or name the first failure. The header and body
// checks look at a finished request, and the page tests serve from a small table of files in
// memory.
TEST(Router, LiteralSegmentsWinOverIdAndTrailingSlashesMatchNothing) {
  struct Case {
    std::string path;
    std::string pattern;  // empty: no API route
    std::string id;
  };
  // An id keeps its percent-encoding, as f%201 shows, and cannot be empty, so a trailing or
  // doubled slash matches nothing. A literal wins only when the whole path fits: in
  // /bookmarks/stats/move the word "stats" is taken as an id.
  const Case cases[] = {
      {"/bookmarks/tree", "/bookmarks/tree", ""},
      {"/bookmarks/tags", "/bookmarks/tags", ""},
      {"/bookmarks/batch-delete", "/bookmarks/batch-delete", ""},
      {"/bookmarks/abc", "/bookmarks/:id", "abc"},
      {"/bookmarks/tags/rename", "/bookmarks/tags/rename", ""},
      {"/bookmarks/tags/t1", "/bookmarks/tags/:id", "t1"},
      {"/bookmarks/b1/move", "/bookmarks/:id/move", "b1"},
      {"/bookmarks/stats/move", "/bookmarks/:id/move", "stats"},
      {"/folders/root/children", "/folders/root/children", ""},
      {"/folders/f%201/children", "/folders/:id/children", "f%201"},
      {"/spaces/reorder", "/spaces/reorder", ""},
      {"/spaces/default", "/spaces/default", ""},
      {"/bookmarks/", "", ""},
      {"/bookmarks//move", "", ""},
      {"/", "", ""},
      {"/nothing", "", ""},
  };
  for (const auto& c : cases) {
    auto match = match_api_path(c.path);
    if (c.pattern.empty()) {
      EXPECT_FALSE(match) << c.path;
      continue;
    }
    // Ends the test when there is no match, because the lines after it dereference the result.
    ASSERT_TRUE(match) << c.path;
    EXPECT_EQ(match->routes.front()->pattern, c.pattern) << c.path;
    EXPECT_EQ(match->raw_id, c.id) << c.path;
  }
}

TEST(Router, MethodIsComparedAfterThePath) {
  auto reorder = match_api_path("/spaces/reorder");
  ASSERT_TRUE(reorder);
  EXPECT_EQ(route_for_method(*reorder, "GET"), nullptr);  // never GET /spaces/:id
  // The path alone decided the match, so the header can name what would have worked there.
  EXPECT_EQ(allow_header(*reorder), "POST");

  auto bookmarks = match_api_path("/bookmarks");
  ASSERT_TRUE(bookmarks);
  // HEAD is listed although it has no route of its own: the next line shows that it resolves to
  // the very same route as GET.
  EXPECT_EQ(allow_header(*bookmarks), "GET,HEAD,POST");
  EXPECT_EQ(route_for_method(*bookmarks, "HEAD"), route_for_method(*bookmarks, "GET"));
  EXPECT_EQ(route_for_method(*bookmarks, "PUT"), nullptr);

  auto tag = match_api_path("/bookmarks/tags/x");
  ASSERT_TRUE(tag);
  EXPECT_EQ(allow_header(*tag), "PATCH");
  // Has to be changed along with the table whenever a route is added or removed.
  EXPECT_EQ(api_router().size(), 44u);
}

TEST(QueryString, FormDecoding) {
  // The string is split at '&' before decoding, so %26 stays inside its value. The empty piece
  // between the two '&' is dropped, a key without '=' gets an empty value, and %zz is kept as
  // written because it is not hexadecimal. The byte FF is not valid UTF-8 and becomes U+FFFD,
  // three bytes long.
  auto pairs = parse_urlencoded("tag=a+b%26c&&x&%zz=%41%e4%b8%ad&bad=%ff");
  ASSERT_EQ(pairs.size(), 4u);
  EXPECT_EQ(pairs[0], (std::pair<std::string, std::string>{"tag", "a b&c"}));
  EXPECT_EQ(pairs[1], (std::pair<std::string, std::string>{"x", ""}));
  EXPECT_EQ(pairs[2], (std::pair<std::string, std::string>{"%zz", "A\xE4\xB8\xAD"}));
  EXPECT_EQ(pairs[3], (std::pair<std::string, std::string>{"bad", "\xEF\xBF\xBD"}));
  // A sequence cut off at the end is replaced once as a whole, whereas the surrogate below is
  // replaced byte by byte, giving three marks.
  EXPECT_EQ(utf8_lossy("a\xE4\xB8"), "a\xEF\xBF\xBD");
  EXPECT_EQ(utf8_lossy("\xED\xA0\x80"), "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD");  // a surrogate
}

TEST(QueryString, RecordsAndTheirFailures) {
  struct Case {
    std::string query;
    std::string failure;  // empty: reads
  };
  // A plain '+' decodes to a blank, so limit=+7 is read as " 7" and fails, while %2B7 gives "+7",
  // which is a valid number. Unknown keys such as parentId are skipped, which is why q=a is
  // reported as a missing query. A negative limit is accepted here.
  const Case search[] = {
      {"query=a&limit=-5&parentId=x", ""},
      {"query=a&limit=%2B7", ""},
      {"q=a", "missing field `query`"},
      {"query=a&limit=99999999999", "number too large to fit in target type"},
      {"query=a&limit=-99999999999", "number too small to fit in target type"},
      {"query=a&limit=", "cannot parse integer from empty string"},
      {"query=a&limit=+7", "invalid digit found in string"},
      {"query=a&limit=-", "invalid digit found in string"},
      {"query=a&limit=1e3", "invalid digit found in string"},
      {"query=a&includeFolders=True", "provided string was not `true` or `false`"},
      {"query=a&query=b", "duplicate field `query`"},
  };
  for (const auto& c : search) {
    auto record = read_query<SearchQuery>(c.query);
    // Turns success into an empty string, so one comparison covers both outcomes and shows the
    // message if a good query fails.
    EXPECT_EQ(record.ok() ? std::string() : record.error(), c.failure) << c.query;
  }
  auto read = read_query<SearchQuery>("query=a&limit=-5&offset=%2B7&includeFolders=true&spaceId=s");
  ASSERT_TRUE(read.ok());
  EXPECT_EQ(read->limit, -5);
  EXPECT_EQ(read->offset, 7);
  EXPECT_EQ(read->include_folders, true);
  EXPECT_EQ(read->space_id, "s");

  // This record uses underscores in its keys, the search record above capitals: the names are not
  // interchangeable.
  auto list = read_query<ListQuery>("include_folders=1");
  ASSERT_FALSE(list.ok());
  EXPECT_EQ(list.error(), "provided string was not `true` or `false`");
  auto empty_space = read_query<SpaceQuery>("other=1&space_id=");
  ASSERT_TRUE(empty_space.ok());
  // An empty value is kept as a present, empty string and not turned into "absent"; what it means
  // is left to the code that uses the record.
  EXPECT_EQ(empty_space->space_id, std::optional<std::string>(""));
  auto twice = read_query<SpaceQuery>("space_id=a&space_id=b");
  ASSERT_FALSE(twice.ok());
  EXPECT_EQ(twice.error(), "duplicate field `space_id`");
  auto tag = read_query<TagQuery>("tag=a+b%26c");
  ASSERT_TRUE(tag.ok());
  EXPECT_EQ(tag->tag, "a b&c");
  EXPECT_EQ(read_query<TagQuery>("").error(), "missing field `tag`");
  // The given key is unknown to this record, so it is ignored and the required one is still
  // missing.
  EXPECT_EQ(read_query<ChromeIdQuery>("space_id=x").error(), "missing field `chrome_id`");
  EXPECT_EQ(read_query<UrlQuery>("url=a&url=b").error(), "duplicate field `url`");
}

// A GET of "/" with just the given headers, for checks that look at nothing else. Tests that need
// a body set its state afterwards.
HttpRequest with_headers(HeaderList headers) {
  HttpRequest request;
  request.method = "GET";
  request.target = "/";
  request.headers = std::move(headers);
  return request;
}

TEST(TokenCheck, OnlyTheExactFirstHeaderPasses) {
  const std::string token(64, 'a');
  struct Case {
    HeaderList headers;
    bool passes;
  };
  // The header name ignores case, the value does not. The token ending in \xE1 has the right
  // length and differs in the top bit of its last byte alone ('a' is 0x61), so a comparison that
  // drops that bit would let it pass. With two headers the first decides, whichever of them is
  // right.
  const Case cases[] = {
      {{{"X-API-Token", token}}, true},
      {{{"x-api-token", token}}, true},
      {{}, false},
      {{{"X-API-Token", ""}}, false},
      {{{"X-API-Token", token + " "}}, false},
      {{{"X-API-Token", std::string(64, 'A')}}, false},
      {{{"X-API-Token", token.substr(1)}}, false},
      {{{"X-API-Token", token.substr(1) + "\xE1"}}, false},
      {{{"X-API-Token", token}, {"X-API-Token", "wrong"}}, true},
      {{{"X-API-Token", "wrong"}, {"X-API-Token", token}}, false},
  };
  int i = 0;
  for (const auto& c : cases) EXPECT_EQ(check_api_token(token, with_headers(c.headers)), c.passes) << "case " << i++;
}

TEST(HostCheck, OnlyTheLoopbackNamesOfThisPort) {
  struct Case {
    std::optional<std::string> host;
    bool allowed;
  };
  // Name and port must both fit as a whole: a missing port, another port, or extra text before or
  // after the name is refused. The case of the letters does not matter.
  const Case cases[] = {
      {"127.0.0.1:19528", true},       {"localhost:19528", true},   {"LocalHost:19528", true},
      {"127.0.0.1:19530", false},      {"127.0.0.1", false},        {"evil.example:19528", false},
      {"localhost.evil:19528", false}, {"x127.0.0.1:19528", false}, {std::nullopt, false},
  };
  for (const auto& c : cases) {
    HeaderList headers;
    // No value means that no Host header is sent at all, which is refused as well.
    if (c.host) headers.emplace_back("Host", *c.host);
    EXPECT_EQ(host_allowed(with_headers(headers), 19528), c.allowed) << c.host.value_or("(none)");
  }
}

TEST(BodyChecks, ContentTypeThenSizeThenReceipt) {
  // Accepts application/json and application types ending in +json, in any case and with
  // parameters. A name is required before the '+', and text/json does not count.
  const std::pair<std::string, bool> types[] = {
      {"application/json", true},
      {"application/json; charset=utf-8", true},
      {"APPLICATION/JSON", true},
      {"application/problem+json", true},
      {"application/vnd.x+JSON", true},
      {"text/plain", false},
      {"application/jsonx", false},
      {"text/json", false},
      {"application/+json", false},
      {"application/json\x01", false},
      {"json", false},
  };
  for (const auto& [type, ok] : types) EXPECT_EQ(is_json_content_type(type), ok) << type;

  HttpRequest request = with_headers({{"Content-Type", "text/plain"}});
  // Both faults are present at once: the wrong type is reported, so it is checked ahead of the
  // size.
  request.body_state = BodyState::TooLarge;
  EXPECT_EQ(check_body(request)->status, 415u);
  request.headers = {{"Content-Type", "application/json"}};
  auto too_large = check_body(request);
  EXPECT_EQ(too_large->status, 413u);
  EXPECT_EQ(too_large->body, "Failed to buffer the request body: length limit exceeded");
  EXPECT_EQ(too_large->header("content-type"), kTextType);
  // The reason given with the failed state ends up in the reply, after the same opening words as
  // for the size limit.
  request.body_state = BodyState::Failed;
  request.body_error = "bad chunk";
  EXPECT_EQ(check_body(request)->body, "Failed to buffer the request body: bad chunk");
  request.body_state = BodyState::Complete;
  // A body of exactly the limit is still accepted. An empty result means there is no error to
  // answer with; the blanks are not valid JSON, so parsing is not part of this check.
  request.body = std::string(kBodyLimit, ' ');
  EXPECT_FALSE(check_body(request));
}

TEST(ErrorReply, StatusByCodeAndEscapedJson) {
  auto reply = api_error_response(AppError::not_found("Bookmark not found"));
  EXPECT_EQ(reply.status, 404u);
  EXPECT_EQ(reply.body, R"({"code":"NOT_FOUND","message":"Bookmark not found"})");
  EXPECT_EQ(reply.header("content-type"), "application/json");
  EXPECT_EQ(api_error_response(AppError::validation("x")).status, 400u);
  // This code has no status of its own here and falls to 500.
  EXPECT_EQ(api_error_response(AppError{"UNAUTHORIZED", "x"}).status, 500u);
  EXPECT_EQ(api_error_response(AppError::database("a\"b\\c\n\x01中")).body,
            "{\"code\":\"DATABASE_ERROR\",\"message\":\"a\\\"b\\\\c\\n\\u0001中\"}");
}

// Sorted by path, as the built-in table has to be. A test below refers to index.html by its
// position, 2, so a new entry ahead of it shifts that.
const std::array<EmbeddedFile, 4> kFiles{{
    {"assets/app.js", "console.log(1)", "text/javascript"},
    {"data.bin", "\x01\x02", "application/octet-stream"},
    {"index.html", "<html><head><title>t</title></head><body></body></html>", "text/html"},
    {"logo.png", "PNG", "image/png"},
}};

// Passes the target on unchanged, so a test can also ask for an empty one.
HttpRequest get(std::string target) {
  HttpRequest request;
  request.method = "GET";
  request.target = std::move(target);
  return request;
}

TEST(Frontend, FilesAndTheEntryPageWithTheToken) {
  const std::string token(64, 'b');
  const std::string script = "<script>window.__TESSARAVINE_API_TOKEN__ = \"" + token + "\";</script>";
  const std::string index = "<html><head><title>t</title>" + script + "</head><body></body></html>";
  struct Case {
    std::string target;
    std::string type;
    std::string body;
  };
  // Leading slashes are dropped, the query is cut off and a backslash counts as a slash. A path
  // that names no file gives the entry page with the script, as does /Index.html, since names are
  // compared with case. Asking for /index.html by name returns the stored file as it is, without
  // the token and without a charset in its type.
  const Case cases[] = {
      {"/", "text/html; charset=utf-8", index},
      {"", "text/html; charset=utf-8", index},
      {"//", "text/html; charset=utf-8", index},
      {"/settings/ai?x=1", "text/html; charset=utf-8", index},
      {"/Index.html", "text/html; charset=utf-8", index},
      {"/index.html", "text/html", std::string(kFiles[2].bytes)},
      {"/assets/app.js?v=2", "text/javascript", "console.log(1)"},
      {"/assets\\app.js", "text/javascript", "console.log(1)"},
      {"//logo.png", "image/png", "PNG"},
      {"/data.bin", "application/octet-stream", "\x01\x02"},
  };
  for (const auto& c : cases) {
    auto reply = serve_frontend(kFiles, token, get(c.target));
    EXPECT_EQ(reply.status, 200u) << c.target;
    EXPECT_EQ(reply.header("content-type"), c.type) << c.target;
    EXPECT_EQ(reply.body, c.body) << c.target;
  }
}

TEST(Frontend, EntryPageEdgeCases) {
  // The script goes in before each closing head tag, not just the first, and the invalid byte at
  // the end is replaced by U+FFFD.
  const EmbeddedFile two_heads[] = {{"index.html", "a</head>b</head>\xFF", "text/html"}};
  auto reply = serve_index_page(two_heads, "t");
  const std::string script = "<script>window.__TESSARAVINE_API_TOKEN__ = \"t\";</script>";
  EXPECT_EQ(reply.body, "a" + script + "</head>b" + script + "</head>\xEF\xBF\xBD");

  // With an empty table the answer is a 404 that still carries a readable page.
  auto missing = serve_frontend({}, "t", get("/"));
  EXPECT_EQ(missing.status, 404u);
  EXPECT_EQ(missing.header("content-type"), "text/html; charset=utf-8");
  EXPECT_NE(missing.body.find("<h1>Frontend not built</h1>"), std::string::npos);
  EXPECT_NE(missing.body.find("<code>"), std::string::npos);
}

TEST(Frontend, TheBuiltInTableIsSortedAndHasAnEntryPage) {
  auto files = embedded_files();
  ASSERT_FALSE(files.empty());
  // Strictly ascending, so two entries with the same path fail as well.
  for (std::size_t i = 1; i < files.size(); ++i) EXPECT_LT(files[i - 1].path, files[i].path);
  auto index = get_embedded_asset(files, "index.html");
  ASSERT_TRUE(index);
  EXPECT_EQ(index->content_type, "text/html");
  // The script with the token is placed before this tag, so a page without it would be served with
  // no token.
  EXPECT_NE(index->bytes.find("</head>"), std::string_view::npos);
}

}  // namespace
}  // namespace tessaravine::app::api
