#include "library/files.h"

#include <optional>

#include "core/uuid.h"
#include "library/outside_temporaries.h"
#include "library/text.h"
#include "platform/platform.h"

namespace quorin {

namespace {

enum class Replace { Allowed, Never };

// A write whose bytes sit in a fresh temporary file beside the target, not yet renamed over it.
// The temporary file is removed unless the write was finished.
struct PendingWrite {
  const platform::Folder* folder = nullptr;
  std::string target, temp;
  std::optional<platform::NewFile> file;

  PendingWrite() = default;
  PendingWrite(const PendingWrite&) = delete;
  PendingWrite& operator=(const PendingWrite&) = delete;
  ~PendingWrite() {
    file.reset();
    if (!temp.empty()) folder->remove_file(temp);
  }
};

// Creating the file refuses an existing name, so even a clash could only fail a write.
std::string new_temp_name() { return std::string(kWriteTempPrefix) + platform::unique_name_part(); }

Status begin_write(PendingWrite& write, const FileIn& target, std::string_view data,
                   std::string temp = new_temp_name()) {
  if (!target.seen_plain) {
    if (auto info = target.folder.info(target.name, false);
        info && info->kind == platform::EntryKind::Link)
      return AppError::message("不能写入符号链接");
  }
  write.folder = &target.folder;
  write.target = target.name;
  write.temp = std::move(temp);
  auto file = target.folder.create_file(write.temp);
  if (!file.ok()) {
    write.temp.clear();  // not made: nothing of ours to remove
    return std::move(file).error();
  }
  write.file.emplace(std::move(file).value());
  return write.file->write_all(data);
}

Status finish_write(PendingWrite& write, Replace replace, Sync sync) {
  if (sync == Sync::Now) QUORIN_TRY(write.file->sync());
  QUORIN_TRY(write.folder->rename(write.temp, write.target, replace == Replace::Allowed));
  write.temp.clear();
  QUORIN_TRY(write.file->close());
  // The rename is atomic at once, but only durable once the folder is synced.
  return sync == Sync::Now ? write.folder->sync() : Status{};
}

// finish_write for a target that must still hold `expected`.
Status finish_write_if_unchanged(PendingWrite& write, std::string_view expected,
                                 std::string_view conflict) {
  QUORIN_TRY(write.file->sync());
  QUORIN_ASSIGN(bool swapped, write.folder->exchange(write.temp, write.target));
  if (!swapped) return finish_write(write, Replace::Allowed, Sync::Now);
  // The temporary name now holds what was the target.
  auto replaced = write.folder->read_file(write.temp, expected.size());
  if (!replaced.ok() || *replaced != expected) {
    auto back = write.folder->exchange(write.temp, write.target);
    if (!back.ok() || !*back) {
      write.temp.clear();  // it holds the other program's file now: never removed
      return back.ok() ? AppError::message("cannot swap the files back") : std::move(back).error();
    }
    return AppError::message(std::string(conflict));  // our file goes with the temporary name
  }
  write.folder->remove_file(write.temp);
  write.temp.clear();
  QUORIN_TRY(write.file->close());
  return write.folder->sync();
}

// The folder a target by path is written in.
Result<platform::Folder> open_target_folder(const fs::path& target) {
  fs::path parent = target.parent_path();
  if (target.empty() || parent.empty() || !target.has_filename())
    return AppError::message("无效的写入路径");
  return platform::Folder::open(parent);
}

Status write_through_temp(const fs::path& target, std::string_view data, Replace replace,
                          Sync sync) {
  QUORIN_ASSIGN(platform::Folder folder, open_target_folder(target));
  PendingWrite write;
  QUORIN_TRY(begin_write(write, {folder, target.filename().native()}, data));
  return finish_write(write, replace, sync);
}

}  // namespace

bool is_write_temp_name(std::string_view name) {
  if (!name.starts_with(kWriteTempPrefix)) return false;
  std::string_view rest = name.substr(kWriteTempPrefix.size());
  return platform::is_unique_name_part(rest) || is_uuid_text(rest);
}

Status write_atomic(const fs::path& target, std::string_view data, Sync sync) {
  return write_through_temp(target, data, Replace::Allowed, sync);
}

Status write_atomic(const FileIn& target, std::string_view data) {
  PendingWrite write;
  QUORIN_TRY(begin_write(write, target, data));
  return finish_write(write, Replace::Allowed, Sync::Now);
}

namespace {

// write_atomic_in_order; with `check` the second file replaces its target only while the target
// holds the expected text.
struct UnchangedCheck {
  std::string_view expected, conflict;
};

Status write_both_in_order(const FileIn& first, std::string_view first_data, const FileIn& second,
                           std::string_view second_data, const UnchangedCheck* check) {
  PendingWrite one, two;
  QUORIN_TRY(begin_write(one, first, first_data));
  QUORIN_TRY(begin_write(two, second, second_data));
  // Both files head for the disk at once, so the first one's flush carries the second's data
  // too, and the second's flush has little left to wait for.
  one.file->start_writeback();
  two.file->start_writeback();
  // The first is durable (its data and its rename) before the second replaces anything.
  QUORIN_TRY(finish_write(one, Replace::Allowed, Sync::Now));
  if (check) return finish_write_if_unchanged(two, check->expected, check->conflict);
  return finish_write(two, Replace::Allowed, Sync::Now);
}

}  // namespace

Status write_atomic_in_order(const FileIn& first, std::string_view first_data, const FileIn& second,
                             std::string_view second_data) {
  return write_both_in_order(first, first_data, second, second_data, nullptr);
}

Status write_atomic_if_unchanged(const FileIn& target, std::string_view data,
                                 std::string_view expected, std::string_view conflict) {
  PendingWrite write;
  QUORIN_TRY(begin_write(write, target, data));
  return finish_write_if_unchanged(write, expected, conflict);
}

Status write_atomic_in_order_if_unchanged(const FileIn& first, std::string_view first_data,
                                          const FileIn& second, std::string_view second_data,
                                          std::string_view expected, std::string_view conflict) {
  const UnchangedCheck check{expected, conflict};
  return write_both_in_order(first, first_data, second, second_data, &check);
}

Status write_atomic_new(const fs::path& target, std::string_view data) {
  return write_through_temp(target, data, Replace::Never, Sync::Now);
}

struct NewFileWriter::State {
  platform::Folder folder;
  std::optional<OutsideTemporary> entry;  // cleared after the write has removed its temporary file
  PendingWrite write;
  explicit State(platform::Folder f) : folder(std::move(f)) {}
};

Result<NewFileWriter> NewFileWriter::create(const fs::path& target) {
  QUORIN_ASSIGN(platform::Folder folder, open_target_folder(target));
  auto state = std::make_unique<State>(std::move(folder));
  QUORIN_TRY(begin_write(state->write, {state->folder, target.filename().native()}, {}));
  return NewFileWriter(std::move(state));
}

Result<NewFileWriter> NewFileWriter::create_outside(const fs::path& target) {
  QUORIN_ASSIGN(platform::Folder folder, open_target_folder(target));
  auto state = std::make_unique<State>(std::move(folder));
  std::string temp = new_temp_name();
  QUORIN_ASSIGN(OutsideTemporary entry, OutsideTemporary::enter(target.parent_path() / temp));
  state->entry.emplace(std::move(entry));
  QUORIN_TRY(
      begin_write(state->write, {state->folder, target.filename().native()}, {}, std::move(temp)));
  return NewFileWriter(std::move(state));
}

NewFileWriter::NewFileWriter(std::unique_ptr<State> state) : state_(std::move(state)) {}
NewFileWriter::NewFileWriter(NewFileWriter&&) noexcept = default;
NewFileWriter::~NewFileWriter() = default;

Status NewFileWriter::append(std::string_view data) {
  if (!state_->write.file) return AppError::io_text("write to a file that was committed or failed");
  Status written = state_->write.file->write_all(data);
  // A failed piece ends the file: no later piece or commit, the temporary file goes with the
  // writer.
  if (!written.ok()) state_->write.file.reset();
  return written;
}

Status NewFileWriter::commit() {
  if (!state_->write.file)
    return AppError::io_text("commit of a file that was committed or failed");
  Status done = finish_write(state_->write, Replace::Never, Sync::Now);
  state_->write.file.reset();
  if (done.ok())
    state_->entry
        .reset();  // one commit: a failed one leaves the temporary file to go with the writer
  return done;
}

Status write_staged_file(const fs::path& target, std::string_view data, Writeback writeback) {
  auto file = platform::NewFile::create(target);
  if (!file.ok()) return std::move(file).error();
  Status written = file->write_all(data);
  if (written.ok()) {
    if (writeback == Writeback::Start) file->start_writeback();
    written = file->close();
  }
  if (!written.ok()) {
    std::error_code ignored;
    fs::remove(target, ignored);
  }
  return written;
}

Result<std::string> read_file_bytes(const fs::path& path) {
  return platform::read_whole_file(path);
}

Result<std::string> checked_text(std::string bytes) {
  if (!is_valid_utf8(bytes)) return AppError::io_text("文件不是有效的 UTF-8 文本");
  return bytes;
}

Result<std::string> read_text_file(const fs::path& path) {
  QUORIN_ASSIGN(std::string bytes, read_file_bytes(path));
  return checked_text(std::move(bytes));
}

Result<std::string> read_text_file(const platform::Folder& folder, std::string_view name,
                                   std::optional<size_t> size_hint) {
  QUORIN_ASSIGN(std::string bytes, folder.read_file(name, size_hint));
  return checked_text(std::move(bytes));
}

}  // namespace quorin
