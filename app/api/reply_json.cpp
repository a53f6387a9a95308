#include "app/api/reply_json.h"

#include <algorithm>
#include <cstring>
#include <span>

#include "shared/json/writer.h"
#include "shared/util/background.h"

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
    out += json::to_text(entries);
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
  std::vector<RowsText> written(pieces);
  const std::size_t per_piece = rows.size() / pieces;
  background::run_parts("tv-reply-rows", pieces, [&](std::size_t p) {
    const std::size_t from = p * per_piece;
    const std::size_t to = p + 1 == pieces ? rows.size() : from + per_piece;
    written[p] = one_piece(rows.subspan(from, to - from));
  });
  RowsText out = std::move(written[0]);
  out.tags_at.reserve(rows.size());
  std::size_t base = 0;  // where the next piece starts in the joined text
  for (std::size_t p = 1; p < pieces; ++p) {
    RowsText& part = written[p];
    out.pieces.back().pop_back();
    base += out.pieces.back().size();
    part.pieces.front()[0] = ',';
    for (std::size_t at : part.tags_at) out.tags_at.push_back(base + at);
    out.pieces.push_back(std::move(part.pieces.front()));
  }
  return out;
}

namespace {

// Copies bytes [from, to) of the pieces' joined text to `out`; `starts` has
// where each piece starts in it.
void copy_joined(const RowsText& rows, const std::vector<std::size_t>& starts, std::size_t from, std::size_t to,
                 char* out) {
  if (from >= to) return;
  auto piece = static_cast<std::size_t>(std::upper_bound(starts.begin(), starts.end(), from) - starts.begin()) - 1;
  while (from < to) {
    const std::string& text = rows.pieces[piece];
    const std::size_t end = std::min(to, starts[piece] + text.size());
    std::memcpy(out, text.data() + (from - starts[piece]), end - from);
    out += end - from;
    from = end;
    ++piece;
  }
}

// Rows whose tags are put in on a thread of their own.
constexpr std::size_t kRowsPerTagPiece = 16384;
constexpr std::size_t kMostTagPieces = 8;

}  // namespace

std::string with_tags(const RowsText& rows, const db::TagRefs& tags) {
  std::vector<std::string> tag_texts;
  tag_texts.reserve(tags.tags.size());
  for (const auto& tag : tags.tags) tag_texts.push_back(json::to_text(tag));
  std::vector<std::size_t> starts;  // of each piece in the joined text
  std::size_t joined = 0;
  for (const auto& piece : rows.pieces) {
    starts.push_back(joined);
    joined += piece.size();
  }
  // added[i]: the length of the tags of the rows before row i.
  const std::size_t count = rows.tags_at.size();
  std::vector<std::size_t> added(count + 1, 0);
  for (std::size_t i = 0; i < count; ++i) {
    std::size_t length = 0;
    for (std::uint32_t place : tags.of(i)) length += tag_texts[place].size() + 1;
    if (length > 0) --length;  // one comma fewer than tags
    added[i + 1] = added[i] + length;
  }
  std::string out(joined + added[count], '\0');
  // Rows [first, last): the joined text from where the row before `first`
  // had its tags, each row's text up to its tags and the tags themselves;
  // the last run also the text after the last row.
  auto write_rows = [&](std::size_t first, std::size_t last) {
    std::size_t from = first == 0 ? 0 : rows.tags_at[first - 1];
    char* at = out.data() + from + added[first];
    for (std::size_t i = first; i < last; ++i) {
      copy_joined(rows, starts, from, rows.tags_at[i], at);
      at += rows.tags_at[i] - from;
      from = rows.tags_at[i];
      bool first_tag = true;
      for (std::uint32_t place : tags.of(i)) {
        if (!first_tag) *at++ = ',';
        first_tag = false;
        at = std::copy_n(tag_texts[place].data(), tag_texts[place].size(), at);
      }
    }
    if (last == count) copy_joined(rows, starts, from, joined, at);
  };
  const std::size_t pieces = std::clamp<std::size_t>(count / kRowsPerTagPiece, 1, kMostTagPieces);
  background::run_parts("tv-reply-tags", pieces,
                        [&](std::size_t p) { write_rows(p * count / pieces, (p + 1) * count / pieces); });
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
