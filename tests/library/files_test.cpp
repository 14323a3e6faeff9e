/*
 * Checks that file writes either land whole or leave what was there, and that text is read back
 * byte for byte. write_atomic replaces an existing file in one step, while NewFileWriter gathers
 * pieces and puts them at the target only on commit, and only if nothing is there yet. Folder
 * listings taken after the calls show whether a temporary file was left over, on success as well
 * as on failure.
 */
#include "library/files.h"

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <thread>

#include <gtest/gtest.h>

#include "support/temp_home.h"

namespace quorin {
namespace {

namespace fs = std::filesystem;
using test::folder_names;
using test::read_file;
using test::TempHome;
using test::write_file;

TEST(WriteAtomic, CreatesAndReplacesLeavingNoTemporaryFile) {
  TempHome home;
  fs::path target = home.base() / "note.md";
  ASSERT_TRUE(write_atomic(target, "first").ok());
  EXPECT_EQ(read_file(target), "first");
  ASSERT_TRUE(write_atomic(target, "").ok());
  EXPECT_EQ(read_file(target), "");
  // The length 8 counts the NUL in the middle (4 + 1 + 3). Without it the string would end after
  // "with" and the test would prove nothing about binary content.
  ASSERT_TRUE(write_atomic(target, std::string("with\0nul", 8)).ok());
  EXPECT_EQ(read_file(target), std::string("with\0nul", 8));
  EXPECT_EQ(folder_names(home.base()), std::vector<std::string>{"note.md"});
}

TEST(WriteAtomic, RefusesALinkAndLeavesItAndItsTargetAlone) {
  TempHome home;
  write_file(home.base() / "real.txt", "real");
  fs::create_symlink(home.base() / "real.txt", home.base() / "link.txt");
  // A link to nothing looks absent to a check that follows links, so this case shows that the link
  // itself is examined.
  fs::create_symlink(home.base() / "missing.txt", home.base() / "dangling.txt");
  for (const char* name : {"link.txt", "dangling.txt"}) {
    auto status = write_atomic(home.base() / name, "new");
    ASSERT_FALSE(status.ok());
    EXPECT_EQ(status.error().text(), "不能写入符号链接");
  }
  EXPECT_EQ(read_file(home.base() / "real.txt"), "real");
  EXPECT_TRUE(fs::is_symlink(home.base() / "link.txt"));
  // missing.txt is not in the list, so nothing was written through the dangling link.
  EXPECT_EQ(folder_names(home.base()),
            (std::vector<std::string>{"dangling.txt", "link.txt", "real.txt"}));
}

TEST(WriteAtomic, AFolderTargetFailsWithTheRenameErrorAndNoLeftover) {
  TempHome home;
  fs::create_directory(home.base() / "folder");
  write_file(home.base() / "folder" / "inside", "x");
  // The error is the one rename gives for a file put over a folder, so the new content has already
  // been written elsewhere by then and must be removed again.
  auto status = write_atomic(home.base() / "folder", "new");
  ASSERT_FALSE(status.ok());
  EXPECT_EQ(status.error().kind(), AppError::Kind::Io);
  EXPECT_EQ(status.error().text(), "这是一个文件夹，不是文件（Is a directory (os error 21)）");
  EXPECT_EQ(folder_names(home.base()), std::vector<std::string>{"folder"});
}

TEST(WriteAtomic, AMissingFolderFailsWithTheSystemError) {
  TempHome home;
  auto status = write_atomic(home.base() / "nowhere" / "x.md", "new");
  ASSERT_FALSE(status.ok());
  EXPECT_EQ(status.error().text(), "文件或文件夹不存在（No such file or directory (os error 2)）");
  EXPECT_FALSE(fs::exists(home.base() / "nowhere"));
}

TEST(WriteAtomic, RefusesATargetWithoutParent) {
  auto status = write_atomic("", "x");
  ASSERT_FALSE(status.ok());
  EXPECT_EQ(status.error().text(), "无效的写入路径");
}

// A process killed at any moment while replacing a file leaves the old or the new content whole.
TEST(WriteAtomic, AKilledWriterNeverLeavesATornFile) {
  TempHome home;
  fs::path target = home.base() / "big.md";
  // Each content is 3 MiB of a single letter, so a cut or mixed file equals neither of them.
  const std::string a(3 << 20, 'a'), b(3 << 20, 'b');
  ASSERT_TRUE(write_atomic(target, a).ok());
  for (int round = 0; round < 12; ++round) {
    pid_t child = ::fork();
    ASSERT_GE(child, 0);
    // The child writes until it is killed. It leaves through _exit on an error, so that it doesn't
    // run the exit handlers it inherited from the test process.
    if (child == 0) {
      for (int i = 0;; ++i)
        if (!write_atomic(target, i % 2 ? a : b).ok()) _exit(3);
    }
    // The delay grows from 20 ms to 97 ms over the twelve rounds, so the kill lands at different
    // points of a write.
    std::this_thread::sleep_for(std::chrono::milliseconds(20 + round * 7));
    ::kill(child, SIGKILL);
    int status = 0;
    ::waitpid(child, &status, 0);
    // A child that ended with code 3 was not signalled, which tells a failed write from the
    // intended kill. Waiting for it first also ensures that nobody is still writing when the file
    // is read.
    ASSERT_TRUE(WIFSIGNALED(status)) << "the writer failed on its own";
    std::string content = read_file(target);
    ASSERT_TRUE(content == a || content == b) << "torn file of " << content.size() << " bytes";
  }
}

TEST(NewFileWriter, WritesThePiecesCommitsOnceAndNeverReplacesOrLeavesATemporaryFile) {
  TempHome home;
  fs::path target = home.base() / "backup.bin";
  {
    auto file = NewFileWriter::create(target);
    ASSERT_TRUE(file.ok());
    ASSERT_TRUE(file->append("one,").ok());
    ASSERT_TRUE(file->append(std::string("\0two", 4)).ok());
    EXPECT_FALSE(fs::exists(target));  // nothing at the target before the commit
    ASSERT_TRUE(file->commit().ok());
    EXPECT_FALSE(file->commit().ok());
  }
  EXPECT_EQ(read_file(target), std::string("one,\0two", 8));

  {  // dropped without a commit
    // Leaving the block destroys the writer, which has to take its temporary file with it. The
    // listing at the end of the test checks this.
    auto file = NewFileWriter::create(home.base() / "dropped.bin");
    ASSERT_TRUE(file.ok());
    ASSERT_TRUE(file->append("partial").ok());
  }
  {  // a file that appeared at the target meanwhile stays as it is
    auto file = NewFileWriter::create(home.base() / "raced.bin");
    ASSERT_TRUE(file.ok());
    ASSERT_TRUE(file->append("ours").ok());
    write_file(home.base() / "raced.bin", "theirs");
    EXPECT_FALSE(file->commit().ok());
  }
  EXPECT_EQ(read_file(home.base() / "raced.bin"), "theirs");
  EXPECT_EQ(folder_names(home.base()), (std::vector<std::string>{"backup.bin", "raced.bin"}));
  // A missing folder is reported by create itself, before any piece is appended.
  EXPECT_FALSE(NewFileWriter::create(home.base() / "nowhere" / "x.bin").ok());
}

TEST(ReadTextFile, RefusesInvalidUtf8) {
  TempHome home;
  // The byte 0xFF cannot occur anywhere in UTF-8.
  write_file(home.base() / "bad.md", "ok \xff");
  auto result = read_text_file(home.base() / "bad.md");
  ASSERT_FALSE(result.ok());
  EXPECT_EQ(result.error().text(), "文件不是有效的 UTF-8 文本");
  // The byte order mark and the CRLF must come back unchanged, so reading does no clean-up of the
  // text.
  write_file(home.base() / "good.md", "\xEF\xBB\xBF# 标题\r\n");
  EXPECT_EQ(*read_text_file(home.base() / "good.md"), "\xEF\xBB\xBF# 标题\r\n");
}

}  // namespace
}  // namespace quorin
