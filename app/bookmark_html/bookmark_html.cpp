#include "app/bookmark_html/bookmark_html.h"

#include <algorithm>
#include <charconv>

#include "app/bookmark_html/html_document.h"
#include "shared/util/text.h"
#include "shared/util/time.h"

namespace tessaravine::app::html {

namespace {

// Elements that the parser keeps open inside each other before gumbo sees
// them: past these depths its tree building slows down with the square of
// the depth, so deeper files are refused up front.
constexpr int kMaxDlDepth = kMaxFolderDepth + 1;  // the top-level list and one per folder level
constexpr int kMaxElementDepth = 4096;

const std::string kFoldersTooDeep = fmt::format("The file nests folders more than {} levels deep", kMaxFolderDepth);

char lower_ascii(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

bool is_name_char(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
}

// Start tags that don't add a level that stays open: void elements, and
// those the tree building closes by themselves (the next DT ends a DT).
bool opens_no_level(std::string_view name) {
  static constexpr std::string_view kNames[] = {
      "a",   "area", "base",  "br",    "col",  "dd",     "dt",    "embed", "hr",    "img",   "input", "li",
      "link", "meta", "option", "p",   "param", "source", "td",   "th",    "tr",    "track", "wbr",   "html",
      "head", "body", "tbody", "thead", "tfoot", "optgroup", "keygen", "image"};
  return std::find(std::begin(kNames), std::end(kNames), name) != std::end(kNames);
}

// A quick look at the tags, without building anything: how deep DL and
// other elements nest.
std::optional<std::string> nesting_failure(std::string_view text) {
  int dl_depth = 0;
  int depth = 0;
  std::size_t pos = 0;
  char name[16];
  while ((pos = text.find('<', pos)) != std::string_view::npos) {
    ++pos;
    if (text.substr(pos, 3) == "!--") {
      pos = text.find("-->", pos + 3);
      if (pos == std::string_view::npos) break;
      continue;
    }
    bool closing = pos < text.size() && text[pos] == '/';
    if (closing) ++pos;
    if (pos >= text.size() || !is_name_char(text[pos]) || (text[pos] >= '0' && text[pos] <= '9')) continue;
    std::size_t length = 0;
    while (pos < text.size() && is_name_char(text[pos])) {
      if (length < sizeof name) name[length] = lower_ascii(text[pos]);
      ++length;
      ++pos;
    }
    std::size_t end = text.find('>', pos);
    bool self_closing = end != std::string_view::npos && end > 0 && text[end - 1] == '/';
    std::string_view tag(name, std::min(length, sizeof name));
    if (length > sizeof name) tag = "unknown-long-name";
    if (tag == "dl") {
      dl_depth = closing ? std::max(0, dl_depth - 1) : dl_depth + 1;
      if (dl_depth > kMaxDlDepth) return kFoldersTooDeep;
    }
    if (opens_no_level(tag)) continue;
    if (closing) {
      depth = std::max(0, depth - 1);
    } else if (!self_closing && ++depth > kMaxElementDepth) {
      return fmt::format("The file nests elements more than {} levels deep", kMaxElementDepth);
    }
  }
  return std::nullopt;
}

bool contains_dl_tag(std::string_view text) {
  for (std::size_t pos = text.find('<'); pos != std::string_view::npos; pos = text.find('<', pos + 1)) {
    if (pos + 3 > text.size()) break;
    if (lower_ascii(text[pos + 1]) == 'd' && lower_ascii(text[pos + 2]) == 'l') return true;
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

std::optional<std::string> owned(std::optional<std::string_view> value) {
  if (!value) return std::nullopt;
  return std::string(*value);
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
      trace_.line("[DEBUG] {}  child: <{}>", indent, child.name());
      if (!child.is("dt")) continue;
      ++dt_seen;
      auto item = parse_dt_item(child, depth);
      if (!item.ok()) return std::move(item).error();
      if (!*item) continue;
      ParsedBookmark& parsed = **item;
      trace_.line("[DEBUG] {}  -> parsed item: {} (is_folder: {}, children: {})", indent, parsed.title,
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
      if (parent && parent.is_element()) parent_name = parent.name();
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
    Node head;
    for (std::size_t i = 0, n = dt.child_count(); i < n && !head; ++i) {
      Node child = dt.child(i);
      if (child.is("a") || child.is("h3")) head = child;
    }
    if (!head) return std::optional<ParsedBookmark>();
    const std::string indent(static_cast<std::size_t>(depth) * 2, ' ');
    ParsedBookmark item;
    item.title = std::string(trim_white_space(head.descendant_text()));
    item.add_date = read_add_date(head.attribute("add_date"));

    if (head.is("a")) {
      item.url = owned(head.attribute("href"));
      item.icon = owned(head.attribute("icon"));
      trace_.line("[DEBUG] {}  Found <A>: title='{}', url={}", indent, item.title, debug_optional(item.url));
      if (!item.url && item.title.empty()) return std::optional<ParsedBookmark>();
      if (item.title.empty()) item.title = *item.url;
      return std::optional<ParsedBookmark>(std::move(item));
    }

    item.is_folder = true;
    trace_.line("[DEBUG] {}  Found <H3> folder: '{}'", indent, item.title);
    if (item.title.empty()) return std::optional<ParsedBookmark>();
    auto children = find_nested_dl(dt, depth);
    if (!children.ok()) return std::move(children).error();
    item.children = std::move(*children);
    trace_.line("[DEBUG] {}  Folder '{}' has {} children", indent, item.title, item.children.size());
    return std::optional<ParsedBookmark>(std::move(item));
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
      trace_.line("[DEBUG] {}  Sibling {}: <{}>", indent, walked, sibling.name());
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

// The guess: a scanner for the usual layout only. Anything it is not sure
// the parser reads the same way ends the guess.
class Guesser {
 public:
  explicit Guesser(std::string_view text) : text_(text) {}

  void run(const GuessSink& take) {
    if (find_first_list()) list(0, take);
  }

 private:
  // One start or end tag; only the attributes an item uses are kept.
  struct Tag {
    char name[8] = {};
    bool closing = false;
    std::optional<std::string> href, icon, add_date;
    bool is(std::string_view wanted) const { return std::string_view(name) == wanted; }
  };

  static bool is_space(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\f' || c == '\r'; }
  static bool is_alpha(char c) { return is_name_char(c) && !(c >= '0' && c <= '9'); }

  void skip_space() {
    while (pos_ < text_.size() && is_space(text_[pos_])) ++pos_;
  }

  // Past the first DL start tag outside comments. Only that tag is read
  // whole: every step moves on, so no text is scanned twice.
  bool find_first_list() {
    for (;;) {
      pos_ = text_.find('<', pos_);
      if (pos_ == std::string_view::npos) return false;
      if (text_.substr(pos_, 4) == "<!--") {
        pos_ = text_.find("-->", pos_ + 4);
        if (pos_ == std::string_view::npos) return false;
        continue;
      }
      const bool dl = pos_ + 3 < text_.size() && lower_ascii(text_[pos_ + 1]) == 'd' &&
                      lower_ascii(text_[pos_ + 2]) == 'l' &&
                      (is_space(text_[pos_ + 3]) || text_[pos_ + 3] == '>');
      if (!dl) {
        ++pos_;
        continue;
      }
      Tag tag;
      return read_tag(tag);
    }
  }

  // Appends one character reference at pos_ (just past '&'), or fails.
  // In attribute values "&name=" stays as it is, as in query strings.
  bool read_reference(std::string& out, bool in_attribute) {
    if (pos_ < text_.size() && text_[pos_] == '#') {
      std::size_t at = pos_ + 1;
      const bool hex = at < text_.size() && (text_[at] == 'x' || text_[at] == 'X');
      if (hex) ++at;
      std::uint32_t value = 0;
      std::size_t digits = 0;
      for (; at < text_.size() && digits < 7; ++at, ++digits) {
        const int digit = hex_digit_value(text_[at]);
        if (digit < 0 || (!hex && digit > 9)) break;
        value = value * (hex ? 16 : 10) + static_cast<std::uint32_t>(digit);
      }
      if (digits == 0 || at >= text_.size() || text_[at] != ';') return false;
      // Characters the parser takes as they are, nothing it replaces.
      const bool plain = (value >= 0x20 && value <= 0x7E) || (value >= 0xA0 && value <= 0xD7FF) ||
                         (value >= 0xE000 && value <= 0xFDCF) || (value >= 0xFDF0 && value <= 0xFFFD) ||
                         (value >= 0x10000 && value <= 0x10FFFF && (value & 0xFFFE) != 0xFFFE);
      if (!plain) return false;
      append_utf8(out, value);
      pos_ = at + 1;
      return true;
    }
    std::size_t end = pos_;
    while (end < text_.size() && is_name_char(text_[end])) ++end;
    if (end == pos_) {
      out += '&';
      return true;
    }
    const std::string_view name = text_.substr(pos_, end - pos_);
    if (end < text_.size() && text_[end] == ';') {
      static constexpr std::pair<std::string_view, std::string_view> kKnown[] = {
          {"amp", "&"}, {"lt", "<"}, {"gt", ">"}, {"quot", "\""}, {"apos", "'"}, {"nbsp", "\u00a0"}};
      for (const auto& [known, value] : kKnown) {
        if (name == known) {
          out += value;
          pos_ = end + 1;
          return true;
        }
      }
      return false;
    }
    if (in_attribute && end < text_.size() && text_[end] == '=') {
      out += '&';
      out += name;
      pos_ = end;
      return true;
    }
    return false;
  }

  // Text up to `stop` (not included), references decoded; fails on what
  // the parser would change otherwise (carriage returns, NUL).
  bool read_text(std::string& out, char stop, bool in_attribute) {
    for (;;) {
      std::size_t end = pos_;
      while (end < text_.size()) {
        const char c = text_[end];
        if (c == stop || c == '&' || c == '\r' || c == '\0' || (!in_attribute && c == '<')) break;
        ++end;
      }
      if (end >= text_.size()) return false;
      out.append(text_.substr(pos_, end - pos_));
      pos_ = end;
      const char c = text_[pos_];
      if (c == stop) return true;
      if (c != '&') return false;
      ++pos_;
      if (!read_reference(out, in_attribute)) return false;
    }
  }

  // The tag at pos_ ('<'); pos_ ends past its '>'.
  bool read_tag(Tag& tag) {
    if (pos_ >= text_.size() || text_[pos_] != '<') return false;
    ++pos_;
    tag.closing = pos_ < text_.size() && text_[pos_] == '/';
    if (tag.closing) ++pos_;
    std::size_t length = 0;
    while (pos_ < text_.size() && is_name_char(text_[pos_])) {
      if (length == 0 && !is_alpha(text_[pos_])) return false;
      if (length + 1 >= sizeof tag.name) return false;
      tag.name[length++] = lower_ascii(text_[pos_++]);
    }
    if (length == 0) return false;
    for (;;) {
      skip_space();
      if (pos_ >= text_.size()) return false;
      if (text_[pos_] == '>') {
        ++pos_;
        return true;
      }
      if (tag.closing) return false;
      const std::size_t name_start = pos_;
      while (pos_ < text_.size() && (is_name_char(text_[pos_]) || text_[pos_] == '_' || text_[pos_] == '-')) ++pos_;
      if (pos_ == name_start) return false;
      char name[16] = {};
      const std::size_t name_length = std::min(pos_ - name_start, sizeof name - 1);
      for (std::size_t i = 0; i < name_length; ++i) name[i] = lower_ascii(text_[name_start + i]);
      const std::string_view attribute = pos_ - name_start < sizeof name ? std::string_view(name) : "";
      std::optional<std::string>* slot = attribute == "href"       ? &tag.href
                                         : attribute == "icon"     ? &tag.icon
                                         : attribute == "add_date" ? &tag.add_date
                                                                   : nullptr;
      // The first of repeated attributes counts.
      if (slot != nullptr && slot->has_value()) slot = nullptr;
      std::string value;
      skip_space();
      if (pos_ < text_.size() && text_[pos_] == '=') {
        ++pos_;
        skip_space();
        if (pos_ >= text_.size()) return false;
        const char quote = text_[pos_];
        if (quote != '"' && quote != '\'') return false;
        ++pos_;
        if (!read_text(value, quote, true)) return false;
        ++pos_;
      }
      if (slot != nullptr) *slot = std::move(value);
    }
  }

  // A tag that must come next, whitespace allowed before it.
  bool expect(Tag& tag) {
    skip_space();
    return read_tag(tag);
  }

  // The items of a list whose start tag has been read, up to its end tag.
  template <class Keep>
  bool list(int depth, Keep&& keep) {
    if (depth > kMaxFolderDepth) return false;
    std::size_t items = 0, kept = 0;
    for (;;) {
      skip_space();
      Tag tag;
      if (!read_tag(tag)) return false;
      if (tag.is("p") || tag.is("hr") || (tag.closing && tag.is("dt"))) continue;
      if (tag.closing && tag.is("dl")) return items == 0 || kept > 0;
      if (tag.closing) return false;
      if (tag.is("dd")) {
        // A description: text only, up to the next tag.
        pos_ = text_.find('<', pos_);
        if (pos_ == std::string_view::npos) return false;
        continue;
      }
      if (!tag.is("dt")) return false;
      ++items;
      std::optional<ParsedBookmark> item;
      if (!read_item(depth, item)) return false;
      if (!item) continue;
      ++kept;
      if (!keep(std::move(*item))) return false;
    }
  }

  bool read_item(int depth, std::optional<ParsedBookmark>& out) {
    Tag head;
    if (!expect(head) || head.closing || !(head.is("a") || head.is("h3"))) return false;
    ParsedBookmark item;
    std::string title;
    if (!read_text(title, '<', false)) return false;
    Tag end;
    if (!read_tag(end) || !end.closing || !end.is(head.name)) return false;
    item.title = std::string(trim_white_space(title));
    if (head.add_date) item.add_date = read_add_date(std::string_view(*head.add_date));
    if (head.is("a")) {
      item.url = std::move(head.href);
      item.icon = std::move(head.icon);
      if (!item.url && item.title.empty()) return true;
      if (item.title.empty()) item.title = *item.url;
      out = std::move(item);
      return true;
    }
    item.is_folder = true;
    if (item.title.empty()) return false;
    // The folder's list follows, or the next item or the end of this list;
    // a description may come first (the parser then puts the list inside
    // it, where the reading finds it all the same).
    skip_space();
    std::size_t at = pos_;
    Tag next;
    if (!read_tag(next)) return false;
    if (!next.closing && next.is("dd")) {
      at = text_.find('<', pos_);
      if (at == std::string_view::npos) return false;
      pos_ = at;
      next = Tag();
      if (!read_tag(next)) return false;
    }
    if (!next.closing && next.is("dl")) {
      if (!list(depth + 1, [&](ParsedBookmark&& child) {
            item.children.push_back(std::move(child));
            return true;
          })) {
        return false;
      }
    } else if ((!next.closing && next.is("dt")) || (next.closing && next.is("dl"))) {
      pos_ = at;
    } else {
      return false;
    }
    out = std::move(item);
    return true;
  }

  std::string_view text_;
  std::size_t pos_ = 0;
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
      case '&': entity = "&amp;"; break;
      case '<': entity = "&lt;"; break;
      case '>': entity = "&gt;"; break;
      case '"': entity = "&quot;"; break;
      case '\'': entity = "&#39;"; break;
      default: continue;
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

}  // namespace

Result<void, std::string> read_bookmarks_html(std::string_view text, TraceBuffer& trace, const ItemSink& take) {
  // A document without a "<dl" tag has no DL element: no need to build it.
  if (!contains_dl_tag(text)) return std::string("No <DL> element found in the document");
  if (auto failure = nesting_failure(text)) return *failure;
  Document document(text);
  Node root = document.root().first_descendant("dl");
  if (!root) return std::string("No <DL> element found in the document");

  trace.line("[DEBUG] Root DL found, analyzing children...");
  for (std::size_t i = 0, n = root.child_count(); i < n; ++i) {
    Node child = root.child(i);
    if (child.kind() == NodeKind::text) {
      std::string_view trimmed = trim_white_space(child.text());
      if (!trimmed.empty()) trace.line("[DEBUG] Child {}: TEXT '{}'", i, trimmed);
    } else if (child.is_element()) {
      trace.line("[DEBUG] Child {}: <{}> ", i, child.name());
    }
  }
  Reader reader(trace, document.root().count_descendants("dt"), &take);
  if (auto read = reader.parse_dl_element(root, 0); !read.ok()) return std::move(read).error();
  return {};
}

void guess_bookmarks_html(std::string_view text, const GuessSink& take) { Guesser(text).run(take); }

Result<std::vector<ParsedBookmark>, std::string> parse_bookmarks_html(std::string_view text, TraceBuffer& trace) {
  std::vector<ParsedBookmark> items;
  const ItemSink collect = [&](ParsedBookmark&& item) { items.push_back(std::move(item)); };
  if (auto read = read_bookmarks_html(text, trace, collect); !read.ok()) return std::move(read).error();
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
