#include "transfer/backup.h"
#include "transfer/markdown_import.h"
#include "transfer/note_export.h"
#include "transfer/restore.h"
#include "transfer/transfer_commands.h"

namespace quorin::commands {

// The body of transfer_library; the dispatcher already holds the storage lock around it.
Result<Json> transfer_library(const Text& operation, const TextList& paths,
                              const OptText& target_notebook_path) {
  if (paths.empty()) return AppError::message("未选择文件或目录");
  if (operation == "restore") return restore_backup(paths[0]);
  if (operation == "import") {
    // An empty target would import into the library root, where notes are never listed.
    if (!target_notebook_path || target_notebook_path->empty())
      return AppError::message("请先打开要导入到的笔记本");
    return import_markdown(paths, *target_notebook_path);
  }
  if (operation == "backup") return create_backup(paths[0]);
  if (operation == "export-note") {
    if (paths.size() == 1) return AppError::message("未选择笔记");
    return export_note(paths[0], paths[1]);
  }
  return AppError::message("不支持的文件操作");
}

}  // namespace quorin::commands
