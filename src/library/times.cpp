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

namespace {

bool read_digits(std::string_view text, size_t& at, size_t count, int& out) {
  if (at + count > text.size()) return false;
  out = 0;
  for (size_t i = 0; i < count; ++i) {
    char c = text[at + i];
    if (c < '0' || c > '9') return false;
    out = out * 10 + (c - '0');
  }
  at += count;
  return true;
}

bool expect(std::string_view text, size_t& at, char wanted) {
  if (at >= text.size() || text[at] != wanted) return false;
  ++at;
  return true;
}

}  // namespace

std::optional<TimePoint> parse_rfc3339(std::string_view text) {
  size_t at = 0;
  int year, month, day, hour, minute, second;
  if (!read_digits(text, at, 4, year) || !expect(text, at, '-') || !read_digits(text, at, 2, month) ||
      !expect(text, at, '-') || !read_digits(text, at, 2, day))
    return std::nullopt;
  if (at >= text.size() || (text[at] != 'T' && text[at] != 't' && text[at] != ' ')) return std::nullopt;
  ++at;
  if (!read_digits(text, at, 2, hour) || !expect(text, at, ':') || !read_digits(text, at, 2, minute) ||
      !expect(text, at, ':') || !read_digits(text, at, 2, second))
    return std::nullopt;
  long long nanos = 0;
  if (at < text.size() && text[at] == '.') {
    ++at;
    size_t digits = 0;
    while (at < text.size() && text[at] >= '0' && text[at] <= '9') {
      if (digits < 9) nanos = nanos * 10 + (text[at] - '0');
      ++digits;
      ++at;
    }
    if (digits == 0) return std::nullopt;
    for (size_t i = digits; i < 9; ++i) nanos *= 10;
  }
  int offset_minutes = 0;
  if (at < text.size() && (text[at] == 'Z' || text[at] == 'z')) {
    ++at;
  } else if (at < text.size() && (text[at] == '+' || text[at] == '-')) {
    int sign = text[at] == '-' ? -1 : 1;
    ++at;
    int oh, om;
    if (!read_digits(text, at, 2, oh) || !expect(text, at, ':') || !read_digits(text, at, 2, om) || oh > 23 || om > 59)
      return std::nullopt;
    offset_minutes = sign * (oh * 60 + om);
  } else {
    return std::nullopt;
  }
  if (at != text.size()) return std::nullopt;
  using namespace std::chrono;
  year_month_day date{std::chrono::year(year), std::chrono::month(static_cast<unsigned>(month)),
                      std::chrono::day(static_cast<unsigned>(day))};
  if (!date.ok() || hour > 23 || minute > 59 || second > 60) return std::nullopt;
  auto moment = sys_days(date) + hours(hour) + minutes(minute) + seconds(second) + nanoseconds(nanos) -
                minutes(offset_minutes);
  return time_point_cast<system_clock::duration>(moment);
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
