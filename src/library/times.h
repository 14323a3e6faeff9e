#pragma once
// Times as the back end writes them.

#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace quorin {

// A moment as whole seconds since 1970-01-01T00:00:00Z and the nanoseconds after them. The two are
// kept apart: one 64-bit count of nanoseconds wraps outside the years 1678-2262, and the formats
// here write any year from 0000 to 9999.
struct TimePoint {
  long long seconds = 0;
  long nanos = 0;  // 0 to 999'999'999, also before 1970

  TimePoint() = default;
  TimePoint(long long whole_seconds, long nanoseconds);
  // Exact for any system-clock moment (chrono's own time points, test fixtures).
  template <class Duration>
  TimePoint(std::chrono::sys_time<Duration> moment)  // NOLINT: implicit on purpose
      : TimePoint(std::chrono::floor<std::chrono::seconds>(moment).time_since_epoch().count(),
                  static_cast<long>(std::chrono::duration_cast<std::chrono::nanoseconds>(
                                        moment - std::chrono::floor<std::chrono::seconds>(moment))
                                        .count())) {}

  static TimePoint now();
  auto operator<=>(const TimePoint&) const = default;
};

TimePoint operator+(TimePoint moment, std::chrono::nanoseconds later);

// A file's times (links followed); none when the system cannot tell.
std::optional<TimePoint> file_modified_time(const std::filesystem::path& path);
std::optional<TimePoint> file_birth_time(const std::filesystem::path& path);

// RFC 3339 in UTC: "2026-12-15T08:30:00+00:00", or with suffix "Z". The fraction of a second is
// written only when not zero: 3 digits for whole milliseconds, 6 for whole microseconds, else 9.
std::string format_rfc3339_utc(TimePoint moment, bool z_suffix = false);

// Reads RFC 3339 date-time text with any offset ("Z", "z", "+08:00", "-05:30") and an optional
// fraction of up to 9 digits; the result is the moment in UTC. None for anything else.
std::optional<TimePoint> parse_rfc3339(std::string_view text);

// Local time with a strftime pattern (plus "%3f" for milliseconds).
std::string format_local_time(TimePoint moment, const char* pattern);

}  // namespace quorin
