#pragma once

// What the reader program (reader_process.h) sends back while it reads a
// file: its trace in blocks, each top-level item as soon as it is complete,
// and how the reading ended. A message is a kind byte, a four-byte length
// (little endian) and that many bytes. The receiving side trusts nothing of
// it: every length is checked against what arrived, and a stream that breaks
// these rules (or ends early) reads as a failure.
//
// A writer or a reader is used by one thread.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "app/bookmark_html/bookmark_html.h"
#include "app/bookmark_html/parse_limits.h"
#include "app/bookmark_html/trace_buffer.h"
#include "shared/util/result.h"

namespace tessaravine::app::html {

class MessageWriter {
 public:
  // Each message goes whole to `out`.
  explicit MessageWriter(std::function<void(std::string_view)> out) : out_(std::move(out)) {}

  void trace(std::string_view lines);
  void item(const ParsedBookmark& item);
  // The reading's failure text.
  void failed(std::string_view error);
  void refused(Refusal why);
  void done();

 private:
  void send(char kind, std::string_view body);

  std::function<void(std::string_view)> out_;
  std::string message_;
};

class MessageReader {
 public:
  // Trace blocks go to `trace`, items to `take`. At most `max_bytes` may
  // arrive in all.
  MessageReader(TraceBuffer& trace, ItemSink take, std::size_t max_bytes)
      : trace_(trace), take_(std::move(take)), max_bytes_(max_bytes) {}

  // Takes the bytes that arrived next; false once the stream broke the
  // rules (nothing more is taken then).
  bool feed(std::string_view bytes);

  // How the reading ended: none until its last message arrived (or when
  // the stream broke the rules). A refusal reads as its text.
  const std::optional<Result<void, std::string>>& outcome() const { return outcome_; }
  bool broken() const { return broken_; }

 private:
  bool take_message(char kind, std::string_view body);

  TraceBuffer& trace_;
  ItemSink take_;
  std::size_t max_bytes_;
  std::size_t received_ = 0;
  std::string pending_;
  std::optional<Result<void, std::string>> outcome_;
  bool broken_ = false;
};

}  // namespace tessaravine::app::html
