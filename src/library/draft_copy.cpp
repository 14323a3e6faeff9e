// copy_note_draft: a page's unsaved text becomes a new note beside the note it came from, with the
// local images it links to copied into the new note. Everything is built in a ".jqv-copy-"
// staging folder in the data folder and enters the notebook with one rename, so a failure leaves
// nothing in the library. The dispatcher holds the storage lock.

#include "library/files.h"
#include "library/folders.h"
#include "library/image_links.h"
#include "library/library_check.h"
#include "library/library_commands.h"
#include "library/names.h"
#include "library/paths.h"
#include "library/side_files.h"
#include "library/temporary_path.h"
#include "library/text.h"
#include "library/title_heading.h"
#include "library/tree_copy.h"
#include "platform/platform.h"

namespace quorin {
namespace {

constexpr std::string_view kCopyStagingPrefix = ".jqv-copy-";

Result<std::string> build_draft_note(const fs::path& staging, const fs::path& source_dir,
                                     const fs::path& notebook, const std::string& notebook_path,
                                     const std::string& title, const std::string& content) {
  if (content.size() > kMaxOperationBytes)
    return AppError::message(std::string(kOperationTooLarge));
  uint64_t total = content.size();
  std::error_code ec;
  fs::path root = fs::canonical(source_dir, ec);
  if (ec) root = source_dir;
  // The draft's relative links resolve from the source note's folder, as if it were a file there.
  QUORIN_ASSIGN(std::string text,
                rewrite_markdown_images(content, root / "draft.md", root, staging, total));

  const std::string name = unique_child_name(notebook, trim_white_space(title));
  QUORIN_TRY(platform::check_name_length(notebook, name, ".md"));
  const fs::path note = staging / name;
  QUORIN_TRY(create_new_folder(note));
  if (is_folder(staging / "assets"))
    QUORIN_TRY(platform::rename_no_replace(staging / "assets", note / "assets"));
  const fs::path markdown = note_markdown_file(note, name);
  QUORIN_TRY(write_atomic(markdown, text));
  rewrite_title_heading(markdown, name);
  QUORIN_TRY(ensure_note_dir(note));

  QUORIN_TRY(create_folder_chain(notebook));
  QUORIN_TRY(ensure_notebook_meta(notebook));
  const fs::path placed = notebook / name;
  QUORIN_TRY(platform::rename_no_replace(note, placed));
  OrderFile order = read_order_file(notebook);
  move_to_order_end(order.notes, name);
  if (auto written = write_order_file(notebook, order); !written.ok()) {
    (void)remove_tree(placed);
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
  QUORIN_ASSIGN(TemporaryPath staging, TemporaryPath::create_folder(data, kCopyStagingPrefix));
  QUORIN_ASSIGN(std::string new_path, build_draft_note(staging.path(), source_dir, notebook,
                                                       notebook_path, title, content));
  return Json(new_path);
}

}  // namespace commands
}  // namespace quorin
