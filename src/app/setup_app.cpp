#include "app/setup_app.h"

#include "app/app_prefs.h"
#include "app/storage_lock.h"
#include "app/tray.h"
#include "library/library_check.h"
#include "library/library_claim.h"

namespace quorin {

void check_library_at_start() {
  // The commands report their own failures later; a library that another process holds is not
  // checked (nor seeded) here. Under the storage lock, as a command would: a search or an import
  // from the pool may already wait for it.
  {
    auto guard = lock_storage();
    if (guard.ok() && claim_library().ok()) (void)ensure_library();
  }
}

void setup_app(AppHandle& app) {
  if (load_app_prefs().menu_bar_icon_enabled) (void)apply_menu_bar_icon(app, true);
}

}  // namespace quorin
