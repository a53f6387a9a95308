#pragma once

// One request in, one reply out: framing plus the request and reply records.
// Called from the host's one request loop.

#include "native-host/framing.h"
#include "native-host/request.h"
#include "native-host/response.h"

namespace tessaravine::host {

// One frame read and parsed. A body the request reader refuses is
// InvalidData with the reader's message.
Result<NativeRequest, IoFailure> read_message(const ByteSource& source);

// The reply as one frame (replaced by an error reply when over the size the
// browser takes).
Result<void, IoFailure> write_message(const ByteSink& sink, const NativeResponse& reply);

}  // namespace tessaravine::host
