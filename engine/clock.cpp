/*
 * Turns local calendar date-times into seconds from a fixed base and reads the current local time,
 * from the system or from a clock a test pinned. It also runs the engine's periodic tick on the
 * event loop under one fixed timer id and keeps the longest time a single tick took, which a
 * caller can read or reset.
 */
#include "engine/clock.h"

#include <atomic>
#include <chrono>
#include <ctime>
#include <mutex>

#include "platform/ui/runtime.h"

namespace engine {

namespace {

// Days from 1970-01-01 to the given proleptic Gregorian date.
std::int64_t days_from_civil(std::int64_t year, unsigned month, unsigned day) {
  // Counting years from March makes the leap day the year's last; January and February belong to
  // the year before. For 1970-01-01: year 1969, era 4, year_of_era 369, day_of_year 306,
  // day_of_era 135080, and 584388 + 135080 - 719468 = 0.
  year -= month <= 2;
  // Rounds the division toward minus infinity for negative years.
  const std::int64_t era = (year >= 0 ? year : year - 399) / 400;
  const unsigned year_of_era = static_cast<unsigned>(year - era * 400);
  const unsigned day_of_year = (153 * (month > 2 ? month - 3 : month + 9) + 2) / 5 + day - 1;
  const unsigned day_of_era = year_of_era * 365 + year_of_era / 4 - year_of_era / 100 + day_of_year;
  return era * 146097 + static_cast<std::int64_t>(day_of_era) - 719468;
}

LocalDateTime system_local_now() {
  // std::localtime hands out one shared buffer; the UI thread and workers both read the clock.
  static std::mutex buffer_mutex;
  const std::time_t now = std::time(nullptr);
  std::lock_guard lock(buffer_mutex);
  const std::tm* local = std::localtime(&now);
  // A failed conversion yields the default 1970-01-01 00:00:00, which UnixTime maps to -28800.
  if (local == nullptr) return {};
  return {local->tm_year + 1900, local->tm_mon + 1, local->tm_mday,
          local->tm_hour,        local->tm_min,     local->tm_sec};
}

// Atomic because the UI thread and workers read it while a test may swap it.
std::atomic<LocalClock> local_clock{nullptr};

}  // namespace

std::int64_t UnixTime(const LocalDateTime& time, bool in_seconds, bool eight_hour_base) {
  const std::int64_t days =
      days_from_civil(time.year, static_cast<unsigned>(time.month), static_cast<unsigned>(time.day));
  // For 1970-01-01 08:00:00 this is 28800, which the eight-hour base brings to 0.
  std::int64_t seconds = days * 86400 + time.hour * 3600 + time.minute * 60 + time.second;
  if (eight_hour_base) seconds -= 8 * 3600;
  return in_seconds ? seconds : seconds * 1000;
}

std::int32_t UnixNow() {
  // Read once, so a concurrent set_local_clock cannot null it between the test and the call.
  const LocalClock clock = local_clock;
  return static_cast<std::int32_t>(UnixTime(clock != nullptr ? clock() : system_local_now()));
}

void set_local_clock(LocalClock clock) { local_clock = clock; }

namespace {
// The event loop knows timers by owner and number; the tick has no window, so no owner.
constexpr platform::ui::WindowHandle kNoWindow = nullptr;
// A fixed id, so starting again replaces the same timer and stop_engine_tick finds it.
constexpr int kEngineTickId = 0x4E54;
std::atomic<std::int64_t> longest_tick_us{0};
}  // namespace

void start_engine_tick(int interval_ms, std::function<void()> routine) {
  platform::ui::set_timer(kNoWindow, kEngineTickId, interval_ms,
                          [routine = std::move(routine)] {
                            const auto began = std::chrono::steady_clock::now();
                            routine();
                            const std::int64_t took =
                                std::chrono::duration_cast<std::chrono::microseconds>(
                                    std::chrono::steady_clock::now() - began)
                                    .count();
                            std::int64_t longest = longest_tick_us;
                            // On failure compare_exchange_weak reloads longest, so the loop
                            // retries only while this tick is still the longest; spurious failures
                            // simply retry.
                            while (took > longest &&
                                   !longest_tick_us.compare_exchange_weak(longest, took)) {
                            }
                          });
}

std::int64_t longest_engine_tick_us(bool reset) {
  // The exchange returns the record and zeroes it in one step, so no tick's time falls between
  // read and reset.
  return reset ? longest_tick_us.exchange(0) : longest_tick_us.load();
}

bool stop_engine_tick() { return platform::ui::kill_timer(kNoWindow, kEngineTickId); }

}  // namespace engine
