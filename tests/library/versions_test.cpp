// The version history commands through the command driver, and their text rules.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>

#include "library/times.h"
#include "library/versions.h"
#include "support/driver_client.h"
#include "support/library_fixture.h"

namespace quorin {
namespace {

namespace fs = std::filesystem;
using test::DriverClient;
using test::error_of;
using test::folder_names;
using test::read_file;
using test::write_file;

// A home with the one note NB/Note, whose text is "current", and a driver on it. The base is built
// before the driver and destroyed after it, so the folders are there as long as the driver runs.
struct VersionsFixture : test::NoteHome {
  DriverClient driver;

  VersionsFixture() : NoteHome("NB/Note", "current") {}

  // Returns the whole answer, so a test can look at a refusal as well as at a value.
  Json call(const std::string& command, const std::string& id) {
    return driver.call(command, Json{{"path", "NB/Note"}, {"versionId", id}});
  }
  Json list() {
    Json answer = driver.call("list_note_versions", Json{{"path", "NB/Note"}});
    EXPECT_TRUE(answer["ok"].get<bool>()) << answer.dump();
    return answer["value"];
  }
};

TEST(Versions, TextRules) {
  struct Strip {
    const char* in;
    const char* out;
  };
  // Every trailing ".md" is cut, not just one, and only in lower case; a name made of nothing else
  // becomes empty.
  for (const Strip& c :
       {Strip{"a.md", "a"}, {"a.md.md", "a"}, {"a.MD", "a.MD"}, {"a.mdx", "a.mdx"}, {".md.md", ""}})
    EXPECT_EQ(strip_md_suffix(c.in), c.out) << c.in;

  std::string hundred;
  for (int i = 0; i < 100; ++i) hundred += "字";
  struct Preview {
    std::string text;
    std::string preview;
  };
  // The preview is the first line that is not blank, trimmed, with U+3000 and U+00A0 counted as
  // white space. It is cut at 80 characters, not bytes: each 字 takes 3 bytes, so 240 bytes remain.
  const Preview previews[] = {
      {"", "(空)"},
      {"\n \r\n\t\u3000\n", "(空)"},
      {"\n\n   # 标题  \r\nmore", "# 标题"},
      {"first\nsecond", "first"},
      {"\u00a0x\u00a0", "x"},
      {hundred, hundred.substr(0, 80 * 3)},
  };
  for (const Preview& c : previews) EXPECT_EQ(version_preview(c.text), c.preview) << c.text;
  EXPECT_EQ(take_chars("aé字", 2), "aé");
  EXPECT_EQ(take_chars("ab", 5), "ab");
}

TEST(Versions, ListIsNewestFirstWithLocalTimeSizeAndPreview) {
  VersionsFixture f;
  EXPECT_EQ(f.list(), Json::array());  // also creates the missing "versions"
  ASSERT_TRUE(fs::is_directory(f.versions));

  // The order comes from the names, compared by bytes and descending: 100 before 099, then "v"
  // before "a" before "Z". Z.MD is written last and still listed last, so the file times do not
  // decide.
  write_file(f.versions / "v-20260228-235959-999.md", "\n\n  # 二月  \n");
  write_file(f.versions / "v-20260301-090000-099.md", "");
  write_file(f.versions / "v-20260301-090000-100.md", "\xff\xfe");
  write_file(f.versions / "a.md", "oldest");
  write_file(f.versions / "Z.MD", "upper case");
  write_file(f.versions / "v-20260301-090000-100.md.txt", "not a snapshot");
  // Sets a known modification time, 2026-03-01 09:00 UTC, since a.md has no time in its name; the
  // expected createdAt is this moment in local time.
  const auto moment = std::chrono::sys_seconds(std::chrono::seconds(1772355600));
  fs::last_write_time(f.versions / "a.md", std::chrono::file_clock::from_sys(moment));

  Json listed = f.list();
  std::vector<std::string> ids;
  for (const Json& info : listed) ids.push_back(info["id"]);
  // Z.MD is accepted as a snapshot but keeps its ending in the id, because only a lower case ".md"
  // is stripped.
  EXPECT_EQ(ids, (std::vector<std::string>{"v-20260301-090000-100", "v-20260301-090000-099",
                                           "v-20260228-235959-999", "a", "Z.MD"}));
  EXPECT_EQ(listed[0]["preview"], "(空)");  // not UTF-8
  EXPECT_EQ(listed[0]["size"], 2);
  EXPECT_EQ(listed[1]["preview"], "(空)");
  EXPECT_EQ(listed[1]["size"], 0);
  EXPECT_EQ(listed[2]["preview"], "# 二月");
  EXPECT_EQ(listed[3], (Json{{"id", "a"},
                             {"createdAt", format_local_time(moment, "%Y-%m-%d %H:%M:%S")},
                             {"size", 6},
                             {"preview", "oldest"}}));

  EXPECT_EQ(error_of(f.driver.call("list_note_versions", Json{{"path", "NB"}})),
            "笔记不存在或已移到回收站");
}

TEST(Versions, ReadChecksTheIdAndNamesTheVersionsFolderOnly) {
  VersionsFixture f;
  write_file(f.versions / "v-1.md", "version one");
  write_file(f.versions / "bad.md", "\xff");
  fs::create_directories(f.versions / "dir.md");
  // A real file for "../secret" to hit, so that case fails on its id and not because nothing is
  // there.
  write_file(f.folder / "secret.md", "outside versions");

  struct Case {
    std::string id;
    bool ok;
    std::string result;
  };
  // White space around the id and every ".md" are taken off first. The length 5 keeps the zero
  // byte in the string; cut off there, the id would name the existing v-1. A folder called dir.md
  // counts as no version.
  const Case cases[] = {
      {"v-1", true, "version one"},
      {"  v-1.md \u3000", true, "version one"},
      {"v-1.md.md", true, "version one"},
      {"../secret", false, "无效的版本 id"},
      {"a..b", false, "无效的版本 id"},
      {"x/y", false, "无效的版本 id"},
      {"x\\y", false, "无效的版本 id"},
      {"C:x", false, "无效的版本 id"},
      {std::string("v-1\0x", 5), false, "无效的版本 id"},
      {"pruned", false, "版本不存在"},
      {"dir", false, "版本不存在"},
      {"bad", false, "文件不是有效的 UTF-8 文本"},
  };
  for (const Case& c : cases) {
    Json answer = f.call("read_note_version", c.id);
    if (c.ok)
      EXPECT_EQ(answer, (Json{{"ok", true}, {"value", c.result}})) << c.id;
    else
      EXPECT_EQ(error_of(answer), c.result) << c.id;
  }
  EXPECT_EQ(
      error_of(f.driver.call("read_note_version", Json{{"path", "/abs"}, {"versionId", "v-1"}})),
      "无效的笔记库相对路径");
}

// The answer to a restore is the text now in the note. The text it replaces is kept as a new
// snapshot unless it equals the restored one.
TEST(Versions, RestoreWritesTheVersionAndKeepsTheReplacedText) {
  VersionsFixture f;
  write_file(f.versions / "v-1.md", "old text");
  write_file(f.versions / "v-2.md", "current");

  // The same text: no snapshot, the bytes are written again.
  EXPECT_EQ(f.call("restore_note_version", "v-2"), (Json{{"ok", true}, {"value", "current"}}));
  EXPECT_EQ(folder_names(f.versions).size(), 2u);

  // v-2 was just written, so a save would be inside the window; a restore still keeps the text.
  EXPECT_EQ(f.call("restore_note_version", "v-1"), (Json{{"ok", true}, {"value", "old text"}}));
  EXPECT_EQ(read_file(f.folder / "Note.md"), "old text");
  auto names = folder_names(f.versions);
  ASSERT_EQ(names.size(), 3u);
  // The new snapshot is the last name: one that begins with "v-20" sorts after "v-2.md", as "0"
  // comes after ".".
  EXPECT_EQ(read_file(f.versions / names.back()), "current");

  EXPECT_EQ(error_of(f.call("restore_note_version", "gone")), "版本不存在");
  // This folder has a version but no Plain.md, so there is no note to restore into.
  write_file(f.home.library() / "NB/Plain/versions/v-1.md", "x");
  EXPECT_EQ(error_of(f.driver.call("restore_note_version",
                                   Json{{"path", "NB/Plain"}, {"versionId", "v-1"}})),
            "笔记不存在或已移到回收站");
}

}  // namespace
}  // namespace quorin
