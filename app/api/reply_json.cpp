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

std::string to_json(const db::SearchHits& hits) {
  std::vector<std::string> tag_texts;
  tag_texts.reserve(hits.tags.tags.size());
  for (const auto& tag : hits.tags.tags) tag_texts.push_back(json::tag_to_json(tag));

  json::Writer w;
  w.begin_array();
  std::string tags_text;
  // A long list reserves room for the rest once the first rows show about
  // how long one is.
  constexpr std::size_t kSample = 16;
  for (std::size_t i = 0; i < hits.rows.size(); ++i) {
    const Bookmark& row = hits.rows[i];
    w.begin_object();
    for (const auto& field : json::Record<Bookmark>::fields) {
      if (field.omit_when_none && field.is_none(row)) continue;
      w.key(field.key);
      if (field.key != "tags") {
        field.write(w, row);
        continue;
      }
      tags_text.assign(1, '[');
      for (std::uint32_t place : hits.tags.of(i)) {
        if (tags_text.size() > 1) tags_text.push_back(',');
        tags_text += tag_texts[place];
      }
      tags_text.push_back(']');
      w.raw_value(tags_text);
    }
    w.end_object();
    if (i + 1 == kSample && hits.rows.size() >= 4 * kSample) {
      const std::size_t per_row = w.size() / kSample + 1;
      const std::size_t rest = hits.rows.size() - kSample;
      w.expect_more(per_row * rest + per_row * rest / 8);
    }
  }
  w.end_array();
  return std::move(w).take();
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
