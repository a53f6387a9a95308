// Routes whose handlers are not part of this build yet.
#include "app/api/extract.h"
#include "app/api/handlers.h"

namespace tessaravine::app::api {

namespace {
// Uses the ordinary error reply, so a client gets the usual JSON error body. A database error has
// neither of the codes with a status of their own, which makes the status 500 rather than 404 or
// 501; a client can tell these routes from a real database failure by the message alone.
HttpResponse pending() { return api_error_response(AppError::database("Not available in this build")); }
}  // namespace

// The parameters are unnamed because nothing is read from them. A malformed body or a wrong
// content type therefore gets this same 500, not the 415, 413, 400 or 422 of the body checks.
HttpResponse api_reorder_spaces(const ApiState&, const RouteInput&) { return pending(); }
HttpResponse api_create_space(const ApiState&, const RouteInput&) { return pending(); }
HttpResponse api_update_space(const ApiState&, const RouteInput&) { return pending(); }
// Nothing is written before the error goes out, so a client may repeat the request without
// creating a second bookmark.
HttpResponse api_create_bookmark(const ApiState&, const RouteInput&) { return pending(); }
HttpResponse api_update_bookmark(const ApiState&, const RouteInput&) { return pending(); }
HttpResponse api_batch_delete_bookmarks(const ApiState&, const RouteInput&) { return pending(); }
HttpResponse api_move_bookmark(const ApiState&, const RouteInput&) { return pending(); }
HttpResponse api_get_bookmark_paths(const ApiState&, const RouteInput&) { return pending(); }
HttpResponse api_update_tag(const ApiState&, const RouteInput&) { return pending(); }
HttpResponse api_rename_tag(const ApiState&, const RouteInput&) { return pending(); }
HttpResponse api_delete_tag(const ApiState&, const RouteInput&) { return pending(); }
HttpResponse api_cleanup_orphan_tags(const ApiState&, const RouteInput&) { return pending(); }
// Getters answer the error too, rather than an empty or default configuration that a client could
// mistake for stored settings.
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
