#pragma once

// The browser's native-messaging framing: a 32-bit little-endian length,
// then that many bytes of UTF-8 JSON, in both directions.
// Stateless; a stream belongs to one thread.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "shared/util/result.h"

namespace tessaravine::host {

constexpr std::uint32_t kMaxRequestBytes = 1'048'576;
// The browser refuses host messages over this size; larger replies are
// replaced by an error reply (see frame_reply).
constexpr std::size_t kMaxReplyBytes = 1'048'576;

struct IoFailure {
  enum class Kind {
    UnexpectedEof,  // input ended before or inside a frame, or an empty frame
    InvalidData,    // too large, or a body that isn't a valid request
    Other,          // the system's read or write failure
  };
  Kind kind = Kind::Other;
  std::string text;
};

// Reads up to n bytes into buf: the count, 0 at end of input, -1 on failure
// (errno set). EINTR is the source's business.
using ByteSource = std::function<long(char* buf, std::size_t n)>;
using ByteSink = std::function<long(const char* buf, std::size_t n)>;

ByteSource fd_source(int fd);
ByteSink fd_sink(int fd);

// Reads exactly one frame and returns its body. Lengths over the limit fail
// before anything of the body is read or allocated.
Result<std::string, IoFailure> read_frame(const ByteSource& source);

// Writes length and body; the body as given.
Result<void, IoFailure> write_frame(const ByteSink& sink, std::string_view body);

// The body actually sent for a reply: the reply itself, or, when it is over
// kMaxReplyBytes, {"success":false,"message":"Response too large: N bytes"}.
std::string frame_reply(std::string reply_json);
// "Response too large: N bytes".
std::string too_large_message(std::size_t reply_bytes);

}  // namespace tessaravine::host
