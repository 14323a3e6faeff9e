#include <gtest/gtest.h>

#include "library/names.h"
#include "library/times.h"
#include "support/temp_home.h"

namespace quorin {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono;

TEST(UniqueChildName, CountsUpIgnoringLetterCaseAndSkipsDanglingLinks) {
  test::TempHome home;
  fs::path folder = home.base();
  EXPECT_EQ(unique_child_name(folder, "Plan"), "Plan");
  fs::create_directory(folder / "plan");
  test::write_file(folder / "Plan 2", "a file counts too");
  EXPECT_EQ(unique_child_name(folder, "Plan"), "Plan 3");
  fs::create_symlink(folder / "missing", folder / "PLAN 3");
  EXPECT_EQ(unique_child_name(folder, "Plan"), "Plan 3");
  EXPECT_TRUE(child_name_taken(folder, "PLAN"));
  EXPECT_EQ(unique_child_name(folder, "Straße"), "Straße");
  fs::create_directory(folder / "STRASSE");
  EXPECT_EQ(unique_child_name(folder, "Straße"), "Straße 2");
}

TEST(Rfc3339, WritesTheFractionOnlyWhenNeeded) {
  TimePoint base = sys_days{2026y / 12 / 15} + 8h + 30min;
  EXPECT_EQ(format_rfc3339_utc(base), "2026-12-15T08:30:00+00:00");
  EXPECT_EQ(format_rfc3339_utc(base, true), "2026-12-15T08:30:00Z");
  EXPECT_EQ(format_rfc3339_utc(base + 120ms), "2026-12-15T08:30:00.120+00:00");
  EXPECT_EQ(format_rfc3339_utc(base + 1500us), "2026-12-15T08:30:00.001500+00:00");
  EXPECT_EQ(format_rfc3339_utc(base + 7ns), "2026-12-15T08:30:00.000000007+00:00");
}

TEST(Rfc3339, ReadsAnyOffsetIntoUtc) {
  TimePoint base = sys_days{2026y / 12 / 15} + 8h + 30min;
  EXPECT_EQ(parse_rfc3339("2026-12-15T08:30:00Z"), base);
  EXPECT_EQ(parse_rfc3339("2026-12-15T16:30:00+08:00"), base);
  EXPECT_EQ(parse_rfc3339("2026-12-15T03:00:00.5-05:30"), base + 500ms);
  EXPECT_EQ(format_rfc3339_utc(*parse_rfc3339("2026-12-15T08:30:00.123456789+00:00")),
            "2026-12-15T08:30:00.123456789+00:00");
  for (const char* bad : {"", "2026-12-15", "2026-12-15T08:30:00", "2026-02-30T00:00:00Z", "2026-12-15T08:30:00Zx",
                          "2026-12-15T08:30:00.Z"})
    EXPECT_EQ(parse_rfc3339(bad), std::nullopt) << bad;
}

TEST(LocalTime, FormatsMilliseconds) {
  setenv("TZ", "UTC", 1);
  tzset();
  TimePoint moment = sys_days{2026y / 1 / 2} + 3h + 4min + 5s + 67ms;
  EXPECT_EQ(format_local_time(moment, "v-%Y%m%d-%H%M%S-%3f.md"), "v-20260102-030405-067.md");
}

}  // namespace
}  // namespace quorin
