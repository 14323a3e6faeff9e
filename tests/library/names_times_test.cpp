/*
 * Checks how a free child name is chosen in a real temporary folder, and how moments are written
 * to and read from RFC 3339 text with nanosecond digits. The far-date test then sends such moments
 * through file times and trash records and reads them back from the list commands. The last test
 * covers local time, for which it sets the time zone of the whole process.
 */
#include <gtest/gtest.h>

#include "library/names.h"
#include "library/times.h"
#include "support/library_fixture.h"

#include <fcntl.h>
#include <sys/stat.h>

namespace quorin {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono;

// The file system answers: on this one (ext4) letter case tells names apart.
TEST(UniqueChildName, CountsUpAndSkipsDanglingLinks) {
  test::TempHome home;
  fs::path folder = home.base();
  EXPECT_EQ(unique_child_name(folder, "Plan"), "Plan");
  fs::create_directory(folder / "Plan");
  test::write_file(folder / "Plan 2", "a file counts too");
  EXPECT_EQ(unique_child_name(folder, "Plan"), "Plan 3");
  // The link has no target, so the name still counts as free and the answer stays "Plan 3",
  // although an entry of that name exists. Whoever creates the entry must be ready to meet the
  // link.
  fs::create_symlink(folder / "missing", folder / "Plan 3");
  EXPECT_EQ(unique_child_name(folder, "Plan"), "Plan 3");
  fs::create_directory_symlink(folder / "Plan", folder / "Plan 4");
  EXPECT_TRUE(child_name_taken(folder, "Plan 4"));
  EXPECT_FALSE(child_name_taken(folder, "PLAN"));
  EXPECT_EQ(unique_child_name(folder, "plan"), "plan");
  // Full case folding would make these two names equal; here they differ, so the wanted name comes
  // back without a counter.
  fs::create_directory(folder / "STRASSE");
  EXPECT_EQ(unique_child_name(folder, "Straße"), "Straße");
}

TEST(Rfc3339, WritesTheFractionOnlyWhenNeeded) {
  TimePoint base = sys_days{2026y / 12 / 15} + 8h + 30min;
  EXPECT_EQ(format_rfc3339_utc(base), "2026-12-15T08:30:00+00:00");
  EXPECT_EQ(format_rfc3339_utc(base, true), "2026-12-15T08:30:00Z");
  EXPECT_EQ(format_rfc3339_utc(base + 120ms), "2026-12-15T08:30:00.120+00:00");
  // The fraction is written in groups of three digits: 1500us is 1.5 ms, which needs six digits,
  // and 7ns needs nine.
  EXPECT_EQ(format_rfc3339_utc(base + 1500us), "2026-12-15T08:30:00.001500+00:00");
  EXPECT_EQ(format_rfc3339_utc(base + 7ns), "2026-12-15T08:30:00.000000007+00:00");
}

TEST(Rfc3339, ReadsAnyOffsetIntoUtc) {
  TimePoint base = sys_days{2026y / 12 / 15} + 8h + 30min;
  EXPECT_EQ(parse_rfc3339("2026-12-15T08:30:00Z"), base);
  EXPECT_EQ(parse_rfc3339("2026-12-15T16:30:00+08:00"), base);
  // An offset is subtracted to reach UTC: 03:00:00.5 minus -05:30 is 08:30:00.5.
  EXPECT_EQ(parse_rfc3339("2026-12-15T03:00:00.5-05:30"), base + 500ms);
  EXPECT_EQ(format_rfc3339_utc(*parse_rfc3339("2026-12-15T08:30:00.123456789+00:00")),
            "2026-12-15T08:30:00.123456789+00:00");
  // Refused in turn: no text, no time, no offset, a day that February lacks, a trailing character
  // and a point without digits.
  for (const char* bad : {"", "2026-12-15", "2026-12-15T08:30:00", "2026-02-30T00:00:00Z",
                          "2026-12-15T08:30:00Zx", "2026-12-15T08:30:00.Z"})
    EXPECT_EQ(parse_rfc3339(bad), std::nullopt) << bad;
}

TEST(Rfc3339, EveryWritableYearRoundTrips) {
  // A signed 64-bit nanosecond count from 1970 runs from 1677-09-21T00:12:43.145224192 to
  // 2262-04-11T23:47:16.854775807, so two rows sit just one nanosecond outside it. The 1969 row
  // checks that a moment before the epoch keeps its fraction counting forwards.
  const std::pair<const char*, const char*> cases[] = {
      {"0000-01-01T00:00:00Z", "0000-01-01T00:00:00Z"},
      {"1600-02-29T20:00:00.5+08:00", "1600-02-29T12:00:00.500Z"},
      {"1677-09-21T00:12:43.145224191Z", "1677-09-21T00:12:43.145224191Z"},
      {"1969-12-31T23:59:59.999999999Z", "1969-12-31T23:59:59.999999999Z"},
      {"2262-04-11T23:47:16.854775808Z", "2262-04-11T23:47:16.854775808Z"},
      {"2999-01-01T00:00:00Z", "2999-01-01T00:00:00Z"},
      {"9999-12-31T23:59:59.999999999+01:00", "9999-12-31T22:59:59.999999999Z"},
  };
  for (const auto& [text, utc] : cases) {
    auto moment = parse_rfc3339(text);
    ASSERT_TRUE(moment) << text;
    EXPECT_EQ(format_rfc3339_utc(*moment, true), utc) << text;
  }
  EXPECT_LT(*parse_rfc3339("1600-01-01T00:00:00Z"), *parse_rfc3339("2999-01-01T00:00:00Z"));
}

// A moment its offset carries out of the years 0000 to 9999 could not be written back.
TEST(Rfc3339, RefusesMomentsOutsideTheWritableYears) {
  // The first moment plus 23:59 falls on the next day, in the year 10000, and a 60th second would
  // carry there too. Midnight at +00:01 is still the last minute of the year before 0000.
  for (const char* beyond :
       {"9999-12-31T23:59:59-23:59", "9999-12-31T23:00:00-01:00", "9999-12-31T23:59:60Z",
        "0000-01-01T00:00:00+00:01", "0000-01-01T05:00:00.5+08:00"})
    EXPECT_EQ(parse_rfc3339(beyond), std::nullopt) << beyond;
  EXPECT_EQ(format_rfc3339_utc(*parse_rfc3339("9999-12-31T23:59:59.999999999Z"), true),
            "9999-12-31T23:59:59.999999999Z");
  // Eight hours at +08:00 lands exactly on the first writable moment, so the limit itself is
  // accepted.
  EXPECT_EQ(format_rfc3339_utc(*parse_rfc3339("0000-01-01T08:00:00+08:00"), true),
            "0000-01-01T00:00:00Z");
}

// Sets a file's last-write time past what a 64-bit nanosecond count holds.
void set_mtime_seconds(const fs::path& file, long long seconds) {
  // The first entry is the access time, the second the modification time. A failed ASSERT below
  // leaves only this helper, not the calling test.
  struct timespec times[2] = {{seconds, 0}, {seconds, 0}};
  ASSERT_EQ(::utimensat(AT_FDCWD, file.c_str(), times, 0), 0) << file;
}

class FarTimes : public test::LibraryFixture {};

TEST_F(FarTimes, ListsTrashRecordsSnapshotsAndNotesDatedOutsideThe64BitNanosecondRange) {
  // In nanoseconds this is about 1.04e19, above the signed 64-bit limit of about 9.22e18.
  const long long year_2300 = 10413792000;  // 2300-01-01T00:00:00Z
  note("Book/Late", "# Late\n");
  set_mtime_seconds(lib("Book/Late/Late.md"), year_2300);
  test::write_file(lib("Book/Late/versions/v-1.md"), "# before\n");
  set_mtime_seconds(lib("Book/Late/versions/v-1.md"), year_2300);
  test::write_file(
      home_.data() / "Trash/11111111-1111-4111-8111-111111111111/meta.json",
      R"({"id":"11111111-1111-4111-8111-111111111111","kind":"note","originalPath":"a","title":"t",)"
      R"("trashedAt":"2999-01-01T00:00:00Z","createdAt":"1600-03-01T00:00:00Z"})");

  Json tree = ok("list_notebooks");
  ASSERT_EQ(tree.size(), 1u);
  EXPECT_EQ(tree[0]["notes"][0]["modifiedAt"], "2300-01-01T00:00:00+00:00");
  Json versions = ok("list_note_versions", {{"path", "Book/Late"}});
  ASSERT_EQ(versions.size(), 1u);
  // The expected text goes through the same local formatter, so the test does not depend on the
  // time zone of the machine.
  EXPECT_EQ(versions[0]["createdAt"],
            format_local_time(TimePoint(year_2300, 0), "%Y-%m-%d %H:%M:%S"));
  Json trash = ok("list_trash");
  ASSERT_EQ(trash.size(), 1u);
  EXPECT_EQ(trash[0]["trashedAt"], "2999-01-01T00:00:00+00:00");
  EXPECT_EQ(trash[0]["createdAt"], "1600-03-01T00:00:00+00:00");
}

TEST(LocalTime, FormatsMilliseconds) {
  // With the zone pinned to UTC, local time equals the moment built below. tzset makes the C
  // library take up the new value.
  setenv("TZ", "UTC", 1);
  tzset();
  TimePoint moment = sys_days{2026y / 1 / 2} + 3h + 4min + 5s + 67ms;
  EXPECT_EQ(format_local_time(moment, "v-%Y%m%d-%H%M%S-%3f.md"), "v-20260102-030405-067.md");
}

}  // namespace
}  // namespace quorin
