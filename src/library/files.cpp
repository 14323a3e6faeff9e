#include "library/files.h"

#include <optional>

#include "core/uuid.h"
#include "library/text.h"
#include "platform/platform.h"

namespace quorin {

namespace {

enum class Replace { Allowed, Never };

// A write whose bytes sit in a fresh temporary file beside the target, not yet renamed over it.
// The temporary file is removed unless the write was finished.
struct PendingWrite {
  fs::path target, temp;
  std::optional<platform::NewFile> file;

  PendingWrite() = default;
  PendingWrite(const PendingWrite&) = delete;
  PendingWrite& operator=(const PendingWrite&) = delete;
  ~PendingWrite() {
    file.reset();
    std::error_code ignored;
    if (!temp.empty()) fs::remove(temp, ignored);
  }
};

Status begin_write(PendingWrite& write, const fs::path& target, std::string_view data) {
  if (platform::is_link(target)) return AppError::message("不能写入符号链接");
  fs::path parent = target.parent_path();
  if (target.empty() || parent.empty() || !target.has_filename()) return AppError::message("无效的写入路径");
  write.target = target;
  write.temp = parent / (std::string(kWriteTempPrefix) + new_uuid_v4());
  auto file = platform::NewFile::create(write.temp);
  if (!file.ok()) {
    write.temp.clear();  // not made: nothing of ours to remove
    return std::move(file).error();
  }
  write.file.emplace(std::move(file).value());
  return write.file->write_all(data);
}

Status finish_write(PendingWrite& write, Replace replace, Sync sync) {
  if (sync == Sync::Now) QUORIN_TRY(write.file->sync());
  QUORIN_TRY(replace == Replace::Allowed ? platform::rename_replace(write.temp, write.target)
                                         : platform::rename_no_replace(write.temp, write.target));
  write.temp.clear();
  QUORIN_TRY(write.file->close());
  // The rename is atomic at once, but only durable once the folder is synced.
  return sync == Sync::Now ? platform::sync_dir(write.target.parent_path()) : Status{};
}

Status write_through_temp(const fs::path& target, std::string_view data, Replace replace, Sync sync) {
  PendingWrite write;
  QUORIN_TRY(begin_write(write, target, data));
  return finish_write(write, replace, sync);
}

}  // namespace

Status write_atomic(const fs::path& target, std::string_view data, Sync sync) {
  return write_through_temp(target, data, Replace::Allowed, sync);
}

Status write_atomic_in_order(const fs::path& first, std::string_view first_data, const fs::path& second,
                             std::string_view second_data) {
  PendingWrite one, two;
  QUORIN_TRY(begin_write(one, first, first_data));
  QUORIN_TRY(begin_write(two, second, second_data));
  // Both files head for the disk at once, so the first one's flush carries the second's data
  // too, and the second's flush has little left to wait for.
  one.file->start_writeback();
  two.file->start_writeback();
  // The first is durable (its data and its rename) before the second replaces anything.
  QUORIN_TRY(finish_write(one, Replace::Allowed, Sync::Now));
  return finish_write(two, Replace::Allowed, Sync::Now);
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
