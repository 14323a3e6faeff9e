/*
 * Walks the source depth first and rebuilds it at the destination, passing one total by reference
 * through every level. A file is counted before it is read, so one that crosses the limit is never
 * loaded.
 */
#include "library/tree_copy.h"

#include <sys/stat.h>

#include <cerrno>

#include "library/files.h"

namespace quorin {

Status add_to_running_total(uint64_t& total, uint64_t bytes) {
  // Saturates instead of wrapping: with total 5 below UINT64_MAX and bytes 10, it stops at
  // UINT64_MAX, which the check below refuses.
  total = bytes > UINT64_MAX - total ? UINT64_MAX : total + bytes;
  if (total > kMaxOperationBytes) return AppError::message(std::string(kOperationTooLarge));
  return {};
}

Status copy_tree(const fs::path& source, const fs::path& destination, uint64_t& total) {
  struct stat st {};
  if (::lstat(source.c_str(), &st) != 0) return AppError::io(errno);
  if (S_ISLNK(st.st_mode)) return AppError::message(std::string(kLinkOrSpecialFile));
  std::error_code ec;
  if (S_ISDIR(st.st_mode)) {
    fs::create_directories(destination, ec);
    if (ec) return AppError::io(ec);
    for (fs::directory_iterator it(source, ec), end; it != end; it.increment(ec)) {
      if (ec) break;
      QUORIN_TRY(copy_tree(it->path(), destination / it->path().filename(), total));
    }
    // A failed open or increment makes the iterator equal to end, so the loop can stop without
    // reaching its own check.
    if (ec) return AppError::io(ec);
    return {};
  }
  // A pipe or device would never end (or never start) being read.
  if (!S_ISREG(st.st_mode)) return AppError::message(std::string(kLinkOrSpecialFile));
  QUORIN_TRY(add_to_running_total(total, static_cast<uint64_t>(st.st_size)));
  if (destination.has_parent_path()) {
    fs::create_directories(destination.parent_path(), ec);
    if (ec) return AppError::io(ec);
  }
  QUORIN_ASSIGN(std::string bytes, read_file_bytes(source));
  return write_atomic(destination, bytes);
}

}  // namespace quorin
