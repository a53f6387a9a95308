/*
 * Checks the pure formatting functions against fixed inputs, and the generators built around the
 * clock and random values by the shape of their results. Ids, tokens and timestamps are compared
 * as text, so digit counts, letter case and padding are all part of what is fixed here.
 */
#include <gtest/gtest.h>

#include <regex>
#include <set>
#include <string>

#include "shared/util/ids.h"
#include "shared/util/siphash.h"
#include "shared/util/time.h"

using namespace tessaravine;

TEST(SipHash, MatchesReferenceValues) {
  // Key 00 01 .. 0f (2-4 reference values) and the all-zero key (1-3).
  const std::uint64_t k0 = 0x0706050403020100ULL, k1 = 0x0f0e0d0c0b0a0908ULL;
  // Messages with nul bytes are built with an explicit length, since a plain literal would end at
  // the first nul.
  struct Case {
    int c, d;
    std::uint64_t k0, k1;
    std::string message;
    std::uint64_t expected;
  } cases[] = {
      {2, 4, k0, k1, "", 0x726fdb47dd0e0e31ULL},
      {2, 4, k0, k1, std::string(1, '\0'), 0x74f839c593dc67fdULL},
      {2, 4, k0, k1, std::string("\x00\x01\x02\x03\x04\x05\x06\x07", 8), 0x93f5f5799a932462ULL},
      {1, 3, 0, 0, "abc", 0xc03bc3a0042630f2ULL},
      {1, 3, 0, 0, "0123456789abcdef", 0x1d42b30f7e060c24ULL},
  };
  for (const auto& c : cases)
    EXPECT_EQ(siphash(c.c, c.d, c.k0, c.k1, c.message), c.expected) << c.c << "-" << c.d << " '" << c.message << "'";
}

TEST(Ids, FormatPlacesTimeAndRandomBits) {
  // In the last row the seconds keep their low 32 bits, 23456789. The nanoseconds are 0x075bcd15:
  // the high 16 bits give 075b and the low 12 bits give d15 behind the fixed 4. The random value
  // loses its top two bits, so 0x4000000000000001 leaves 1 and the fourth group starts with the
  // fixed bits 10, which is 8000.
  struct Case {
    std::int64_t seconds;
    std::uint32_t nanos;
    std::uint64_t random;
    const char* expected;
  } cases[] = {
      {0, 0, 0, "00000000-0000-4000-8000-000000000000"},
      // Largest nanoseconds: second group 3b9a; top two random bits unused.
      {0x1234abcd, 999'999'999, ~0ULL, "1234abcd-3b9a-49ff-bfff-ffffffffffff"},
      {0x1'2345'6789LL, 123'456'789, 0x4000'0000'0000'0001ULL, "23456789-075b-4d15-8000-000000000001"},
  };
  for (const auto& c : cases) EXPECT_EQ(format_id(c.seconds, c.nanos, c.random), c.expected);
}

TEST(Ids, GeneratedIdsHaveTheLayoutAndDiffer) {
  const std::regex layout("[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}");
  std::set<std::string> seen;
  for (int i = 0; i < 2000; ++i) {
    std::string id = generate_id();
    ASSERT_TRUE(std::regex_match(id, layout)) << id;
    // Comparing text is enough because both sides are four lower-case hex digits; 999,999,999 is
    // 0x3b9ac9ff, so no valid nanosecond count goes above 3b9a.
    EXPECT_LE(id.substr(9, 4), "3b9a") << id;
    seen.insert(id);
  }
  EXPECT_EQ(seen.size(), 2000u);
}

TEST(ApiToken, FormatAndGeneratedTokens) {
  // The first two arguments share one group, where 0xff and 0x0f give f0; the other three fill a
  // group each, padded to 16 digits.
  EXPECT_EQ(format_api_token(0xff, 0x0f, 1, 0, ~0ULL),
            "00000000000000f0"
            "0000000000000001"
            "0000000000000000"
            "ffffffffffffffff");
  const std::regex layout("[0-9a-f]{64}");
  std::string first = generate_api_token();
  std::string second = generate_api_token();
  EXPECT_TRUE(std::regex_match(first, layout)) << first;
  EXPECT_TRUE(std::regex_match(second, layout)) << second;
  EXPECT_NE(first, second);
}

TEST(Timestamp, FractionHasTheFewestExactDigits) {
  const std::int64_t t = 1740816930;  // 2025-03-01T08:15:30Z
  // The fraction has 0, 3, 6 or 9 digits: 123,456,000 ns fits in six, but 123,456,700 needs all
  // nine. The last row is a leap day in a century year.
  struct Case {
    std::int64_t seconds;
    std::uint32_t nanos;
    const char* expected;
  } cases[] = {
      {t, 0, "2025-03-01T08:15:30+00:00"},
      {t, 250'000'000, "2025-03-01T08:15:30.250+00:00"},
      {t, 123'456'000, "2025-03-01T08:15:30.123456+00:00"},
      {t, 123'456'700, "2025-03-01T08:15:30.123456700+00:00"},
      {t, 1'000, "2025-03-01T08:15:30.000001+00:00"},
      {t, 100, "2025-03-01T08:15:30.000000100+00:00"},
      {t, 999'999'999, "2025-03-01T08:15:30.999999999+00:00"},
      {0, 0, "1970-01-01T00:00:00+00:00"},
      {951868799, 1'000'000, "2000-02-29T23:59:59.001+00:00"},
  };
  for (const auto& c : cases) EXPECT_EQ(format_timestamp(c.seconds, c.nanos), c.expected);

  // A whole second sorts before any later instant of the same second.
  EXPECT_LT(format_timestamp(t, 0), format_timestamp(t, 100));
  // The pair above holds because '+' sorts below '.'; here the seconds, 30 and 31, decide before
  // the fraction is reached.
  EXPECT_LT(format_timestamp(t, 999'999'999), format_timestamp(t + 1, 0));
}

TEST(Timestamp, CurrentTimeHasTheStoredForm) {
  const std::regex layout(R"(\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d(\.\d{3}|\.\d{6}|\.\d{9})?\+00:00)");
  std::string now = current_timestamp();
  EXPECT_TRUE(std::regex_match(now, layout)) << now;
}
