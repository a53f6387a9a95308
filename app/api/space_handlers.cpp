// The space routes: list, default, one space, create, change, delete and
// reorder.

#include "app/api/handler_support.h"
#include "app/api/reply_json.h"
#include "shared/db/spaces.h"
#include "shared/json/request_forms.h"

namespace tessaravine::app::api {

namespace {
// Generic, so one writer serves both the list and a single space: to_json is picked by the type
// each query yields.
auto write_space = [](const auto& value) { return to_json(value); };
}

HttpResponse api_get_all_spaces(const ApiState& state, const RouteInput&) {
  return reply(state.db->read([](db::Connection& conn) { return db::get_spaces(conn); }), write_space);
}

HttpResponse api_get_default_space(const ApiState& state, const RouteInput&) {
  return reply(state.db->read([](db::Connection& conn) { return db::get_default_space(conn); }), write_space);
}

HttpResponse api_get_space(const ApiState& state, const RouteInput& input) {
  return reply(state.db->read([&](db::Connection& conn) { return db::get_space(conn, input.id); }), write_space);
}

HttpResponse api_create_space(const ApiState& state, const RouteInput& input) {
  auto body = json_record<CreateSpaceRequest>(input.request);
  // A body that can't be read is answered here, before the database is reached, so a bad request
  // changes nothing.
  if (!body.ok()) return body.error();
  // Changes go through `with`, where the lookups above go through `read`.
  return reply(state.db->with([&](db::Connection& conn) { return db::create_space(conn, *body); }), write_space);
}

HttpResponse api_update_space(const ApiState& state, const RouteInput& input) {
  auto body = json_record<UpdateSpaceRequest>(input.request);
  if (!body.ok()) return body.error();
  // The space to change is taken from the route's id, the changes from the body.
  return reply(state.db->with([&](db::Connection& conn) { return db::update_space(conn, input.id, *body); }),
               write_space);
}

HttpResponse api_delete_space(const ApiState& state, const RouteInput& input) {
  // No body is read, and success has no content to write.
  return reply_no_content(state.db->with([&](db::Connection& conn) { return db::delete_space(conn, input.id); }));
}

HttpResponse api_reorder_spaces(const ApiState& state, const RouteInput& input) {
  auto body = json_record<ReorderSpacesRequest>(input.request);
  if (!body.ok()) return body.error();
  // The ids are passed on in the order the body gives them; what happens to unknown or repeated
  // ones is decided in reorder_spaces, not here.
  return reply_no_content(
      state.db->with([&](db::Connection& conn) { return db::reorder_spaces(conn, body->space_ids); }));
}

}  // namespace tessaravine::app::api
