/*
 * Joins the framing to the request and reply records, in both directions.
 */
#include "native-host/message.h"

namespace tessaravine::host {

Result<NativeRequest, IoFailure> read_message(const ByteSource& source) {
  auto body = read_frame(source);
  // A framing failure keeps its own kind, so the caller can tell a closed pipe from bad data.
  if (!body.ok()) return std::move(body).error();
  auto request = parse_request(*body);
  if (!request.ok()) return IoFailure{IoFailure::Kind::InvalidData, std::move(request).error()};
  return std::move(*request);
}

Result<void, IoFailure> write_message(const ByteSink& sink, const NativeResponse& reply) {
  return write_frame(sink, frame_reply(reply.to_json()));
}

}  // namespace tessaravine::host
