#pragma once

// The bookmark HTML file that browsers export and import: reading one into a
// tree of folders and bookmarks, and writing a space's tree as one. Pure
// functions of their arguments, safe from any thread.

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "app/bookmark_html/trace_buffer.h"
#include "shared/models/bookmark.h"
#include "shared/util/result.h"

namespace tessaravine::app::html {

// One item read from a file; a folder owns its children.
struct ParsedBookmark {
  std::string title;
  std::optional<std::string> url;
  std::optional<std::int64_t> add_date;
  std::optional<std::string> icon;
  bool is_folder = false;
  std::vector<ParsedBookmark> children;

  bool operator==(const ParsedBookmark&) const = default;
};

// Folder levels the reader follows below the top-level list.
inline constexpr int kMaxFolderDepth = 256;

// The top-level items of the file's first DL, tracing each step into
// `trace`. Fails with "No <DL> element found in the document", or when the
// file nests folders deeper than kMaxFolderDepth (checked before the parse,
// so no input makes the parse itself slow).
Result<std::vector<ParsedBookmark>, std::string> parse_bookmarks_html(std::string_view text, TraceBuffer& trace);

// The same reading, handing each top-level item (with its whole subtree) to
// `take` in file order as soon as it is complete, so that another thread
// can store it while the rest is read. On failure some items may already
// have been handed over.
using ItemSink = std::function<void(ParsedBookmark&&)>;
Result<void, std::string> read_bookmarks_html(std::string_view text, TraceBuffer& trace, const ItemSink& take);

// A quick reading of a file laid out the way browsers write it, without
// building the document: each top-level item it is sure of goes to `take`
// in file order as soon as it is complete, until `take` returns false or
// the text holds anything else (another element, an unknown entity, ...),
// where it stops without a word. The items are a guess, cheap enough to
// act on while read_bookmarks_html builds the real ones, and only as good
// as their comparison with those: a file can be laid out so that the two
// differ. No trace.
using GuessSink = std::function<bool(ParsedBookmark&&)>;
void guess_bookmarks_html(std::string_view text, const GuessSink& take);

// (bookmarks, folders) over the whole tree.
std::pair<std::uint32_t, std::uint32_t> count_parsed_items(const std::vector<ParsedBookmark>& items);
// (bookmarks, folders) of one item and its subtree.
std::pair<std::uint32_t, std::uint32_t> count_parsed_items(const ParsedBookmark& item);

// "&", "<", ">", '"' and "'" as entities; nothing else changes.
std::string escape_html(std::string_view text);

// The whole file for a space's tree.
std::string generate_bookmarks_html(const std::vector<BookmarkTreeNode>& tree);

// (bookmarks, folders) over the whole tree.
std::pair<std::uint32_t, std::uint32_t> count_export_items(const std::vector<BookmarkTreeNode>& tree);

}  // namespace tessaravine::app::html
