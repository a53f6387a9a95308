#include "app/bookmark_html/common_shape.h"

#include <gumbo.h>

#include <cstdint>
#include <cstring>
#include <iterator>
#include <string>
#include <utility>
#include <vector>

#include "app/bookmark_html/pruned_record.h"
#include "shared/util/text.h"

namespace tessaravine::app::html {

namespace {

bool is_space(char c) { return c == ' ' || c == '\n' || c == '\t' || c == '\r' || c == '\f'; }
bool is_alpha(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool is_digit(char c) { return c >= '0' && c <= '9'; }
bool is_alnum(char c) { return is_alpha(c) || is_digit(c); }

// Whether `raw` is `lower_name` in any case.
bool same_name(std::string_view raw, std::string_view lower_name) {
  if (raw.size() != lower_name.size()) return false;
  for (std::size_t i = 0; i < raw.size(); ++i) {
    if (ascii_lower(raw[i]) != lower_name[i]) return false;
  }
  return true;
}

bool has_prefix(std::string_view text, std::size_t at, std::string_view lower_prefix) {
  return at + lower_prefix.size() <= text.size() && same_name(text.substr(at, lower_prefix.size()), lower_prefix);
}

// Code points the parse reads as written: not a C1 control, not a noncharacter.
bool plain_code_point(std::uint32_t cp) {
  if (cp >= 0x80 && cp <= 0x9F) return false;
  if (cp >= 0xFDD0 && cp <= 0xFDEF) return false;
  return (cp & 0xFFFE) != 0xFFFE;
}

// Whether every byte of `text` is part of well-formed UTF-8 that the parse
// reads as written: no other control characters than tab, line feed, form
// feed and carriage return (whose line ends the decoding below turns into
// line feeds), no NUL, no C1 control, no noncharacter.
bool plain_characters(std::string_view text) {
  const auto* p = reinterpret_cast<const unsigned char*>(text.data());
  const auto* const end = p + text.size();
  constexpr std::uint64_t kOnes = 0x0101010101010101ull;
  constexpr std::uint64_t kHighs = 0x8080808080808080ull;
  while (p < end) {
    // Eight ASCII bytes at a time, none below 0x20 or 0x7F.
    while (end - p >= 8) {
      std::uint64_t word;
      std::memcpy(&word, p, 8);
      if ((word & kHighs) != 0) break;
      const std::uint64_t deletes = word ^ (0x7F * kOnes);
      if ((((word - 0x20 * kOnes) & ~word) | ((deletes - kOnes) & ~deletes)) & kHighs) break;
      p += 8;
    }
    if (p >= end) break;
    const unsigned c = *p;
    if (c < 0x80) {
      const bool allowed = c >= 0x20 ? c != 0x7F : (c == '\t' || c == '\n' || c == '\f' || c == '\r');
      if (!allowed) return false;
      ++p;
      continue;
    }
    int more = 0;
    std::uint32_t cp = 0;
    if (c >= 0xC2 && c <= 0xDF) {
      more = 1;
      cp = c & 0x1F;
    } else if (c >= 0xE0 && c <= 0xEF) {
      more = 2;
      cp = c & 0x0F;
    } else if (c >= 0xF0 && c <= 0xF4) {
      more = 3;
      cp = c & 0x07;
    } else {
      return false;
    }
    if (end - p <= more) return false;
    for (int i = 1; i <= more; ++i) {
      if ((p[i] & 0xC0) != 0x80) return false;
      cp = (cp << 6) | (p[i] & 0x3F);
    }
    const bool overlong = (more == 2 && cp < 0x800) || (more == 3 && cp < 0x10000);
    if (overlong || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF) || !plain_code_point(cp)) return false;
    p += more + 1;
  }
  return true;
}

// HTML 4's Latin-1 references, in the order of their code points from
// U+00A0 on.
constexpr std::string_view kLatin1References[] = {
    "nbsp",   "iexcl",  "cent",   "pound",  "curren", "yen",    "brvbar", "sect",   "uml",    "copy",   "ordf",
    "laquo",  "not",    "shy",    "reg",    "macr",   "deg",    "plusmn", "sup2",   "sup3",   "acute",  "micro",
    "para",   "middot", "cedil",  "sup1",   "ordm",   "raquo",  "frac14", "frac12", "frac34", "iquest", "Agrave",
    "Aacute", "Acirc",  "Atilde", "Auml",   "Aring",  "AElig",  "Ccedil", "Egrave", "Eacute", "Ecirc",  "Euml",
    "Igrave", "Iacute", "Icirc",  "Iuml",   "ETH",    "Ntilde", "Ograve", "Oacute", "Ocirc",  "Otilde", "Ouml",
    "times",  "Oslash", "Ugrave", "Uacute", "Ucirc",  "Uuml",   "Yacute", "THORN",  "szlig",  "agrave", "aacute",
    "acirc",  "atilde", "auml",   "aring",  "aelig",  "ccedil", "egrave", "eacute", "ecirc",  "euml",   "igrave",
    "iacute", "icirc",  "iuml",   "eth",    "ntilde", "ograve", "oacute", "ocirc",  "otilde", "ouml",   "divide",
    "oslash", "ugrave", "uacute", "ucirc",  "uuml",   "yacute", "thorn",  "yuml"};

// The other references HTML still reads without a semicolon, as those.
constexpr std::pair<std::string_view, char> kAsciiReferences[] = {
    {"amp", '&'}, {"lt", '<'}, {"gt", '>'}, {"quot", '"'}, {"AMP", '&'}, {"LT", '<'}, {"GT", '>'}, {"QUOT", '"'}};

// The code point of a reference HTML also reads without a semicolon; 0
// for any other name.
std::uint32_t legacy_reference(std::string_view name) {
  for (const auto& [ascii, c] : kAsciiReferences) {
    if (name == ascii) return static_cast<unsigned char>(c);
  }
  if (name == "COPY") return 0xA9;
  if (name == "REG") return 0xAE;
  for (std::size_t i = 0; i < std::size(kLatin1References); ++i) {
    if (name == kLatin1References[i]) return static_cast<std::uint32_t>(0xA0 + i);
  }
  return 0;
}

// The longest such name that `run` starts with; empty when none does.
std::string_view legacy_prefix(std::string_view run) {
  std::string_view longest;
  for (std::size_t size = 1; size <= run.size() && size <= 6; ++size) {
    if (legacy_reference(run.substr(0, size)) != 0) longest = run.substr(0, size);
  }
  return longest;
}

// A numeric reference at `raw[at]` (just after "&#"), with its semicolon
// and a value the parse keeps as it is: its end and value, or none.
bool numeric_reference(std::string_view raw, std::size_t& at, std::uint32_t& value) {
  const bool hex = at < raw.size() && (raw[at] == 'x' || raw[at] == 'X');
  if (hex) ++at;
  value = 0;
  std::size_t digits = 0;
  for (; at < raw.size() && digits <= 8; ++at, ++digits) {
    const char c = raw[at];
    int digit = -1;
    if (is_digit(c)) {
      digit = c - '0';
    } else if (hex && ascii_lower(c) >= 'a' && ascii_lower(c) <= 'f') {
      digit = ascii_lower(c) - 'a' + 10;
    }
    if (digit < 0) break;
    value = value * (hex ? 16 : 10) + static_cast<std::uint32_t>(digit);
  }
  if (digits == 0 || digits > 8 || at >= raw.size() || raw[at] != ';') return false;
  ++at;
  if (value >= 0x20 && value <= 0x7E) return true;
  return value >= 0xA0 && value <= 0x10FFFF && !(value >= 0xD800 && value <= 0xDFFF) && plain_code_point(value);
}

// Appends `raw` as the parse reads it: line ends as line feeds, character
// references decoded. False at a reference read in a way this builder
// leaves to the general parse.
bool decode(std::string_view raw, bool in_attribute, std::string& out) {
  std::size_t i = 0;
  while (i < raw.size()) {
    const char c = raw[i];
    if (c == '\r') {
      out += '\n';
      i += (i + 1 < raw.size() && raw[i + 1] == '\n') ? 2 : 1;
      continue;
    }
    if (c != '&') {
      out += c;
      ++i;
      continue;
    }
    std::size_t at = i + 1;
    if (at < raw.size() && raw[at] == '#') {
      ++at;
      std::uint32_t value = 0;
      if (!numeric_reference(raw, at, value)) return false;
      append_utf8(out, value);
      i = at;
      continue;
    }
    std::size_t run_end = at;
    while (run_end < raw.size() && is_alnum(raw[run_end])) ++run_end;
    const std::string_view run = raw.substr(at, run_end - at);
    if (!run.empty() && run_end < raw.size() && raw[run_end] == ';') {
      const std::uint32_t value = legacy_reference(run);
      if (value == 0) return false;
      append_utf8(out, value);
      i = run_end + 1;
      continue;
    }
    // Not a reference at all, or a legacy name that an attribute keeps as
    // written because a letter, a digit or "=" follows it.
    const std::string_view legacy = legacy_prefix(run);
    if (!legacy.empty()) {
      if (!in_attribute) return false;
      const bool kept = legacy.size() < run.size() || (run_end < raw.size() && raw[run_end] == '=');
      if (!kept) return false;
    }
    out += '&';
    ++i;
  }
  return true;
}

bool needs_decoding(std::string_view raw) {
  return raw.find('&') != std::string_view::npos || raw.find('\r') != std::string_view::npos;
}

// The elements of the shape; GUMBO_TAG_UNKNOWN for any other.
GumboTag known_tag(std::string_view raw) {
  switch (raw.size()) {
    case 1:
      if (same_name(raw, "a")) return GUMBO_TAG_A;
      if (same_name(raw, "p")) return GUMBO_TAG_P;
      break;
    case 2:
      if (same_name(raw, "dl")) return GUMBO_TAG_DL;
      if (same_name(raw, "dt")) return GUMBO_TAG_DT;
      if (same_name(raw, "dd")) return GUMBO_TAG_DD;
      if (same_name(raw, "h3")) return GUMBO_TAG_H3;
      if (same_name(raw, "hr")) return GUMBO_TAG_HR;
      break;
    case 4:
      if (same_name(raw, "body")) return GUMBO_TAG_BODY;
      if (same_name(raw, "html")) return GUMBO_TAG_HTML;
      break;
    default:
      break;
  }
  return GUMBO_TAG_UNKNOWN;
}

class Builder {
 public:
  Builder(std::string_view text, TreeMemory memory, std::size_t memory_budget)
      : text_(text), memory_(memory), memory_budget_(memory_budget) {}

  GumboOutput* build() {
    if (!plain_characters(text_) || !read_prelude()) return nullptr;
    GumboNode* document = new_node(GUMBO_NODE_DOCUMENT);
    GumboNode* html = new_element(GUMBO_TAG_HTML);
    GumboNode* body = new_element(GUMBO_TAG_BODY);
    append(document, html);
    append(html, body);
    open_ = {{html, GUMBO_TAG_HTML}, {body, GUMBO_TAG_BODY}};
    while (pos_ < text_.size()) {
      const void* found = std::memchr(text_.data() + pos_, '<', text_.size() - pos_);
      const std::size_t lt = found ? static_cast<const char*>(found) - text_.data() : text_.size();
      if (lt > pos_ && !add_text(text_.substr(pos_, lt - pos_))) return nullptr;
      if (lt == text_.size()) break;
      Tag tag;
      if (!read_tag(lt, tag) || !within_budget()) return nullptr;
      if (!(tag.end ? end_tag(tag) : start_tag(tag))) return nullptr;
      pos_ = tag.next;
    }
    // The end of the file leaves the draft DT, if any, as it stands.
    while (open_.size() > 2) {
      if (!pop()) return nullptr;
    }
    if (!within_budget()) return nullptr;
    auto* output = static_cast<GumboOutput*>(take(sizeof(GumboOutput)));
    std::memset(output, 0, sizeof(GumboOutput));
    output->document = document;
    output->root = html;
    return output;
  }

 private:
  struct Attribute {
    std::string_view name;   // as written
    std::string_view value;  // as written, between its quotes
  };
  struct Tag {
    bool end = false;
    std::string_view name;
    std::size_t next = 0;  // just past the tag
  };
  // An open element; the link of the draft DT has no node yet.
  struct Open {
    GumboNode* node;
    GumboTag tag;
  };
  // The DT being read, while it may still turn out to hold one link of
  // text only: its parts are kept as written until it closes.
  struct Draft {
    enum class State { none, fresh, in_link, after_link };
    State state = State::none;
    GumboNode* dt = nullptr;
    std::string_view before, title, after;
    std::vector<Attribute> attributes;
  };

  // Deeper than this the general parse decides. Within it, the work that
  // parse counts for any file of these elements (under two allocations per
  // byte, each counted at the depth) stays well under its budget
  // (parse_limits.h), so both read the file alike.
  static constexpr std::size_t kMostOpen = 48;

  // Memory for the tree, counted: a file of tiny elements fails at the
  // next tag past the budget, so it costs no more than the general parse
  // would let it.
  void* take(std::size_t size) {
    taken_ += size + 8;
    return memory_.take(memory_.owner, size);
  }

  bool within_budget() const { return taken_ <= memory_budget_; }

  Open& current() { return open_.back(); }
  bool current_is(GumboTag tag) const { return open_.back().tag == tag; }
  bool in_list_item_or_list() const {
    const GumboTag tag = open_.back().tag;
    return tag == GUMBO_TAG_DL || tag == GUMBO_TAG_DT || tag == GUMBO_TAG_DD;
  }

  // ---- Reading ----

  // The tag at `at`: a start tag with its attributes in `attributes_`, or
  // an end tag without any. False for anything else, a self-closing tag, an
  // unquoted value or an odd attribute name.
  bool read_tag(std::size_t at, Tag& tag) {
    const std::size_t n = text_.size();
    std::size_t i = at + 1;
    if (i < n && text_[i] == '/') {
      tag.end = true;
      ++i;
    }
    if (i >= n || !is_alpha(text_[i])) return false;
    const std::size_t name_start = i;
    while (i < n && !is_space(text_[i]) && text_[i] != '/' && text_[i] != '>') ++i;
    tag.name = text_.substr(name_start, i - name_start);
    attributes_.clear();
    for (;;) {
      while (i < n && is_space(text_[i])) ++i;
      if (i >= n) return false;
      if (text_[i] == '>') {
        tag.next = i + 1;
        return true;
      }
      if (tag.end) return false;
      const std::size_t attribute_start = i;
      while (i < n && (is_alnum(text_[i]) || text_[i] == '_' || text_[i] == '-' || text_[i] == ':')) ++i;
      if (i == attribute_start || i >= n || !(is_space(text_[i]) || text_[i] == '=' || text_[i] == '>')) {
        return false;
      }
      Attribute attribute{text_.substr(attribute_start, i - attribute_start), {}};
      std::size_t after = i;
      while (after < n && is_space(text_[after])) ++after;
      if (after < n && text_[after] == '=') {
        ++after;
        while (after < n && is_space(text_[after])) ++after;
        if (after >= n || (text_[after] != '"' && text_[after] != '\'')) return false;
        const std::size_t close = text_.find(text_[after], after + 1);
        if (close == std::string_view::npos) return false;
        attribute.value = text_.substr(after + 1, close - after - 1);
        i = close + 1;
      }
      attributes_.push_back(attribute);
    }
  }

  // Everything before the first DL: blanks, comments, the DOCTYPE, META,
  // TITLE and H1. Leaves `pos_` at the DL's tag.
  bool read_prelude() {
    const std::size_t n = text_.size();
    std::size_t i = 0;
    for (;;) {
      while (i < n && is_space(text_[i])) ++i;
      if (i >= n || text_[i] != '<') return false;
      if (text_.compare(i, 4, "<!--") == 0) {
        const std::size_t body = i + 4;
        if (text_.compare(body, 1, ">") == 0 || text_.compare(body, 2, "->") == 0) return false;
        const std::size_t close = text_.find("-->", body);
        if (close == std::string_view::npos || text_.substr(body, close - body).find("--!") != std::string_view::npos) {
          return false;
        }
        i = close + 3;
        continue;
      }
      if (has_prefix(text_, i, "<!doctype")) {
        const std::size_t close = text_.find('>', i);
        if (close == std::string_view::npos) return false;
        i = close + 1;
        continue;
      }
      Tag tag;
      if (!read_tag(i, tag)) return false;
      if (!tag.end && same_name(tag.name, "dl")) break;
      i = tag.next;
      if (same_name(tag.name, "meta")) continue;  // an end tag for it is ignored
      const std::string_view name = same_name(tag.name, "title") ? "title" : "h1";
      if (tag.end || !same_name(tag.name, name)) return false;
      // Text without tags, then its end tag.
      const std::size_t lt = text_.find('<', i);
      Tag close;
      if (lt == std::string_view::npos || !read_tag(lt, close) || !close.end || !same_name(close.name, name)) {
        return false;
      }
      i = close.next;
    }
    pos_ = i;
    return true;
  }

  // ---- Building ----

  GumboNode* new_node(GumboNodeType type) {
    auto* node = static_cast<GumboNode*>(take(sizeof(GumboNode)));
    std::memset(node, 0, sizeof(GumboNode));
    node->type = type;
    return node;
  }

  char* stored(std::string_view text) {
    auto* copy = static_cast<char*>(take(text.size() + 1));
    if (!text.empty()) std::memcpy(copy, text.data(), text.size());
    copy[text.size()] = '\0';
    return copy;
  }

  // `raw` as the parse reads it, NUL-terminated in the tree's memory.
  const char* decoded_copy(std::string_view raw, bool in_attribute) {
    if (!needs_decoding(raw)) return stored(raw);
    scratch_.clear();
    if (!decode(raw, in_attribute, scratch_)) return nullptr;
    return stored(scratch_);
  }

  GumboNode* new_element(GumboTag tag, const std::vector<Attribute>& attributes = {}) {
    GumboNode* node = new_node(GUMBO_NODE_ELEMENT);
    GumboElement& element = node->v.element;
    element.tag = tag;
    element.tag_namespace = GUMBO_NAMESPACE_HTML;
    if (attributes.empty()) return node;
    element.attributes.data = static_cast<void**>(take(attributes.size() * sizeof(void*)));
    element.attributes.capacity = static_cast<unsigned>(attributes.size());
    for (const Attribute& attribute : attributes) {
      std::string name(attribute.name);
      for (char& c : name) c = ascii_lower(c);
      // A repeated attribute is dropped.
      bool repeated = false;
      for (unsigned i = 0; i < element.attributes.length && !repeated; ++i) {
        repeated = name == static_cast<const GumboAttribute*>(element.attributes.data[i])->name;
      }
      if (repeated) continue;
      auto* kept = static_cast<GumboAttribute*>(take(sizeof(GumboAttribute)));
      std::memset(kept, 0, sizeof(GumboAttribute));
      kept->attr_namespace = GUMBO_ATTR_NAMESPACE_NONE;
      kept->name = stored(name);
      kept->original_name = {attribute.name.data(), attribute.name.size()};
      kept->value = decoded_copy(attribute.value, true);
      if (kept->value == nullptr) return nullptr;
      kept->original_value = {attribute.value.data(), attribute.value.size()};
      element.attributes.data[element.attributes.length++] = kept;
    }
    return node;
  }

  GumboNode* new_text(std::string_view raw) {
    const char* text = decoded_copy(raw, false);
    if (text == nullptr) return nullptr;
    bool blank = true;
    for (char c : raw) blank = blank && is_space(c);
    GumboNode* node = new_node(blank ? GUMBO_NODE_WHITESPACE : GUMBO_NODE_TEXT);
    node->v.text.text = text;
    node->v.text.original_text = {raw.data(), raw.size()};
    return node;
  }

  void append(GumboNode* parent, GumboNode* child) {
    GumboVector& kids = parent->type == GUMBO_NODE_DOCUMENT ? parent->v.document.children : parent->v.element.children;
    if (kids.length == kids.capacity) {
      const unsigned capacity = kids.capacity == 0 ? 4 : kids.capacity * 2;
      auto** grown = static_cast<void**>(take(capacity * sizeof(void*)));
      if (kids.length > 0) std::memcpy(grown, kids.data, kids.length * sizeof(void*));
      kids.data = grown;
      kids.capacity = capacity;
    }
    child->parent = parent;
    child->index_within_parent = kids.length;
    kids.data[kids.length++] = child;
  }

  bool push(GumboTag tag, const std::vector<Attribute>& attributes) {
    if (open_.size() >= kMostOpen) return false;
    GumboNode* node = new_element(tag, attributes);
    if (node == nullptr) return false;
    append(current().node, node);
    open_.push_back({node, tag});
    if (tag == GUMBO_TAG_DT) draft_ = Draft{Draft::State::fresh, node, {}, {}, {}, {}};
    return true;
  }

  // Gives the draft DT the nodes the parse gave it: it holds more than a
  // link, or no link.
  bool materialize() {
    if (draft_.state == Draft::State::none) return true;
    // Inside the link only text and its end tag are read.
    if (draft_.state == Draft::State::in_link) return false;
    Draft draft = std::move(draft_);
    draft_ = Draft{};
    if (!draft.before.empty()) {
      GumboNode* text = new_text(draft.before);
      if (text == nullptr) return false;
      append(draft.dt, text);
    }
    if (draft.state != Draft::State::after_link) return true;
    GumboNode* link = new_element(GUMBO_TAG_A, draft.attributes);
    if (link == nullptr) return false;
    append(draft.dt, link);
    if (!draft.title.empty()) {
      GumboNode* title = new_text(draft.title);
      if (title == nullptr) return false;
      append(link, title);
    }
    if (!draft.after.empty()) {
      GumboNode* after = new_text(draft.after);
      if (after == nullptr) return false;
      append(draft.dt, after);
    }
    return true;
  }

  // A part of the record: in place where `raw` reads as written, else a
  // decoded copy (a decoded text holds no NUL: references to it are left
  // to the general parse).
  bool set_record_part(PrunedRecord& record, int part, std::string_view raw, bool in_attribute) {
    if (!needs_decoding(raw)) {
      record.data[part] = raw.data();
      record.size[part] = static_cast<std::uint32_t>(raw.size());
      return true;
    }
    const char* copy = decoded_copy(raw, in_attribute);
    if (copy == nullptr) return false;
    record.data[part] = copy;
    record.size[part] = static_cast<std::uint32_t>(std::strlen(copy));
    return true;
  }

  // The draft DT closes: bare with its link's record, or with the nodes of
  // what it held.
  bool finish_draft() {
    if (draft_.state != Draft::State::after_link) return materialize();
    auto* record = static_cast<PrunedRecord*>(take(sizeof(PrunedRecord)));
    std::memset(record, 0, sizeof(PrunedRecord));
    if (!set_record_part(*record, PrunedRecord::before, draft_.before, false) ||
        !set_record_part(*record, PrunedRecord::title, draft_.title, false) ||
        !set_record_part(*record, PrunedRecord::after, draft_.after, false)) {
      return false;
    }
    constexpr std::string_view kNames[] = {"href", "icon", "add_date"};
    for (int part = PrunedRecord::href; part <= PrunedRecord::add_date; ++part) {
      for (const Attribute& attribute : draft_.attributes) {
        if (!same_name(attribute.name, kNames[part - PrunedRecord::href])) continue;
        if (!set_record_part(*record, part, attribute.value, true)) return false;
        record->present |= 1u << part;
        break;
      }
    }
    keep_bare(draft_.dt, record);
    draft_ = Draft{};
    return true;
  }

  bool pop() {
    const Open top = open_.back();
    if (top.node == nullptr) {
      draft_.state = Draft::State::after_link;
    } else if (top.node == draft_.dt && !finish_draft()) {
      return false;
    }
    open_.pop_back();
    return true;
  }

  // Closes a P element in button scope: only ever the current node here.
  bool close_p() { return !current_is(GUMBO_TAG_P) || pop(); }

  bool add_text(std::string_view run) {
    if (after_list_) return true;
    std::string_view* part = nullptr;
    switch (draft_.state) {
      case Draft::State::fresh:
        part = &draft_.before;
        break;
      case Draft::State::in_link:
        part = &draft_.title;
        break;
      case Draft::State::after_link:
        part = &draft_.after;
        break;
      case Draft::State::none:
        break;
    }
    if (part != nullptr) {
      // Texts are read whole between two tags: never a second one here.
      if (!part->empty()) return false;
      // Decoded when the DT closes.
      *part = run;
      return true;
    }
    GumboNode* text = new_text(run);
    if (text == nullptr) return false;
    append(current().node, text);
    return true;
  }

  bool start_tag(const Tag& tag) {
    const GumboTag name = known_tag(tag.name);
    if (after_list_) return name == GUMBO_TAG_P;
    switch (name) {
      case GUMBO_TAG_A:
        return start_link();
      case GUMBO_TAG_DT:
      case GUMBO_TAG_DD:
        return start_item(name);
      case GUMBO_TAG_DL:
        if (!close_p()) return false;
        if (current_is(GUMBO_TAG_BODY)) {
          if (list_seen_) return false;
          list_seen_ = true;
        } else if (!in_list_item_or_list()) {
          return false;
        }
        return materialize() && push(name, attributes_);
      case GUMBO_TAG_H3:
      case GUMBO_TAG_P:
        return close_p() && in_list_item_or_list() && materialize() && push(name, attributes_);
      case GUMBO_TAG_HR: {
        if (!close_p() || !in_list_item_or_list() || !materialize()) return false;
        GumboNode* rule = new_element(name, attributes_);
        if (rule == nullptr) return false;
        append(current().node, rule);
        return true;
      }
      default:
        return false;
    }
  }

  // A DT or DD closes the DT or DD open in the list (and a P inside it).
  bool start_item(GumboTag name) {
    if (current_is(GUMBO_TAG_P)) {
      const GumboTag below = open_[open_.size() - 2].tag;
      if (below == GUMBO_TAG_DT || below == GUMBO_TAG_DD) {
        if (!pop()) return false;
      } else if (below != GUMBO_TAG_DL) {
        return false;
      }
      if (!pop()) return false;
    } else if (current_is(GUMBO_TAG_DT) || current_is(GUMBO_TAG_DD)) {
      if (!pop()) return false;
    }
    return current_is(GUMBO_TAG_DL) && push(name, attributes_);
  }

  bool start_link() {
    if (draft_.state == Draft::State::fresh) {
      draft_.state = Draft::State::in_link;
      draft_.attributes = attributes_;
      if (open_.size() >= kMostOpen) return false;
      open_.push_back({nullptr, GUMBO_TAG_A});
      return true;
    }
    // A second link in the DT; none inside a link.
    if (draft_.state == Draft::State::in_link) return false;
    return materialize() && current_is(GUMBO_TAG_DT) && push(GUMBO_TAG_A, attributes_);
  }

  bool end_tag(const Tag& tag) {
    const GumboTag name = known_tag(tag.name);
    if (after_list_) return name == GUMBO_TAG_P || name == GUMBO_TAG_BODY || name == GUMBO_TAG_HTML;
    switch (name) {
      case GUMBO_TAG_A:
      case GUMBO_TAG_H3:
      case GUMBO_TAG_P:
        return current_is(name) && pop();
      case GUMBO_TAG_DT:
      case GUMBO_TAG_DD:
        if (current_is(GUMBO_TAG_P) && open_[open_.size() - 2].tag == name && !pop()) return false;
        return current_is(name) && pop();
      case GUMBO_TAG_DL: {
        // Closes the nearest list and the items and paragraphs open in it.
        std::size_t list = open_.size();
        while (list > 0 && open_[list - 1].tag != GUMBO_TAG_DL) {
          const GumboTag open = open_[list - 1].tag;
          if (open != GUMBO_TAG_DT && open != GUMBO_TAG_DD && open != GUMBO_TAG_P) return false;
          --list;
        }
        if (list == 0) return false;
        while (open_.size() >= list) {
          if (!pop()) return false;
        }
        after_list_ = open_.size() == 2;
        return true;
      }
      default:
        return false;
    }
  }

  std::string_view text_;
  TreeMemory memory_;
  std::size_t memory_budget_;
  std::size_t taken_ = 0;
  std::size_t pos_ = 0;
  std::vector<Attribute> attributes_;
  std::vector<Open> open_;
  Draft draft_;
  bool list_seen_ = false;
  bool after_list_ = false;
  std::string scratch_;
};

}  // namespace

GumboOutput* build_common_shape(std::string_view text, TreeMemory memory, std::size_t memory_budget) {
  Builder builder(text, memory, memory_budget);
  return builder.build();
}

}  // namespace tessaravine::app::html
