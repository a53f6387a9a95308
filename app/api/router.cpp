#include "app/api/router.h"

#include <algorithm>
#include <array>

#include "app/api/handlers.h"

namespace tessaravine::app::api {

namespace {

const std::array<Route, 44> kRoutes{{
    {"GET", "/bookmarks", api_list_bookmarks},
    {"POST", "/bookmarks", api_create_bookmark},
    {"GET", "/bookmarks/:id", api_get_bookmark},
    {"PATCH", "/bookmarks/:id", api_update_bookmark},
    {"DELETE", "/bookmarks/:id", api_delete_bookmark},
    {"POST", "/bookmarks/batch-delete", api_batch_delete_bookmarks},
    {"POST", "/bookmarks/:id/move", api_move_bookmark},
    {"POST", "/bookmarks/:id/favorite", api_toggle_favorite},
    {"GET", "/bookmarks/tree", api_get_bookmark_tree},
    {"GET", "/bookmarks/search", api_search_bookmarks},
    {"POST", "/bookmarks/paths", api_get_bookmark_paths},
    {"GET", "/bookmarks/stats", api_get_bookmark_stats},
    {"GET", "/bookmarks/favorites", api_get_favorites},
    {"GET", "/bookmarks/recently-added", api_get_recently_added},
    {"GET", "/bookmarks/by-url", api_find_bookmark_by_url},
    {"GET", "/bookmarks/by-chrome-id", api_find_bookmark_by_chrome_id},
    {"GET", "/bookmarks/tags", api_get_all_tags},
    {"GET", "/bookmarks/by-tag", api_get_bookmarks_by_tag},
    {"POST", "/bookmarks/tags/rename", api_rename_tag},
    {"POST", "/bookmarks/tags/delete", api_delete_tag},
    {"PATCH", "/bookmarks/tags/:id", api_update_tag},
    {"POST", "/bookmarks/tags/cleanup", api_cleanup_orphan_tags},
    {"GET", "/folders/:id/children", api_get_folder_children},
    {"GET", "/folders/root/children", api_get_root_children},
    {"GET", "/folders", api_get_folders},
    {"GET", "/spaces", api_get_all_spaces},
    {"POST", "/spaces", api_create_space},
    {"GET", "/spaces/default", api_get_default_space},
    {"GET", "/spaces/:id", api_get_space},
    {"PATCH", "/spaces/:id", api_update_space},
    {"DELETE", "/spaces/:id", api_delete_space},
    {"POST", "/spaces/reorder", api_reorder_spaces},
    {"GET", "/ai/config", api_get_ai_config},
    {"POST", "/ai/config", api_set_ai_config},
    {"GET", "/ai/tags/config", api_get_ai_tags_config},
    {"POST", "/ai/tags/config", api_set_ai_tags_config},
    {"GET", "/ai/summary/config", api_get_ai_summary_config},
    {"POST", "/ai/summary/config", api_set_ai_summary_config},
    {"GET", "/ai/folder/config", api_get_ai_folder_config},
    {"POST", "/ai/folder/config", api_set_ai_folder_config},
    {"GET", "/ai/title/config", api_get_ai_title_config},
    {"POST", "/ai/title/config", api_set_ai_title_config},
    {"POST", "/ai/title/generate", nullptr, api_generate_title},
    {"POST", "/ai/tags/suggest", nullptr, api_suggest_tags},
}};

// The longest pattern has four segments; a path with more matches nothing.
constexpr std::size_t kMaxSegments = 4;

struct Segments {
  std::array<std::string_view, kMaxSegments> items;
  std::size_t count = 0;
};

// "/a/b" -> {"a", "b"}; "/a/" -> {"a", ""}; the leading '/' is required.
// False when there are more than kMaxSegments.
bool split_segments(std::string_view path, Segments& out) {
  path.remove_prefix(1);
  out.count = 0;
  std::size_t start = 0;
  while (true) {
    if (out.count == kMaxSegments) return false;
    std::size_t slash = path.find('/', start);
    out.items[out.count++] =
        path.substr(start, slash == std::string_view::npos ? std::string_view::npos : slash - start);
    if (slash == std::string_view::npos) return true;
    start = slash + 1;
  }
}

// One distinct pattern of the table with its routes, in table order.
struct PatternGroup {
  std::string_view pattern;
  Segments parts;
  int id_segment = -1;  // index of ":id", or -1
  std::vector<const Route*> routes;
};

const std::vector<PatternGroup>& pattern_groups() {
  static const std::vector<PatternGroup> groups = [] {
    std::vector<PatternGroup> out;
    for (const Route& route : kRoutes) {
      auto same =
          std::find_if(out.begin(), out.end(), [&](const PatternGroup& g) { return g.pattern == route.pattern; });
      if (same != out.end()) {
        same->routes.push_back(&route);
        continue;
      }
      PatternGroup group;
      group.pattern = route.pattern;
      split_segments(route.pattern, group.parts);
      for (std::size_t i = 0; i < group.parts.count; ++i) {
        if (group.parts.items[i] == ":id") group.id_segment = static_cast<int>(i);
      }
      group.routes.push_back(&route);
      out.push_back(std::move(group));
    }
    return out;
  }();
  return groups;
}

}  // namespace

std::span<const Route> api_router() { return kRoutes; }

std::optional<PathMatch> match_api_path(std::string_view path) {
  if (path.empty() || path.front() != '/') return std::nullopt;
  Segments segments;
  if (!split_segments(path, segments)) return std::nullopt;
  // A literal segment wins over a parameter at the first place where two
  // fitting patterns differ. With the first segment as the highest bit and
  // a parameter as 1, that is the smaller number.
  const PatternGroup* best = nullptr;
  unsigned best_rank = 0;
  for (const PatternGroup& group : pattern_groups()) {
    if (group.parts.count != segments.count) continue;
    unsigned rank = 0;
    bool fits = true;
    for (std::size_t i = 0; i < segments.count && fits; ++i) {
      rank <<= 1;
      if (static_cast<int>(i) == group.id_segment) {
        fits = !segments.items[i].empty();
        rank |= 1;
      } else {
        fits = group.parts.items[i] == segments.items[i];
      }
    }
    if (fits && (!best || rank < best_rank)) {
      best = &group;
      best_rank = rank;
    }
  }
  if (!best) return std::nullopt;
  PathMatch match;
  match.routes = best->routes;
  match.has_id = best->id_segment >= 0;
  if (match.has_id) match.raw_id = segments.items[static_cast<std::size_t>(best->id_segment)];
  return match;
}

const Route* route_for_method(const PathMatch& match, std::string_view method) {
  std::string_view wanted = method == "HEAD" ? std::string_view("GET") : method;
  for (const Route* route : match.routes) {
    if (route->method == wanted) return route;
  }
  return nullptr;
}

std::string allow_header(const PathMatch& match) {
  std::string allow;
  for (const Route* route : match.routes) {
    if (!allow.empty()) allow += ',';
    allow += route->method;
    if (route->method == "GET") allow += ",HEAD";
  }
  return allow;
}

}  // namespace tessaravine::app::api
