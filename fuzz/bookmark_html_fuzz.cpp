// Feeds arbitrary text to the bookmark file import's reading: the quick look
// for a DL, the HTML parse under its limits and the walk of the tree, as an
// import runs them on a file that read as UTF-8. Besides "never crash", it
// checks that what is read is UTF-8, that no trace line grows with the
// input, and that the pruned reads (the common-shape builder's where it
// takes the file, the general parse's) read exactly as the whole tree.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "app/bookmark_html/bookmark_html.h"
#include "shared/util/text.h"

using namespace tessaravine;
using namespace tessaravine::app::html;

namespace {

void check_items(const std::vector<ParsedBookmark>& items) {
  for (const auto& item : items) {
    if (!is_valid_utf8(item.title) || (item.url && !is_valid_utf8(*item.url))) std::abort();
    if (!item.is_folder && !item.children.empty()) std::abort();
    if (!is_valid_utf8(shortened(item.title))) std::abort();
    check_items(item.children);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  // The import reads only UTF-8 files.
  if (!is_valid_utf8(text)) return 0;
  TraceBuffer trace(-1);
  auto parsed = parse_bookmarks_html(text, trace);
  TraceBuffer whole_trace(-1);
  auto whole = parse_bookmarks_html(text, whole_trace, Pruning::keep_tree);
  if (parsed.ok() != whole.ok() || trace.text() != whole_trace.text()) std::abort();
  if (parsed.ok() ? *parsed != *whole : parsed.error() != whole.error()) std::abort();
  // The same by the general parse alone, where the common-shape builder took the file.
  TraceBuffer general_trace(-1);
  auto general = parse_bookmarks_html(text, general_trace, Pruning::links, Building::general_only);
  if (general.ok() != whole.ok() || general_trace.text() != whole_trace.text()) std::abort();
  if (general.ok() ? *general != *whole : general.error() != whole.error()) std::abort();
  if (parsed.ok()) {
    check_items(*parsed);
    (void)count_parsed_items(*parsed);
  } else if (parsed.error().empty()) {
    std::abort();
  }
  // Indent (two blanks per level), the step's words and a few shortened texts.
  constexpr std::size_t kLongestLine = 2 * (kMaxFolderDepth + 2) + 4 * (kShownTextBytes + 32) + 128;
  std::string_view lines = trace.text();
  while (!lines.empty()) {
    const std::size_t end = lines.find('\n');
    if (end == std::string_view::npos || end > kLongestLine) std::abort();
    lines.remove_prefix(end + 1);
  }
  return 0;
}
