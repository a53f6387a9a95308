#include "app/api/reply_json.h"

#include <algorithm>
#include <future>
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

namespace {

// The rows as a JSON list with empty tag lists, and where each stands.
RowsText one_piece(std::span<const Bookmark> rows) {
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
  out.pieces.push_back(std::move(w).take());
  return out;
}

// Rows per piece written on a thread of its own.
constexpr std::size_t kRowsPerPiece = 4096;
constexpr std::size_t kMostPieces = 4;

}  // namespace

RowsText rows_json_without_tags(std::span<const Bookmark> rows) {
  const std::size_t pieces = std::clamp<std::size_t>(rows.size() / kRowsPerPiece, 1, kMostPieces);
  if (pieces == 1) return one_piece(rows);
  // Each piece is written as a list of its own: "[a,b]", "[c,d]" join as
  // "[a,b" "," "c,d]", so a later piece's "[" becomes the comma and an
  // earlier one's "]" goes.
  std::vector<std::future<RowsText>> written;
  const std::size_t per_piece = rows.size() / pieces;
  for (std::size_t p = 1; p < pieces; ++p) {
    const std::size_t from = p * per_piece;
    const std::size_t to = p + 1 == pieces ? rows.size() : from + per_piece;
    written.push_back(std::async(std::launch::async | std::launch::deferred,
                                 [part = rows.subspan(from, to - from)] { return one_piece(part); }));
  }
  RowsText out = one_piece(rows.first(per_piece));
  out.tags_at.reserve(rows.size());
  std::size_t base = 0;  // where the next piece starts in the joined text
  for (auto& next : written) {
    RowsText part = next.get();
    out.pieces.back().pop_back();
    base += out.pieces.back().size();
    part.pieces.front()[0] = ',';
    for (std::size_t at : part.tags_at) out.tags_at.push_back(base + at);
    out.pieces.push_back(std::move(part.pieces.front()));
  }
  return out;
}

std::string with_tags(const RowsText& rows, const db::TagRefs& tags) {
  std::vector<std::string> tag_texts;
  tag_texts.reserve(tags.tags.size());
  for (const auto& tag : tags.tags) tag_texts.push_back(json::tag_to_json(tag));
  std::size_t joined = 0;
  for (const auto& piece : rows.pieces) joined += piece.size();
  std::size_t length = joined;
  for (std::size_t i = 0; i < rows.tags_at.size(); ++i)
    for (std::uint32_t place : tags.of(i)) length += tag_texts[place].size() + 1;
  std::string out;
  out.reserve(length);
  // Copies the joined text up to `to`, from where the last copy ended.
  std::size_t piece = 0, piece_start = 0, done = 0;
  auto copy_to = [&](std::size_t to) {
    while (done < to) {
      const std::string& text = rows.pieces[piece];
      const std::size_t end = std::min(to, piece_start + text.size());
      out.append(text, done - piece_start, end - done);
      done = end;
      if (done == piece_start + text.size() && piece + 1 < rows.pieces.size()) {
        piece_start += text.size();
        ++piece;
      }
    }
  };
  for (std::size_t i = 0; i < rows.tags_at.size(); ++i) {
    copy_to(rows.tags_at[i]);
    bool first = true;
    for (std::uint32_t place : tags.of(i)) {
      if (!first) out.push_back(',');
      first = false;
      out += tag_texts[place];
    }
  }
  copy_to(joined);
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
