// Routes whose handlers are not part of this build yet.
#include "app/api/extract.h"
#include "app/api/handlers.h"

namespace tessaravine::app::api {

namespace {
HttpResponse pending() { return api_error_response(AppError::database("Not available in this build")); }
}  // namespace

HttpResponse api_get_all_spaces(const ApiState&, const RouteInput&) { return pending(); }
HttpResponse api_get_default_space(const ApiState&, const RouteInput&) { return pending(); }
HttpResponse api_reorder_spaces(const ApiState&, const RouteInput&) { return pending(); }
HttpResponse api_get_space(const ApiState&, const RouteInput&) { return pending(); }
HttpResponse api_create_space(const ApiState&, const RouteInput&) { return pending(); }
HttpResponse api_update_space(const ApiState&, const RouteInput&) { return pending(); }
HttpResponse api_delete_space(const ApiState&, const RouteInput&) { return pending(); }
HttpResponse api_get_bookmark(const ApiState&, const RouteInput&) { return pending(); }
HttpResponse api_get_bookmarks_by_tag(const ApiState&, const RouteInput&) { return pending(); }
HttpResponse api_get_bookmark_stats(const ApiState&, const RouteInput&) { return pending(); }
HttpResponse api_find_bookmark_by_chrome_id(const ApiState&, const RouteInput&) { return pending(); }
HttpResponse api_list_bookmarks(const ApiState&, const RouteInput&) { return pending(); }
HttpResponse api_get_favorites(const ApiState&, const RouteInput&) { return pending(); }
HttpResponse api_get_recently_added(const ApiState&, const RouteInput&) { return pending(); }
HttpResponse api_find_bookmark_by_url(const ApiState&, const RouteInput&) { return pending(); }
HttpResponse api_search_bookmarks(const ApiState&, const RouteInput&) { return pending(); }
HttpResponse api_create_bookmark(const ApiState&, const RouteInput&) { return pending(); }
HttpResponse api_update_bookmark(const ApiState&, const RouteInput&) { return pending(); }
HttpResponse api_delete_bookmark(const ApiState&, const RouteInput&) { return pending(); }
HttpResponse api_batch_delete_bookmarks(const ApiState&, const RouteInput&) { return pending(); }
HttpResponse api_toggle_favorite(const ApiState&, const RouteInput&) { return pending(); }
HttpResponse api_move_bookmark(const ApiState&, const RouteInput&) { return pending(); }
HttpResponse api_get_root_children(const ApiState&, const RouteInput&) { return pending(); }
HttpResponse api_get_folder_children(const ApiState&, const RouteInput&) { return pending(); }
HttpResponse api_get_bookmark_tree(const ApiState&, const RouteInput&) { return pending(); }
HttpResponse api_get_bookmark_paths(const ApiState&, const RouteInput&) { return pending(); }
HttpResponse api_get_all_tags(const ApiState&, const RouteInput&) { return pending(); }
HttpResponse api_update_tag(const ApiState&, const RouteInput&) { return pending(); }
HttpResponse api_rename_tag(const ApiState&, const RouteInput&) { return pending(); }
HttpResponse api_delete_tag(const ApiState&, const RouteInput&) { return pending(); }
HttpResponse api_cleanup_orphan_tags(const ApiState&, const RouteInput&) { return pending(); }
HttpResponse api_get_ai_config(const ApiState&, const RouteInput&) { return pending(); }
HttpResponse api_set_ai_config(const ApiState&, const RouteInput&) { return pending(); }
HttpResponse api_get_ai_tags_config(const ApiState&, const RouteInput&) { return pending(); }
HttpResponse api_set_ai_tags_config(const ApiState&, const RouteInput&) { return pending(); }
HttpResponse api_get_ai_summary_config(const ApiState&, const RouteInput&) { return pending(); }
HttpResponse api_set_ai_summary_config(const ApiState&, const RouteInput&) { return pending(); }
HttpResponse api_get_ai_folder_config(const ApiState&, const RouteInput&) { return pending(); }
HttpResponse api_set_ai_folder_config(const ApiState&, const RouteInput&) { return pending(); }
HttpResponse api_get_ai_title_config(const ApiState&, const RouteInput&) { return pending(); }
HttpResponse api_set_ai_title_config(const ApiState&, const RouteInput&) { return pending(); }
HttpResponse api_generate_title(const ApiState&, const RouteInput&) { return pending(); }
HttpResponse api_suggest_tags(const ApiState&, const RouteInput&) { return pending(); }

}  // namespace tessaravine::app::api
