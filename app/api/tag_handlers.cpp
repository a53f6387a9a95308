// The tag list of a space. The routes that change tags read JSON bodies.

#include "app/api/handler_support.h"
#include "app/api/reply_json.h"
#include "shared/db/tags.h"

namespace tessaravine::app::api {

HttpResponse api_get_all_tags(const ApiState& state, const RouteInput& input) {
  auto query = query_record<SpaceQuery>(input);
  if (!query.ok()) return query.error();
  return reply(state.db->with([&](db::Connection& conn) -> Result<std::vector<TagWithCount>> {
                 auto space = resolve_space_id(conn, query->space_id);
                 if (!space.ok()) return space.error();
                 return db::get_tags_with_count(conn, *space);
               }),
               [](const auto& tags) { return to_json(tags); });
}

}  // namespace tessaravine::app::api
