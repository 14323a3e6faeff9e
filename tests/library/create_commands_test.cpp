// create_note and create_notebook through the command driver.
#include <gtest/gtest.h>

#include "core/json.h"
#include "library/side_files.h"
#include "support/library_fixture.h"

namespace quorin {
namespace {

using test::folder_names;
using test::read_file;

// Adds nothing to the shared fixture; each test starts from a library with no notebooks.
class CreateCommands : public test::LibraryFixture {};

TEST_F(CreateCommands, NoteTakesTheFirstFreeName) {
  // A note, a bare folder and a plain file take the default name and its numbers 2 and 3, so the
  // first free one is 4.
  test::write_file(lib("Work/未命名笔记/未命名笔记.md"), "# x\n");
  std::filesystem::create_directories(lib("Work/未命名笔记 2"));
  test::write_file(lib("Work/未命名笔记 3"), "a file takes the name too");
  std::filesystem::create_directories(lib("Work/plan"));

  EXPECT_EQ(ok("create_note", {{"notebookPath", "Work"}}), "Work/未命名笔记 4");
  // A title of nothing but spaces, U+3000 included, counts as no title. The default name is used,
  // and 4 is now taken too.
  EXPECT_EQ(ok("create_note", {{"notebookPath", "Work"}, {"title", " \u3000"}}),
            "Work/未命名笔记 5");
  EXPECT_EQ(ok("create_note", {{"notebookPath", "Work"}, {"title", "plan"}}), "Work/plan 2");
  // A title that is not blank is kept as given, leading space included.
  EXPECT_EQ(ok("create_note", {{"notebookPath", "Work"}, {"title", " Lead"}}), "Work/ Lead");

  // The heading carries the name finally chosen, number included.
  EXPECT_EQ(read_file(lib("Work/未命名笔记 4/未命名笔记 4.md")), "# 未命名笔记 4\n");
  EXPECT_EQ(folder_names(lib("Work/plan 2")),
            (std::vector<std::string>{".note.json", "assets", "plan 2.md", "versions"}));
  // Only notes made by the command are entered, in order of creation; the items written straight
  // to disk above are not.
  EXPECT_EQ(read_order_file(lib("Work")).notes,
            (std::vector<std::string>{"未命名笔记 4", "未命名笔记 5", "plan 2", " Lead"}));
  // The notebook had no appearance file: it gets the default one.
  EXPECT_EQ(read_file(lib("Work/.notebook.json")),
            "{\n  \"icon\": \"folder.fill\",\n  \"colorHex\": null\n}");
}

TEST_F(CreateCommands, NoteIntoAMissingNotebookCreatesItButNotItsOrderEntry) {
  EXPECT_EQ(ok("create_note", {{"notebookPath", "A/B"}, {"title", "N"}}), "A/B/N");
  EXPECT_TRUE(is_note_dir(lib("A/B/N")));
  EXPECT_TRUE(std::filesystem::exists(lib("A/B/.notebook.json")));
  // A's order file is where B would be entered as a child, so its absence shows that B was created
  // without an entry.
  EXPECT_FALSE(std::filesystem::exists(lib("A/.order.json")));
}

TEST_F(CreateCommands, RefusesBadNamesAndPathsBeforeCreatingAnything) {
  EXPECT_EQ(fails("create_note", {{"notebookPath", ""}}), "无效的笔记库相对路径");
  EXPECT_EQ(fails("create_note", {{"notebookPath", "W"}, {"title", "a/b"}}),
            "名称包含 Windows 不支持的字符、保留名称或结尾空格/句点");
  EXPECT_EQ(fails("create_note", {{"notebookPath", "W"}, {"title", ".hidden"}}),
            "名称不能以 . 开头");
  EXPECT_EQ(fails("create_notebook", {{"preferredName", "CON"}}),
            "名称包含 Windows 不支持的字符、保留名称或结尾空格/句点");
  EXPECT_EQ(fails("create_notebook", {{"parentPath", "../x"}}), "无效的笔记库相对路径");
  // Two refused calls named the missing notebook "W", so an empty library shows that the title is
  // checked before the notebook is created.
  EXPECT_EQ(folder_names(home_.library()), std::vector<std::string>{});
}

// A note folder, or a folder inside one, is no notebook: the listing would never show what went
// there, and it would go with the note.
TEST_F(CreateCommands, NothingIsCreatedInsideANote) {
  ok("create_note", {{"notebookPath", "W"}, {"title", "N"}});
  // The last path does not exist yet, so a missing folder must be refused because of the note
  // above it, not created as "A/B" is in the earlier test.
  for (const char* inside : {"W/N", "W/N/assets", "W/N/assets/New"}) {
    EXPECT_EQ(fails("create_note", {{"notebookPath", inside}}), "笔记本不存在") << inside;
    EXPECT_EQ(fails("create_notebook", {{"parentPath", inside}}), "笔记本不存在") << inside;
  }
  EXPECT_EQ(folder_names(lib("W/N")),
            (std::vector<std::string>{".note.json", "N.md", "assets", "versions"}));
  EXPECT_EQ(folder_names(lib("W/N/assets")), std::vector<std::string>{});
}

TEST_F(CreateCommands, NotebookAtTheTopOrInsideAParent) {
  EXPECT_EQ(ok("create_notebook"), "新建笔记本");
  // A null name and an empty parent mean the same as leaving both out: the default name at the top
  // level, here with 2 because the first call took the plain one.
  EXPECT_EQ(ok("create_notebook", {{"preferredName", nullptr}, {"parentPath", ""}}),
            "新建笔记本 2");
  EXPECT_EQ(ok("create_notebook", {{"preferredName", "Sub"}, {"parentPath", "新建笔记本"}}),
            "新建笔记本/Sub");
  EXPECT_EQ(ok("create_notebook", {{"preferredName", "Sub"}, {"parentPath", "新建笔记本"}}),
            "新建笔记本/Sub 2");

  // Each parent's order file holds the bare names of its direct children, so the two Sub notebooks
  // appear in their parent's file and not in this one.
  EXPECT_EQ(read_order_file(home_.library()).notebooks,
            (std::vector<std::string>{"新建笔记本", "新建笔记本 2"}));
  EXPECT_EQ(read_order_file(lib("新建笔记本")).notebooks,
            (std::vector<std::string>{"Sub", "Sub 2"}));
  EXPECT_EQ(read_notebook_meta(lib("新建笔记本/Sub")), NotebookMeta{});
  EXPECT_TRUE(std::filesystem::exists(lib("新建笔记本/Sub 2/.notebook.json")));
}

}  // namespace
}  // namespace quorin
