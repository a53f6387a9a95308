/*
 * Checks how request structures are read from JSON, down to the exact error texts. Three paths are
 * covered: from_value and from_value_message take an already parsed value, arg() picks one named
 * argument out of a command's arguments, and from_text reads a body directly and adds a position.
 * Objects match members by name and skip unknown ones; plain requests may also be arrays, matched
 * by position. The flattened API bodies wrap such a request, some with spaceId beside it, which
 * changes where and when faults are found.
 */
#include <gtest/gtest.h>

#include "shared/json/request_forms.h"

using namespace tessaravine;
using Json = nlohmann::json;

namespace {
// Returns a marker on success, so a table can mix accepted and refused inputs.
template <class T>
std::string value_error(const std::string& text) {
  // Json::parse keeps object keys sorted and the last of any repeats, so the reader meets isFolder
  // before title whatever the text says, and duplicate keys can't be tested this way.
  auto r = json::from_value<T>(Json::parse(text));
  return r.ok() ? "<read>" : r.error().text();
}
}  // namespace

TEST(CommandRequests, ReaderTexts) {
  using CB = CreateBookmarkRequest;
  // With title 5 and isFolder "x" the isFolder fault is reported, as that key sorts first.
  // 2147483648 and 9223372036854775808 are each one past the largest i32 and i64; 1.0 is refused
  // too, since its decimal point makes it floating point. The array has 10 of 11 elements: an
  // optional member may be missing from an object, but not from the end of this array.
  const std::pair<std::string, std::string> bookmark_cases[] = {
      {R"({"title":"A","isFolder":false})", "<read>"},
      {R"({})", "missing field `title`"},
      {R"({"title":"A"})", "missing field `isFolder`"},
      {R"({"title":"A","isFolder":null})", "invalid type: null, expected a boolean"},
      {R"({"title":5,"isFolder":"x"})", "invalid type: string \"x\", expected a boolean"},
      {R"({"title":5})", "invalid type: integer `5`, expected a string"},
      {R"({"Title":"A","is_folder":true})", "missing field `title`"},
      {R"({"title":"A","isFolder":true,"tags":[null]})", "invalid type: null, expected a string"},
      {R"({"title":"A","isFolder":true,"tags":"a"})", "invalid type: string \"a\", expected a sequence"},
      {R"({"title":"A","isFolder":true,"sortOrder":2147483648})", "invalid value: integer `2147483648`, expected i32"},
      {R"({"title":"A","isFolder":true,"sortOrder":1.0})", "invalid type: floating point `1.0`, expected i32"},
      {R"({"title":"A","isFolder":true,"addDate":1.5})", "invalid type: floating point `1.5`, expected i64"},
      {R"({"title":"A","isFolder":true,"addDate":9223372036854775808})",
       "invalid value: integer `9223372036854775808`, expected i64"},
      {R"("request")", "invalid type: string \"request\", expected struct CreateBookmarkRequest"},
      {R"([null,"A",null,null,null,null,null,null,null,true])",
       "invalid length 10, expected struct CreateBookmarkRequest with 11 elements"},
  };
  for (const auto& [text, expected] : bookmark_cases) EXPECT_EQ(value_error<CB>(text), expected) << text;

  auto minimal =
      json::from_value_message<CreateBookmarkRequest>(Json::parse(R"({"title":"A","isFolder":false,"spaceId":"s"})"));
  ASSERT_TRUE(minimal.ok());
  EXPECT_EQ(*minimal, (CB{std::nullopt, "A", std::nullopt, std::nullopt, std::nullopt, std::nullopt, std::nullopt,
                          std::nullopt, std::nullopt, false, std::nullopt}));
  auto tags =
      json::from_value_message<UpdateBookmarkRequest>(Json::parse(R"({"tags":[],"description":null,"parentId":"p"})"));
  ASSERT_TRUE(tags.ok());
  // An empty list arrives as a list without entries, while null, as for description and for the
  // tags below, reads as no value.
  EXPECT_EQ(tags->tags, std::vector<std::string>{});
  EXPECT_FALSE(tags->description.has_value());
  auto null_tags = json::from_value_message<UpdateBookmarkRequest>(Json::parse(R"({"tags":null})"));
  EXPECT_FALSE(null_tags->tags.has_value());

  // By position, null leaves a member without a value and 0 stays a real number.
  auto search = json::from_value_message<SearchParams>(Json::parse(R"(["q",true,null,10,0])"));
  ASSERT_TRUE(search.ok());
  EXPECT_EQ(*search, (SearchParams{"q", true, std::nullopt, 10, 0}));
  // Too few elements name the struct and its full length; too many, as below, give just the count
  // found.
  EXPECT_EQ(json::from_value_message<SearchParams>(Json::parse(R"(["q"])")).error(),
            "invalid length 1, expected struct SearchParams with 5 elements");
  EXPECT_EQ(json::from_value_message<CreateSpaceRequest>(Json::parse(R"(["n",null,null,null])")).error(),
            "invalid length 4, expected fewer elements in array");
  EXPECT_EQ(json::from_value_message<MoveBookmarkRequest>(Json::parse("{}")).value(), MoveBookmarkRequest{});
  EXPECT_EQ(json::from_value_message<UpdateSpaceRequest>(Json::parse(R"({"sortOrder":"1"})")).error(),
            "invalid type: string \"1\", expected i32");
  EXPECT_EQ(json::from_value_message<UpdateTagRequest>(Json::parse("5")).error(),
            "invalid type: integer `5`, expected struct UpdateTagRequest");
}

TEST(CommandRequests, ImportOptionsAndSource) {
  // The source falls back to auto if it is left out, in an object or at the end of an array, but
  // an explicit null is refused. So [null] is enough, while [] lacks targetFolderId, which has no
  // such default in an array. The map form needs exactly one key, whose value must be null.
  const std::pair<std::string, std::string> cases[] = {
      {R"({})", "auto"},
      {R"({"targetFolderId":null})", "auto"},
      {R"([null])", "auto"},
      {R"({"source":"raindrop"})", "raindrop"},
      {R"({"source":{"chrome":null}})", "chrome"},
      {R"(["f","chrome"])", "chrome"},
      {R"({"source":"Chrome"})", "unknown variant `Chrome`, expected one of `chrome`, `raindrop`, `auto`"},
      {R"({"source":null})", "invalid type: null, expected string or map"},
      {R"({"source":1})", "invalid type: integer `1`, expected string or map"},
      {R"({"source":{}})", "invalid value: map, expected map with a single key"},
      {R"({"source":{"chrome":null,"auto":null}})", "invalid value: map, expected map with a single key"},
      {R"({"source":{"edge":null}})", "unknown variant `edge`, expected one of `chrome`, `raindrop`, `auto`"},
      {R"({"source":{"chrome":1}})", "invalid type: integer `1`, expected unit"},
      {R"([])", "invalid length 0, expected struct ImportOptions with 2 elements"},
      {R"([null,"auto",1])", "invalid length 3, expected fewer elements in array"},
  };
  for (const auto& [text, expected] : cases) {
    auto r = json::from_value_message<ImportOptions>(Json::parse(text));
    std::string got = r.ok() ? std::string(json::Codec<ImportSource>::name_of(r->source)) : r.error();
    EXPECT_EQ(got, expected) << text;
  }
}

TEST(CommandRequests, ArgumentsAreRequiredEvenWhenEveryKeyIsOptional) {
  const Json args = Json::parse(R"({"filePath":"/x","spaceId":"s","request":"text"})");
  EXPECT_EQ(json::arg<ImportOptions>(args, "import_bookmarks_from_file", "options").error().text,
            "invalid args `options` for command `import_bookmarks_from_file`: "
            "command import_bookmarks_from_file missing required key options");
  EXPECT_EQ(
      json::arg<UpdateTagRequest>(args, "update_tag", "request").error().text,
      "invalid args `request` for command `update_tag`: invalid type: string \"text\", expected struct UpdateTagRequest");
  // An empty object is enough once the key itself is there.
  EXPECT_TRUE(json::arg<ImportOptions>(Json::parse(R"({"options":{}})"), "import_bookmarks_from_file", "options").ok());
}

TEST(ApiBodies, PlainBodies) {
  struct Case {
    std::string body;
    json::ReadError::Kind kind;
    std::string detail;
  };
  using K = json::ReadError::Kind;
  auto read_space = [](const std::string& body) {
    // With allow_trailing, text after the first complete value is ignored, as in the case below.
    return json::from_text<CreateSpaceRequest>(body, {.allow_trailing = true});
  };
  auto ok = read_space(R"({"name":"Work","extra":1} trailing text)");
  ASSERT_TRUE(ok.ok());
  EXPECT_EQ(*ok, (CreateSpaceRequest{"Work", std::nullopt, std::nullopt}));
  EXPECT_TRUE(read_space(R"(["n",null,null])").ok());

  // kind separates broken JSON (syntax) from valid JSON that doesn't fit the request (data). A
  // fourth element counts as syntax here: after three members the closing bracket is expected, so
  // column 16, where the extra element starts, is reported.
  const Case cases[] = {
      {"{}", K::data, "missing field `name` at line 1 column 2"},
      {"", K::syntax, "EOF while parsing a value at line 1 column 0"},
      {R"(["n"])", K::data, "invalid length 1, expected struct CreateSpaceRequest with 3 elements at line 1 column 5"},
      {R"(["n",null,null,null])", K::syntax, "trailing characters at line 1 column 16"},
      {R"({"Name":"Work"})", K::data, "missing field `name` at line 1 column 15"},
      {R"("text")", K::data, "invalid type: string \"text\", expected struct CreateSpaceRequest at line 1 column 6"},
  };
  for (const auto& c : cases) {
    auto r = read_space(c.body);
    ASSERT_FALSE(r.ok()) << c.body;
    EXPECT_EQ(r.error().kind, c.kind) << c.body;
    EXPECT_EQ(r.error().detail(), c.detail) << c.body;
  }

  auto ids = json::from_text<BatchDeleteRequest>(R"({"ids":["a","b",3]})", {.allow_trailing = true});
  // detail() adds the path and the position; the message alone, as checked below, has neither.
  EXPECT_EQ(ids.error().detail(), "ids[2]: invalid type: integer `3`, expected a string at line 1 column 17");
  EXPECT_EQ(json::from_text<BatchDeleteRequest>("[]").error().message,
            "invalid length 0, expected struct BatchDeleteRequest with 1 element");
  // The outer array is the request with its one member, the inner one the list, whose order is
  // kept.
  EXPECT_EQ(json::from_text<ReorderSpacesRequest>(R"([["b","a"]])")->space_ids, (std::vector<std::string>{"b", "a"}));
  EXPECT_EQ(json::from_text<ReorderSpacesRequest>(R"({"spaceIds":null})").error().message,
            "invalid type: null, expected a sequence");
  EXPECT_EQ(json::from_text<RenameTagRequest>("{}").error().message, "missing field `oldName`");
  // The repeat is refused at its key, ending at column 18, even though both values agree.
  EXPECT_EQ(json::from_text<DeleteTagRequest>(R"({"name":"a","name":"a"})").error().detail(),
            "duplicate field `name` at line 1 column 18");
  EXPECT_FALSE(json::from_text<CleanupOrphanTagsRequest>("[null]")->space_id.has_value());
  EXPECT_EQ(json::from_text<SuggestTagsRequest>(R"({"title":"t"})").error().message, "missing field `url`");
  EXPECT_EQ(json::from_text<GenerateTitleRequest>(R"({"url":"u","currentTitle":null})")->current_title, std::nullopt);
}

TEST(ApiBodies, FlattenedBodies) {
  using K = json::ReadError::Kind;
  auto create = [](const std::string& body) {
    return json::from_text<CreateBookmarkApiRequest>(body, {.allow_trailing = true});
  };
  auto ok = create(R"({"title":"A","isFolder":false,"spaceId":""})");
  ASSERT_TRUE(ok.ok()) << ok.error().detail();
  // An empty spaceId is kept as an empty string; a null one is absent.
  EXPECT_EQ(ok->space_id, "");
  EXPECT_EQ(ok->request.title, "A");
  EXPECT_FALSE(create(R"({"title":"A","isFolder":false,"spaceId":null})")->space_id.has_value());
  EXPECT_TRUE(create(R"({"title":"A","isFolder":true,"nested":[{"a":[1]}],"id":"x"})").ok());

  struct Case {
    std::string body;
    K kind;
    std::string detail;
  };
  // spaceId is checked as it is read, so its faults carry their own position: the 5 at column 12.
  // Members of the inner request are checked once the object ends, so theirs are reported at the
  // closing brace, column 52 for the oversized sortOrder. That is why a repeated spaceId is
  // reported ahead of title 5. In the last case the object is level 1 and the arrays start at
  // column 34, so the 127th, at column 160, is level 128.
  const Case cases[] = {
      {R"({"title":"A"})", K::data, "missing field `isFolder` at line 1 column 13"},
      {R"({})", K::data, "missing field `title` at line 1 column 2"},
      {R"({"Title":"A","isFolder":true})", K::data, "missing field `title` at line 1 column 29"},
      {R"({"title":"A","title":"B","isFolder":true})", K::data, "duplicate field `title` at line 1 column 41"},
      {R"({"spaceId":null,"title":5,"spaceId":"s"})", K::data, "duplicate field `spaceId` at line 1 column 35"},
      {R"({"spaceId":5,"title":"A","isFolder":true})", K::data,
       "spaceId: invalid type: integer `5`, expected a string at line 1 column 12"},
      {R"({"title":"A","isFolder":true,"sortOrder":2147483648})", K::data,
       "invalid value: integer `2147483648`, expected i32 at line 1 column 52"},
      {R"({"title":"A","isFolder":true,"addDate":1.5e9})", K::data,
       "invalid type: floating point `1500000000.0`, expected i64 at line 1 column 45"},
      {R"({"title":"A","isFolder":null})", K::data, "invalid type: null, expected a boolean at line 1 column 29"},
      {R"(["A",false])", K::data,
       "invalid type: sequence, expected struct CreateBookmarkApiRequest at line 1 column 1"},
      {R"({"title":"A","isFolder":true,"x":[1,})", K::syntax, "x: expected value at line 1 column 37"},
      {R"({"title":"A","isFolder":true,"x":)" + std::string(127, '[') + std::string(127, ']') + "}", K::syntax,
       "x: recursion limit exceeded at line 1 column 160"},
  };
  for (const auto& c : cases) {
    auto r = create(c.body);
    ASSERT_FALSE(r.ok()) << c.body;
    EXPECT_EQ(r.error().kind, c.kind) << c.body;
    EXPECT_EQ(r.error().detail(), c.detail) << c.body;
  }

  auto move = json::from_text<MoveBookmarkApiRequest>(R"({"newParentId":null,"newSortOrder":0})");
  ASSERT_TRUE(move.ok());
  EXPECT_EQ(move->request, (MoveBookmarkRequest{std::nullopt, 0}));
  // Unlike the plain requests, this flattened one can't be read by position.
  EXPECT_EQ(json::from_text<MoveBookmarkApiRequest>(R"([null,0])").error().message,
            "invalid type: sequence, expected struct MoveBookmarkApiRequest");
  auto tag = json::from_text<UpdateTagApiRequest>(R"({"name":"x","spaceId":"s"})");
  ASSERT_TRUE(tag.ok());
  // spaceId ends up beside the inner request, not in it; a member left out stays without a value.
  EXPECT_EQ(tag->request, (UpdateTagRequest{"x", std::nullopt}));
  EXPECT_EQ(tag->space_id, "s");
  auto update = json::from_text<UpdateBookmarkApiRequest>(R"({"title":null})");
  ASSERT_TRUE(update.ok());
  // A null title reads like one left out, so the result equals a request without changes.
  EXPECT_EQ(update->request, UpdateBookmarkRequest{});
}
