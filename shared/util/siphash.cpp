/*
 * Computes the keyed SipHash of a byte string and uses it as a random number generator. random_u64
 * fills the calling thread's key from the kernel on first use, hashes the empty message under that
 * key, then steps the key so that the next draw differs. The generator state is thread_local,
 * which is why no lock is taken.
 */
#include "shared/util/siphash.h"

#include <sys/random.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>

namespace tessaravine {
namespace {

// `b` must lie between 1 and 63, since a shift by 64 is undefined; the callers use 13 to 32.
constexpr std::uint64_t rotl(std::uint64_t x, int b) { return (x << b) | (x >> (64 - b)); }

struct State {
  std::uint64_t v0, v1, v2, v3;

  // Later statements read what earlier ones wrote, so reordering them changes the hash.
  void round() {
    v0 += v1;
    v1 = rotl(v1, 13);
    v1 ^= v0;
    v0 = rotl(v0, 32);
    v2 += v3;
    v3 = rotl(v3, 16);
    v3 ^= v2;
    v0 += v3;
    v3 = rotl(v3, 21);
    v3 ^= v0;
    v2 += v1;
    v1 = rotl(v1, 17);
    v1 ^= v2;
    v2 = rotl(v2, 32);
  }
  // The word enters v3 before the rounds and v0 after them; both halves are part of the algorithm.
  void compress(std::uint64_t m, int rounds) {
    v3 ^= m;
    for (int i = 0; i < rounds; ++i) round();
    v0 ^= m;
  }
};

// Takes 0 to 8 bytes, lowest first whatever the host's byte order: 01 02 gives 0x0201, and no
// bytes give 0.
std::uint64_t load_le64(const unsigned char* p, std::size_t n) {
  std::uint64_t value = 0;
  for (std::size_t i = 0; i < n; ++i) value |= static_cast<std::uint64_t>(p[i]) << (8 * i);
  return value;
}

// Fills `out` from the kernel's random source; without it the process
// cannot make sound ids or tokens, so it stops.
void os_random(void* out, std::size_t size) {
  auto* bytes = static_cast<unsigned char*>(out);
  std::size_t filled = 0;
  // getrandom may deliver less than asked for, so the loop goes on behind what has arrived.
  while (filled < size) {
    ssize_t got = getrandom(bytes + filled, size - filled, 0);
    if (got > 0) {
      filled += static_cast<std::size_t>(got);
    } else if (got < 0 && errno == EINTR) {
      continue;
    } else {
      break;
    }
  }
  if (filled == size) return;
  // The fallback reads the full size from the start of the buffer, overwriting a partial fill.
  std::ifstream urandom("/dev/urandom", std::ios::binary);
  if (urandom.read(reinterpret_cast<char*>(bytes), static_cast<std::streamsize>(size))) return;
  std::fputs("The operating system's random source is unavailable\n", stderr);
  std::fflush(stderr);
  std::abort();
}

struct ThreadGenerator {
  bool seeded = false;
  std::uint64_t k0 = 0;
  std::uint64_t k1 = 0;
};

thread_local ThreadGenerator generator;

}  // namespace

std::uint64_t siphash(int c_rounds, int d_rounds, std::uint64_t k0, std::uint64_t k1, std::string_view message) {
  State s{k0 ^ 0x736f6d6570736575ULL, k1 ^ 0x646f72616e646f6dULL, k0 ^ 0x6c7967656e657261ULL,
          k1 ^ 0x7465646279746573ULL};
  const auto* data = reinterpret_cast<const unsigned char*>(message.data());
  std::size_t length = message.size();
  std::size_t whole = length - length % 8;
  for (std::size_t i = 0; i < whole; i += 8) s.compress(load_le64(data + i, 8), c_rounds);
  // The last word carries the length modulo 256 in its top byte and the 0 to 7 leftover bytes
  // below. A 13-byte message has whole = 8, five bytes here and 0x0D on top; an empty message
  // still compresses this one word.
  std::uint64_t last = (static_cast<std::uint64_t>(length) << 56) | load_le64(data + whole, length - whole);
  s.compress(last, c_rounds);
  s.v2 ^= 0xff;
  for (int i = 0; i < d_rounds; ++i) s.round();
  return s.v0 ^ s.v1 ^ s.v2 ^ s.v3;
}

std::uint64_t random_u64() {
  ThreadGenerator& g = generator;
  if (!g.seeded) {
    std::uint64_t key[2];
    os_random(key, sizeof key);
    g.k0 = key[0];
    g.k1 = key[1];
    g.seeded = true;
  }
  std::uint64_t value = siphash13(g.k0, g.k1, {});
  g.k0 += 1;  // unsigned: wraps
  return value;
}

}  // namespace tessaravine
