#include "app/bookmark_html/bookmark_html.h"

#include <algorithm>
#include <charconv>

#include "app/bookmark_html/html_document.h"
#include "app/bookmark_html/reader_process.h"
#include "shared/util/text.h"
#include "shared/util/time.h"

namespace tessaravine::app::html {

namespace {

// The top-level list and one per folder level.
constexpr std::size_t kMaxDlDepth = kMaxFolderDepth + 1;

const std::string kFoldersTooDeep = fmt::format("The file nests folders more than {} levels deep", kMaxFolderDepth);

bool contains_dl_tag(std::string_view text) {
  for (std::size_t pos = text.find('<'); pos != std::string_view::npos; pos = text.find('<', pos + 1)) {
    if (pos + 3 > text.size()) break;
    if (ascii_lower(text[pos + 1]) == 'd' && ascii_lower(text[pos + 2]) == 'l') return true;
  }
  return false;
}

// ADD_DATE: an optional sign and one or more digits, in the signed 64-bit range.
std::optional<std::int64_t> read_add_date(std::optional<std::string_view> value) {
  if (!value || value->empty()) return std::nullopt;
  std::string_view digits = *value;
  if (digits.front() == '+' || digits.front() == '-') digits.remove_prefix(1);
  if (digits.empty() || !std::all_of(digits.begin(), digits.end(), [](char c) { return c >= '0' && c <= '9'; })) {
    return std::nullopt;
  }
  // from_chars takes a minus sign but no plus sign.
  std::string_view number = value->front() == '-' ? *value : digits;
  std::int64_t out = 0;
  auto [end, error] = std::from_chars(number.data(), number.data() + number.size(), out);
  if (error != std::errc() || end != number.data() + number.size()) return std::nullopt;
  return out;
}

// A text of the file as stored: UTF-8 always. gumbo turns a numeric
// reference past the last code point into bytes that are none; those become
// U+FFFD, as the rest of the app shows ill-formed text.
std::string stored_text(std::string_view text) { return is_valid_utf8(text) ? std::string(text) : utf8_lossy(text); }

std::optional<std::string> owned(std::optional<std::string_view> value) {
  if (!value) return std::nullopt;
  return stored_text(*value);
}

using Items = std::vector<ParsedBookmark>;
using ParseResult = Result<Items, std::string>;

class Reader {
 public:
  // With `take`, the top-level items go there as each is complete instead
  // of into the returned list.
  Reader(TraceBuffer& trace, std::size_t dt_elements, const ItemSink* take = nullptr)
      : trace_(trace), budget_(dt_elements * 16 + 1024), take_(take) {}

  ParseResult parse_dl_element(Node dl, int depth) {
    if (depth > kMaxFolderDepth) return kFoldersTooDeep;
    const std::string indent(static_cast<std::size_t>(depth) * 2, ' ');
    trace_.line("[DEBUG] {}parse_dl_element at depth {}", indent, depth);
    Items items;
    std::size_t kept = 0;
    auto keep = [&](ParsedBookmark&& item) {
      ++kept;
      if (depth == 0 && take_ != nullptr) {
        (*take_)(std::move(item));
      } else {
        items.push_back(std::move(item));
      }
    };
    std::size_t dt_children = 0;
    for (std::size_t i = 0, n = dl.child_count(); i < n; ++i) dt_children += dl.child(i).is("dt") ? 1 : 0;
    items.reserve(dt_children);
    std::size_t dt_seen = 0;
    for (std::size_t i = 0, n = dl.child_count(); i < n; ++i) {
      Node child = dl.child(i);
      if (!child.is_element()) continue;
      trace_.line("[DEBUG] {}  child: <{}>", indent, shortened(child.name()));
      if (!child.is("dt")) continue;
      ++dt_seen;
      auto item = parse_dt_item(child, depth);
      if (!item.ok()) return std::move(item).error();
      if (!*item) continue;
      ParsedBookmark& parsed = **item;
      trace_.line("[DEBUG] {}  -> parsed item: {} (is_folder: {}, children: {})", indent, shortened(parsed.title),
                  parsed.is_folder, parsed.children.size());
      keep(std::move(parsed));
    }
    trace_.line("[DEBUG] {}  found {} DT children, parsed {} items", indent, dt_seen, kept);
    if (kept > 0) return items;

    // Files that wrap their items in other elements: every DT below whose
    // parent is a DL, at any depth.
    trace_.line("[DEBUG] {}  No direct DT children, trying selector...", indent);
    std::size_t found = 0;
    for (Node dt : dl.descendants("dt")) {
      Node parent = dt.parent();
      std::optional<std::string> parent_name;
      if (parent && parent.is_element()) parent_name = shortened(parent.name());
      trace_.line("[DEBUG] {}  DT parent: {}", indent, debug_optional(parent_name));
      if (parent_name != "dl") continue;
      auto item = parse_dt_item(dt, depth);
      if (!item.ok()) return std::move(item).error();
      if (!*item) continue;
      keep(std::move(**item));
      ++found;
    }
    trace_.line("[DEBUG] {}  selector found {} items", indent, found);
    return items;
  }

 private:
  Result<std::optional<ParsedBookmark>, std::string> parse_dt_item(Node dt, int depth) {
    // The fallback can read a DT once per enclosing list; this bounds the
    // work a file made to repeat itself can cause.
    if (budget_ == 0) return std::string("The file repeats its items too often to import");
    --budget_;
    // A DT the parse kept bare held one link.
    if (std::optional<PrunedLink> link = dt.pruned_link()) {
      return read_link(depth, link->title, link->add_date, link->href, link->icon);
    }
    Node head;
    for (std::size_t i = 0, n = dt.child_count(); i < n && !head; ++i) {
      Node child = dt.child(i);
      if (child.is("a") || child.is("h3")) head = child;
    }
    if (!head) return std::optional<ParsedBookmark>();
    if (head.is("a")) {
      return read_link(depth, head.descendant_text(), head.attribute("add_date"), head.attribute("href"),
                       head.attribute("icon"));
    }
    const std::string indent(static_cast<std::size_t>(depth) * 2, ' ');
    ParsedBookmark item;
    item.title = stored_text(trim_white_space(head.descendant_text()));
    item.add_date = read_add_date(head.attribute("add_date"));
    item.is_folder = true;
    // An untitled folder is kept with its items: the app makes and exports such folders.
    trace_.line("[DEBUG] {}  Found <H3> folder: '{}'", indent, shortened(item.title));
    auto children = find_nested_dl(dt, depth);
    if (!children.ok()) return std::move(children).error();
    item.children = std::move(*children);
    trace_.line("[DEBUG] {}  Folder '{}' has {} children", indent, shortened(item.title), item.children.size());
    return std::optional<ParsedBookmark>(std::move(item));
  }

  // A link's item from its text and attributes; none without a title and URL.
  std::optional<ParsedBookmark> read_link(int depth, std::string_view text, std::optional<std::string_view> add_date,
                                          std::optional<std::string_view> href, std::optional<std::string_view> icon) {
    const std::string indent(static_cast<std::size_t>(depth) * 2, ' ');
    ParsedBookmark item;
    item.title = stored_text(trim_white_space(text));
    item.add_date = read_add_date(add_date);
    item.url = owned(href);
    item.icon = owned(icon);
    trace_.line("[DEBUG] {}  Found <A>: title='{}', url={}", indent, shortened(item.title),
                debug_optional(item.url ? std::optional<std::string>(shortened(*item.url)) : std::nullopt));
    if (!item.url && item.title.empty()) return std::nullopt;
    if (item.title.empty()) item.title = *item.url;
    return item;
  }

  ParseResult find_nested_dl(Node dt, int depth) {
    const std::string indent(static_cast<std::size_t>(depth + 1) * 2, ' ');
    trace_.line("[DEBUG] {}find_nested_dl: checking for nested DL...", indent);
    if (Node dl = dt.first_descendant("dl")) {
      trace_.line("[DEBUG] {}  Found DL inside DT", indent);
      return parse_dl_element(dl, depth + 1);
    }
    trace_.line("[DEBUG] {}  No DL inside DT, checking siblings...", indent);
    std::size_t walked = 0;
    for (Node sibling = dt.next_sibling(); sibling; sibling = sibling.next_sibling()) {
      ++walked;
      if (!sibling.is_element()) continue;
      trace_.line("[DEBUG] {}  Sibling {}: <{}>", indent, walked, shortened(sibling.name()));
      // A folder's description (DD) closes its DT, and the parser then puts
      // the folder's DL inside the DD: that DL holds the folder's items.
      Node dl = sibling.is("dl") ? sibling : sibling.is("dd") ? sibling.first_descendant("dl") : Node();
      if (dl) {
        trace_.line("[DEBUG] {}  Found sibling DL!", indent);
        return parse_dl_element(dl, depth + 1);
      }
      if (sibling.is("dt")) {
        trace_.line("[DEBUG] {}  Hit next DT, stopping search", indent);
        break;
      }
    }
    trace_.line("[DEBUG] {}  No nested DL found after {} siblings", indent, walked);
    return Items();
  }

  TraceBuffer& trace_;
  std::size_t budget_;
  const ItemSink* take_;
};

void count_parsed(const Items& items, std::pair<std::uint32_t, std::uint32_t>& counts) {
  for (const auto& item : items) {
    if (item.is_folder) {
      ++counts.second;
      count_parsed(item.children, counts);
    } else {
      ++counts.first;
    }
  }
}

// The written date: the add date, else the created time, else 0.
std::int64_t export_date(const Bookmark& bookmark) {
  if (bookmark.add_date) return *bookmark.add_date;
  return parse_rfc3339_seconds(bookmark.created_at).value_or(0);
}

void append_escaped(std::string& out, std::string_view text) {
  std::size_t start = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    std::string_view entity;
    switch (text[i]) {
      case '&':
        entity = "&amp;";
        break;
      case '<':
        entity = "&lt;";
        break;
      case '>':
        entity = "&gt;";
        break;
      case '"':
        entity = "&quot;";
        break;
      case '\'':
        entity = "&#39;";
        break;
      default:
        continue;
    }
    out.append(text, start, i - start);
    out += entity;
    start = i + 1;
  }
  out.append(text, start);
}

void append_number(std::string& out, std::int64_t value) {
  char digits[24];
  auto [end, error] = std::to_chars(digits, digits + sizeof digits, value);
  out.append(digits, end);
}

void write_bookmark_items_html(std::string& out, const std::vector<BookmarkTreeNode>& items, std::size_t depth) {
  const std::string indent(depth * 4, ' ');
  for (const auto& node : items) {
    const Bookmark& item = node.bookmark;
    out += indent;
    if (item.is_folder) {
      out += "<DT><H3 ADD_DATE=\"";
      append_number(out, export_date(item));
      out += "\">";
      append_escaped(out, item.title);
      out += "</H3>\n";
      out += indent;
      out += "<DL><p>\n";
      write_bookmark_items_html(out, node.children, depth + 1);
      out += indent;
      out += "</DL><p>\n";
    } else {
      out += "<DT><A HREF=\"";
      append_escaped(out, item.url.value_or(""));
      out += "\" ADD_DATE=\"";
      append_number(out, export_date(item));
      out += "\">";
      append_escaped(out, item.title);
      out += "</A>\n";
    }
  }
}

std::size_t estimated_size(const std::vector<BookmarkTreeNode>& items, std::size_t depth) {
  std::size_t size = 0;
  for (const auto& node : items) {
    size += depth * 4 + 48 + node.bookmark.title.size() + node.bookmark.url.value_or("").size();
    if (node.bookmark.is_folder) size += depth * 8 + 20 + estimated_size(node.children, depth + 1);
  }
  return size;
}

// The items of a built document's first DL, or its refusal.
Result<void, std::string> read_document(const Document& document, TraceBuffer& trace, const ItemSink& take) {
  if (document.refusal() != Refusal::none) return refusal_text(document.refusal());
  Node root = document.root().first_descendant("dl");
  if (!root) return std::string("No <DL> element found in the document");

  trace.line("[DEBUG] Root DL found, analyzing children...");
  for (std::size_t i = 0, n = root.child_count(); i < n; ++i) {
    Node child = root.child(i);
    if (child.kind() == NodeKind::text) {
      std::string_view trimmed = trim_white_space(child.text());
      if (!trimmed.empty()) trace.line("[DEBUG] Child {}: TEXT '{}'", i, shortened(trimmed));
    } else if (child.is_element()) {
      trace.line("[DEBUG] Child {}: <{}> ", i, shortened(child.name()));
    }
  }
  Reader reader(trace, document.root().count_descendants("dt"), &take);
  if (auto read = reader.parse_dl_element(root, 0); !read.ok()) return std::move(read).error();
  return {};
}

}  // namespace

std::string shortened(std::string_view text) {
  if (text.size() <= kShownTextBytes) return std::string(text);
  // Back to the start of a character, so the text stays UTF-8.
  std::size_t cut = kShownTextBytes;
  while (cut > 0 && (static_cast<unsigned char>(text[cut]) & 0xC0) == 0x80) --cut;
  return fmt::format("{}… ({} bytes)", text.substr(0, cut), text.size());
}

std::string refusal_text(Refusal refusal) {
  switch (refusal) {
    case Refusal::too_many_lists:
      return kFoldersTooDeep;
    case Refusal::too_deep:
      return fmt::format("The file nests elements more than {} levels deep", kMaxOpenElements);
    case Refusal::foreign_too_deep:
      return fmt::format("The file nests SVG or MathML elements more than {} levels deep", kMaxForeignElements);
    case Refusal::too_complex:
      return "The file is too complex to import";
    case Refusal::unchecked:
    case Refusal::none:
      break;
  }
  return "The file could not be read safely";
}

Result<void, std::string> read_bookmarks_html(std::string_view text, TraceBuffer& trace, const ItemSink& take,
                                              Building building, GeneralParse general) {
  // A document without a "<dl" tag has no DL element: no need to build it.
  if (!contains_dl_tag(text)) return std::string("No <DL> element found in the document");
  if (building != Building::general_only) {
    Document shaped(text, kMaxDlDepth, Building::common_shape_only);
    if (shaped.built_directly()) return read_document(shaped, trace, take);
  }
  if (general == GeneralParse::reader_process) return read_in_reader_process(text, trace, take);
  return read_general_parse(text, trace, take, nullptr);
}

Result<void, std::string> read_general_parse(std::string_view text, TraceBuffer& trace, const ItemSink& take,
                                             StopParse stop) {
  Document parsed(text, kMaxDlDepth, Building::general_only, stop);
  return read_document(parsed, trace, take);
}

Result<std::vector<ParsedBookmark>, std::string> parse_bookmarks_html(std::string_view text, TraceBuffer& trace,
                                                                      Building building, GeneralParse general) {
  std::vector<ParsedBookmark> items;
  const ItemSink collect = [&](ParsedBookmark&& item) { items.push_back(std::move(item)); };
  if (auto read = read_bookmarks_html(text, trace, collect, building, general); !read.ok()) {
    return std::move(read).error();
  }
  return items;
}

std::pair<std::uint32_t, std::uint32_t> count_parsed_items(const std::vector<ParsedBookmark>& items) {
  std::pair<std::uint32_t, std::uint32_t> counts{0, 0};
  count_parsed(items, counts);
  return counts;
}

std::pair<std::uint32_t, std::uint32_t> count_parsed_items(const ParsedBookmark& item) {
  std::pair<std::uint32_t, std::uint32_t> counts{0, 0};
  if (item.is_folder) {
    counts.second = 1;
    count_parsed(item.children, counts);
  } else {
    counts.first = 1;
  }
  return counts;
}

std::string escape_html(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  append_escaped(out, text);
  return out;
}

std::string generate_bookmarks_html(const std::vector<BookmarkTreeNode>& tree) {
  std::string out;
  out.reserve(estimated_size(tree, 1) + 256);
  out +=
      "<!DOCTYPE NETSCAPE-Bookmark-file-1>\n"
      "<!-- This is an automatically generated file.\n"
      "     It will be read and overwritten.\n"
      "     DO NOT EDIT! -->\n"
      "<META HTTP-EQUIV=\"Content-Type\" CONTENT=\"text/html; charset=UTF-8\">\n"
      "<TITLE>Bookmarks</TITLE>\n"
      "<H1>Bookmarks</H1>\n"
      "<DL><p>\n";
  write_bookmark_items_html(out, tree, 1);
  out += "</DL><p>\n";
  return out;
}

std::pair<std::uint32_t, std::uint32_t> count_export_items(const std::vector<BookmarkTreeNode>& tree) {
  std::pair<std::uint32_t, std::uint32_t> counts{0, 0};
  for (const auto& node : tree) {
    if (node.bookmark.is_folder) {
      ++counts.second;
      auto inner = count_export_items(node.children);
      counts.first += inner.first;
      counts.second += inner.second;
    } else {
      ++counts.first;
    }
  }
  return counts;
}

}  // namespace tessaravine::app::html
