#include "library/times.h"

#include <ctime>
#include <string_view>

#include "platform/platform.h"

namespace quorin {
namespace {

std::string fraction_text(long long nanos) {
  if (nanos == 0) return "";
  char buffer[16];
  if (nanos % 1000000 == 0)
    std::snprintf(buffer, sizeof buffer, ".%03lld", nanos / 1000000);
  else if (nanos % 1000 == 0)
    std::snprintf(buffer, sizeof buffer, ".%06lld", nanos / 1000);
  else
    std::snprintf(buffer, sizeof buffer, ".%09lld", nanos);
  return buffer;
}

void split(TimePoint moment, std::time_t& seconds, long long& nanos) {
  auto since = std::chrono::duration_cast<std::chrono::nanoseconds>(moment.time_since_epoch()).count();
  long long secs = since / 1000000000;
  nanos = since % 1000000000;
  if (nanos < 0) {
    nanos += 1000000000;
    secs -= 1;
  }
  seconds = static_cast<std::time_t>(secs);
}

}  // namespace

std::string format_rfc3339_utc(TimePoint moment, bool z_suffix) {
  std::time_t seconds;
  long long nanos;
  split(moment, seconds, nanos);
  std::tm utc{};
  ::gmtime_r(&seconds, &utc);
  char buffer[32];
  std::strftime(buffer, sizeof buffer, "%Y-%m-%dT%H:%M:%S", &utc);
  return std::string(buffer) + fraction_text(nanos) + (z_suffix ? "Z" : "+00:00");
}

std::string format_local_time(TimePoint moment, const char* pattern) {
  std::time_t seconds;
  long long nanos;
  split(moment, seconds, nanos);
  std::tm local = platform::local_time(seconds);
  char millis[8];
  std::snprintf(millis, sizeof millis, "%03lld", nanos / 1000000);
  // strftime has no milliseconds: substitute "%3f" before formatting.
  std::string expanded;
  for (std::string_view rest = pattern; !rest.empty();) {
    if (rest.substr(0, 3) == "%3f") {
      expanded += millis;
      rest.remove_prefix(3);
    } else {
      expanded += rest.front();
      rest.remove_prefix(1);
    }
  }
  char buffer[128];
  size_t n = std::strftime(buffer, sizeof buffer, expanded.c_str(), &local);
  return std::string(buffer, n);
}

}  // namespace quorin
