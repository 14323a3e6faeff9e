#pragma once
// A temporary file or folder (".jqv-…" plus a UUID, hidden from every listing) where an operation
// builds its result before moving it into place with one rename. Unless committed, it is removed
// with everything in it (links themselves, never what they point to), so every early return
// cleans up.

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>

#include "core/app_error.h"
#include "core/uuid.h"
#include "library/outside_temporaries.h"
#include "platform/platform.h"

namespace quorin {

class TemporaryPath {
 public:
  // Creates the folder `parent`/`prefix`<uuid>; the parent must exist.
  static Result<TemporaryPath> create_folder(const std::filesystem::path& parent,
                                             std::string_view prefix) {
    std::filesystem::path path = parent / (std::string(prefix) + new_uuid_v4());
    std::error_code ec;
    if (!std::filesystem::create_directory(path, ec))
      return AppError::io(ec ? ec : std::make_error_code(std::errc::file_exists));
    return TemporaryPath(std::move(path));
  }
  // The same beside a destination outside the data folder: the folder is entered in the list of
  // outside temporaries (outside_temporaries.h) before it is made.
  static Result<TemporaryPath> create_folder_outside(const std::filesystem::path& parent,
                                                     std::string_view prefix) {
    std::filesystem::path path = parent / (std::string(prefix) + new_uuid_v4());
    QUORIN_ASSIGN(OutsideTemporary entry, OutsideTemporary::enter(path));
    std::error_code ec;
    if (!std::filesystem::create_directory(path, ec))
      return AppError::io(ec ? ec : std::make_error_code(std::errc::file_exists));
    TemporaryPath made(std::move(path));
    made.entry_.emplace(std::move(entry));
    return made;
  }
  // Takes charge of a fresh path that something else creates outside the data folder, such as the
  // file the web view prints into; the path is entered in the list first.
  static Result<TemporaryPath> outside(std::filesystem::path path) {
    QUORIN_ASSIGN(OutsideTemporary entry, OutsideTemporary::enter(path));
    TemporaryPath taken(std::move(path));
    taken.entry_.emplace(std::move(entry));
    return taken;
  }
  // Takes charge of a fresh path that something else creates.
  explicit TemporaryPath(std::filesystem::path path) : path_(std::move(path)) {}
  TemporaryPath(TemporaryPath&& other) noexcept
      : path_(std::move(other.path_)), entry_(std::move(other.entry_)) {
    other.path_.clear();
    other.entry_.reset();
  }
  TemporaryPath& operator=(TemporaryPath&&) = delete;
  ~TemporaryPath() {
    if (path_.empty()) return;
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
  }

  const std::filesystem::path& path() const { return path_; }

  // Moves the whole item to `target` (never replacing anything there); it is then no longer
  // removed.
  Status commit_as(const std::filesystem::path& target) {
    QUORIN_TRY(platform::rename_no_replace(path_, target));
    path_.clear();
    entry_.reset();
    return {};
  }

 private:
  std::filesystem::path path_;
  std::optional<OutsideTemporary> entry_;  // cleared once the item is gone or in place
};

}  // namespace quorin
