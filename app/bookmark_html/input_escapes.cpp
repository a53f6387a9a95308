/*
 * Swaps the characters and numeric references gumbo would alter for private use characters, and
 * puts the right text into the finished tree. The constructor runs escape(), which scans once to
 * learn whether anything needs it and which blocks are taken, then again to write escaped_ and
 * note where the escaped references are. After the parse, restore() walks the tree and has
 * put_back() decode the escapes relative to block_. An empty escaped_ means the text went through
 * unchanged.
 */
#include "app/bookmark_html/input_escapes.h"

#include <algorithm>
#include <bitset>
#include <cstring>

#include "shared/util/text.h"

namespace tessaravine::app::html {

namespace {

// Within the block of escapes: control characters at their own value,
// noncharacters after them, and one escape for every reference.
constexpr std::uint32_t kBlockSize = 0x100;
// Controls end at 0x9F, the 32 noncharacters from U+FDD0 fill 0xA0 to 0xBF, and two for each of
// the 17 planes fill 0xC0 to 0xE1, so the ranges never meet and 0xF0 is free for references.
constexpr std::uint32_t kNoncharactersAt = 0xA0;
constexpr std::uint32_t kPlaneEndsAt = 0xC0;
constexpr std::uint32_t kReferenceAt = 0xF0;
// The private use planes, 15 and 16, in blocks; the last block of each
// holds that plane's two noncharacters.
constexpr std::uint32_t kFirstPrivatePlane = 0xF0000;
constexpr std::uint32_t kBlocksPerPlane = 0x10000 / kBlockSize;
constexpr std::uint32_t kLastCodePoint = 0x10FFFF;
constexpr std::string_view kReplacement = "\xEF\xBF\xBD";

// The escape's place in the block for a code point the parser would turn
// into U+FFFD (control characters but tab, line feed, form feed and
// carriage return; noncharacters); 0 for any other.
std::uint32_t escape_index(std::uint32_t c) {
  // U+0000 is left out, which lets 0 mean that no escape is needed.
  if ((c >= 0x01 && c <= 0x08) || c == 0x0B || (c >= 0x0E && c <= 0x1F) || (c >= 0x7F && c <= 0x9F)) return c;
  if (c >= 0xFDD0 && c <= 0xFDEF) return kNoncharactersAt + (c - 0xFDD0);
  // U+1FFFE gives 0xC0 + 2 * 1 + 0 = 0xC2; the highest, U+10FFFF, gives 0xE1.
  if ((c & 0xFFFE) == 0xFFFE && c <= kLastCodePoint) return kPlaneEndsAt + 2 * (c >> 16) + (c & 1);
  return 0;
}

// Inverse of escape_index; kReferenceAt stands for no single character and has to be handled
// before the call. 0xC2 leaves plane_end 2, hence plane 1 and U+1FFFE again.
std::uint32_t escaped_code_point(std::uint32_t index) {
  if (index < kNoncharactersAt) return index;
  if (index < kPlaneEndsAt) return 0xFDD0 + (index - kNoncharactersAt);
  const std::uint32_t plane_end = index - kPlaneEndsAt;
  return ((plane_end / 2) << 16) | 0xFFFE | (plane_end & 1);
}

// The length of a numeric reference at `text[at]` past the last code point
// ("&#" or "&#x", digits, an optional ";"); 0 for anything else.
std::size_t reference_past_last_code_point(std::string_view text, std::size_t at) {
  std::size_t i = at + 1;
  if (i >= text.size() || text[i] != '#') return 0;
  ++i;
  const bool hex = i < text.size() && (text[i] == 'x' || text[i] == 'X');
  if (hex) ++i;
  const std::size_t digits_start = i;
  std::uint64_t value = 0;
  for (; i < text.size(); ++i) {
    const int digit = hex ? hex_digit_value(text[i]) : (text[i] >= '0' && text[i] <= '9' ? text[i] - '0' : -1);
    if (digit < 0) break;
    // Capped one past the last code point, so a long run of digits cannot overflow. Once there the
    // value stays there, as further digits only multiply it up to the cap again.
    value = std::min<std::uint64_t>(value * (hex ? 16 : 10) + static_cast<std::uint64_t>(digit), kLastCodePoint + 1);
  }
  // Turns down a reference without digits and any within range: &#x10FFFF; gives 0, while
  // &#x110000; gives its length, 10.
  if (i == digits_start || value <= kLastCodePoint) return 0;
  if (i < text.size() && text[i] == ';') ++i;
  return i - at;
}

// Whether the parser keeps the text of this element as written.
bool keeps_text_as_written(const GumboElement& element) {
  // In SVG or MathML, script and style text is parsed like other text, references included. Title
  // and textarea are not listed below because references are read in them too.
  if (element.tag_namespace != GUMBO_NAMESPACE_HTML) return false;
  switch (element.tag) {
    case GUMBO_TAG_SCRIPT:
    case GUMBO_TAG_STYLE:
    case GUMBO_TAG_XMP:
    case GUMBO_TAG_IFRAME:
    case GUMBO_TAG_NOEMBED:
    case GUMBO_TAG_NOFRAMES:
    case GUMBO_TAG_PLAINTEXT:
      return true;
    default:
      return false;
  }
}

}  // namespace

InputEscapes::InputEscapes(std::string_view text) : original_(text) { escape(); }

// Finds what needs escaping and a block the text does not use; then writes
// the escaped text.
void InputEscapes::escape() {
  bool needed = false;
  std::bitset<2 * kBlocksPerPlane> used;
  for (std::size_t i = 0; i < original_.size();) {
    const auto byte = static_cast<unsigned char>(original_[i]);
    if (byte < 0x80) {
      needed = needed || escape_index(byte) != 0 || (byte == '&' && reference_past_last_code_point(original_, i) > 0);
      ++i;
      continue;
    }
    const Utf8Char c = decode_utf8(original_, i);
    needed = needed || escape_index(c.code_point) != 0;
    if (c.code_point >= kFirstPrivatePlane) used.set((c.code_point - kFirstPrivatePlane) / kBlockSize);
    i += c.length;
  }
  if (!needed) return;
  // Plane 16 first, then plane 15, never a plane's last block.
  std::uint32_t free_block = 0;
  for (std::uint32_t plane : {1u, 0u}) {
    for (std::uint32_t block = 0; block + 1 < kBlocksPerPlane && free_block == 0; ++block) {
      if (!used.test(plane * kBlocksPerPlane + block)) {
        // With plane 16 unused this is 0xF0000 + 256 * 0x100 = U+100000. Zero can mean that none
        // was found, since no block starts there.
        free_block = kFirstPrivatePlane + (plane * kBlocksPerPlane + block) * kBlockSize;
      }
    }
  }
  if (free_block == 0) {
    // escaped_ is still empty, so text() would hand out the original; callers have to ask failed()
    // first.
    failed_ = true;
    return;
  }
  block_ = free_block;

  escaped_.reserve(original_.size() + original_.size() / 8);
  std::size_t copied = 0;
  auto put_escape = [&](std::size_t at, std::size_t length, std::uint32_t index) {
    escaped_.append(original_, copied, at - copied);
    // Noted after the preceding run is appended and before the escape is, so `at` is the escape's
    // own offset in escaped_. `written` is a view of the original text.
    if (index == kReferenceAt) references_.push_back({escaped_.size(), original_.substr(at, length)});
    append_utf8(escaped_, block_ + index);
    copied = at + length;
  };
  for (std::size_t i = 0; i < original_.size();) {
    const auto byte = static_cast<unsigned char>(original_[i]);
    if (byte < 0x80) {
      if (const std::uint32_t index = escape_index(byte)) {
        put_escape(i, 1, index);
      } else if (byte == '&') {
        if (const std::size_t length = reference_past_last_code_point(original_, i)) {
          put_escape(i, length, kReferenceAt);
          i += length;
          continue;
        }
      }
      ++i;
      continue;
    }
    const Utf8Char c = decode_utf8(original_, i);
    if (const std::uint32_t index = escape_index(c.code_point)) put_escape(i, c.length, index);
    i += c.length;
  }
  escaped_.append(original_, copied);
}

bool InputEscapes::put_back(std::string_view piece, std::string_view source, References references,
                            std::string& out) const {
  // Every escape starts with the same two bytes.
  std::string lead;
  append_utf8(lead, block_);
  // A block spans 256 characters, which changes only the last two of the four UTF-8 bytes:
  // U+100000 to U+1000FF run from F4 80 80 80 to F4 80 83 BF.
  lead.resize(2);
  std::size_t found = piece.find(lead);
  if (found == std::string_view::npos) return false;

  // The references written in `source`, in order.
  const std::string_view parsed = text();
  auto next_reference = references_.end();
  auto references_end = references_.end();
  // A source outside the parsed text leaves an empty range, and reference escapes then become
  // U+FFFD. Inside it, binary search works because escape() appended the references by rising
  // offset.
  if (source.data() >= parsed.data() && source.data() + source.size() <= parsed.data() + parsed.size()) {
    const std::size_t begin = static_cast<std::size_t>(source.data() - parsed.data());
    auto by_place = [](const Reference& reference, std::size_t at) { return reference.at < at; };
    next_reference = std::lower_bound(references_.begin(), references_.end(), begin, by_place);
    references_end = std::lower_bound(next_reference, references_.end(), begin + source.size(), by_place);
  }

  out.clear();
  std::size_t copied = 0;
  for (; found != std::string_view::npos; found = piece.find(lead, found + 1)) {
    const Utf8Char c = decode_utf8(piece, found);
    // The two lead bytes are shared by 4096 characters, so a hit may lie outside the block; it
    // stays as it is, because `copied` does not move.
    if (c.code_point < block_ || c.code_point >= block_ + kBlockSize) continue;
    out.append(piece, copied, found - copied);
    const std::uint32_t index = c.code_point - block_;
    if (index != kReferenceAt) {
      append_utf8(out, escaped_code_point(index));
    } else if (references == References::as_written && next_reference != references_end) {
      out += next_reference->written;
      ++next_reference;
    } else {
      out += kReplacement;
    }
    copied = found + c.length;
  }
  out.append(piece, copied);
  return true;
}

std::optional<std::string_view> InputEscapes::restored_copy(std::string_view piece, std::string_view source,
                                                            References references, ParseArena& memory) const {
  std::string out;
  if (!put_back(piece, source, references, out)) return std::nullopt;
  auto* copy = static_cast<char*>(memory.take(out.size() + 1));
  std::memcpy(copy, out.data(), out.size());
  copy[out.size()] = '\0';
  return std::string_view(copy, out.size());
}

void InputEscapes::restore(GumboNode* document, ParseArena& memory) const {
  if (escaped_.empty()) return;
  struct Level {
    GumboVector* children;
    unsigned next;
    bool as_written;
  };
  std::vector<Level> levels{{&document->v.document.children, 0, false}};
  while (!levels.empty()) {
    Level& level = levels.back();
    if (level.next >= level.children->length) {
      levels.pop_back();
      continue;
    }
    // `next` moves on before the push_back below can reallocate `levels` and leave `level`
    // dangling.
    auto* node = static_cast<GumboNode*>(level.children->data[level.next++]);
    const bool as_written = level.as_written;
    if (node->type == GUMBO_NODE_ELEMENT || node->type == GUMBO_NODE_TEMPLATE) {
      GumboElement& element = node->v.element;
      for (unsigned i = 0; i < element.attributes.length; ++i) {
        auto* attribute = static_cast<GumboAttribute*>(element.attributes.data[i]);
        const std::string_view source(attribute->original_value.data, attribute->original_value.length);
        if (auto value = restored_copy(attribute->value, source, References::read, memory)) {
          attribute->value = value->data();
        }
      }
      // An unknown element's name is read from its tag as written.
      if (element.tag == GUMBO_TAG_UNKNOWN) {
        // The tag is itself a piece of the parsed text, so it serves as both piece and source. The
        // copy replaces it whole, and the name is cut from that copy later.
        const std::string_view tag(element.original_tag.data, element.original_tag.length);
        if (auto written = restored_copy(tag, tag, References::as_written, memory)) {
          element.original_tag = {written->data(), written->size()};
        }
      }
      // The flag describes the text directly inside this element; elements further down get their
      // own.
      levels.push_back({&element.children, 0, keeps_text_as_written(element)});
    } else if (node->type == GUMBO_NODE_TEXT || node->type == GUMBO_NODE_WHITESPACE || node->type == GUMBO_NODE_CDATA) {
      GumboText& text = node->v.text;
      const std::string_view source(text.original_text.data, text.original_text.length);
      const References references =
          as_written || node->type == GUMBO_NODE_CDATA ? References::as_written : References::read;
      if (auto restored = restored_copy(text.text, source, references, memory)) text.text = restored->data();
    }
  }
}

}  // namespace tessaravine::app::html
