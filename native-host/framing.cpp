/*
 * Moves length-prefixed messages over a byte stream. read_frame and write_frame handle the
 * four-byte prefix and rely on read_exact and write_all, which repeat partial transfers until
 * everything is through. Callers pass a reply through frame_reply before write_frame, which itself
 * checks no limit.
 */
#include "native-host/framing.h"

#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace tessaravine::host {
namespace {

IoFailure eof() { return {IoFailure::Kind::UnexpectedEof, "failed to fill whole buffer"}; }
IoFailure system_failure() { return {IoFailure::Kind::Other, std::strerror(errno)}; }

// Fills buf completely; an early end of input is UnexpectedEof.
Result<void, IoFailure> read_exact(const ByteSource& source, char* buf, std::size_t n) {
  std::size_t done = 0;
  // A pipe may deliver less than asked: a prefix can arrive as one byte and then three. Each round
  // asks only for the rest.
  while (done < n) {
    long got = source(buf + done, n - done);
    if (got == 0) return eof();
    if (got < 0) {
      // A signal interrupted the call before any data moved, so the same range is asked for again.
      if (errno == EINTR) continue;
      // A broken pipe on the input side is the browser going away.
      if (errno == EPIPE || errno == ECONNRESET) return eof();
      return system_failure();
    }
    done += static_cast<std::size_t>(got);
  }
  return {};
}

Result<void, IoFailure> write_all(const ByteSink& sink, const char* data, std::size_t n) {
  std::size_t done = 0;
  while (done < n) {
    long put = sink(data + done, n - done);
    if (put < 0) {
      if (errno == EINTR) continue;
      return system_failure();
    }
    // Without this check a sink that takes nothing would keep the loop running forever.
    if (put == 0) return IoFailure{IoFailure::Kind::Other, "failed to write whole buffer"};
    done += static_cast<std::size_t>(put);
  }
  return {};
}

}  // namespace

// The descriptor is only borrowed: it must stay open while the source is in use, and nothing here
// closes it.
ByteSource fd_source(int fd) {
  return [fd](char* buf, std::size_t n) -> long { return static_cast<long>(::read(fd, buf, n)); };
}

ByteSink fd_sink(int fd) {
  return [fd](const char* buf, std::size_t n) -> long { return static_cast<long>(::write(fd, buf, n)); };
}

Result<std::string, IoFailure> read_frame(const ByteSource& source) {
  unsigned char prefix[4];
  if (auto r = read_exact(source, reinterpret_cast<char*>(prefix), 4); !r.ok()) return std::move(r).error();
  // The lowest byte comes first: 44, 1, 0, 0 gives 44 + 256 = 300. Widening to unsigned before the
  // shift matters for the last byte, where 128 or more shifted by 24 would not fit an int.
  const std::uint32_t length = static_cast<std::uint32_t>(prefix[0]) | (static_cast<std::uint32_t>(prefix[1]) << 8) |
                               (static_cast<std::uint32_t>(prefix[2]) << 16) |
                               (static_cast<std::uint32_t>(prefix[3]) << 24);
  if (length > kMaxRequestBytes) {
    return IoFailure{IoFailure::Kind::InvalidData, "Message too large: " + std::to_string(length) + " bytes"};
  }
  // An empty frame is reported as the same kind as the end of input.
  if (length == 0) return IoFailure{IoFailure::Kind::UnexpectedEof, "Empty message"};
  std::string body(length, '\0');
  if (auto r = read_exact(source, body.data(), length); !r.ok()) return std::move(r).error();
  return body;
}

Result<void, IoFailure> write_frame(const ByteSink& sink, std::string_view body) {
  const auto length = static_cast<std::uint32_t>(body.size());
  const char prefix[4] = {static_cast<char>(length & 0xFF), static_cast<char>((length >> 8) & 0xFF),
                          static_cast<char>((length >> 16) & 0xFF), static_cast<char>((length >> 24) & 0xFF)};
  // One write for the whole frame where the pipe takes it.
  std::string frame;
  frame.reserve(body.size() + 4);
  frame.append(prefix, 4).append(body);
  return write_all(sink, frame.data(), frame.size());
}

std::string too_large_message(std::size_t reply_bytes) {
  return "Response too large: " + std::to_string(reply_bytes) + " bytes";
}

std::string frame_reply(std::string reply_json) {
  if (reply_json.size() <= kMaxReplyBytes) return reply_json;
  // Can be put together by hand because the message holds only letters, digits, spaces and a
  // colon, so nothing needs JSON escaping.
  return "{\"success\":false,\"message\":\"" + too_large_message(reply_json.size()) + "\"}";
}

}  // namespace tessaravine::host
