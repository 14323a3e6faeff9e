// Renaming, moving and reordering through the command driver, with the path-changed event.
#include <gtest/gtest.h>

#include "library/side_files.h"
#include "support/library_fixture.h"

namespace quorin {
namespace {

namespace fs = std::filesystem;
using test::folder_names;
using test::read_file;
using test::write_file;
using List = std::vector<std::string>;

// Runs the commands with two windows open, main and content-a. A change is announced to the window
// that did not ask for it, so a test picks the calling window to decide who should hear of it. The
// event list belongs to the last command alone, so it must be checked before the next call.
class RenameMove : public test::LibraryFixture {
 protected:
  RenameMove() : LibraryFixture({"--windows", "main,content-a"}) {}

  // The events the last command printed.
  const std::vector<Json>& events() const { return driver_.last_events(); }
  // Fits only commands sent from main, the window used when a call names none. Tests that call
  // from content-a check the receiver themselves. A failing ASSERT here ends this helper, not the
  // test that called it.
  void expect_one_event(const Json& record) {
    ASSERT_EQ(events().size(), 1u);
    EXPECT_EQ(events()[0]["event"], "jqv-path-changed");
    EXPECT_EQ(events()[0]["to"], Json::array({"content-a"}));
    EXPECT_EQ(events()[0]["payload"].dump(), record.dump());  // key order included
  }
};

// Builds both the command's expected answer and the event's payload, which are the same record.
// The keys are added in the order the dump comparisons need. Notebooks pass nullptr for before and
// after, which becomes JSON null, since only notes carry text.
Json record(const char* from, const char* to, const char* kind, Json before, Json after) {
  Json r = Json::object();
  r["from"] = from;
  r["to"] = to;
  r["kind"] = kind;
  r["before"] = before;
  r["after"] = after;
  return r;
}

// The heading's text changes inside its bold marks, and the rewrite turns CRLF into LF, so "after"
// differs from "before" in more than the title. "Old" is listed twice in the order file, and both
// entries must become "New" in their places; "A" and "B" stay although no such notes exist on
// disk.
TEST_F(RenameMove, RenameNoteRenamesFolderFileHeadingAndOrderAndTellsTheOtherWindow) {
  note("W/Old", "# **Old**\r\nbody\r\n");
  write_file(lib("W/.order.json"), R"({"notebooks":[],"notes":["A","Old","B","Old"]})");

  Json result = ok("rename_note", {{"path", "W/Old"}, {"newTitle", " \u3000New"}});
  Json expected = record("W/Old", "W/New", "note", "# **Old**\r\nbody\r\n", "# **New**\nbody\n");
  EXPECT_EQ(result.dump(), expected.dump());
  expect_one_event(expected);
  EXPECT_EQ(folder_names(lib("W")), (List{".order.json", "New"}));
  EXPECT_EQ(read_file(lib("W/New/New.md")), "# **New**\nbody\n");
  EXPECT_EQ(read_order_file(lib("W")).notes, (List{"A", "New", "B", "New"}));

  // From the other window, with a title that trims to the current name: nothing changes.
  result = ok("rename_note", {{"path", "W/New"}, {"newTitle", "New\u3000"}}, "content-a");
  EXPECT_EQ(result.dump(),
            record("W/New", "W/New", "note", "# **New**\nbody\n", "# **New**\nbody\n").dump());
  EXPECT_TRUE(events().empty());
}

// Renaming "Plan" to "Goal" would turn Plan.md into Goal.md and so overwrite a file the user put
// in the note's folder. The refusal has to come before anything is renamed, which the folder
// listing and the file's text confirm at the end.
TEST_F(RenameMove, RenameNoteRefusalsChangeNothing) {
  note("W/Plan", "# Plan\n");
  note("W/Other", "# Other\n");
  write_file(lib("W/Plan/Goal.md"), "the user's own file");

  EXPECT_EQ(fails("rename_note", {{"path", "W/Plan"}, {"newTitle", "Other"}}),
            "同一笔记本下已存在同名笔记");
  EXPECT_EQ(fails("rename_note", {{"path", "W/Plan"}, {"newTitle", "Goal"}}),
            "笔记文件夹中已有同名文件，未重命名：Goal.md");
  EXPECT_EQ(fails("rename_note", {{"path", "W/Gone"}, {"newTitle", "X"}}),
            "笔记不存在或已移到回收站");
  EXPECT_EQ(fails("rename_note", {{"path", ""}, {"newTitle", "X"}}), "无效的笔记库相对路径");
  EXPECT_EQ(fails("rename_note", {{"path", "W/Plan"}, {"newTitle", "a:b"}}),
            "名称包含 Windows 不支持的字符、保留名称或结尾空格/句点");
  EXPECT_TRUE(events().empty());
  EXPECT_EQ(folder_names(lib("W/Plan")),
            (List{".note.json", "Goal.md", "Plan.md", "assets", "versions"}));
  EXPECT_EQ(read_file(lib("W/Plan/Goal.md")), "the user's own file");
}

// The trailing ASCII space in "Renamed " is refused, while the leading ideographic space is
// trimmed away and the rename goes through. In the parent's order file the new name takes the old
// one's place, ahead of "Other".
TEST_F(RenameMove, RenameNotebookKeepsItsContentsAndRefusesTakenNames) {
  note("Top/Inner/N", "# N\n");
  fs::create_directories(lib("Other"));
  write_file(lib(".order.json"), R"({"notebooks":["Top","Other"],"notes":[]})");

  EXPECT_EQ(fails("rename_notebook", {{"path", "Top"}, {"newName", "Renamed "}}),
            "名称包含 Windows 不支持的字符、保留名称或结尾空格/句点");
  Json result = ok("rename_notebook", {{"path", "Top"}, {"newName", "\u3000Renamed"}}, "content-a");
  Json expected = record("Top", "Renamed", "notebook", nullptr, nullptr);
  EXPECT_EQ(result.dump(), expected.dump());
  ASSERT_EQ(events().size(), 1u);
  EXPECT_EQ(events()[0]["to"], Json::array({"main"}));
  EXPECT_TRUE(is_note_dir(lib("Renamed/Inner/N")));
  EXPECT_EQ(read_order_file(home_.library()).notebooks, (List{"Renamed", "Other"}));

  EXPECT_EQ(fails("rename_notebook", {{"path", "Renamed"}, {"newName", "Other"}}),
            "同一级别下已存在同名笔记本");
  EXPECT_EQ(fails("rename_notebook", {{"path", "Missing"}, {"newName", "X"}}), "笔记本不存在");
  // A note's folder is a directory too, but it does not count as a notebook.
  EXPECT_EQ(fails("rename_notebook", {{"path", "Renamed/Inner/N"}, {"newName", "X"}}),
            "笔记本不存在");
  ok("rename_notebook", {{"path", "Renamed"}, {"newName", "Renamed"}});
  EXPECT_TRUE(events().empty());
}

// "N" is taken in B, so the note arrives as "N 2", and its folder, Markdown file and heading all
// take that name. A's list loses both "N" entries and keeps "x", which has no folder; B's list
// gets the new name at its end.
TEST_F(RenameMove, MoveNoteIntoANotebookWhereItsNameIsTaken) {
  note("A/N", "# N\nbody");
  note("B/N", "# N\n");
  write_file(lib("A/.order.json"), R"({"notebooks":[],"notes":["N","x","N"]})");
  write_file(lib("B/.order.json"), R"({"notebooks":[],"notes":["N"]})");

  Json result = ok("move_note", {{"path", "A/N"}, {"toNotebookPath", "B"}});
  Json expected = record("A/N", "B/N 2", "note", "# N\nbody", "# N 2\nbody");
  EXPECT_EQ(result.dump(), expected.dump());
  expect_one_event(expected);
  EXPECT_EQ(folder_names(lib("B/N 2")), (List{".note.json", "N 2.md", "assets", "versions"}));
  EXPECT_EQ(read_order_file(lib("A")).notes, (List{"x"}));
  EXPECT_EQ(read_order_file(lib("B")).notes, (List{"N", "N 2"}));

  // Into the notebook it is in: nothing changes, no event.
  result = ok("move_note", {{"path", "B/N 2"}, {"toNotebookPath", "B"}});
  EXPECT_EQ(result["to"], "B/N 2");
  EXPECT_TRUE(events().empty());

  EXPECT_EQ(fails("move_note", {{"path", "B/N 2"}, {"toNotebookPath", "Missing"}}),
            "目标笔记本不存在");
  EXPECT_EQ(fails("move_note", {{"path", "B/N 2"}, {"toNotebookPath", "B/N"}}), "目标笔记本不存在");
  // Nor into a folder inside a note: nothing would show it.
  fs::create_directories(lib("B/N/assets"));
  EXPECT_EQ(fails("move_note", {{"path", "B/N 2"}, {"toNotebookPath", "B/N/assets"}}),
            "目标笔记本不存在");
  // An empty notebook path is refused, so a note cannot be moved to the library root, unlike a
  // notebook.
  EXPECT_EQ(fails("move_note", {{"path", "B/N 2"}, {"toNotebookPath", ""}}),
            "无效的笔记库相对路径");
  // The old path no longer leads to a note after the first move, so repeating that move fails
  // instead of making another copy.
  EXPECT_EQ(fails("move_note", {{"path", "A/N"}, {"toNotebookPath", "B"}}),
            "笔记不存在或已移到回收站");
  EXPECT_TRUE(is_note_dir(lib("B/N 2")));
}

// Dst already has a "Src", so the moved notebook becomes "Src 2" and is placed before "Two": One,
// Two, Src turns into One, Src 2, Two, Src. The parent path is trimmed, and Dst's own list of
// notes must survive the rewrite of its order file.
TEST_F(RenameMove, MoveNotebookUnderAnotherParentBeforeASibling) {
  for (const char* p : {"Src", "Dst/One", "Dst/Two", "Dst/Src"}) fs::create_directories(lib(p));
  write_file(lib(".order.json"), R"({"notebooks":["Src","Dst"],"notes":[]})");
  write_file(lib("Dst/.order.json"), R"({"notebooks":["One","Two","Src"],"notes":["keep"]})");

  Json result = ok("move_notebook",
                   {{"path", "Src"}, {"toParentPath", " Dst "}, {"beforeNotebookPath", "Dst/Two"}});
  Json expected = record("Src", "Dst/Src 2", "notebook", nullptr, nullptr);
  EXPECT_EQ(result.dump(), expected.dump());
  expect_one_event(expected);
  EXPECT_EQ(read_order_file(home_.library()).notebooks, (List{"Dst"}));
  EXPECT_EQ(read_order_file(lib("Dst")), (OrderFile{{"One", "Src 2", "Two", "Src"}, {"keep"}}));

  // Within its parent, in front of a sibling: only the order changes, no event.
  result = ok("move_notebook",
              {{"path", "Dst/Two"}, {"toParentPath", "Dst"}, {"beforeNotebookPath", "One"}});
  EXPECT_EQ(result["to"], "Dst/Two");
  EXPECT_TRUE(events().empty());
  EXPECT_EQ(read_order_file(lib("Dst")).notebooks, (List{"Two", "One", "Src 2", "Src"}));
  // A sibling that is not listed places it last.
  ok("move_notebook",
     {{"path", "Dst/Two"}, {"toParentPath", "Dst"}, {"beforeNotebookPath", "Nope"}});
  EXPECT_EQ(read_order_file(lib("Dst")).notebooks, (List{"One", "Src 2", "Src", "Two"}));

  // Back to the root: an absent, null or blank parent is the library root.
  result = ok("move_notebook", {{"path", "Dst/One"}, {"toParentPath", " "}});
  EXPECT_EQ(result["to"], "One");
  EXPECT_EQ(read_order_file(home_.library()).notebooks, (List{"Dst", "One"}));
  EXPECT_TRUE(fs::is_directory(lib("One")));
}

// The check has to compare whole segments: "A/B/C" lies under "A", but "AB" merely begins with the
// same letter. A plain text prefix test would wrongly refuse the last move.
TEST_F(RenameMove, MoveNotebookRefusesItselfAndItsDescendants) {
  for (const char* p : {"A/B/C", "AB"}) fs::create_directories(lib(p));
  EXPECT_EQ(fails("move_notebook", {{"path", "A"}, {"toParentPath", "A"}}),
            "不能移动到自身或子笔记本下");
  EXPECT_EQ(fails("move_notebook", {{"path", "A"}, {"toParentPath", "A/B/C"}}),
            "不能移动到自身或子笔记本下");
  EXPECT_EQ(fails("move_notebook", {{"path", "A"}, {"toParentPath", "Missing"}}),
            "目标笔记本不存在");
  // With no target parent given, the root is meant, so the missing source is what fails.
  EXPECT_EQ(fails("move_notebook", {{"path", "Missing"}}), "笔记本不存在");
  note("N/Note", "# Note\n");
  fs::create_directories(lib("N/Note/versions"));
  EXPECT_EQ(fails("move_notebook", {{"path", "A"}, {"toParentPath", "N/Note/versions"}}),
            "目标笔记本不存在");
  EXPECT_TRUE(fs::is_directory(lib("A/B/C")));
  // A sibling whose name begins with the notebook's own name is fine.
  EXPECT_EQ(ok("move_notebook", {{"path", "A"}, {"toParentPath", "AB"}})["to"], "AB/A");
}

// The received list is stored without comparing it to the disk: the repeated "x" and the absent
// "ghost" are kept. An order file holds two lists, and a reorder must carry the other one over, as
// "n" and "ghost" show.
TEST_F(RenameMove, ReorderReplacesOneListAsReceived) {
  fs::create_directories(lib("W"));
  write_file(lib(".order.json"), R"({"notebooks":["W"],"notes":["n"]})");
  EXPECT_TRUE(
      ok("reorder_notebooks", {{"parentPath", nullptr}, {"ordered", {"x", "W", "x"}}}).is_null());
  EXPECT_EQ(read_order_file(home_.library()), (OrderFile{{"x", "W", "x"}, {"n"}}));
  ok("reorder_notes", {{"notebookPath", "W"}, {"ordered", {"ghost"}}});
  EXPECT_EQ(read_order_file(lib("W")), (OrderFile{{}, {"ghost"}}));
  ok("reorder_notebooks", {{"parentPath", "W"}, {"ordered", {"b", "a"}}});
  EXPECT_EQ(read_order_file(lib("W")), (OrderFile{{"b", "a"}, {"ghost"}}));

  EXPECT_EQ(fails("reorder_notes", {{"notebookPath", "Missing"}, {"ordered", Json::array()}}),
            "笔记本不存在");
  EXPECT_EQ(fails("reorder_notebooks", {{"parentPath", "Missing"}, {"ordered", Json::array()}}),
            "父目录不存在");
  // A refused reorder must not create the folder just to hold an order file.
  EXPECT_FALSE(fs::exists(lib("Missing")));
}

}  // namespace
}  // namespace quorin
