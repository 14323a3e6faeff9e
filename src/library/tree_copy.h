#pragma once
// Copying a file or a folder tree into the library, counted against one operation's byte budget.
// Links are never followed or copied; every file is written with write_atomic.

#include <cstdint>
#include <filesystem>
#include <string_view>

#include "core/app_error.h"

namespace quorin {

namespace fs = std::filesystem;

// One operation (an import, a draft copy, an export) may carry at most this much file data.
inline constexpr uint64_t kMaxOperationBytes = 268435456;  // 256 MiB
inline constexpr std::string_view kOperationTooLarge = "单次操作最多支持 256 MB";
inline constexpr std::string_view kLinkOrSpecialFile = "不支持符号链接或特殊文件";

// Adds bytes to the operation's running total; fails once the total is above the limit (the
// total keeps what was added).
Status add_to_running_total(uint64_t& total, uint64_t bytes);

// Copies a file to a file path, or a folder with everything in it to a folder path (merging into
// an existing folder, replacing files of the same name). Each copied file's size is added to
// `total`. Nothing is undone on failure: the caller copies into a staging folder.
Status copy_tree(const fs::path& source, const fs::path& destination, uint64_t& total);

}  // namespace quorin
