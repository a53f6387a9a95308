#include "app/bookmark_html/trace_buffer.h"

#include <unistd.h>

#include <cerrno>
#include <cstdio>

namespace tessaravine::app::html {

void TraceBuffer::flush() {
  if (!writes_out() || buffer_.empty()) return;
  if (sink_ != nullptr) {
    sink_(buffer_);
    buffer_.clear();
    return;
  }
  // Lines already handed to stdio go first, so the order on the stream holds.
  std::fflush(stdout);
  const char* data = buffer_.data();
  std::size_t left = buffer_.size();
  while (left > 0) {
    ssize_t written = ::write(fd_, data, left);
    if (written < 0 && errno == EINTR) continue;
    if (written <= 0) break;  // a closed or full stream loses the trace, nothing else
    data += written;
    left -= static_cast<std::size_t>(written);
  }
  buffer_.clear();
}

}  // namespace tessaravine::app::html
