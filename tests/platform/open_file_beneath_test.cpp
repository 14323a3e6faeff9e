// Opening a file below a folder without passing a link, by both look-ups.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <thread>

#include "platform/platform.h"
#include "support/temp_home.h"

namespace quorin {
namespace {

namespace fs = std::filesystem;
using platform::BeneathLookup;
using test::write_file;

// What the opened descriptor holds, or the error text.
std::string open_and_read(const fs::path& root, const std::string& relative, BeneathLookup lookup) {
  auto fd = platform::open_file_beneath(root, relative, lookup);
  if (!fd.ok()) return fd.error().text();
  char buffer[64];
  ssize_t n = ::read(*fd, buffer, sizeof buffer);
  ::close(*fd);
  return n < 0 ? "read failed" : std::string(buffer, static_cast<size_t>(n));
}

// Each test runs once for each look-up. The two files share a name but differ in content, so the
// text read back tells which one was opened.
class OpenFileBeneath : public ::testing::TestWithParam<BeneathLookup> {
 protected:
  OpenFileBeneath() : root_(home_.base() / "root"), outside_(home_.base() / "outside") {
    write_file(root_ / "a b/img.png", "inside");
    write_file(outside_ / "img.png", "outside");
  }
  test::TempHome home_;
  fs::path root_, outside_;
};

TEST_P(OpenFileBeneath, OpensOnlyRegularFilesReachedWithoutALink) {
  fs::create_symlink(outside_ / "img.png", root_ / "out.png");
  fs::create_symlink(root_ / "a b/img.png", root_ / "in.png");
  fs::create_directory_symlink(outside_, root_ / "out-dir");
  fs::create_directory_symlink(root_ / "a b", root_ / "in-dir");
  // Opening a pipe that has no writer for plain reading would block, so its row also shows that
  // the look-up does not wait.
  ASSERT_EQ(::mkfifo((root_ / "pipe").c_str(), 0600), 0);
  // in.png leads to a file inside the root and is refused all the same, as are "." and ".." in
  // paths that never leave it; a doubled slash is accepted.
  const std::pair<const char*, const char*> cases[] = {
      {"a b/img.png", "inside"},
      {"a b//img.png", "inside"},
      {"out.png", "路径经过符号链接，已拒绝（Too many levels of symbolic links (os error 40)）"},
      {"in.png", "路径经过符号链接，已拒绝（Too many levels of symbolic links (os error 40)）"},
      {"a b/../a b/img.png", "Invalid cross-device link (os error 18)"},
      {"./a b/img.png", "Invalid cross-device link (os error 18)"},
      {"a b", "这是一个文件夹，不是文件（Is a directory (os error 21)）"},
      {"pipe", "Invalid argument (os error 22)"},
      {"a b/missing.png", "文件或文件夹不存在（No such file or directory (os error 2)）"},
      {"", "Invalid argument (os error 22)"},
  };
  for (const auto& [relative, expected] : cases)
    EXPECT_EQ(open_and_read(root_, relative, GetParam()), expected) << relative;
  // A link on the way refuses whichever way the look-up words it.
  for (const char* relative : {"out-dir/img.png", "in-dir/img.png"}) {
    std::string got = open_and_read(root_, relative, GetParam());
    EXPECT_TRUE(got != "inside" && got != "outside") << relative << ": " << got;
  }
  EXPECT_EQ(open_and_read(root_ / "missing", "a b/img.png", GetParam()),
            "文件或文件夹不存在（No such file or directory (os error 2)）");
}

// Another process swaps a folder on the way with a link to an outside folder, over and over: no
// open may ever return the outside file.
TEST_P(OpenFileBeneath, AFolderSwappedForALinkMidwayNeverLeadsOutside) {
  fs::create_directory_symlink(outside_, root_ / "swap");
  std::atomic<bool> stop = false;
  std::thread swapper([&] {
    // RENAME_EXCHANGE swaps the two names in one step, so "a b" is at each moment either the real
    // folder or the link, never absent. The swaps are not timed to the opens, so they can fall
    // between any two steps of a look-up.
    std::string a = (root_ / "a b").string(), b = (root_ / "swap").string();
    while (!stop) ::renameat2(AT_FDCWD, a.c_str(), AT_FDCWD, b.c_str(), RENAME_EXCHANGE);
  });
  int inside = 0, outside = 0;
  // Opens that meet the link give an error text and count as neither.
  for (int i = 0; i < 20000; ++i) {
    std::string got = open_and_read(root_, "a b/img.png", GetParam());
    inside += got == "inside";
    outside += got == "outside";
  }
  // The swapper loops until this is set, so it has to come before the join.
  stop = true;
  swapper.join();
  EXPECT_EQ(outside, 0);
  // Without this, a look-up that refused everything would pass.
  EXPECT_GT(inside, 0);
}

INSTANTIATE_TEST_SUITE_P(Lookups, OpenFileBeneath,
                         ::testing::Values(BeneathLookup::Best, BeneathLookup::Walk),
                         [](const auto& info) {
                           // This becomes the end of each test's name, so a failure tells which
                           // look-up it came from.
                           return info.param == BeneathLookup::Best ? "Best" : "Walk";
                         });

}  // namespace
}  // namespace quorin
