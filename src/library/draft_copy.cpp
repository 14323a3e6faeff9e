// copy_note_draft: a page's unsaved text becomes a new note beside the note it came from, with the
// local images it links to copied into the new note. Everything is built in a ".jqv-copy-"
// staging folder in the data folder and enters the notebook with one rename, so a failure leaves
// nothing in the library. The dispatcher holds the storage lock.

#include <cerrno>
#include <system_error>

#include "lib/handlers.h"
#include "library/files.h"
#include "library/image_links.h"
#include "library/library_check.h"
#include "library/names.h"
#include "library/paths.h"
#include "library/side_files.h"
#include "library/staging_folder.h"
#include "library/text.h"
#include "library/title_heading.h"
#include "library/tree_copy.h"
#include "platform/platform.h"

namespace quorin {
namespace {

constexpr std::string_view kCopyStagingPrefix = ".jqv-copy-";

Status create_folder_chain(const fs::path& folder) {
  std::error_code ec;
  fs::create_directories(folder, ec);
  if (ec) return AppError::io(ec);
  if (!fs::is_directory(folder, ec)) return AppError::io(EEXIST);
  return {};
}

Result<std::string> build_draft_note(const fs::path& staging, const fs::path& source_dir, const fs::path& notebook,
                                     const std::string& notebook_path, const std::string& title,
                                     const std::string& content) {
  if (content.size() > kMaxOperationBytes) return AppError::message(std::string(kOperationTooLarge));
  uint64_t total = content.size();
  std::error_code ec;
  fs::path root = fs::canonical(source_dir, ec);
  if (ec) root = source_dir;
  // The draft's relative links resolve from the source note's folder, as if it were a file there.
  QUORIN_ASSIGN(std::string text, rewrite_markdown_images(content, root / "draft.md", root, staging, total));

  const std::string name = unique_child_name(notebook, trim_white_space(title));
  const fs::path note = staging / name;
  if (!fs::create_directory(note, ec)) return AppError::io(ec ? ec : std::make_error_code(std::errc::file_exists));
  if (fs::is_directory(staging / "assets", ec)) QUORIN_TRY(platform::rename_no_replace(staging / "assets", note / "assets"));
  const fs::path markdown = note / (name + ".md");
  QUORIN_TRY(write_atomic(markdown, text));
  rewrite_title_heading(markdown, name);
  QUORIN_TRY(ensure_note_dir(note));

  QUORIN_TRY(create_folder_chain(notebook));
  if (!fs::exists(notebook / ".notebook.json", ec)) QUORIN_TRY(write_notebook_meta(notebook, NotebookMeta{}));
  const fs::path placed = notebook / name;
  QUORIN_TRY(platform::rename_no_replace(note, placed));
  OrderFile order = read_order_file(notebook);
  move_to_order_end(order.notes, name);
  if (auto written = write_order_file(notebook, order); !written.ok()) {
    fs::remove_all(placed, ec);
    return std::move(written).error();
  }
  return notebook_path + "/" + name;
}

}  // namespace

namespace commands {

Result<Json> copy_note_draft(const Text& path, const Text& title, const Text& content) {
  QUORIN_TRY(ensure_library());
  QUORIN_TRY(validate_name(title));
  QUORIN_ASSIGN(fs::path source_dir, resolve_library_path(path));
  size_t slash = path.rfind('/');
  if (slash == std::string::npos) return AppError::message("笔记路径缺少笔记本");
  const std::string notebook_path = path.substr(0, slash);
  QUORIN_ASSIGN(fs::path notebook, resolve_library_path(notebook_path));
  QUORIN_ASSIGN(fs::path data, data_dir());
  QUORIN_ASSIGN(StagingFolder staging, StagingFolder::create(data, kCopyStagingPrefix));
  QUORIN_ASSIGN(std::string new_path, build_draft_note(staging.path(), source_dir, notebook, notebook_path, title, content));
  return Json(new_path);
}

}  // namespace commands
}  // namespace quorin
