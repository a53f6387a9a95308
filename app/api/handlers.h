/*
 * Declares the route handlers in two shapes. Those that return an HttpResponse have their whole
 * answer ready on return; the two that take a Respond hand it over through that callback and
 * return nothing. Both shapes get the shared state and the request's input by const reference, so
 * what a request changes must go through what the state refers to.
 */
#pragma once

// The handlers of the API routes. Each reads its inputs from the request,
// holds the database lock only while it works, and answers its record or the
// error reply of its AppError. They run on the server's threads, any number at
// once.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/api/router.h"
#include "shared/db/sqlite.h"
#include "shared/models/bookmark.h"
#include "shared/util/result.h"

namespace tessaravine::app::api {

// Spaces
HttpResponse api_get_all_spaces(const ApiState&, const RouteInput&);
HttpResponse api_get_default_space(const ApiState&, const RouteInput&);
// Reordering, creating and updating spaces answer the fixed "Not available in this build" error
// from handlers_pending.cpp.
HttpResponse api_reorder_spaces(const ApiState&, const RouteInput&);
HttpResponse api_get_space(const ApiState&, const RouteInput&);
HttpResponse api_create_space(const ApiState&, const RouteInput&);
HttpResponse api_update_space(const ApiState&, const RouteInput&);
HttpResponse api_delete_space(const ApiState&, const RouteInput&);

// Bookmark reads
HttpResponse api_get_bookmark(const ApiState&, const RouteInput&);
HttpResponse api_get_bookmarks_by_tag(const ApiState&, const RouteInput&);
HttpResponse api_get_bookmark_stats(const ApiState&, const RouteInput&);
HttpResponse api_find_bookmark_by_chrome_id(const ApiState&, const RouteInput&);
HttpResponse api_list_bookmarks(const ApiState&, const RouteInput&);
HttpResponse api_get_favorites(const ApiState&, const RouteInput&);
HttpResponse api_get_recently_added(const ApiState&, const RouteInput&);
HttpResponse api_find_bookmark_by_url(const ApiState&, const RouteInput&);
HttpResponse api_search_bookmarks(const ApiState&, const RouteInput&);

// Bookmark changes
HttpResponse api_create_bookmark(const ApiState&, const RouteInput&);
// Creating, updating, batch deleting and moving answer the same fixed error, whatever the request
// holds.
HttpResponse api_update_bookmark(const ApiState&, const RouteInput&);
HttpResponse api_delete_bookmark(const ApiState&, const RouteInput&);
HttpResponse api_batch_delete_bookmarks(const ApiState&, const RouteInput&);
HttpResponse api_toggle_favorite(const ApiState&, const RouteInput&);
HttpResponse api_move_bookmark(const ApiState&, const RouteInput&);

// Folders and the tree
HttpResponse api_get_root_children(const ApiState&, const RouteInput&);
// Differs from the root route just in passing the route's id as the parent; both read the same
// query fields and share one database helper.
HttpResponse api_get_folder_children(const ApiState&, const RouteInput&);
// The one folder route that reads a root_id besides the space.
HttpResponse api_get_bookmark_tree(const ApiState&, const RouteInput&);
HttpResponse api_get_folders(const ApiState&, const RouteInput&);
HttpResponse api_get_bookmark_paths(const ApiState&, const RouteInput&);

// Tags
HttpResponse api_get_all_tags(const ApiState&, const RouteInput&);
// Update, rename, delete and orphan cleanup leave the tags as they are in this build and answer
// the fixed error.
HttpResponse api_update_tag(const ApiState&, const RouteInput&);
HttpResponse api_rename_tag(const ApiState&, const RouteInput&);
HttpResponse api_delete_tag(const ApiState&, const RouteInput&);
HttpResponse api_cleanup_orphan_tags(const ApiState&, const RouteInput&);

// AI settings and suggestions
HttpResponse api_get_ai_config(const ApiState&, const RouteInput&);
// The AI settings routes, getters as well as setters, all answer the fixed error.
HttpResponse api_set_ai_config(const ApiState&, const RouteInput&);
HttpResponse api_get_ai_tags_config(const ApiState&, const RouteInput&);
HttpResponse api_set_ai_tags_config(const ApiState&, const RouteInput&);
HttpResponse api_get_ai_summary_config(const ApiState&, const RouteInput&);
HttpResponse api_set_ai_summary_config(const ApiState&, const RouteInput&);
HttpResponse api_get_ai_folder_config(const ApiState&, const RouteInput&);
HttpResponse api_set_ai_folder_config(const ApiState&, const RouteInput&);
HttpResponse api_get_ai_title_config(const ApiState&, const RouteInput&);
HttpResponse api_set_ai_title_config(const ApiState&, const RouteInput&);
// The references are not kept alive by the callback: an implementation that answers after
// returning must copy what it still needs or rely on the caller to keep it.
void api_generate_title(const ApiState&, const RouteInput&, Respond);
void api_suggest_tags(const ApiState&, const RouteInput&, Respond);

}  // namespace tessaravine::app::api
