#pragma once
// The version history offered to the page: list, read and restore the snapshots that
// save_note_with_snapshot keeps. A version's id is its file name without ".md".

#include <string>
#include <string_view>

#include "core/app_error.h"
#include "core/json.h"

namespace quorin {

inline constexpr std::string_view kInvalidVersionId = "无效的版本 id";
inline constexpr std::string_view kVersionMissing = "版本不存在";
inline constexpr std::string_view kEmptyPreview = "(空)";
inline constexpr size_t kPreviewChars = 80;

// Removes ".md" (lower case only) from the end for as long as the text ends with it.
std::string strip_md_suffix(std::string_view text);

// The first n characters (code points) of a UTF-8 text, never cutting one.
std::string take_chars(std::string_view text, size_t n);

// The first line that is not blank, trimmed and cut to 80 characters; "(空)" when there is none.
std::string version_preview(std::string_view text);

Result<std::string> read_version_content(std::string_view path, std::string_view version_id);

// NoteVersionInfo records, greatest file name (newest) first.
Result<Json> list_versions(std::string_view path);

}  // namespace quorin
