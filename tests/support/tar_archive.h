#pragma once

// Writing ustar archives and gzip streams byte by byte, for the tests and
// fuzzers of the updater's unpacking: every field is ours to set, including
// the ones a hostile package would set.

#include <zlib.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <string_view>

namespace tessaravine::testing {

// The 512-byte header of an archive entry (name and link target cut at 100
// bytes) whose data is `size` bytes long, whatever the type says.
inline std::string ustar_header(std::string_view name, char type, unsigned mode, std::size_t size,
                                std::string_view link_target = {}) {
  std::string header(512, '\0');
  // (copy(), not memcpy: an empty view's data() may be null.)
  name.copy(header.data(), 100);
  std::snprintf(header.data() + 100, 8, "%07o", mode);
  std::snprintf(header.data() + 108, 8, "%07o", 0);
  std::snprintf(header.data() + 116, 8, "%07o", 0);
  std::snprintf(header.data() + 124, 12, "%011zo", size);
  std::snprintf(header.data() + 136, 12, "%011o", 0);
  header[156] = type;
  link_target.copy(header.data() + 157, 100);
  std::memcpy(header.data() + 257, "ustar\0" "00", 8);
  std::memset(header.data() + 148, ' ', 8);
  unsigned sum = 0;
  for (unsigned char c : header) sum += c;
  std::snprintf(header.data() + 148, 8, "%06o", sum);
  return header;
}

// One archive entry: its header followed by `data`, padded to whole blocks.
inline std::string ustar_entry(std::string_view name, char type, unsigned mode, std::string_view data,
                               std::string_view link_target = {}) {
  std::string header = ustar_header(name, type, mode, data.size(), link_target);
  header += data;
  header.append((512 - data.size() % 512) % 512, '\0');
  return header;
}

// The two zero blocks that end an archive.
inline std::string ustar_end() { return std::string(1024, '\0'); }

// `bytes` as a gzip stream at compression `level`.
inline std::string gzip(std::string_view bytes, int level = Z_DEFAULT_COMPRESSION) {
  z_stream stream{};
  deflateInit2(&stream, level, Z_DEFLATED, 16 + MAX_WBITS, 8, Z_DEFAULT_STRATEGY);
  std::string out(deflateBound(&stream, bytes.size()), '\0');
  stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(bytes.data()));
  stream.avail_in = static_cast<uInt>(bytes.size());
  stream.next_out = reinterpret_cast<Bytef*>(out.data());
  stream.avail_out = static_cast<uInt>(out.size());
  deflate(&stream, Z_FINISH);
  out.resize(stream.total_out);
  deflateEnd(&stream);
  return out;
}

}  // namespace tessaravine::testing
