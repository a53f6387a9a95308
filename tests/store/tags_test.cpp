/*
 * Runs the tag operations against a real database that the fixture makes anew for each test, and
 * checks both the returned values and the rows left behind. Most setup goes through the fixture's
 * add(), while raw SQL creates the states the store would not make itself, such as dangling links
 * or a far rowid. Reads of many tag lists are compared with get_tags_for_bookmark, one bookmark at
 * a time, as the yardstick. The last two concerns are reads shared by two connections and the
 * rules for renaming and deleting.
 */
#include "shared/db/tags.h"

#include "shared/db/bookmark_reads.h"
#include "shared/db/search.h"

#include "tests/store/store_fixture.h"

namespace tessaravine::testing {
namespace {

using TagsTest = StoreTest;

std::vector<std::string> names_of(const std::vector<Tag>& tags) {
  std::vector<std::string> out;
  for (const auto& t : tags) out.push_back(t.name);
  return out;
}

// A failed read is recorded as a test failure and gives an empty list, so the caller's comparison
// still runs.
std::vector<std::string> tag_names(db::Connection& conn, const std::string& bookmark) {
  auto tags = db::get_tags_for_bookmark(conn, bookmark);
  EXPECT_TRUE(tags.ok());
  return tags.ok() ? names_of(*tags) : std::vector<std::string>{};
}

TEST_F(TagsTest, SyncReplacesTheWholeListIgnoringBlanksAndAsciiCase) {
  std::string b = add("b");
  // Six names go in and four tags come out: " news " trims to a second spelling of "News", and the
  // empty name is dropped. "Äpfel" and "äpfel" differ in a letter outside ASCII, so both stay.
  std::vector<std::string> first{"News", " news ", "", "Travel", "Äpfel", "äpfel"};
  ASSERT_TRUE(db::sync_bookmark_tags(conn(), b, first, space()).ok());
  EXPECT_EQ(tag_names(conn(), b), (std::vector<std::string>{"News", "Travel", "Äpfel", "äpfel"}));
  EXPECT_EQ(scalar<int>("SELECT COUNT(*) FROM tags WHERE color IS NULL"), 4);

  std::vector<std::string> second{"NEWS"};
  ASSERT_TRUE(db::sync_bookmark_tags(conn(), b, second, space()).ok());
  EXPECT_EQ(tag_names(conn(), b), (std::vector<std::string>{"News"}));  // the stored name stays
  EXPECT_EQ(scalar<int>("SELECT COUNT(*) FROM tags"), 4);               // unlinked tags remain

  // A list of nothing but blanks is a valid request that unlinks everything; it isn't refused as
  // an invalid name would be.
  ASSERT_TRUE(db::sync_bookmark_tags(conn(), b, std::vector<std::string>{" ", "\t"}, space()).ok());
  EXPECT_TRUE(tag_names(conn(), b).empty());
  EXPECT_EQ(scalar<int>("SELECT COUNT(*) FROM tags"), 4);
}

TEST_F(TagsTest, SyncChecksSpaceAndBookmarkFirst) {
  std::string b = add("b", std::nullopt, std::vector<std::string>{"keep"});
  std::vector<std::string> names{"x"};
  // Each call has one bad id and one good one, so each message can be tied to its own check.
  EXPECT_APP_ERROR(db::sync_bookmark_tags(conn(), b, names, "nope"), "VALIDATION_ERROR", "space_id 'nope' 不存在");
  EXPECT_APP_ERROR(db::sync_bookmark_tags(conn(), "gone", names, space()), "VALIDATION_ERROR",
                   "bookmark_id 'gone' 不存在");
  EXPECT_EQ(tag_names(conn(), b), (std::vector<std::string>{"keep"}));

  // A bookmark of another space passes; its tags are made in the space given.
  std::string other = other_space();
  // The bookmark lives in the other space while the sync names the first one, which tells apart
  // the two places a new tag could take its space from.
  std::string foreign = add("f", std::nullopt, std::nullopt, false, other);
  ASSERT_TRUE(db::sync_bookmark_tags(conn(), foreign, names, space()).ok());
  EXPECT_EQ(scalar<std::string>("SELECT space_id FROM tags WHERE name = 'x'"), space());
}

TEST_F(TagsTest, FailedSyncKeepsTheOldLinksAndMakesNoTags) {
  std::string b = add("b", std::nullopt, std::vector<std::string>{"old"});
  // The trigger looks up the tag's name, so it fires only once the tag row exists and its link is
  // being written. RAISE(ABORT) undoes just the failing statement; the tag rows and the removed
  // old link come back only if the sync rolls back its whole transaction.
  conn().execute_batch(
      "CREATE TEMP TRIGGER refuse_link BEFORE INSERT ON bookmark_tags "
      "WHEN (SELECT name FROM tags WHERE id = NEW.tag_id) = 'bad' BEGIN SELECT RAISE(ABORT, 'no link'); END;");
  std::vector<std::string> names{"fresh", "bad"};
  EXPECT_APP_ERROR(db::sync_bookmark_tags(conn(), b, names, space()), "DATABASE_ERROR", "no link");
  // A transaction left open would make the next BEGIN on this connection fail.
  EXPECT_FALSE(conn().in_transaction());
  EXPECT_EQ(tag_names(conn(), b), (std::vector<std::string>{"old"}));
  EXPECT_EQ(scalar<int>("SELECT COUNT(*) FROM tags WHERE name IN ('fresh', 'bad')"), 0);
}

TEST_F(TagsTest, GetOrCreateTagErrors) {
  // The no-break space counts as white space, so nothing is left of this name after trimming.
  EXPECT_APP_ERROR(db::get_or_create_tag(conn(), " \u00a0", space()), "VALIDATION_ERROR", "标签名不能为空");
  EXPECT_APP_ERROR(db::get_or_create_tag(conn(), "a", "nope"), "VALIDATION_ERROR",
                   "space_id 'nope' 不存在，无法创建标签");
  // The first call stores the trimmed "Rust"; the second differs only in ASCII case and must find
  // that row instead of adding one.
  auto made = db::get_or_create_tag(conn(), " Rust ", space());
  auto found = db::get_or_create_tag(conn(), "rust", space());
  ASSERT_TRUE(made.ok() && found.ok());
  EXPECT_EQ(*made, *found);
  EXPECT_EQ(scalar<std::string>("SELECT name FROM tags"), "Rust");
}

TEST_F(TagsTest, CountsOrderByUseThenByteWiseName) {
  std::string f = folder("F", std::nullopt);
  // The helper folder() passes no tags, so the folder gets its tag through a sync. Folders count
  // as uses like any other bookmark.
  ASSERT_TRUE(db::sync_bookmark_tags(conn(), f, std::vector<std::string>{"alpha"}, space()).ok());
  add("a", std::nullopt, std::vector<std::string>{"Zeta", "alpha", "used"});
  add("b", std::nullopt, std::vector<std::string>{"Zeta", "alpha", "used"});
  add("c", std::nullopt, std::vector<std::string>{"used"});
  ASSERT_TRUE(db::get_or_create_tag(conn(), "idle", space()).ok());
  std::string other = other_space();
  add("o", std::nullopt, std::vector<std::string>{"elsewhere"}, false, other);

  auto tags = db::get_tags_with_count(conn(), space());
  ASSERT_TRUE(tags.ok());
  std::vector<std::pair<std::string, int>> got;
  for (const auto& t : *tags) got.emplace_back(t.name, t.count);
  // "alpha" is on F, a and b, and "used" on a, b and c, so both have 3 and the name decides.
  // "idle" is listed with 0, and "elsewhere" is left out because it belongs to the other space.
  EXPECT_EQ(got, (std::vector<std::pair<std::string, int>>{{"alpha", 3}, {"used", 3}, {"Zeta", 2}, {"idle", 0}}));
  // An unknown space is an empty result here, whereas sync_bookmark_tags refuses it.
  EXPECT_TRUE(db::get_tags_with_count(conn(), "nope")->empty());
}

// The tags of each id as the listings read them, each list a copy.
std::vector<std::vector<Tag>> tags_in_order(db::Connection& conn, const std::vector<std::string>& request) {
  // The views point into `request`, which has to outlive the look-up.
  std::vector<std::string_view> ids(request.begin(), request.end());
  auto refs = db::get_tag_refs(conn, ids);
  EXPECT_TRUE(refs.ok()) << refs.error().message;
  std::vector<std::vector<Tag>> out;
  if (!refs.ok()) return out;
  // There is one entry per requested id, repeated and unknown ids included, because the lists are
  // fetched by position below.
  EXPECT_EQ(refs->list_of.size(), ids.size());
  for (std::size_t i = 0; i < ids.size(); ++i) out.push_back(refs->copy_of(i));
  return out;
}

TEST_F(TagsTest, TagsForManyBookmarksGivesEveryIdAList) {
  EXPECT_TRUE(tags_in_order(conn(), {}).empty());
  std::string a = add("a", std::nullopt, std::vector<std::string>{"b", "a", "C"});
  std::string bare = add("bare");
  // A repeated id must get its full list both times, and the untagged and the unknown bookmark
  // must keep their places with empty lists, or later lists would shift to the wrong id.
  auto tags = tags_in_order(conn(), {a, bare, a, "missing"});
  ASSERT_EQ(tags.size(), 4u);
  // The order is by bytes: "C" (0x43) sorts before "a" (0x61), whatever order the tags were given
  // in.
  EXPECT_EQ(names_of(tags[0]), (std::vector<std::string>{"C", "a", "b"}));
  EXPECT_TRUE(tags[1].empty());
  EXPECT_EQ(tags[2], tags[0]);
  EXPECT_TRUE(tags[3].empty());
}

TEST_F(TagsTest, TagsForMoreBookmarksThanOneStatementBinds) {
  // More ids than the engine accepts as parameters of one statement.
  std::string tagged = add("tagged", std::nullopt, std::vector<std::string>{"t"});
  std::vector<std::string> ids;
  for (int i = 0; i < 40000; ++i) ids.push_back("id-" + std::to_string(i));
  // The only tagged bookmark comes last, at index 40000, so its list is lost if the ids after the
  // first batch are skipped or misplaced.
  ids.push_back(tagged);
  auto tags = tags_in_order(conn(), ids);
  ASSERT_EQ(tags.size(), ids.size());
  EXPECT_EQ(names_of(tags.back()), (std::vector<std::string>{"t"}));
}

// The same requests run twice over awkward data, once for each way the look-up can read the links.
// Both ways must agree with the single-bookmark read in content and order.
TEST_F(TagsTest, ManyBookmarksReadTheSameByIdsAndInOnePass) {
  std::string other = other_space();
  std::string a = add("a", std::nullopt, std::vector<std::string>{"b", "a", "C"});
  std::string bare = add("bare");
  std::string f = folder("F");
  ASSERT_TRUE(db::sync_bookmark_tags(conn(), f, std::vector<std::string>{"a"}, space()).ok());
  // One tag gets a colour, so the lists hold both set and null colours.
  conn().execute_batch("UPDATE tags SET color = '#123' WHERE name = 'b'");
  // Tags of two spaces with one name on the same bookmark: ties go by rowid.
  std::string o = add("o", std::nullopt, std::vector<std::string>{"a"}, false, other);
  conn().execute("INSERT INTO bookmark_tags (bookmark_id, tag_id) SELECT ?1, id FROM tags WHERE space_id = ?2", o,
                 space());
  // A link to no tag, and one whose bookmark id is stored as a blob: neither shows.
  conn().execute_batch("PRAGMA foreign_keys = OFF");
  conn().execute("INSERT INTO bookmark_tags (bookmark_id, tag_id) VALUES (?1, 'ghost')", a);
  // SQLite never treats a blob as equal to a text, even with the same bytes. These links therefore
  // don't belong to `bare`, whose list must stay empty.
  conn().execute("INSERT INTO bookmark_tags (bookmark_id, tag_id) SELECT CAST(?1 AS BLOB), id FROM tags", bare);
  conn().execute_batch("PRAGMA foreign_keys = ON");

  std::vector<std::string> past_one_statement;
  // The unknown ids take positions 0 to 599 and the four real ones 600 to 603, so the lists that
  // matter come from beyond the first statement.
  for (int i = 0; i < 600; ++i) past_one_statement.push_back("unknown-" + std::to_string(i));
  for (const auto& id : {a, bare, f, o}) past_one_statement.push_back(id);

  const std::vector<std::vector<std::string>> requests{
      {}, {a}, {a, bare, a, "missing"}, {o, f, a, bare}, past_one_statement};
  // A failed ASSERT leaves only this lambda, not the test, so the second way is still checked when
  // the first one fails.
  auto check_every_request = [&] {
    for (const auto& request : requests) {
      SCOPED_TRACE(::testing::Message() << "ids: " << request.size());
      auto lists = tags_in_order(conn(), request);
      ASSERT_EQ(lists.size(), request.size());
      // The expected list is read anew each time, because the links change between the two runs.
      for (std::size_t i = 0; i < request.size(); ++i)
        EXPECT_EQ(lists[i], *db::get_tags_for_bookmark(conn(), request[i]));
    }
  };
  {
    SCOPED_TRACE("few links: one pass over all of them");
    check_every_request();
    // `o` has "a" from its own space and "b", "a" and "C" from the first, so two different tags
    // with the same name stand side by side.
    EXPECT_EQ(names_of(tags_in_order(conn(), {o}).at(0)), (std::vector<std::string>{"C", "a", "a", "b"}));
  }
  {
    // The look-up estimates the links from the largest rowid; one far out
    // makes looking the ids up the cheaper way.
    SCOPED_TRACE("many links: the ids looked up");
    // A single row with rowid 100,000,000 raises the estimate while the table stays tiny. It also
    // links the folder to "b", a change both reads must show.
    conn().execute(
        "INSERT INTO bookmark_tags (rowid, bookmark_id, tag_id) SELECT 100000000, ?1, id FROM tags "
        "WHERE name = 'b'",
        f);
    check_every_request();
  }
}

// The rows and tags read beside each other on two connections, as the
// listing and search routes read them, against both read on one.
TEST_F(TagsTest, TagsReadOnASecondConnectionMatchTheReadOnOne) {
  std::string other = other_space();
  std::string a = add("a", std::nullopt, std::vector<std::string>{"b", "a", "C"});
  add("bare");
  std::string f = folder("F");
  ASSERT_TRUE(db::sync_bookmark_tags(conn(), f, std::vector<std::string>{"a"}, space()).ok());
  conn().execute_batch("PRAGMA foreign_keys = OFF");
  conn().execute("INSERT INTO bookmark_tags (bookmark_id, tag_id) VALUES (?1, 'ghost')", a);
  conn().execute_batch("PRAGMA foreign_keys = ON");
  // Enough rows in the other space for several statements' worth of ids,
  // and to make looking the first space's few ids up the cheaper way.
  db::with_transaction(conn(), "BEGIN", [&] {
    // Row 10, for instance, gets "t3" and "u1". In all that makes 2400 links over ten tags,
    // committed together rather than row by row.
    for (int i = 0; i < 1200; ++i)
      add("many " + std::to_string(i), std::nullopt,
          std::vector<std::string>{"t" + std::to_string(i % 7), "u" + std::to_string(i % 3)}, false, other);
  });
  // Another connection sees only committed rows, so the helper is opened after the bulk insert has
  // ended.
  auto helper = open_encrypted_db_read_only(dir() / "tessaravine.db");
  ASSERT_TRUE(helper.ok());

  using Read = std::function<Result<db::TagRefs>(db::Connection*, std::vector<Bookmark>&)>;
  const std::vector<std::pair<std::string, Read>> reads{
      {"small space, ids looked up",
       [&](db::Connection* h, std::vector<Bookmark>& rows) {
         return db::list_bookmarks_with_tag_refs(conn(), h, space(), true, rows);
       }},
      {"large space, every link",
       [&](db::Connection* h, std::vector<Bookmark>& rows) {
         return db::list_bookmarks_with_tag_refs(conn(), h, other, false, rows);
       }},
      {"search, ids as they come",
       [&](db::Connection* h, std::vector<Bookmark>& rows) {
         // A null helper becomes an empty span. The array lives only for this call, so the search
         // must not keep the span.
         db::Connection* const helpers[] = {h};
         return db::search_with_tag_refs(conn(), h ? std::span(helpers) : std::span<db::Connection* const>(),
                                         {.space_id = other, .query = "y", .limit = -1}, rows);
       }},
  };
  for (const auto& [name, read] : reads) {
    SCOPED_TRACE(name);
    std::vector<Bookmark> alone_rows, beside_rows;
    // The null pointer asks for everything to be read on conn(), which gives the result to compare
    // against.
    auto alone = read(nullptr, alone_rows);
    auto beside = read(&*helper, beside_rows);
    ASSERT_TRUE(alone.ok() && beside.ok());
    // The tags are compared by row index, which means nothing unless both reads gave the same rows
    // in the same order.
    ASSERT_EQ(beside_rows, alone_rows);
    // Without rows the loop below would pass without checking anything.
    ASSERT_FALSE(alone_rows.empty());
    for (std::size_t i = 0; i < alone_rows.size(); ++i) {
      EXPECT_EQ(beside->copy_of(i), alone->copy_of(i));
      EXPECT_EQ(beside->copy_of(i), *db::get_tags_for_bookmark(conn(), alone_rows[i].id));
    }
    // A read transaction left open would keep the helper on an old snapshot and hold back
    // checkpoints of the log.
    EXPECT_FALSE(helper->in_transaction());
  }
}

// Both connections see the state the first one started at, whether or not
// the log holds any pages, and nothing written after it.
TEST_F(TagsTest, SharedReadSeesOneStateOnBothConnections) {
  add("first");
  auto helper = open_encrypted_db_read_only(dir() / "tessaravine.db");
  auto writer = open_encrypted_db(dir() / "tessaravine.db");
  ASSERT_TRUE(helper.ok() && writer.ok());
  const std::string count = "SELECT COUNT(*) FROM bookmarks";
  for (bool empty_log : {false, true}) {
    SCOPED_TRACE(empty_log ? "empty log" : "pages in the log");
    // TRUNCATE copies the log's pages into the database and cuts the log to zero length. It has to
    // wait for readers still on an older snapshot, so the first round's shared read must have
    // ended by now.
    if (empty_log) conn().execute_batch("PRAGMA wal_checkpoint(TRUNCATE)");
    int before = scalar<int>(count);
    {
      // The inner scope matters: the destructor ends the read on both connections, and the check
      // after the block relies on that.
      db::SharedRead shared;
      ASSERT_TRUE(shared.begin(conn(), *helper));
      // With a write-ahead log a writer can commit while readers hold their snapshot. The ids come
      // out as "late-0" and "late-1", so the second round doesn't clash with the first.
      writer->execute(
          "INSERT INTO bookmarks (id, title, space_id, created_at, updated_at) VALUES (?1, 't', ?2, 'x', 'x')",
          "late-" + std::to_string(empty_log), space());
      EXPECT_EQ(scalar<int>(count), before);
      EXPECT_EQ(helper->query_scalar<int>(count), before);
    }
    // With the shared read over, the helper takes a new snapshot and sees the late row.
    EXPECT_EQ(helper->query_scalar<int>(count), before + 1);
  }
  // Not inside a transaction the caller has open.
  conn().execute_batch("BEGIN");
  // The refusal must change nothing: the caller's transaction stays open for the caller to end,
  // and the helper isn't left with one of its own.
  db::SharedRead inside;
  EXPECT_FALSE(inside.begin(conn(), *helper));
  EXPECT_TRUE(conn().in_transaction());
  EXPECT_FALSE(helper->in_transaction());
  conn().execute_batch("ROLLBACK");
}

TEST_F(TagsTest, PlaceholdersAreNumberedFromOne) {
  EXPECT_TRUE(db::placeholder_list(std::vector<std::string>{}).empty());
  // Numbers follow the position, not the value, so the repeated "x" gets ?3 rather than ?1 again.
  EXPECT_EQ(db::placeholder_list(std::vector<std::string>{"x", "y", "x"}),
            (std::vector<std::string>{"?1", "?2", "?3"}));
}

TEST_F(TagsTest, UpdateTagByIdWithinTheSpace) {
  add("b", std::nullopt, std::vector<std::string>{"news", "Other"});
  std::string id = scalar<std::string>("SELECT id FROM tags WHERE name = 'news'");
  conn().execute("UPDATE tags SET color = '#111' WHERE id = ?1", id);

  // A field left out of the request keeps its stored value; for the colour that differs from an
  // empty text, which the next call sends.
  auto unchanged = db::update_tag(conn(), id, UpdateTagRequest{}, space());
  ASSERT_TRUE(unchanged.ok());
  EXPECT_EQ(unchanged->name, "news");
  EXPECT_EQ(unchanged->color, "#111");

  // The new name equals the old one apart from case, so the tag must not be counted as clashing
  // with itself.
  auto recased = db::update_tag(conn(), id, UpdateTagRequest{" News ", ""}, space());
  ASSERT_TRUE(recased.ok());
  EXPECT_EQ(recased->name, "News");
  EXPECT_EQ(recased->color, std::nullopt);  // the empty text clears the colour

  // A blank name is stored as an empty one here, while rename_tag and get_or_create_tag refuse it.
  auto blank = db::update_tag(conn(), id, UpdateTagRequest{"  ", "#222"}, space());
  ASSERT_TRUE(blank.ok());
  EXPECT_EQ(blank->name, "");
  EXPECT_EQ(blank->color, "#222");

  EXPECT_APP_ERROR(db::update_tag(conn(), id, UpdateTagRequest{"OTHER", std::nullopt}, space()), "VALIDATION_ERROR",
                   "标签名称已存在");
  // The tag exists, but in the first space. Asking through another space gives the same answer as
  // an unknown id.
  EXPECT_APP_ERROR(db::update_tag(conn(), id, UpdateTagRequest{}, other_space()), "NOT_FOUND", "标签不存在");
  EXPECT_APP_ERROR(db::update_tag(conn(), "missing", UpdateTagRequest{}, space()), "NOT_FOUND", "标签不存在");
}

TEST_F(TagsTest, UpdateTagDecidesByUnicodeLowerCase) {
  // Folding only ASCII would leave "É" and "é" different; full lower-casing turns both spellings
  // into "éclair".
  add("b", std::nullopt, std::vector<std::string>{"Éclair"});
  std::string id = scalar<std::string>("SELECT id FROM tags");
  // Only the letter case changes (beyond ASCII too): no clash test runs.
  auto result = db::update_tag(conn(), id, UpdateTagRequest{"éCLAIR", std::nullopt}, space());
  ASSERT_TRUE(result.ok());
  EXPECT_EQ(result->name, "éCLAIR");
}

TEST_F(TagsTest, RenameTagByName) {
  add("b", std::nullopt, std::vector<std::string>{"news", "Other"});
  EXPECT_EQ(*db::rename_tag(conn(), "news", " News ", space()), 1);
  // An unknown old name is no error; it changes nothing and gives 0.
  EXPECT_EQ(*db::rename_tag(conn(), "nothing", "x", space()), 0);
  EXPECT_APP_ERROR(db::rename_tag(conn(), "News", "oTHER", space()), "VALIDATION_ERROR", "标签名称已存在");
  EXPECT_APP_ERROR(db::rename_tag(conn(), "News", " \t", space()), "VALIDATION_ERROR", "标签名称不能为空");
  // The first rename changed the row in place, and the two refused ones left it as it was.
  EXPECT_EQ(scalar<int>("SELECT COUNT(*) FROM tags WHERE name = 'News'"), 1);
}

TEST_F(TagsTest, DeleteTagByNameAndUnusedTags) {
  std::string a = add("a", std::nullopt, std::vector<std::string>{"News", "keep"});
  add("b", std::nullopt, std::vector<std::string>{"News"});
  ASSERT_TRUE(db::get_or_create_tag(conn(), "idle", space()).ok());
  std::string other = other_space();
  ASSERT_TRUE(db::get_or_create_tag(conn(), "idle", other).ok());

  // The 2 counts the bookmarks that carried the tag, since the space has just one row for "News".
  EXPECT_EQ(*db::delete_tag_by_name(conn(), " news ", space()), 2);
  EXPECT_EQ(tag_names(conn(), a), (std::vector<std::string>{"keep"}));
  EXPECT_EQ(*db::delete_tag_by_name(conn(), "nothing", space()), 0);

  // By now the space holds "keep", still linked to a, and "idle", linked to nothing, so exactly
  // one tag goes.
  EXPECT_EQ(*db::delete_unused_tags(conn(), space()), 1);
  EXPECT_EQ(scalar<int>("SELECT COUNT(*) FROM tags WHERE name = 'idle'"), 1);  // the other space's stays
}

}  // namespace
}  // namespace tessaravine::testing
