#pragma once
// Where the back end keeps its files and how library items are named.
// Library-relative paths are '/'-separated folder names below "Notebooks"; every name follows the
// Windows naming rules on every system, so a library stays portable.

#include <filesystem>
#include <string>
#include <string_view>

#include "core/app_error.h"
#include "platform/platform.h"

namespace quorin {

namespace fs = std::filesystem;

inline constexpr std::string_view kDataFolderName = "QuorinNoteEditor";
inline constexpr std::string_view kLibraryFolderName = "Notebooks";
inline constexpr std::string_view kTrashFolderName = "Trash";

inline constexpr std::string_view kInvalidRelativePath = "无效的笔记库相对路径";
inline constexpr std::string_view kWindowsNameInPath = "路径包含 Windows 不支持的文件名";
inline constexpr std::string_view kPathThroughLink = "笔记库路径不能经过符号链接";
inline constexpr std::string_view kNoDataDir = "无法定位用户数据目录";

// The data folder (not created here).
Result<fs::path> data_dir();
Result<fs::path> library_root();
Result<fs::path> trash_root();

// The path in the form the back end builds: its names joined by single "/", without empty or "."
// segments ("a//b/" is "a/b"). Refuses what resolve_library_path refuses.
Result<std::string> normalize_library_path(std::string_view path);

// The absolute folder a library-relative path names; refuses anything that could leave the
// library or pass through a link. The folder need not exist.
Result<fs::path> resolve_library_path(std::string_view path);

// A library folder held open: the folder resolve_library_path names, opened without passing any
// link (refused as resolve_library_path refuses). `folder` is none when it is missing or not a
// folder.
struct OpenedFolder {
  fs::path path;
  std::optional<platform::Folder> folder;
};
Result<OpenedFolder> open_library_folder(std::string_view path);

// The link rule for a folder below the data folder that a command writes into, prunes or deletes
// from (a note's "versions" or "assets", "Trash", a trash entry): refused when it is a link.
Status refuse_link_on_the_way(const fs::path& folder);

// Checks a user-supplied note title or notebook name; callers store it trimmed.
Status validate_name(std::string_view name);

bool is_valid_windows_name(std::string_view name);

std::string last_path_segment(std::string_view path);
std::string replace_last_segment(std::string_view path, std::string_view name);

// The note's Markdown file: <folder>/<folder name>.md.
Result<fs::path> note_markdown_path(std::string_view path);

// The Markdown file of the note named `name` in its resolved folder: <folder>/<name>.md. A rename
// names the file before the folder follows, so the name is given apart from the folder.
fs::path note_markdown_file(const fs::path& folder, std::string_view name);
// <folder>/<folder name>.md, for a folder already resolved.
fs::path note_markdown_file(const fs::path& folder);

// A path's text as UTF-8 (file names on POSIX are bytes; invalid sequences become U+FFFD).
std::string path_to_display(const fs::path& path);

}  // namespace quorin
