#include "lifecycle/lifecycle.h"
#include "lifecycle/lifecycle_commands.h"

namespace quorin::commands {

// Never takes the storage lock: a page's answer is handled even while a long library operation
// runs.
Result<Json> finish_close(AppHandle& app, const Text& window, bool quit, const Text& request_id,
                          bool success) {
  QUORIN_TRY(app.lifecycle().finish_close(app, window, quit, request_id, success));
  return Json(nullptr);
}

}  // namespace quorin::commands
