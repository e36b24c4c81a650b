// The engine's clock: seconds counted from eight o'clock on New Year's Day 1970, local time.
#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <string>

#include "engine/clock.h"
#include "tests/support/time_zone.h"

namespace {

// Each case goes through engine::UnixTime; with the eight-hour base, midnight on 1 January 1970 is
// 8 × 3600 = 28800 seconds before the base, hence -28800, and with in_seconds false the same 86401
// seconds come back as 86401000 milliseconds.
TEST(EngineClock, SecondsSinceEightOClockOnNewYearsDay1970) {
  struct Case {
    engine::LocalDateTime time;
    bool in_seconds, eight_hour_base;
    std::int64_t want;
  };
  const Case cases[] = {
      {{1970, 1, 1, 8, 0, 0}, true, true, 0},
      {{1970, 1, 1, 0, 0, 0}, true, true, -28800},
      {{1970, 1, 1, 0, 0, 0}, true, false, 0},
      {{1970, 1, 2, 8, 0, 1}, true, true, 86401},
      {{1970, 1, 2, 8, 0, 1}, false, true, 86401000},
      {{2000, 3, 1, 8, 0, 0}, true, true, 951868800},  // past a leap day
      {{2026, 12, 11, 19, 38, 54}, false, true, 1796989134000},
  };
  for (const Case& c : cases) EXPECT_EQ(engine::UnixTime(c.time, c.in_seconds, c.eight_hour_base), c.want);
}

TEST(EngineClock, NowIsZeroAtTheBase) {
  // set_local_clock replaces the engine's local clock, so UnixNow reads this fixed time; passing
  // nullptr afterwards gives later tests the real clock back.
  engine::set_local_clock([] { return engine::LocalDateTime{1970, 1, 1, 8, 0, 0}; });
  EXPECT_EQ(engine::UnixNow(), 0);
  engine::set_local_clock(nullptr);
}

TEST(EngineClock, NowIsUnixTimeOnAClockSetToUtcPlusEight) {
  // The TZ value is copied at once, because the pointer getenv returns may be overwritten when
  // set_time_zone changes the environment.
  const char* saved = std::getenv("TZ");
  const std::string saved_tz = saved ? saved : "";
  // In POSIX TZ syntax "UTC-8" means eight hours east of UTC, so local time minus eight hours is
  // Unix time.
  test_support::set_time_zone("UTC-8");
  const std::int32_t now = engine::UnixNow();
  const std::time_t unix_now = std::time(nullptr);
  test_support::set_time_zone(saved ? saved_tz.c_str() : nullptr);
  // A difference of one second is allowed because the two clock reads can fall on either side of a
  // second boundary.
  EXPECT_LE(std::llabs(unix_now - now), 1);
}

}  // namespace
