#include "app/app_commands.h"
#include "library/paths.h"

namespace quorin::commands {

// Names the library folder whether or not it exists; nothing is created or tested.
Result<Json> library_root_path() {
  QUORIN_ASSIGN(fs::path root, library_root());
  return Json(path_to_display(root));
}

}  // namespace quorin::commands
