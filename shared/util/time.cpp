/*
 * Converts between seconds since 1970 and RFC 3339 text, and reads the system clock for the
 * current time. Formatting splits the count into a calendar day and a time of day with
 * std::chrono. Parsing walks the text once from left to right, checks the ranges only after the
 * whole shape has matched, and shifts the result to UTC last.
 */
#include "shared/util/time.h"

#include <time.h>

#include <algorithm>
#include <chrono>

#include <fmt/format.h>

namespace tessaravine {

std::string format_timestamp(std::int64_t seconds, std::uint32_t nanos) {
  using namespace std::chrono;
  const sys_seconds when{std::chrono::seconds(seconds)};
  // floor rounds down even before 1970: -1 second lands on 1969-12-31 and leaves 23:59:59, where
  // truncation would give a negative time of day.
  const sys_days day = floor<days>(when);
  const year_month_day date{day};
  const hh_mm_ss<std::chrono::seconds> clock{when - day};

  std::string out = fmt::format("{:04}-{:02}-{:02}T{:02}:{:02}:{:02}", static_cast<int>(date.year()),
                                static_cast<unsigned>(date.month()), static_cast<unsigned>(date.day()),
                                clock.hours().count(), clock.minutes().count(), clock.seconds().count());
  // Tries the shortest exact fraction first: 500000000 gives .500, 123456000 gives .123456 and 1
  // gives .000000001. `nanos` must stay below one billion to fit the nine digits.
  if (nanos == 0) {
    // a whole second: no fraction
  } else if (nanos % 1'000'000U == 0) {
    out += fmt::format(".{:03}", nanos / 1'000'000U);
  } else if (nanos % 1'000U == 0) {
    out += fmt::format(".{:06}", nanos / 1'000U);
  } else {
    out += fmt::format(".{:09}", nanos);
  }
  out += "+00:00";
  return out;
}

std::optional<std::int64_t> parse_rfc3339_seconds(std::string_view text) {
  std::size_t pos = 0;
  // Reads exactly `digits` digits and moves `pos` only on success, so "5" fails where two are
  // wanted.
  auto number = [&](std::size_t digits) -> std::optional<int> {
    if (pos + digits > text.size()) return std::nullopt;
    int value = 0;
    for (std::size_t i = 0; i < digits; ++i) {
      char c = text[pos + i];
      if (c < '0' || c > '9') return std::nullopt;
      value = value * 10 + (c - '0');
    }
    pos += digits;
    return value;
  };
  // Consumes one character if `accept` takes it; at the end of the text it fails without reading.
  auto expect = [&](auto accept) {
    if (pos >= text.size() || !accept(text[pos])) return false;
    ++pos;
    return true;
  };
  auto is = [](char wanted) { return [wanted](char c) { return c == wanted; }; };

  auto year = number(4);
  if (!year || !expect(is('-'))) return std::nullopt;
  auto month = number(2);
  if (!month || !expect(is('-'))) return std::nullopt;
  auto day = number(2);
  if (!day || !expect([](char c) { return c == 'T' || c == 't' || c == ' '; })) return std::nullopt;
  auto hour = number(2);
  if (!hour || !expect(is(':'))) return std::nullopt;
  auto minute = number(2);
  if (!minute || !expect(is(':'))) return std::nullopt;
  auto second = number(2);
  if (!second) return std::nullopt;
  // The fraction is checked for at least one digit and then dropped, which gives the rounding
  // down.
  if (pos < text.size() && text[pos] == '.') {
    ++pos;
    std::size_t start = pos;
    while (pos < text.size() && text[pos] >= '0' && text[pos] <= '9') ++pos;
    if (pos == start) return std::nullopt;
  }
  int offset = 0;
  // Z means offset 0, so the branch has nothing left to do.
  if (expect([](char c) { return c == 'Z' || c == 'z'; })) {
  } else if (pos < text.size() && (text[pos] == '+' || text[pos] == '-')) {
    int sign = text[pos++] == '-' ? -1 : 1;
    auto off_hour = number(2);
    if (!off_hour || !expect(is(':'))) return std::nullopt;
    auto off_minute = number(2);
    if (!off_minute || *off_hour > 23 || *off_minute > 59) return std::nullopt;
    offset = sign * (*off_hour * 3600 + *off_minute * 60);
  } else {
    return std::nullopt;
  }
  // Anything after the offset makes the whole text invalid.
  if (pos != text.size()) return std::nullopt;

  using namespace std::chrono;
  // ok() then refuses days the month lacks, such as 30 February.
  const year_month_day date{std::chrono::year(*year), std::chrono::month(static_cast<unsigned>(*month)),
                            std::chrono::day(static_cast<unsigned>(*day))};
  // A leap second (60) counts as the last second of its minute.
  if (!date.ok() || *hour > 23 || *minute > 59 || *second > 60) return std::nullopt;
  const std::int64_t days_since_epoch = sys_days(date).time_since_epoch().count();
  // Local time minus offset is UTC: 10:00:00+02:00 subtracts 7200 seconds and yields 08:00:00.
  // Second 60 counts as 59.
  return days_since_epoch * 86400 + *hour * 3600 + *minute * 60 + std::min(*second, 59) - offset;
}

std::string current_timestamp() {
  timespec ts{};
  clock_gettime(CLOCK_REALTIME, &ts);
  return format_timestamp(static_cast<std::int64_t>(ts.tv_sec), static_cast<std::uint32_t>(ts.tv_nsec));
}

std::int64_t current_unix_seconds() {
  timespec ts{};
  clock_gettime(CLOCK_REALTIME, &ts);
  return static_cast<std::int64_t>(ts.tv_sec);
}

}  // namespace tessaravine
