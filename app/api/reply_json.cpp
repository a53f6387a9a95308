#include "app/api/reply_json.h"

#include <optional>

#include "app/api/http_message.h"

namespace tessaravine::app::api {

namespace {

void text(std::string& out, const std::string& value) { append_json_quoted(out, value); }

void text(std::string& out, const std::optional<std::string>& value) {
  if (value) append_json_quoted(out, *value);
  else out += "null";
}

void key(std::string& out, const char* name) {
  out += '"';
  out += name;
  out += "\":";
}

template <class T, class F>
std::string list(const std::vector<T>& items, F&& write) {
  std::string out = "[";
  out.reserve(items.size() * 320);
  for (std::size_t i = 0; i < items.size(); ++i) {
    if (i) out += ',';
    write(out, items[i]);
  }
  out += ']';
  return out;
}

void write_tag(std::string& out, const Tag& tag) {
  out += '{';
  key(out, "id"), text(out, tag.id), out += ',';
  key(out, "name"), text(out, tag.name), out += ',';
  key(out, "color"), text(out, tag.color), out += ',';
  key(out, "createdAt"), text(out, tag.created_at);
  out += '}';
}

void write_bookmark_fields(std::string& out, const Bookmark& b) {
  key(out, "id"), text(out, b.id), out += ',';
  key(out, "parentId"), text(out, b.parent_id), out += ',';
  key(out, "title"), text(out, b.title), out += ',';
  key(out, "url"), text(out, b.url), out += ',';
  key(out, "description"), text(out, b.description), out += ',';
  key(out, "tags"), out += list(b.tags, write_tag), out += ',';
  key(out, "favicon"), text(out, b.favicon), out += ',';
  key(out, "screenshot"), text(out, b.screenshot), out += ',';
  key(out, "chromeId"), text(out, b.chrome_id), out += ',';
  key(out, "addDate");
  out += b.add_date ? std::to_string(*b.add_date) : "null";
  out += ',';
  key(out, "isFolder"), out += b.is_folder ? "true" : "false", out += ',';
  key(out, "isFavorite"), out += b.is_favorite ? "true" : "false", out += ',';
  key(out, "sortOrder"), out += std::to_string(b.sort_order), out += ',';
  key(out, "createdAt"), text(out, b.created_at), out += ',';
  key(out, "updatedAt"), text(out, b.updated_at);
}

void write_bookmark(std::string& out, const Bookmark& b) {
  out += '{';
  write_bookmark_fields(out, b);
  out += '}';
}

void write_node(std::string& out, const BookmarkTreeNode& node) {
  out += '{';
  write_bookmark_fields(out, node.bookmark);
  out += ',';
  key(out, "children");
  out += list(node.children, write_node);
  out += '}';
}

void write_space(std::string& out, const Space& s) {
  out += '{';
  key(out, "id"), text(out, s.id), out += ',';
  key(out, "name"), text(out, s.name), out += ',';
  key(out, "icon"), text(out, s.icon), out += ',';
  key(out, "color"), text(out, s.color), out += ',';
  key(out, "isDefault"), out += s.is_default ? "true" : "false", out += ',';
  key(out, "sortOrder"), out += std::to_string(s.sort_order), out += ',';
  key(out, "createdAt"), text(out, s.created_at), out += ',';
  key(out, "updatedAt"), text(out, s.updated_at);
  out += '}';
}

}  // namespace

std::string to_json(const Space& space) {
  std::string out;
  write_space(out, space);
  return out;
}

std::string to_json(const std::vector<Space>& spaces) { return list(spaces, write_space); }

std::string to_json(const Tag& tag) {
  std::string out;
  write_tag(out, tag);
  return out;
}

std::string to_json(const std::vector<TagWithCount>& tags) {
  return list(tags, [](std::string& out, const TagWithCount& t) {
    out += '{';
    key(out, "id"), text(out, t.id), out += ',';
    key(out, "name"), text(out, t.name), out += ',';
    key(out, "color"), text(out, t.color), out += ',';
    key(out, "count"), out += std::to_string(t.count);
    out += '}';
  });
}

std::string to_json(const Bookmark& bookmark) {
  std::string out;
  write_bookmark(out, bookmark);
  return out;
}

std::string to_json(const std::vector<Bookmark>& bookmarks) { return list(bookmarks, write_bookmark); }

std::string to_json(const std::vector<BookmarkTreeNode>& nodes) { return list(nodes, write_node); }

std::string to_json(const db::PathsByBookmark& paths) {
  std::string out = "{\"paths\":{";
  bool first = true;
  for (const auto& [id, entries] : paths) {
    if (!first) out += ',';
    first = false;
    out += json_quote(id);
    out += ':';
    out += list(entries, [](std::string& o, const PathEntry& e) {
      o += '{';
      key(o, "id"), text(o, e.id), o += ',';
      key(o, "title"), text(o, e.title);
      o += '}';
    });
  }
  out += "}}";
  return out;
}

}  // namespace tessaravine::app::api
