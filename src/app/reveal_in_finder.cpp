#include "app/app_commands.h"
#include "library/library_check.h"
#include "library/paths.h"
#include "platform/platform.h"

namespace quorin::commands {

// Only the exact empty path means the library root. The file manager is not waited for.
Result<Json> reveal_in_finder(const Text& path) {
  QUORIN_TRY(ensure_library());
  fs::path item;
  if (path.empty()) {
    QUORIN_ASSIGN(item, library_root());
  } else {
    QUORIN_ASSIGN(item, resolve_library_path(path));
  }
  std::error_code ec;
  if (!fs::exists(item, ec)) return AppError::message("路径不存在");
  QUORIN_TRY(platform::show_in_file_manager(item));
  return Json(nullptr);
}

}  // namespace quorin::commands
