#pragma once

// The import's trace lines. A large file gives hundreds of thousands of them,
// so they are gathered into blocks and written with one system call per block
// instead of one per line; flush() (also run by the destructor) writes the
// rest. One buffer belongs to one import and is used from one thread.

#include <functional>
#include <string>
#include <string_view>
#include <utility>

#include <fmt/format.h>

namespace tessaravine::app::html {

class TraceBuffer {
 public:
  // `fd` < 0 keeps every line in memory (for tests), readable with text().
  explicit TraceBuffer(int fd) : fd_(fd) {}
  // Each block goes to `sink` instead of a stream.
  explicit TraceBuffer(std::function<void(std::string_view)> sink) : sink_(std::move(sink)) {}
  ~TraceBuffer() { flush(); }
  TraceBuffer(const TraceBuffer&) = delete;
  TraceBuffer& operator=(const TraceBuffer&) = delete;

  template <class... A>
  void line(fmt::format_string<A...> format, A&&... args) {
    fmt::format_to(std::back_inserter(buffer_), format, std::forward<A>(args)...);
    buffer_ += '\n';
    if (writes_out() && buffer_.size() >= kBlock) flush();
  }
  // Lines traced elsewhere (each ending in a line feed), as if traced here.
  void append(std::string_view lines) {
    buffer_ += lines;
    if (writes_out() && buffer_.size() >= kBlock) flush();
  }
  void flush();

  const std::string& text() const { return buffer_; }

 private:
  bool writes_out() const { return fd_ >= 0 || sink_ != nullptr; }

  static constexpr std::size_t kBlock = 64 * 1024;
  int fd_ = -1;
  std::function<void(std::string_view)> sink_;
  std::string buffer_;
};

}  // namespace tessaravine::app::html
