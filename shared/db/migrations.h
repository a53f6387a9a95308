#pragma once

#include "shared/db/sqlite.h"

// The steps that bring any earlier layout of the database to the current
// schema, in the order init_schema runs them. Each step inspects the file
// first and does nothing when its work is done (a failing inspection counts
// as "not there"). Failures throw db::Error; the transactional steps roll
// back first. Progress lines ("[DB Migration] ...") go to stderr.
// The connection is the caller's, used by one thread at a time.
namespace tessaravine::migrations {

// bookmarks.is_favorite (existing rows read 0).
void add_favorite_column(db::Connection& conn);
// bookmarks.screenshot.
void add_screenshot_column(db::Connection& conn);
// Moves the legacy JSON array column bookmarks.tags into the tags and
// bookmark_tags tables (names lower-cased and trimmed, one tag per name).
void migrate_tags_table(db::Connection& conn);
// Drops bookmarks.tags once the tag tables exist.
void drop_legacy_tags_column(db::Connection& conn);
// Creates spaces, seeds the default space and puts every bookmark and tag in it.
void migrate_spaces(db::Connection& conn);
// Rebuilds a tags table whose name column is unique by itself, keeping every
// bookmark-tag link.
void fix_tags_unique_constraint(db::Connection& conn);
// Makes tag names unique per space regardless of ASCII case, merging tags
// that clash into the earliest one.
void migrate_tags_nocase_index(db::Connection& conn);
// The text index of every bookmark's title, URL and description
// (bookmark_search), built once from the rows there, and the triggers on
// bookmarks that note every row written since (bookmark_search_pending), so
// that every writer, whichever process, keeps the search right.
void add_search_index(db::Connection& conn);

}  // namespace tessaravine::migrations
