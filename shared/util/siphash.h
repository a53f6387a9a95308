#pragma once

#include <cstdint>
#include <string_view>

namespace tessaravine {

// SipHash with `c` compression and `d` finalisation rounds of `message` under
// the 128-bit key (k0, k1).
std::uint64_t siphash(int c_rounds, int d_rounds, std::uint64_t k0, std::uint64_t k1, std::string_view message);

inline std::uint64_t siphash13(std::uint64_t k0, std::uint64_t k1, std::string_view message) {
  return siphash(1, 3, k0, k1, message);
}

// A random 64-bit value from the calling thread's own generator. The
// generator takes its key from the operating system's random source at the
// thread's first draw; each draw is SipHash-1-3 of the empty message under
// the key, after which the key's first half advances by one. No lock.
std::uint64_t random_u64();

}  // namespace tessaravine
