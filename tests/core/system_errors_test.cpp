#include "core/system_errors.h"

#include <gtest/gtest.h>

#include <cerrno>

#include "core/app_error.h"

namespace quorin {
namespace {

// A system failure reads in Chinese, with the system's own text kept in brackets; a code the
// library commands do not meet keeps the system's text alone.
TEST(SystemErrorText, TheErrorsAUserMeetsSayWhatWentWrongAndKeepTheSystemsText) {
  struct Case {
    int code;
    const char* text;
  } cases[] = {
      {ENAMETOOLONG, "名称或路径过长（File name too long (os error 36)）"},
      {EACCES, "没有权限访问此位置（Permission denied (os error 13)）"},
      {EPERM, "系统不允许此操作（Operation not permitted (os error 1)）"},
      {ENOSPC, "磁盘空间不足（No space left on device (os error 28)）"},
      {EDQUOT, "磁盘配额已用完（Disk quota exceeded (os error 122)）"},
      {EROFS, "文件系统为只读，无法写入（Read-only file system (os error 30)）"},
      {ENOENT, "文件或文件夹不存在（No such file or directory (os error 2)）"},
      {ENOTDIR, "路径中有一项不是文件夹（Not a directory (os error 20)）"},
      {EMFILE, "打开的文件过多（Too many open files (os error 24)）"},
      {EINVAL, "Invalid argument (os error 22)"},
      {EXDEV, "Invalid cross-device link (os error 18)"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(AppError::io(c.code).text(), c.text);
    EXPECT_EQ(AppError::io(c.code).kind(), AppError::Kind::Io);
  }
}

}  // namespace
}  // namespace quorin
