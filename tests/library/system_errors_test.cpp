// What a user reads when the system refuses a library command: the failure in words, the limit
// where there is one, and the system's own text in brackets. The tests run as root, whom folder
// permissions do not bind, so each refusal is made the way the system really gives it: another
// user, a read-only mount, a full file system, an immutable file.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <functional>

#include "support/library_fixture.h"

namespace quorin {
namespace {

namespace fs = std::filesystem;
using test::DriverClient;
using test::error_of;
using test::folder_names;
using test::read_file;
using List = std::vector<std::string>;

constexpr uid_t kOtherUser = 65534;

std::string quoted_for_shell(const fs::path& path) { return "'" + path.string() + "'"; }

// The driver in a mount namespace of its own, with `setup` run on `folder` first ("$1").
std::unique_ptr<DriverClient> driver_with_mount(const std::string& setup, const fs::path& folder) {
  return std::make_unique<DriverClient>(
      std::vector<std::string>{"unshare", "-m", "sh", "-c", setup + " && shift && exec \"$@\"",
                               "sh", folder.string()},
      std::vector<std::string>{});
}

const std::string kReadOnly = "mount --bind \"$1\" \"$1\" && mount -o remount,bind,ro \"$1\"";
const std::string kTiny = "mount -t tmpfs -o size=64k tmpfs \"$1\"";

bool can_mount(const fs::path& folder) {
  return ::geteuid() == 0 && std::system(("unshare -m sh -c 'mount -t tmpfs tmpfs \"$1\"' sh " +
                                          quoted_for_shell(folder) + " 2>/dev/null")
                                             .c_str()) == 0;
}

bool set_immutable(const fs::path& file, bool on) {
  return std::system(
             ("chattr " + std::string(on ? "+i " : "-i ") + quoted_for_shell(file) + " 2>/dev/null")
                 .c_str()) == 0;
}

class SystemErrors : public test::LibraryFixture {};

TEST_F(SystemErrors, ANameTooLongForTheFileSystemSaysItsLimitInBytes) {
  note("W/Plan", "# Plan\n");
  const List before = folder_names(lib("W"));
  std::string chinese;
  for (int i = 0; i < 300; ++i) chinese += "长";
  struct Case {
    const char* command;
    Json args;
    const char* error;
  } cases[] = {
      // A note is a folder and its "<title>.md": 255 bytes less the 3 of ".md".
      {"rename_note",
       {{"path", "W/Plan"}, {"newTitle", chinese}},
       "名称过长：此处的文件系统允许名称最长 252 字节，UTF-8 中每个汉字占 3 字节（File name too long (os error 36)）"},
      {"create_note",
       {{"notebookPath", "W"}, {"title", std::string(300, 'n')}},
       "名称过长：此处的文件系统允许名称最长 252 字节，UTF-8 中每个汉字占 3 字节（File name too long (os error 36)）"},
      {"copy_note_draft",
       {{"path", "W/Plan"}, {"title", chinese}, {"content", "x"}},
       "名称过长：此处的文件系统允许名称最长 252 字节，UTF-8 中每个汉字占 3 字节（File name too long (os error 36)）"},
      // A notebook is a folder alone.
      {"rename_notebook",
       {{"path", "W"}, {"newName", chinese}},
       "名称过长：此处的文件系统允许名称最长 255 字节，UTF-8 中每个汉字占 3 字节（File name too long (os error 36)）"},
      {"create_notebook",
       {{"preferredName", std::string(256, 'b')}},
       "名称过长：此处的文件系统允许名称最长 255 字节，UTF-8 中每个汉字占 3 字节（File name too long (os error 36)）"},
  };
  for (const Case& c : cases) EXPECT_EQ(fails(c.command, c.args), c.error) << c.command;
  EXPECT_EQ(folder_names(lib("W")), before);
  EXPECT_EQ(folder_names(home_.library()), List{"W"});
  // At the limit the name is taken.
  ok("rename_notebook", {{"path", "W"}, {"newName", std::string(255, 'b')}});
  ok("create_note", {{"notebookPath", std::string(255, 'b')}, {"title", std::string(252, 'n')}});
}

TEST_F(SystemErrors, APermissionOrMountThatRefusesAWriteIsNamed) {
  if (!can_mount(home_.base())) GTEST_SKIP() << "needs root and mount namespaces";
  note("W/Plan", "# Plan\n");
  // One driver at a time: each holds the library while it runs.
  {
    auto read_only = driver_with_mount(kReadOnly, home_.data());
    EXPECT_EQ(error_of(read_only->call("create_note", {{"notebookPath", "W"}, {"title", "New"}})),
              "文件系统为只读，无法写入（Read-only file system (os error 30)）");
  }
  {
    // A notebook on a file system with no room for the text.
    fs::create_directories(lib("Full"));
    auto full = driver_with_mount(kTiny, lib("Full"));
    ASSERT_TRUE(
        full->call("create_note", {{"notebookPath", "Full"}, {"title", "N"}}).value("ok", false));
    EXPECT_EQ(error_of(full->call("write_note", {{"path", "Full/N"},
                                                 {"content", std::string(256 * 1024, 'x')},
                                                 {"expectedContent", "# N\n"}})),
              "磁盘空间不足（No space left on device (os error 28)）");
    EXPECT_EQ(full->call("read_note", {{"path", "Full/N"}})["value"], "# N\n");
  }
  {
    // Another user, whose write into a notebook the folder's permissions refuse.
    fs::permissions(home_.base(), fs::perms::owner_all | fs::perms::group_read |
                                      fs::perms::group_exec | fs::perms::others_read |
                                      fs::perms::others_exec);
    ASSERT_EQ(::chown(home_.data().c_str(), kOtherUser, kOtherUser), 0);
    for (const auto& entry : fs::recursive_directory_iterator(home_.data()))
      ASSERT_EQ(::lchown(entry.path().c_str(), kOtherUser, kOtherUser), 0);
    fs::permissions(lib("W"),
                    fs::perms::owner_write | fs::perms::group_write | fs::perms::others_write,
                    fs::perm_options::remove);
    DriverClient other({"setpriv", "--reuid=65534", "--regid=65534", "--clear-groups"}, {});
    EXPECT_EQ(error_of(other.call("create_note", {{"notebookPath", "W"}, {"title", "New"}})),
              "没有权限访问此位置（Permission denied (os error 13)）");
  }
  EXPECT_EQ(folder_names(lib("W")), List{"Plan"});
}

TEST_F(SystemErrors, AnImmutableFileRefusesItsRenameAndNothingChanges) {
  note("W/Plan", "# Plan\n");
  const fs::path markdown = lib("W/Plan/Plan.md");
  if (!set_immutable(markdown, true)) GTEST_SKIP() << "needs chattr on this file system";
  std::string renamed = fails("rename_note", {{"path", "W/Plan"}, {"newTitle", "Done"}});
  set_immutable(markdown, false);
  EXPECT_EQ(renamed, "系统不允许此操作（Operation not permitted (os error 1)）");
  EXPECT_EQ(folder_names(lib("W")), List{"Plan"});
  EXPECT_EQ(read_file(markdown), "# Plan\n");
}

}  // namespace
}  // namespace quorin
