#include "shared/util/time.h"

#include <time.h>

#include <chrono>

#include <fmt/format.h>

namespace tessaravine {

std::string format_timestamp(std::int64_t seconds, std::uint32_t nanos) {
  using namespace std::chrono;
  const sys_seconds when{std::chrono::seconds(seconds)};
  const sys_days day = floor<days>(when);
  const year_month_day date{day};
  const hh_mm_ss<std::chrono::seconds> clock{when - day};

  std::string out = fmt::format("{:04}-{:02}-{:02}T{:02}:{:02}:{:02}", static_cast<int>(date.year()),
                                static_cast<unsigned>(date.month()), static_cast<unsigned>(date.day()),
                                clock.hours().count(), clock.minutes().count(), clock.seconds().count());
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

std::string current_timestamp() {
  timespec ts{};
  clock_gettime(CLOCK_REALTIME, &ts);
  return format_timestamp(static_cast<std::int64_t>(ts.tv_sec), static_cast<std::uint32_t>(ts.tv_nsec));
}

}  // namespace tessaravine
