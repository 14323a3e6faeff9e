/*
 * Copies one note's Markdown file and its assets into a staging folder, then turns that folder
 * into the destination with one commit. The source items and the destination are all checked
 * before staging begins, so a refused path stops the export before anything is written.
 */
#include "transfer/note_export.h"

#include <filesystem>

#include "library/outside_temporaries.h"
#include "library/paths.h"
#include "library/tree_copy.h"
#include "platform/platform.h"
#include "transfer/targets.h"

namespace quorin {
namespace {

namespace fs = std::filesystem;

// Examines an item without following links: a link is refused, a folder must (or must not) be one.
Status check_item(const fs::path& path, bool want_folder) {
  std::error_code ec;
  fs::file_status status = fs::symlink_status(path, ec);
  // A missing item can come back as not_found with ec clear, so existence is tested too and a
  // no-such-file error is supplied for it.
  if (ec || !fs::exists(status))
    return AppError::io(ec ? ec : std::make_error_code(std::errc::no_such_file_or_directory));
  if (fs::is_symlink(status)) return AppError::message(std::string(kLinkOrSpecialFile));
  if (fs::is_directory(status) != want_folder) return AppError::message("笔记不存在");
  return {};
}

}  // namespace

Result<Json> export_note(const std::string& destination, const std::string& note_path) {
  QUORIN_TRY(validate_relative_path(note_path));
  QUORIN_ASSIGN(fs::path folder, resolve_library_path(note_path));
  std::string name = folder.filename().string();
  if (name.empty()) return AppError::message("无效笔记路径");
  // The Markdown file is looked up by the folder's own last component: for "Work/Plan" the name
  // passed is "Plan".
  fs::path markdown = note_markdown_file(folder, name);
  QUORIN_TRY(check_item(folder, true));
  QUORIN_TRY(check_item(markdown, false));
  QUORIN_ASSIGN(fs::path target, validate_export_target(destination));

  // Staged in the target's own parent so that the final rename stays within one file system.
  QUORIN_ASSIGN(TemporaryPath staging,
                TemporaryPath::create_folder_outside(target.parent_path(), kExportTempPrefix));
  std::error_code ec;
  uint64_t total = 0;
  QUORIN_TRY(copy_tree(markdown, staging.path() / markdown.filename(), total));
  if (fs::exists(folder / "assets", ec))
    QUORIN_TRY(copy_tree(folder / "assets", staging.path() / "assets", total));
  QUORIN_TRY(staging.commit_as(target));

  Json result = Json::object();
  result["path"] = path_to_display(target);
  result["noteCount"] = 1;
  return result;
}

}  // namespace quorin
