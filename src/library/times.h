#pragma once
// Times as the back end writes them.

#include <chrono>
#include <optional>
#include <string>
#include <string_view>

namespace quorin {

using TimePoint = std::chrono::system_clock::time_point;

// RFC 3339 in UTC: "2026-12-15T08:30:00+00:00", or with suffix "Z". The fraction of a second is
// written only when not zero: 3 digits for whole milliseconds, 6 for whole microseconds, else 9.
std::string format_rfc3339_utc(TimePoint moment, bool z_suffix = false);

// Reads RFC 3339 date-time text with any offset ("Z", "z", "+08:00", "-05:30") and an optional
// fraction of up to 9 digits; the result is the moment in UTC. None for anything else.
std::optional<TimePoint> parse_rfc3339(std::string_view text);

// Local time with a strftime pattern (plus "%3f" for milliseconds).
std::string format_local_time(TimePoint moment, const char* pattern);

}  // namespace quorin
