#include "app/api/reply_json.h"

#include <span>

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

RowsText rows_json_without_tags(std::span<const Bookmark> rows) {
  RowsText out;
  out.tags_at.reserve(rows.size());
  json::Writer w;
  w.begin_array();
  // A long list reserves room for the rest once the first rows show about
  // how long one is.
  constexpr std::size_t kSample = 16;
  for (std::size_t i = 0; i < rows.size(); ++i) {
    const Bookmark& row = rows[i];
    w.begin_object();
    for (const auto& field : json::Record<Bookmark>::fields) {
      if (field.omit_when_none && field.is_none(row)) continue;
      w.key(field.key);
      if (field.key != "tags") {
        field.write(w, row);
        continue;
      }
      w.raw_value("[]");
      out.tags_at.push_back(w.size() - 1);
    }
    w.end_object();
    if (i + 1 == kSample && rows.size() >= 4 * kSample) {
      const std::size_t per_row = w.size() / kSample + 1;
      const std::size_t rest = rows.size() - kSample;
      w.expect_more(per_row * rest + per_row * rest / 8);
    }
  }
  w.end_array();
  out.text = std::move(w).take();
  return out;
}

std::string with_tags(const RowsText& rows, const db::TagRefs& tags) {
  std::vector<std::string> tag_texts;
  tag_texts.reserve(tags.tags.size());
  for (const auto& tag : tags.tags) tag_texts.push_back(json::tag_to_json(tag));
  std::size_t length = rows.text.size();
  for (std::size_t i = 0; i < rows.tags_at.size(); ++i)
    for (std::uint32_t place : tags.of(i)) length += tag_texts[place].size() + 1;
  std::string out;
  out.reserve(length);
  std::size_t done = 0;
  for (std::size_t i = 0; i < rows.tags_at.size(); ++i) {
    const std::size_t at = rows.tags_at[i];
    out.append(rows.text, done, at - done);
    bool first = true;
    for (std::uint32_t place : tags.of(i)) {
      if (!first) out.push_back(',');
      first = false;
      out += tag_texts[place];
    }
    done = at;
  }
  out.append(rows.text, done, std::string::npos);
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
