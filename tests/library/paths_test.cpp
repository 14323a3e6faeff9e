/*
 * Checks how a library-relative path turns into an absolute one, which names a note or notebook
 * may take, and where the data folder lies. The path and name checks run from tables that pair an
 * input with the exact message expected, so a case also fixes which rule fires first when several
 * apply. TempHome points the environment at a temporary folder, and the expected paths are built
 * from it. Two tests change HOME or XDG_DATA_HOME for the whole process, so what they read
 * afterwards depends on the order of their lines.
 */
#include "library/paths.h"

#include <gtest/gtest.h>

#include "support/temp_home.h"

namespace quorin {
namespace {

using test::TempHome;

struct PathCase {
  const char* path;
  const char* error;  // nullptr: resolves
};

// The shape of the whole path is judged before the single names. One letter and a colon at the
// start counts as a drive, so "C:a" and "x:y" get the general message; "1:y" starts with a digit
// and "a/x:y" has its colon later, so both reach the Windows name rule instead.
TEST(ResolveLibraryPath, FollowsTheNamingRulesInOrder) {
  TempHome home;
  const PathCase cases[] = {
      {"", "无效的笔记库相对路径"},
      {"a\\b", "无效的笔记库相对路径"},
      {"/a", "无效的笔记库相对路径"},
      {"./a", "无效的笔记库相对路径"},
      {"../a", "无效的笔记库相对路径"},
      {"a/../b", "无效的笔记库相对路径"},
      {"C:/a", "无效的笔记库相对路径"},
      {"C:a", "无效的笔记库相对路径"},
      {"x:y", "无效的笔记库相对路径"},
      {"//server/share/a", "无效的笔记库相对路径"},
      {"1:y", "路径包含 Windows 不支持的文件名"},
      {"a/x:y", "路径包含 Windows 不支持的文件名"},
      {"CON/a", "路径包含 Windows 不支持的文件名"},
      {"a/b\x01", "路径包含 Windows 不支持的文件名"},
      {"a/.hidden", nullptr},
      {"工作与计划/每周计划", nullptr},
  };
  for (const auto& c : cases) {
    auto result = resolve_library_path(c.path);
    if (c.error) {
      ASSERT_FALSE(result.ok()) << c.path;
      EXPECT_EQ(result.error().text(), c.error) << c.path;
    } else {
      ASSERT_TRUE(result.ok()) << c.path << ": " << result.error().text();
      EXPECT_EQ(*result, home.library() / c.path);
    }
  }
}

// A dot segment is dropped only after the start: "a/./b" resolves here, while "./a" is refused in
// the table above.
TEST(ResolveLibraryPath, DropsEmptyAndDotSegments) {
  TempHome home;
  for (const char* path : {"a//b", "a/b/", "a/./b"}) {
    auto result = resolve_library_path(path);
    ASSERT_TRUE(result.ok()) << path;
    EXPECT_EQ(*result, home.library() / "a" / "b") << path;
  }
}

// "a/CON.txt/b" breaks two rules, and the link message must win: the walk looks at "a" on disk
// before it judges "CON.txt". The bare "a" shows that the last segment may not be a link either.
TEST(ResolveLibraryPath, RefusesALinkBeforeTestingTheNextName) {
  TempHome home;
  std::filesystem::create_directories(home.library());
  std::filesystem::create_directory(home.base() / "elsewhere");
  std::filesystem::create_directory_symlink(home.base() / "elsewhere", home.library() / "a");
  for (const char* path : {"a", "a/CON.txt/b", "a/b"}) {
    auto result = resolve_library_path(path);
    ASSERT_FALSE(result.ok()) << path;
    EXPECT_EQ(result.error().text(), "笔记库路径不能经过符号链接") << path;
  }
}

TEST(ResolveLibraryPath, FailsWithoutADataFolder) {
  TempHome home;
  std::string old_home = getenv("HOME") ? getenv("HOME") : "";
  unsetenv("XDG_DATA_HOME");
  unsetenv("HOME");
  auto result = resolve_library_path("a");
  // HOME is put back before the assertions, because a failing ASSERT leaves the test at once and
  // later tests would run without it.
  setenv("HOME", old_home.c_str(), 1);
  ASSERT_FALSE(result.ok());
  EXPECT_EQ(result.error().text(), "无法定位用户数据目录");
}

TEST(DataDir, PrefersAnAbsoluteXdgDataHome) {
  TempHome home;
  EXPECT_EQ(*data_dir(), home.base() / "QuorinNoteEditor");
  // A relative value is ignored, not joined to the working directory, so the folder under HOME is
  // used.
  setenv("XDG_DATA_HOME", "relative/dir", 1);
  std::string expected = std::string(getenv("HOME")) + "/.local/share/QuorinNoteEditor";
  EXPECT_EQ(data_dir()->string(), expected);
}

struct NameCase {
  const char* name;
  const char* error;  // nullptr: valid
};

// The Windows rules see the untrimmed text, so "Plan " fails although trimming would mend it. An
// ideographic space is no trailing space to them: two of them pass, trim to nothing and get the
// message for an empty name, whereas "" already fails the Windows rules.
TEST(ValidateName, AppliesTheWindowsRulesThenTrims) {
  const char* windows = "名称包含 Windows 不支持的字符、保留名称或结尾空格/句点";
  const NameCase cases[] = {
      {"", windows},
      {"Plan ", windows},
      {"a/b", windows},
      {"a:b", windows},
      {"con", windows},
      {"Con.md", windows},
      {"LPT\u00B9", windows},
      {"CON .txt", windows},
      {" CON", windows},  // stored trimmed as "CON"
      {"\u3000\u3000", "名称不能为空"},
      {".plan", "名称不能以 . 开头"},
      {"  .plan", "名称不能以 . 开头"},
      {"  Plan", nullptr},
      {"项目 计划", nullptr},
      {"COM0", nullptr},
  };
  for (const auto& c : cases) {
    auto result = validate_name(c.name);
    if (c.error) {
      ASSERT_FALSE(result.ok()) << c.name;
      EXPECT_EQ(result.error().text(), c.error) << c.name;
    } else {
      EXPECT_TRUE(result.ok()) << c.name;
    }
  }
}

// Device names are matched on the part before the dot without its trailing spaces, so "AUX .x"
// fails. A port takes exactly one digit from 1 to 9 or a superscript one: "COM0" and "COM10" are
// ordinary names.
TEST(IsValidWindowsName, Table) {
  const std::pair<const char*, bool> cases[] = {
      {"", false},        {"a\tb", false},     {"a|b", false},       {"end.", false},
      {"end ", false},    {"end\u3000", true}, {"COM0", true},       {"COM10", true},
      {"COM1", false},    {"lpt9.txt", false}, {"COM\u00B2", false}, {"comma", true},
      {"NUL-LIST", true}, {".hidden", true},   {"nul", false},       {"a\x7f", true},
      {"CONSOLE", true},  {"AUX .x", false},
  };
  for (const auto& [name, valid] : cases) EXPECT_EQ(is_valid_windows_name(name), valid) << name;
}

// A trailing slash leaves an empty last segment; it is not skipped to find "a".
TEST(PathSegments, LastAndReplace) {
  EXPECT_EQ(last_path_segment("a/b/c"), "c");
  EXPECT_EQ(last_path_segment("a"), "a");
  EXPECT_EQ(last_path_segment("a/"), "");
  EXPECT_EQ(replace_last_segment("a/b", "x"), "a/x");
  EXPECT_EQ(replace_last_segment("b", "x"), "x");
}

TEST(NoteMarkdownPath, AppendsTheFolderName) {
  TempHome home;
  EXPECT_EQ(*note_markdown_path("工作与计划/每周计划"),
            home.library() / "工作与计划" / "每周计划" / "每周计划.md");
}

}  // namespace
}  // namespace quorin
