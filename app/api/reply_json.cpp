#include "app/api/reply_json.h"

#include "shared/json/writer.h"

namespace tessaravine::app::api {

std::string to_json(const db::PathsByBookmark& paths) {
  std::string out = "{\"paths\":{";
  bool first = true;
  for (const auto& [id, entries] : paths) {
    if (!first) out += ',';
    first = false;
    json::Writer key;
    key.string(id);
    out += key.text();
    out += ':';
    out += json::path_entries_to_json(entries);
  }
  out += "}}";
  return out;
}

std::string count_json(std::string_view key, std::int64_t count) {
  json::Writer w;
  w.begin_object();
  w.key(key);
  w.integer(count);
  w.end_object();
  return std::move(w).take();
}

std::string tags_reply_json(const std::vector<std::string>& tags) {
  json::Writer w;
  w.begin_object();
  w.key("tags");
  w.begin_array();
  for (const auto& tag : tags) w.string(tag);
  w.end_array();
  w.end_object();
  return std::move(w).take();
}

std::string title_reply_json(const std::string& title) {
  json::Writer w;
  w.begin_object();
  w.key("title");
  w.string(title);
  w.end_object();
  return std::move(w).take();
}

}  // namespace tessaravine::app::api
