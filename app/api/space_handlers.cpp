// GET /spaces, GET /spaces/default, GET /spaces/:id, DELETE /spaces/:id.

#include "app/api/handler_support.h"
#include "app/api/reply_json.h"
#include "shared/db/spaces.h"

namespace tessaravine::app::api {

namespace {
auto write_space = [](const auto& value) { return to_json(value); };
}

HttpResponse api_get_all_spaces(const ApiState& state, const RouteInput&) {
  return reply(state.db->with([](db::Connection& conn) { return db::get_spaces(conn); }), write_space);
}

HttpResponse api_get_default_space(const ApiState& state, const RouteInput&) {
  return reply(state.db->with([](db::Connection& conn) { return db::get_default_space(conn); }), write_space);
}

HttpResponse api_get_space(const ApiState& state, const RouteInput& input) {
  return reply(state.db->with([&](db::Connection& conn) { return db::get_space(conn, input.id); }), write_space);
}

HttpResponse api_delete_space(const ApiState& state, const RouteInput& input) {
  return reply_no_content(state.db->with([&](db::Connection& conn) { return db::delete_space(conn, input.id); }));
}

}  // namespace tessaravine::app::api
