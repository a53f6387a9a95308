// Feeds arbitrary text to the bookmark file import's reading: the quick look
// for a DL, the HTML parse under its limits and the walk of the tree, as an
// import runs them on a file that read as UTF-8. Besides "never crash", it
// checks that what is read is UTF-8, that no trace line grows with the
// input, and that three reads agree exactly: the import's (the common-shape
// builder's where it takes the file), the general parse's, and the general
// parse's as the reader program sends it and the app takes it in. The input
// also goes to the app's side of that exchange as it stands.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "app/bookmark_html/bookmark_html.h"
#include "app/bookmark_html/reader_messages.h"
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

// The general parse's reading as the reader program sends it, taken in as
// the app takes it.
Result<std::vector<ParsedBookmark>, std::string> read_through_messages(std::string_view text, TraceBuffer& trace) {
  std::string sent;
  {
    MessageWriter writer([&sent](std::string_view bytes) { sent += bytes; });
    TraceBuffer reader_trace([&writer](std::string_view lines) { writer.trace(lines); });
    const ItemSink send_item = [&writer](ParsedBookmark&& item) { writer.item(item); };
    auto read = read_general_parse(text, reader_trace, send_item, nullptr);
    reader_trace.flush();
    if (read.ok()) {
      writer.done();
    } else {
      writer.failed(read.error());
    }
  }
  std::vector<ParsedBookmark> items;
  const ItemSink collect = [&items](ParsedBookmark&& item) { items.push_back(std::move(item)); };
  MessageReader reader(trace, collect, sent.size());
  // In pieces, as they arrive.
  for (std::size_t at = 0; at < sent.size(); at += 7) {
    if (!reader.feed(std::string_view(sent).substr(at, 7))) std::abort();
  }
  if (!reader.outcome()) std::abort();
  if (!reader.outcome()->ok()) return reader.outcome()->error();
  return items;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  {
    // What arrives from a reader program that went wrong is taken in safely.
    TraceBuffer trace(-1);
    const ItemSink ignore = [](ParsedBookmark&&) {};
    MessageReader reader(trace, ignore, size);
    (void)reader.feed(text);
  }
  // The import reads only UTF-8 files.
  if (!is_valid_utf8(text)) return 0;
  TraceBuffer trace(-1);
  auto parsed = parse_bookmarks_html(text, trace, Building::common_shape_first, GeneralParse::this_process);
  TraceBuffer general_trace(-1);
  auto general = parse_bookmarks_html(text, general_trace, Building::general_only, GeneralParse::this_process);
  if (parsed.ok() != general.ok() || trace.text() != general_trace.text()) std::abort();
  if (parsed.ok() ? *parsed != *general : parsed.error() != general.error()) std::abort();
  TraceBuffer sent_trace(-1);
  auto sent = read_through_messages(text, sent_trace);
  if (sent.ok() != general.ok() || sent_trace.text() != general_trace.text()) std::abort();
  if (sent.ok() ? *sent != *general : sent.error() != general.error()) std::abort();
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
