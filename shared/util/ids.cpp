/*
 * Builds ids and tokens as hexadecimal text from the wall clock and random values. The generate
 * functions gather the inputs; the format functions depend on their arguments alone.
 */
#include "shared/util/ids.h"

#include <time.h>

#include <fmt/format.h>

#include "shared/util/siphash.h"

namespace tessaravine {
namespace {

timespec now() {
  timespec ts{};
  clock_gettime(CLOCK_REALTIME, &ts);
  return ts;
}

}  // namespace

// Nanoseconds stay below 1000000000, so the high part fits four digits: 999999999 is 0x3b9ac9ff,
// giving 3b9a and, from the low 12 bits, 9ff. Bits 12 to 15 are dropped. The variant group runs
// from 8000 to bfff, and the top two bits of `random` go unused.
std::string format_id(std::int64_t seconds, std::uint32_t nanos, std::uint64_t random) {
  auto low_seconds = static_cast<std::uint32_t>(static_cast<std::uint64_t>(seconds) & 0xffffffffU);
  unsigned nanos_high = nanos >> 16;
  unsigned nanos_low = nanos & 0xfffU;
  unsigned variant = 0x8000U | static_cast<unsigned>((random >> 48) & 0x3fffU);
  std::uint64_t node = random & 0xffffffffffffULL;
  return fmt::format("{:08x}-{:04x}-4{:03x}-{:04x}-{:012x}", low_seconds, nanos_high, nanos_low, variant, node);
}

std::string format_api_token(std::uint64_t clock_nanos, std::uint64_t a, std::uint64_t b, std::uint64_t c,
                             std::uint64_t d) {
  return fmt::format("{:016x}{:016x}{:016x}{:016x}", a ^ clock_nanos, b, c, d);
}

std::string generate_id() {
  timespec ts = now();
  std::uint64_t r = random_u64();
  return format_id(static_cast<std::int64_t>(ts.tv_sec), static_cast<std::uint32_t>(ts.tv_nsec), r);
}

std::string generate_api_token() {
  timespec ts = now();
  std::uint64_t t = static_cast<std::uint64_t>(ts.tv_sec) * 1'000'000'000ULL + static_cast<std::uint64_t>(ts.tv_nsec);
  std::uint64_t a = random_u64();
  std::uint64_t b = random_u64();
  std::uint64_t c = random_u64();
  std::uint64_t d = random_u64();
  return format_api_token(t, a, b, c, d);
}

}  // namespace tessaravine
