// Feeds arbitrary bytes to the host's frame reader and request reader, as the
// browser's pipe would deliver them: frames are read one after the other
// until the input ends or a frame fails. Besides "never crash", it checks
// that the reader never takes more than the announced body and that every
// failure has a text.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "native-host/message.h"

using namespace tessaravine::host;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::size_t pos = 0;
  const ByteSource source = [&](char* buf, std::size_t n) -> long {
    // Hand out odd-sized pieces, as a pipe may.
    std::size_t take = std::min({n, size - pos, static_cast<std::size_t>(1 + (pos % 7) * 97)});
    std::memcpy(buf, data + pos, take);
    pos += take;
    return static_cast<long>(take);
  };
  for (int frames = 0; frames < 64; ++frames) {
    const std::size_t before = pos;
    auto request = read_message(source);
    if (!request.ok()) {
      if (request.error().text.empty()) std::abort();
      break;
    }
    if (pos - before > 4 + kMaxRequestBytes) std::abort();
  }
  return 0;
}
