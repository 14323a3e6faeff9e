// The library check and the first-run sample library, seen on disk.
#include <gtest/gtest.h>
#include <sys/resource.h>

#include <csignal>
#include <filesystem>
#include <string>

#include "library/library_check.h"
#include "library/sample_library.h"
#include "library/side_files.h"
#include "support/temp_home.h"

namespace quorin {
namespace {

namespace fs = std::filesystem;
using test::folder_names;
using test::read_file;
using test::TempHome;
using Names = std::vector<std::string>;

TEST(LibraryCheck, FirstRunBuildsTheSampleLibraryAndTrash) {
  TempHome home;
  ASSERT_TRUE(ensure_library().ok());

  EXPECT_EQ(folder_names(home.data()), (Names{"Notebooks", "Trash"}));  // no staging folder left
  EXPECT_TRUE(folder_names(home.data() / "Trash").empty());
  const fs::path lib = home.library();
  EXPECT_EQ(read_order_file(lib), (OrderFile{{"开始使用", "工作与计划", "学习与记录"}, {}}));
  EXPECT_EQ(
      read_order_file(lib / "开始使用"),
      (OrderFile{{}, {"从这里开始", "编辑与排版示例", "图片、公式与资料", "保存、导入与备份"}}));
  EXPECT_EQ(read_order_file(lib / "工作与计划"), (OrderFile{{"项目示例"}, {"每周计划"}}));
  EXPECT_EQ(read_order_file(lib / "工作与计划/项目示例"),
            (OrderFile{{}, {"项目简报", "会议记录"}}));
  EXPECT_EQ(read_order_file(lib / "学习与记录"), (OrderFile{{}, {"阅读笔记", "每日复盘"}}));
  EXPECT_EQ(folder_names(lib), (Names{".order.json", "学习与记录", "工作与计划", "开始使用"}));
  EXPECT_EQ(read_file(lib / "工作与计划/.notebook.json"),
            "{\n  \"icon\": \"folder.fill\",\n  \"colorHex\": null\n}");

  for (const SampleNote& sample : sample_notes()) {
    std::string title(sample.title);
    fs::path note = lib / std::string(sample.notebook_path) / title;
    SCOPED_TRACE(title);
    EXPECT_EQ(read_file(note / (title + ".md")), sample.text);
    EXPECT_EQ(read_file(note / ".note.json"),
              "{\n  \"icon\": \"document\",\n  \"colorHex\": null\n}");
    EXPECT_TRUE(folder_names(note / "versions").empty());
    EXPECT_EQ(folder_names(note / "assets"),
              sample.title == kLogoNoteTitle ? Names{"editor-logo.png"} : Names{});
  }
  fs::path logo = lib / "开始使用/图片、公式与资料/assets/editor-logo.png";
  EXPECT_EQ(read_file(logo), editor_logo_png());
}

TEST(LibraryCheck, SampleTextsFollowTheNoteConventions) {
  for (const SampleNote& sample : sample_notes()) {
    std::string_view text = sample.text;
    SCOPED_TRACE(std::string(sample.title));
    EXPECT_TRUE(text.starts_with("# " + std::string(sample.title) + "\n\n"));
    EXPECT_TRUE(text.ends_with("\n") && !text.ends_with("\n\n"));
    EXPECT_EQ(text.find('\r'), std::string_view::npos);
    EXPECT_GE(text.size(), 550u);
    EXPECT_LE(text.size(), 1900u);
    // Every heading after the title is a level-2 heading (code blocks hold no "#" lines).
    for (size_t at = text.find("\n#"); at != std::string_view::npos; at = text.find("\n#", at + 1))
      EXPECT_EQ(text.substr(at + 1, 3), "## ") << text.substr(at + 1, 20);
  }
  EXPECT_NE(sample_notes()[2].text.find("\n![QuorinNoteEditor 标识|96](assets/editor-logo.png)\n"),
            std::string_view::npos);
  // A 1024 x 1024 PNG, 8 bits per channel with alpha: the header chunk right after the signature.
  std::string_view logo = editor_logo_png();
  EXPECT_TRUE(logo.starts_with("\x89PNG\r\n\x1a\n"));
  EXPECT_EQ(logo.substr(12, 4), "IHDR");
  EXPECT_EQ(logo.substr(16, 10), std::string_view("\0\0\x04\0\0\0\x04\0\x08\x06", 10));
}

TEST(LibraryCheck, AnExistingLibraryIsLeftAsItIs) {
  TempHome home;
  fs::create_directories(home.library());
  ASSERT_TRUE(ensure_library().ok());
  EXPECT_TRUE(folder_names(home.library()).empty());
  EXPECT_TRUE(fs::is_directory(home.data() / "Trash"));

  // A file named "Notebooks" passes too; the listing reports it later.
  TempHome other;
  test::write_file(other.library(), "x");
  ASSERT_TRUE(ensure_library().ok());
  EXPECT_EQ(read_file(other.library()), "x");

  // A link to a folder counts as present.
  TempHome linked;
  fs::create_directories(linked.base() / "elsewhere");
  fs::create_directories(linked.data());
  fs::create_directory_symlink(linked.base() / "elsewhere", linked.library());
  ASSERT_TRUE(ensure_library().ok());
  EXPECT_TRUE(folder_names(linked.base() / "elsewhere").empty());
}

TEST(LibraryCheck, DeletedLibraryIsBuiltAgain) {
  TempHome home;
  ASSERT_TRUE(ensure_library().ok());
  fs::remove_all(home.library());
  ASSERT_TRUE(ensure_library().ok());
  EXPECT_EQ(read_order_file(home.library()).notebooks.size(), 3u);
}

TEST(LibraryCheck, AFailureLeavesNeitherLibraryNorStagingFolder) {
  TempHome home;
  // A dangling link named "Notebooks": its metadata cannot be read, so the samples are built,
  // and the final rename must refuse to replace it.
  fs::create_directories(home.data());
  fs::create_symlink(home.base() / "gone", home.library());
  auto result = ensure_library();
  ASSERT_FALSE(result.ok());
  EXPECT_EQ(result.error().text(), "同名的文件或文件夹已存在（File exists (os error 17)）");
  EXPECT_EQ(folder_names(home.data()), (Names{"Notebooks"}));
  EXPECT_TRUE(fs::is_symlink(home.library()));
}

TEST(LibraryCheck, AWriteFailureHalfwayLeavesNoTrace) {
  TempHome home;
  // Files may grow to 1500 bytes: every sample text fits, the logo image does not, so the third
  // note fails after several notebooks and notes were written.
  rlimit saved{};
  ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &saved), 0);
  auto old_handler = std::signal(SIGXFSZ, SIG_IGN);
  rlimit small = saved;
  small.rlim_cur = 1500;
  ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
  auto result = ensure_library();
  setrlimit(RLIMIT_FSIZE, &saved);
  std::signal(SIGXFSZ, old_handler);

  ASSERT_FALSE(result.ok());
  EXPECT_EQ(result.error().text(), "文件过大（File too large (os error 27)）");
  EXPECT_TRUE(folder_names(home.data()).empty());

  ASSERT_TRUE(ensure_library().ok());  // the next check starts again from the beginning
  EXPECT_EQ(folder_names(home.data()), (Names{"Notebooks", "Trash"}));
}

TEST(LibraryCheck, ATrashThatIsAFileFailsEveryCheck) {
  TempHome home;
  test::write_file(home.data() / "Trash", "x");
  auto result = ensure_library();
  ASSERT_FALSE(result.ok());
  EXPECT_EQ(result.error().text(), "同名的文件或文件夹已存在（File exists (os error 17)）");
}

}  // namespace
}  // namespace quorin
