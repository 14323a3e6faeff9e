#include "library/files.h"

#include "core/uuid.h"
#include "library/text.h"
#include "platform/platform.h"

namespace quorin {

namespace {

enum class Replace { Allowed, Never };

Status write_through_temp(const fs::path& target, std::string_view data, Replace replace, Sync sync) {
  if (platform::is_link(target)) return AppError::message("不能写入符号链接");
  fs::path parent = target.parent_path();
  if (target.empty() || parent.empty() || !target.has_filename()) return AppError::message("无效的写入路径");
  fs::path temp = parent / (std::string(kWriteTempPrefix) + new_uuid_v4());

  auto fail = [&](AppError error) -> Status {
    std::error_code ignored;
    fs::remove(temp, ignored);
    return error;
  };
  auto file = platform::NewFile::create(temp);
  if (!file.ok()) return fail(std::move(file).error());
  if (auto s = file->write_all(data); !s.ok()) return fail(std::move(s).error());
  if (sync == Sync::Now)
    if (auto s = file->sync(); !s.ok()) return fail(std::move(s).error());
  auto renamed = replace == Replace::Allowed ? platform::rename_replace(temp, target)
                                             : platform::rename_no_replace(temp, target);
  if (!renamed.ok()) return fail(std::move(renamed).error());
  if (auto s = file->close(); !s.ok()) return s;
  // The rename is atomic at once, but only durable once the folder is synced.
  return sync == Sync::Now ? platform::sync_dir(parent) : Status{};
}

}  // namespace

Status write_atomic(const fs::path& target, std::string_view data, Sync sync) {
  return write_through_temp(target, data, Replace::Allowed, sync);
}

Status write_atomic_new(const fs::path& target, std::string_view data) {
  return write_through_temp(target, data, Replace::Never, Sync::Now);
}

Status write_staged_file(const fs::path& target, std::string_view data) {
  auto file = platform::NewFile::create(target);
  if (!file.ok()) return std::move(file).error();
  Status written = file->write_all(data);
  if (written.ok()) {
    file->start_writeback();
    written = file->close();
  }
  if (!written.ok()) {
    std::error_code ignored;
    fs::remove(target, ignored);
  }
  return written;
}

Result<std::string> read_file_bytes(const fs::path& path) { return platform::read_whole_file(path); }

Result<std::string> read_text_file(const fs::path& path) {
  QUORIN_ASSIGN(std::string bytes, read_file_bytes(path));
  if (!is_valid_utf8(bytes)) return AppError::io_text("stream did not contain valid UTF-8");
  return bytes;
}

}  // namespace quorin
