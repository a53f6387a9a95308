/*
 * Turns bookmark items, trace text and the final outcome into a stream of framed messages, and
 * turns that stream back into calls on the receiving side. The writer builds each message whole in
 * one buffer before passing it on. The reader collects bytes in pieces of whatever size they
 * arrive, cuts complete messages out of them and acts on each in order. Items are encoded and
 * decoded recursively by two routines that must keep the same field order. After an outcome
 * message nothing more may follow.
 */
#include "app/bookmark_html/reader_messages.h"

#include <cstring>
#include <utility>

namespace tessaravine::app::html {

namespace {

constexpr char kTrace = 'T';
constexpr char kItem = 'I';
constexpr char kFailed = 'F';
constexpr char kRefused = 'R';
constexpr char kDone = 'D';
// The kind byte and the four length bytes; the length counts only the body after them.
constexpr std::size_t kHeader = 5;

// An item: its flags, its title, then what the flags say it has, then (a
// folder) the count of its children and each child.
enum ItemFlag : std::uint8_t { kFolder = 1, kUrl = 2, kAddDate = 4, kIcon = 8 };

// Lowest byte first, whatever the machine's own order: 300 goes out as 2C 01 00 00.
void put_u32(std::string& out, std::uint32_t value) {
  for (int shift = 0; shift < 32; shift += 8) out += static_cast<char>((value >> shift) & 0xFF);
}

void put_text(std::string& out, std::string_view text) {
  put_u32(out, static_cast<std::uint32_t>(text.size()));
  out += text;
}

void put_item(std::string& out, const ParsedBookmark& item) {
  std::uint8_t flags = 0;
  if (item.is_folder) flags |= kFolder;
  if (item.url) flags |= kUrl;
  if (item.add_date) flags |= kAddDate;
  if (item.icon) flags |= kIcon;
  out += static_cast<char>(flags);
  put_text(out, item.title);
  if (item.url) put_text(out, *item.url);
  if (item.add_date) {
    // Unsigned, so that a negative date keeps its bit pattern through the shift; -1 becomes two
    // words of FFFFFFFF.
    const auto bits = static_cast<std::uint64_t>(*item.add_date);
    put_u32(out, static_cast<std::uint32_t>(bits));
    put_u32(out, static_cast<std::uint32_t>(bits >> 32));
  }
  if (item.icon) put_text(out, *item.icon);
  if (!item.is_folder) return;
  put_u32(out, static_cast<std::uint32_t>(item.children.size()));
  for (const ParsedBookmark& child : item.children) put_item(out, child);
}

// The caller makes sure four bytes are there. The cast to unsigned char keeps a byte of 80 or
// above from being sign-extended over the others.
std::uint32_t read_u32(std::string_view bytes) {
  std::uint32_t value = 0;
  for (int i = 3; i >= 0; --i) value = (value << 8) | static_cast<unsigned char>(bytes[static_cast<std::size_t>(i)]);
  return value;
}

// Reads what put_item wrote, checking every length against what is left.
class ItemDecoder {
 public:
  explicit ItemDecoder(std::string_view body) : rest_(body) {}

  // On false, `out` may be half filled and must be dropped. The depth check also bounds this
  // function's own recursion.
  bool item(ParsedBookmark& out, int depth) {
    // The top-level list and the folder levels the reader follows.
    if (depth > kMaxFolderDepth + 1 || rest_.empty()) return false;
    const auto flags = static_cast<std::uint8_t>(rest_.front());
    rest_.remove_prefix(1);
    // An unknown flag would mean a field of unknown length, so nothing after it could be located.
    if ((flags & ~(kFolder | kUrl | kAddDate | kIcon)) != 0 || !text(out.title)) return false;
    out.is_folder = (flags & kFolder) != 0;
    // The emplace keeps a present but empty URL distinct from an absent one.
    if ((flags & kUrl) != 0 && !text(out.url.emplace())) return false;
    if ((flags & kAddDate) != 0) {
      std::uint32_t low = 0;
      std::uint32_t high = 0;
      if (!u32(low) || !u32(high)) return false;
      out.add_date = static_cast<std::int64_t>((std::uint64_t{high} << 32) | low);
    }
    if ((flags & kIcon) != 0 && !text(out.icon.emplace())) return false;
    if (!out.is_folder) return true;
    std::uint32_t count = 0;
    // Each child takes at least a flag byte and a title length.
    if (!u32(count) || count > rest_.size() / 5) return false;
    // Only after the check above, so a false count cannot force a huge allocation: with 12 bytes
    // left, at most 2 children pass.
    out.children.resize(count);
    for (ParsedBookmark& child : out.children) {
      if (!item(child, depth + 1)) return false;
    }
    return true;
  }

  bool finished() const { return rest_.empty(); }

 private:
  bool u32(std::uint32_t& value) {
    if (rest_.size() < 4) return false;
    value = read_u32(rest_);
    rest_.remove_prefix(4);
    return true;
  }

  bool text(std::string& out) {
    std::uint32_t size = 0;
    if (!u32(size) || size > rest_.size()) return false;
    out.assign(rest_.substr(0, size));
    rest_.remove_prefix(size);
    return true;
  }

  std::string_view rest_;
};

}  // namespace

void MessageWriter::send(char kind, std::string_view body) {
  message_.clear();
  message_ += kind;
  put_u32(message_, static_cast<std::uint32_t>(body.size()));
  message_ += body;
  out_(message_);
}

void MessageWriter::trace(std::string_view lines) { send(kTrace, lines); }

void MessageWriter::item(const ParsedBookmark& item) {
  std::string body;
  put_item(body, item);
  send(kItem, body);
}

void MessageWriter::failed(std::string_view error) { send(kFailed, error); }

void MessageWriter::refused(Refusal why) {
  // The enumerator's number is what travels, so both ends must be built with the same order of
  // Refusal.
  const char code = static_cast<char>(why);
  send(kRefused, std::string_view(&code, 1));
}

void MessageWriter::done() { send(kDone, {}); }

bool MessageReader::feed(std::string_view bytes) {
  if (broken_) return false;
  received_ += bytes.size();
  if (received_ > max_bytes_) {
    broken_ = true;
    return false;
  }
  pending_ += bytes;
  // Messages are passed over by offset and erased together after the loop, so the remainder is
  // moved once per feed.
  std::size_t used = 0;
  while (pending_.size() - used >= kHeader) {
    const std::size_t size = read_u32(std::string_view(pending_).substr(used + 1, 4));
    // Subtracting cannot wrap, as the loop condition guarantees a header. With 12 bytes pending
    // and a size of 7, 12 - 5 = 7 and the message is complete.
    if (pending_.size() - used - kHeader < size) break;
    const char kind = pending_[used];
    // A message after the outcome breaks the stream too, and clears that outcome. Items already
    // handed on are not taken back.
    if (outcome_ || !take_message(kind, std::string_view(pending_).substr(used + kHeader, size))) {
      broken_ = true;
      outcome_.reset();
      return false;
    }
    used += kHeader + size;
  }
  pending_.erase(0, used);
  return true;
}

bool MessageReader::take_message(char kind, std::string_view body) {
  switch (kind) {
    case kTrace:
      trace_.append(body);
      return true;
    case kItem: {
      ParsedBookmark item;
      ItemDecoder decoder(body);
      // The item is handed on only when it used up the body exactly; leftover bytes fail the
      // message.
      if (!decoder.item(item, 0) || !decoder.finished()) return false;
      take_(std::move(item));
      return true;
    }
    case kFailed:
      outcome_ = Result<void, std::string>(std::string(body));
      return true;
    case kRefused: {
      if (body.size() != 1) return false;
      const auto why = static_cast<Refusal>(static_cast<unsigned char>(body[0]));
      // Accepts 1 to 5, which relies on `none` being the first enumerator and `unchecked` the
      // last.
      if (why == Refusal::none || why > Refusal::unchecked) return false;
      outcome_ = Result<void, std::string>(refusal_text(why));
      return true;
    }
    case kDone:
      if (!body.empty()) return false;
      outcome_ = Result<void, std::string>();
      return true;
    default:
      return false;
  }
}

}  // namespace tessaravine::app::html
