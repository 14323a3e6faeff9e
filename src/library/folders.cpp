/*
 * Wraps std::filesystem calls in their error_code forms, so a failure comes back as false or an
 * AppError instead of a filesystem exception.
 */
#include "library/folders.h"

#include <cerrno>

#include "library/side_files.h"

namespace quorin {

bool exists_through_links(const fs::path& path) {
  std::error_code ec;
  return fs::exists(path, ec);
}

bool is_folder(const fs::path& path) {
  std::error_code ec;
  return fs::is_directory(path, ec);
}

Status create_folder_chain(const fs::path& folder) {
  std::error_code ec;
  fs::create_directories(folder, ec);
  if (ec) return AppError::io(ec);
  if (!is_folder(folder)) return AppError::io(EEXIST);
  return {};
}

Status create_new_folder(const fs::path& folder) {
  std::error_code ec;
  // An existing folder makes create_directory return false with ec clear, so file_exists is
  // supplied for that case.
  if (!fs::create_directory(folder, ec))
    return AppError::io(ec ? ec : std::make_error_code(std::errc::file_exists));
  return {};
}

Status ensure_notebook_meta(const fs::path& folder) {
  if (exists_through_links(folder / ".notebook.json")) return {};
  return write_notebook_meta(folder, NotebookMeta{});
}

Status remove_tree(const fs::path& path) {
  // std::filesystem::remove_all examines every entry without following it.
  std::error_code ec;
  fs::remove_all(path, ec);
  // A path that is already gone sets no error, so removing it again succeeds.
  if (ec) return AppError::io(ec);
  return {};
}

}  // namespace quorin
