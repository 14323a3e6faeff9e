/*
 * Turns clock readings, file times and RFC 3339 text into TimePoint values and writes such values
 * back as text. The constructor here brings each pair of seconds and nanoseconds into one normal
 * form, and the formatters count on that form. Parsed offsets are folded into UTC seconds and not
 * kept; only format_local_time goes through the machine's time zone.
 */
#include "library/times.h"

#include <ctime>
#include <string_view>

#include "platform/platform.h"

namespace quorin {

// Carries whole seconds out of the fraction. Division truncates towards zero, so a negative
// fraction leaves a negative remainder that must borrow a second: (0, -1) becomes (-1, 999999999),
// and (5, 1500000000) becomes (6, 500000000).
TimePoint::TimePoint(long long whole_seconds, long nanoseconds)
    : seconds(whole_seconds), nanos(nanoseconds) {
  seconds += nanos / 1000000000;
  nanos %= 1000000000;
  if (nanos < 0) {
    nanos += 1000000000;
    seconds -= 1;
  }
}

TimePoint TimePoint::now() { return TimePoint(std::chrono::system_clock::now()); }

TimePoint operator+(TimePoint moment, std::chrono::nanoseconds later) {
  // Floor rounds a negative duration down, so the remainder is never negative: 10.7 s plus -0.5 s
  // splits into -1 s and 0.5 s, giving 9 s with a 1.2 s fraction, which the constructor carries to
  // 10.2 s.
  auto whole = std::chrono::floor<std::chrono::seconds>(later);
  return TimePoint(moment.seconds + whole.count(),
                   moment.nanos + static_cast<long>((later - whole).count()));
}

namespace {

std::optional<TimePoint> from_file_time(const std::optional<platform::FileTime>& time) {
  if (!time) return std::nullopt;
  return TimePoint(time->seconds, time->nanos);
}

}  // namespace

std::optional<TimePoint> file_modified_time(const std::filesystem::path& path) {
  return from_file_time(platform::modified_time(path));
}

std::optional<TimePoint> file_birth_time(const std::filesystem::path& path) {
  return from_file_time(platform::birth_time(path));
}

namespace {

std::string fraction_text(long long nanos) {
  if (nanos == 0) return "";
  char buffer[24];
  // Zeros within the chosen width stay: 250000 gives ".000250" and 1500 gives ".000001500".
  if (nanos % 1000000 == 0)
    std::snprintf(buffer, sizeof buffer, ".%03lld", nanos / 1000000);
  else if (nanos % 1000 == 0)
    std::snprintf(buffer, sizeof buffer, ".%06lld", nanos / 1000);
  else
    std::snprintf(buffer, sizeof buffer, ".%09lld", nanos);
  return buffer;
}

}  // namespace

std::string format_rfc3339_utc(TimePoint moment, bool z_suffix) {
  std::time_t seconds = static_cast<std::time_t>(moment.seconds);
  std::tm utc{};
  ::gmtime_r(&seconds, &utc);
  char buffer[64];
  // Four-digit years from 0000 (strftime's %Y does not pad years before 1000).
  std::snprintf(buffer, sizeof buffer, "%04lld-%02d-%02dT%02d:%02d:%02d", utc.tm_year + 1900LL,
                utc.tm_mon + 1, utc.tm_mday, utc.tm_hour, utc.tm_min, utc.tm_sec);
  // "+" sorts before "." and before the digits, so "+00:00" texts with fractions of different
  // lengths still compare in time order, which the sort in list_trash relies on. "Z" sorts after
  // both and would break that.
  return std::string(buffer) + fraction_text(moment.nanos) + (z_suffix ? "Z" : "+00:00");
}

namespace {

// Moves `at` only on success; on failure `out` may hold a partial number, so callers must give up
// at once.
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
  if (!read_digits(text, at, 4, year) || !expect(text, at, '-') ||
      !read_digits(text, at, 2, month) || !expect(text, at, '-') || !read_digits(text, at, 2, day))
    return std::nullopt;
  if (at >= text.size() || (text[at] != 'T' && text[at] != 't' && text[at] != ' '))
    return std::nullopt;
  ++at;
  if (!read_digits(text, at, 2, hour) || !expect(text, at, ':') ||
      !read_digits(text, at, 2, minute) || !expect(text, at, ':') ||
      !read_digits(text, at, 2, second))
    return std::nullopt;
  long long nanos = 0;
  if (at < text.size() && text[at] == '.') {
    ++at;
    size_t digits = 0;
    while (at < text.size() && text[at] >= '0' && text[at] <= '9') {
      // Digits after the ninth are read but dropped, not rounded.
      if (digits < 9) nanos = nanos * 10 + (text[at] - '0');
      ++digits;
      ++at;
    }
    if (digits == 0) return std::nullopt;
    // Scales a short fraction to nanoseconds: ".5" is read as 5 and multiplied by ten eight times,
    // giving 500000000.
    for (size_t i = digits; i < 9; ++i) nanos *= 10;
  }
  int offset_minutes = 0;
  if (at < text.size() && (text[at] == 'Z' || text[at] == 'z')) {
    ++at;
  } else if (at < text.size() && (text[at] == '+' || text[at] == '-')) {
    int sign = text[at] == '-' ? -1 : 1;
    ++at;
    int oh, om;
    if (!read_digits(text, at, 2, oh) || !expect(text, at, ':') || !read_digits(text, at, 2, om) ||
        oh > 23 || om > 59)
      return std::nullopt;
    offset_minutes = sign * (oh * 60 + om);
  } else {
    // A time without an offset names no definite moment and is refused.
    return std::nullopt;
  }
  if (at != text.size()) return std::nullopt;
  using namespace std::chrono;
  year_month_day date{std::chrono::year(year), std::chrono::month(static_cast<unsigned>(month)),
                      std::chrono::day(static_cast<unsigned>(day))};
  // Second 60 is let through for leap seconds and counts as the first second of the next minute.
  // The calendar check refuses days such as 30 February.
  if (!date.ok() || hour > 23 || minute > 59 || second > 60) return std::nullopt;
  // Local time minus its offset is UTC: "1970-01-01T08:00:00+08:00" gives 28800 - 28800 = 0.
  long long whole = static_cast<long long>(sys_days(date).time_since_epoch().count()) * 86400 +
                    hour * 3600 + minute * 60 + second - offset_minutes * 60;
  // Only the years 0000 to 9999 can be written back, so an offset that carries a moment past
  // either end is refused here, where it is read.
  constexpr long long kFirst =
      static_cast<long long>(sys_days(std::chrono::year(0) / 1 / 1).time_since_epoch().count()) *
      86400;
  constexpr long long kLast =
      static_cast<long long>(
          sys_days(std::chrono::year(9999) / 12 / 31).time_since_epoch().count()) *
          86400 +
      86399;
  if (whole < kFirst || whole > kLast) return std::nullopt;
  return TimePoint(whole, static_cast<long>(nanos));
}

std::string format_local_time(TimePoint moment, const char* pattern) {
  std::tm local = platform::local_time(static_cast<std::time_t>(moment.seconds));
  char millis[24];
  std::snprintf(millis, sizeof millis, "%03ld", moment.nanos / 1000000);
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
  // The count is 0 when the text does not fit the buffer; the result is then empty.
  size_t n = std::strftime(buffer, sizeof buffer, expanded.c_str(), &local);
  return std::string(buffer, n);
}

}  // namespace quorin
