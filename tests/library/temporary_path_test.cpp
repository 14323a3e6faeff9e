#include <gtest/gtest.h>

#include <filesystem>

#include "library/temporary_path.h"
#include "support/temp_home.h"

namespace fs = std::filesystem;
using quorin::TemporaryPath;
using quorin::test::folder_names;
using quorin::test::read_file;
using quorin::test::TempHome;
using quorin::test::write_file;

// Every early return of its users relies on this: what is not committed goes, links and all,
// and what a link points to stays.
TEST(TemporaryPath, RemovedUnlessCommittedNeverFollowingLinks) {
  TempHome home;
  fs::path parent = home.base();
  write_file(parent / "outside" / "kept.txt", "kept");
  fs::path made;
  {
    auto folder = TemporaryPath::create_folder(parent, ".jqv-test-");
    ASSERT_TRUE(folder.ok());
    made = folder->path();
    EXPECT_EQ(made.parent_path(), parent);
    EXPECT_EQ(made.filename().string().rfind(".jqv-test-", 0), 0u);
    write_file(made / "inner" / "file.md", "text");
    fs::create_directory_symlink(parent / "outside", made / "link");
  }
  EXPECT_FALSE(fs::exists(made));
  EXPECT_EQ(read_file(parent / "outside" / "kept.txt"), "kept");

  // A path something else creates, here a file, is removed the same way.
  fs::path file = parent / ".jqv-file";
  {
    TemporaryPath adopted(file);
    write_file(file, "%PDF-");
  }
  EXPECT_FALSE(fs::exists(file));
}

TEST(TemporaryPath, CommitMovesItIntoPlaceAndNeverReplaces) {
  TempHome home;
  fs::path parent = home.base();
  write_file(parent / "taken" / "old.md", "old");
  {
    auto folder = TemporaryPath::create_folder(parent, ".jqv-test-");
    ASSERT_TRUE(folder.ok());
    write_file(folder->path() / "new.md", "new");
    EXPECT_FALSE(folder->commit_as(parent / "taken").ok());  // refused: the target exists
    ASSERT_TRUE(folder->commit_as(parent / "done").ok());
  }
  EXPECT_EQ(read_file(parent / "done" / "new.md"), "new");
  EXPECT_EQ(read_file(parent / "taken" / "old.md"), "old");
  for (const std::string& name : folder_names(parent))
    EXPECT_NE(name.rfind(".jqv-", 0), 0u) << name;
}
