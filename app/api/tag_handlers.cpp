// The tag routes of a space: the list with counts, the change of one tag,
// rename and delete by name, and the clean-up of unused tags.

#include "app/api/handler_support.h"
#include "app/api/reply_json.h"
#include "shared/db/tags.h"
#include "shared/json/request_forms.h"

namespace tessaravine::app::api {

namespace {

// Runs `work(conn, space_id)` on the named space (the default one when none
// is named) and writes its count under `key`.
template <class Work>
HttpResponse count_reply(const ApiState& state, const std::optional<std::string>& space_id, std::string_view key,
                         Work&& work) {
  // Finding the space and doing the work share one `with` call, so both use the same connection.
  // The lambda's return type is spelled out because its returns, an error and what `work` yields,
  // differ in type.
  return reply(state.db->with([&](db::Connection& conn) -> Result<std::int32_t> {
    auto space = resolve_space_id(conn, space_id);
    // When the space can't be resolved, `work` never runs and the error goes to `reply` instead of
    // a count.
    if (!space.ok()) return space.error();
    return work(conn, *space);
  }),
               [&](std::int32_t count) { return count_json(key, count); });
}

}  // namespace

HttpResponse api_get_all_tags(const ApiState& state, const RouteInput& input) {
  // The space is named in the query here, while the other tag routes take it from the body.
  auto query = query_record<SpaceQuery>(input);
  if (!query.ok()) return query.error();
  return reply(state.db->read([&](db::Connection& conn) -> Result<std::vector<TagWithCount>> {
    auto space = resolve_space_id(conn, query->space_id);
    if (!space.ok()) return space.error();
    return db::get_tags_with_count(conn, *space);
  }),
               [](const auto& tags) { return to_json(tags); });
}

HttpResponse api_update_tag(const ApiState& state, const RouteInput& input) {
  auto body = json_record<UpdateTagApiRequest>(input.request);
  if (!body.ok()) return body.error();
  return reply(state.db->with([&](db::Connection& conn) -> Result<Tag> {
    auto space = resolve_space_id(conn, body->space_id);
    if (!space.ok()) return space.error();
    // The body holds two things: the space, resolved above, and `request`, the change itself,
    // which goes on with the route's id.
    return db::update_tag(conn, input.id, body->request, *space);
  }),
               [](const Tag& tag) { return to_json(tag); });
}

HttpResponse api_rename_tag(const ApiState& state, const RouteInput& input) {
  auto body = json_record<RenameTagRequest>(input.request);
  if (!body.ok()) return body.error();
  // `space` is the id count_reply has resolved; body->space_id may be empty and must not be used
  // in its place. The tag is found by name, so the route's id plays no part.
  return count_reply(state, body->space_id, "updatedCount", [&](db::Connection& conn, const std::string& space) {
    return db::rename_tag(conn, body->old_name, body->new_name, space);
  });
}

HttpResponse api_delete_tag(const ApiState& state, const RouteInput& input) {
  auto body = json_record<DeleteTagRequest>(input.request);
  if (!body.ok()) return body.error();
  // Answers under the same key as a rename, with the count delete_tag_by_name returns.
  return count_reply(state, body->space_id, "updatedCount", [&](db::Connection& conn, const std::string& space) {
    return db::delete_tag_by_name(conn, body->name, space);
  });
}

HttpResponse api_cleanup_orphan_tags(const ApiState& state, const RouteInput& input) {
  auto body = json_record<CleanupOrphanTagsRequest>(input.request);
  if (!body.ok()) return body.error();
  // The body is read only for its space, and the count goes under a key of its own.
  return count_reply(state, body->space_id, "cleanedCount", [&](db::Connection& conn, const std::string& space) {
    return db::delete_unused_tags(conn, space);
  });
}

}  // namespace tessaravine::app::api
