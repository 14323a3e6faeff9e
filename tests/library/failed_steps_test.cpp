// A library command that answers with an error has changed nothing, and one that answers with
// success has done what it says: a step that cannot be done is found out before anything
// changes, or the earlier steps are undone; a late step that is only cosmetic (an order file)
// does not turn a done change into a failure.
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <functional>

#include "support/library_fixture.h"

namespace quorin {
namespace {

namespace fs = std::filesystem;
using test::DriverClient;
using test::error_of;
using test::folder_names;
using test::read_file;
using test::write_file;
using List = std::vector<std::string>;

constexpr uid_t kOtherUser = 65534;
const std::string kTooLongForTheFile(253, 'a');  // fits as a folder name, not with ".md"
// A name of 255 bytes at most, as most file systems take, less the 3 of ".md".
const std::string kNoteNameTooLong =
    "名称过长：此处的文件系统允许名称最长 252 字节，UTF-8 中每个汉字占 3 字节（File name too long (os error 36)）";

bool can_run_as_other_user() { return ::geteuid() == 0 && ::access("/usr/bin/setpriv", X_OK) == 0; }

class FailedSteps : public test::LibraryFixture {
 protected:
  // Hands the data folder to another user, who is then bound by the folder permissions.
  void give_data_to_other_user() {
    fs::permissions(home_.base(), fs::perms::owner_all | fs::perms::group_read |
                                      fs::perms::group_exec | fs::perms::others_read |
                                      fs::perms::others_exec);
    ASSERT_EQ(::chown(home_.data().c_str(), kOtherUser, kOtherUser), 0);
    for (const auto& entry : fs::recursive_directory_iterator(home_.data()))
      ASSERT_EQ(::lchown(entry.path().c_str(), kOtherUser, kOtherUser), 0);
  }
  std::unique_ptr<DriverClient> other_user_driver() {
    return std::make_unique<DriverClient>(
        std::vector<std::string>{"setpriv", "--reuid=65534", "--regid=65534", "--clear-groups"},
        std::vector<std::string>{});
  }
  void read_only(const fs::path& folder) {
    fs::permissions(folder, fs::perms::owner_read | fs::perms::owner_exec | fs::perms::group_read |
                                fs::perms::group_exec | fs::perms::others_read |
                                fs::perms::others_exec);
  }
};

TEST_F(FailedSteps, ARenameOrMoveWhoseFileRenameCannotBeDoneChangesNothing) {
  const std::string long_name(251, 'b');  // its " 2" form fits as a folder, not with ".md"
  note("W/Plan", "# Plan\n");
  note("W/" + long_name, "# long\n");
  note("T/" + long_name, "# taken\n");
  write_file(lib("W/.order.json"), R"({"notebooks":[],"notes":["Plan"]})");
  const List before = folder_names(lib("W"));

  EXPECT_EQ(fails("rename_note", {{"path", "W/Plan"}, {"newTitle", kTooLongForTheFile}}),
            kNoteNameTooLong);
  EXPECT_EQ(fails("move_note", {{"path", "W/" + long_name}, {"toNotebookPath", "T"}}),
            kNoteNameTooLong);
  EXPECT_EQ(folder_names(lib("W")), before);
  EXPECT_EQ(folder_names(lib("T")), List{long_name});
  EXPECT_EQ(ok("read_note", {{"path", "W/Plan"}}), "# Plan\n");
  EXPECT_EQ(ok("read_note", {{"path", "W/" + long_name}}), "# long\n");
  EXPECT_EQ(read_file(lib("W/.order.json")), R"({"notebooks":[],"notes":["Plan"]})");

  // A new note is refused the same way, and leaves no empty folder behind.
  EXPECT_EQ(fails("create_note", {{"notebookPath", "W"}, {"title", kTooLongForTheFile}}),
            kNoteNameTooLong);
  EXPECT_EQ(folder_names(lib("W")), before);
}

TEST_F(FailedSteps, AReadOnlyNoteFolderIsPutBackWhenItsFileCannotBeRenamed) {
  if (!can_run_as_other_user()) GTEST_SKIP() << "needs root and setpriv";
  note("W/Plan", "# Plan\n");
  note("W/Gone", "# Gone\n");
  note("T/Gone", "# taken\n");
  for (const char* path : {"W/Plan", "W/Gone"})
    for (const char* child : {"assets", "versions"}) fs::create_directories(lib(path) / child);
  write_file(lib("W/Plan/.note.json"), "{}");
  write_file(lib("W/Gone/.note.json"), "{}");
  give_data_to_other_user();
  read_only(lib("W/Plan"));
  read_only(lib("W/Gone"));
  auto driver = other_user_driver();

  EXPECT_EQ(error_of(driver->call("rename_note", {{"path", "W/Plan"}, {"newTitle", "Done"}})),
            "没有权限访问此位置（Permission denied (os error 13)）");
  EXPECT_EQ(error_of(driver->call("move_note", {{"path", "W/Gone"}, {"toNotebookPath", "T"}})),
            "没有权限访问此位置（Permission denied (os error 13)）");
  EXPECT_EQ(folder_names(lib("W")), (List{"Gone", "Plan"}));
  EXPECT_EQ(folder_names(lib("T")), List{"Gone"});
  EXPECT_EQ(driver->call("read_note", {{"path", "W/Plan"}})["value"], "# Plan\n");
  EXPECT_EQ(driver->call("read_note", {{"path", "W/Gone"}})["value"], "# Gone\n");
}

TEST_F(FailedSteps, ARestoreThatCannotLeaveTheTrashPutsTheItemBack) {
  if (!can_run_as_other_user()) GTEST_SKIP() << "needs root and setpriv";
  const std::string id = "0f8fad5b-d9cb-469f-a165-70867728950e";
  fs::path entry = home_.data() / "Trash" / id;
  const std::string record =
      R"({"id":"x","kind":"note","originalPath":"W/N","title":"N","trashedAt":"2026-01-02T03:04:05Z"})";
  write_file(entry / "meta.json", record);
  write_file(entry / "payload" / "N.md", "# N\n");
  fs::create_directories(lib("W"));
  give_data_to_other_user();
  read_only(home_.data() / "Trash");
  auto driver = other_user_driver();

  EXPECT_EQ(error_of(driver->call("restore_trash_item", {{"id", id}})),
            "没有权限访问此位置（Permission denied (os error 13)）");
  EXPECT_EQ(folder_names(lib("W")), List{});
  EXPECT_EQ(folder_names(entry), (List{"meta.json", "payload"}));
  EXPECT_EQ(read_file(entry / "meta.json"), record);
  EXPECT_EQ(read_file(entry / "payload" / "N.md"), "# N\n");
  EXPECT_EQ(driver->call("list_trash")["value"].size(), 1u);
}

// With files limited to a few bytes, the order file cannot be written: the rename or move is
// done all the same, and the answer says so.
TEST_F(FailedSteps, AnOrderFileThatCannotBeWrittenDoesNotTurnADoneMoveIntoAFailure) {
  if (::access("/usr/bin/prlimit", X_OK) != 0) GTEST_SKIP() << "needs prlimit";
  note("W/Old", "# Old\n");
  note("W/Moving", "# Moving\n");
  fs::create_directories(lib("T"));
  for (const char* path : {"W/Old", "W/Moving"}) {
    for (const char* child : {"assets", "versions"}) fs::create_directories(lib(path) / child);
    write_file(lib(path) / ".note.json", "{}");
  }
  const std::string order = R"({"notebooks":[],"notes":["Old","Moving"]})";
  write_file(lib("W/.order.json"), order);
  ::signal(SIGXFSZ,
           SIG_IGN);  // inherited: a write past the limit fails instead of ending the driver
  DriverClient driver({"prlimit", "--fsize=16"}, {});

  Json renamed = driver.call("rename_note", {{"path", "W/Old"}, {"newTitle", "New"}});
  EXPECT_EQ(renamed["ok"], true) << renamed.dump();
  Json moved = driver.call("move_note", {{"path", "W/Moving"}, {"toNotebookPath", "T"}});
  EXPECT_EQ(moved["ok"], true) << moved.dump();
  ::signal(SIGXFSZ, SIG_DFL);
  EXPECT_EQ(folder_names(lib("W")), (List{".order.json", "New"}));
  EXPECT_EQ(read_file(lib("W/New/New.md")), "# New\n");
  EXPECT_EQ(read_file(lib("T/Moving/Moving.md")), "# Moving\n");
  EXPECT_EQ(read_file(lib("W/.order.json")), order);
}

TEST_F(FailedSteps, APathWithATrailingSlashGivesTheSameResultAsWithout) {
  note("学习与记录/N", "# N\n");
  note("A/M", "# M\n");
  fs::create_directories(lib("B/C"));
  struct Case {
    const char* command;
    Json args;
    Json result;  // the new path, or the PathChange's from and to
  };
  const Case cases[] = {
      {"rename_notebook", {{"path", "学习与记录/"}, {"newName", "新"}}, {"学习与记录", "新"}},
      {"move_note", {{"path", "新/N/"}, {"toNotebookPath", "A/"}}, {"新/N", "A/N"}},
      {"move_note", {{"path", "A/M"}, {"toNotebookPath", "A/"}}, {"A/M", "A/M"}},
      {"move_notebook", {{"path", "B/C/"}, {"toParentPath", "A/"}}, {"B/C", "A/C"}},
      {"rename_note", {{"path", "A/M/"}, {"newTitle", "P"}}, {"A/M", "A/P"}},
      {"create_note", {{"notebookPath", "A/"}, {"title", "Q"}}, "A/Q"},
      {"create_notebook", {{"preferredName", "D"}, {"parentPath", "B/"}}, "B/D"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.command + c.args.dump());
    Json value = ok(c.command, c.args);
    if (c.result.is_array()) {
      EXPECT_EQ(value["from"], c.result[0]);
      EXPECT_EQ(value["to"], c.result[1]);
    } else {
      EXPECT_EQ(value, c.result);
    }
  }
  List visible;
  for (const std::string& name : folder_names(lib("A")))
    if (name.front() != '.') visible.push_back(name);
  EXPECT_EQ(visible, (List{"C", "N", "P", "Q"}));
}

}  // namespace
}  // namespace quorin
