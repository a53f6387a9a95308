#include "app/api/router.h"

#include <array>

#include "app/api/handlers.h"

namespace tessaravine::app::api {

namespace {

const std::array<Route, 43> kRoutes{{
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
    {"POST", "/ai/title/generate", api_generate_title, true},
    {"POST", "/ai/tags/suggest", api_suggest_tags, true},
}};

std::vector<std::string_view> split_segments(std::string_view path) {
  // "/a/b" -> {"a", "b"}; "/a/" -> {"a", ""}; the leading '/' is required.
  std::vector<std::string_view> segments;
  path.remove_prefix(1);
  std::size_t start = 0;
  while (true) {
    std::size_t slash = path.find('/', start);
    segments.push_back(path.substr(start, slash == std::string_view::npos ? std::string_view::npos : slash - start));
    if (slash == std::string_view::npos) break;
    start = slash + 1;
  }
  return segments;
}

// Per segment: 0 literal match, 1 parameter match. Nothing when the pattern
// doesn't fit.
std::optional<std::vector<int>> fit(std::string_view pattern, const std::vector<std::string_view>& segments,
                                    std::string_view* id) {
  auto parts = split_segments(pattern);
  if (parts.size() != segments.size()) return std::nullopt;
  std::vector<int> kinds;
  for (std::size_t i = 0; i < parts.size(); ++i) {
    if (parts[i] == ":id") {
      if (segments[i].empty()) return std::nullopt;
      *id = segments[i];
      kinds.push_back(1);
    } else if (parts[i] == segments[i]) {
      kinds.push_back(0);
    } else {
      return std::nullopt;
    }
  }
  return kinds;
}

}  // namespace

std::span<const Route> api_router() { return kRoutes; }

std::optional<PathMatch> match_api_path(std::string_view path) {
  if (path.empty() || path.front() != '/') return std::nullopt;
  auto segments = split_segments(path);
  std::optional<std::vector<int>> best_kinds;
  std::string_view best_pattern, best_id;
  for (const Route& route : kRoutes) {
    std::string_view id;
    auto kinds = fit(route.pattern, segments, &id);
    // A literal segment wins over a parameter at the first place where two
    // fitting patterns differ, which is a lexicographic comparison.
    if (kinds && (!best_kinds || *kinds < *best_kinds)) {
      best_kinds = std::move(kinds);
      best_pattern = route.pattern;
      best_id = id;
    }
  }
  if (!best_kinds) return std::nullopt;
  PathMatch match;
  for (const Route& route : kRoutes) {
    if (route.pattern == best_pattern) match.routes.push_back(&route);
  }
  match.has_id = best_pattern.find(":id") != std::string_view::npos;
  match.raw_id = std::string(best_id);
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
