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

#include "app/bookmark_html/html_document.h"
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

// Where a file outside the shape browsers write is parsed: in the reader
// program, a process of its own (reader_process.h), or in this process
// (tests and the fuzzer, which read many small files; a refusal there lets
// the parse run to the end of the text before it is reported).
enum class GeneralParse { reader_process, this_process };

// The top-level items of the file's first DL, tracing each step into
// `trace`. Fails with "No <DL> element found in the document", when the
// file nests folders deeper than kMaxFolderDepth, or when it goes past one
// of the parser's own limits (parse_limits.h), which keep the time and
// memory of any parse in proportion to the file's size. A file in the shape
// browsers write is built by the common-shape builder (common_shape.h);
// with Building::general_only every file goes to the general parse, which
// reads the same (a check for tests).
Result<std::vector<ParsedBookmark>, std::string> parse_bookmarks_html(
    std::string_view text, TraceBuffer& trace, Building building = Building::common_shape_first,
    GeneralParse general = GeneralParse::reader_process);

// The same reading, handing each top-level item (with its whole subtree) to
// `take` in file order as soon as it is complete, so that another thread
// can store it while the rest is read. On failure some items may already
// have been handed over.
using ItemSink = std::function<void(ParsedBookmark&&)>;
Result<void, std::string> read_bookmarks_html(std::string_view text, TraceBuffer& trace, const ItemSink& take,
                                              Building building = Building::common_shape_first,
                                              GeneralParse general = GeneralParse::reader_process);

// The general parse's reading of `text` in this process, stopping through
// `stop` (where given) at the first limit the file goes past: the reader
// program's work.
Result<void, std::string> read_general_parse(std::string_view text, TraceBuffer& trace, const ItemSink& take,
                                             StopParse stop);

// The reading's failure text for a parse that was refused.
std::string refusal_text(Refusal refusal);

// Titles and URLs as the trace and the progress events show them: up to
// kShownTextBytes, then an ellipsis and the full length. What is stored is
// never shortened.
inline constexpr std::size_t kShownTextBytes = 200;
std::string shortened(std::string_view text);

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
