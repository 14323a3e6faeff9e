// reorder_notebooks and reorder_notes replace one list of a folder's ".order.json" with the page's
// order as received; the names are not compared with the disk.

#include "library/folders.h"
#include "library/library_check.h"
#include "library/library_commands.h"
#include "library/paths.h"
#include "library/renames.h"
#include "library/side_files.h"
#include "library/text.h"

namespace quorin::commands {

Result<Json> reorder_notebooks(const OptText& parent_path, const TextList& ordered) {
  QUORIN_TRY(ensure_library());
  bool top_level = !parent_path || trim_white_space(*parent_path).empty();
  QUORIN_ASSIGN(fs::path folder, top_level ? library_root() : resolve_library_path(*parent_path));
  if (!is_folder(folder)) return AppError::message("父目录不存在");
  OrderFile order = read_order_file(folder);
  order.notebooks = ordered;
  QUORIN_TRY(write_order_file(folder, order));
  return Json(nullptr);
}

Result<Json> reorder_notes(const Text& notebook_path, const TextList& ordered) {
  QUORIN_TRY(ensure_library());
  QUORIN_ASSIGN(fs::path folder, resolve_library_path(notebook_path));
  QUORIN_TRY(check_notebook_folder(folder));
  OrderFile order = read_order_file(folder);
  order.notes = ordered;
  QUORIN_TRY(write_order_file(folder, order));
  return Json(nullptr);
}

}  // namespace quorin::commands
