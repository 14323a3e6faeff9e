#include "app/app_commands.h"
#include "app/app_prefs.h"
#include "app/tray.h"

namespace quorin::commands {

// The pages apply the language themselves; here it only picks the tray menu's texts.
Result<Json> set_app_language(AppHandle& app, const Text& language) {
  if (language != "en" && language != "zh-CN") return AppError::message("Unsupported language");
  AppPrefs prefs = load_app_prefs();
  prefs.language = language;
  QUORIN_TRY(save_app_prefs(prefs));
  // An existing icon keeps its texts, so it is replaced by one in the new language. A desktop
  // without a tray host has no icon to replace, as at start: that is no failure of the language,
  // which is saved and which the page goes on to show (the tray switch reports the missing host).
  app.remove_tray_icon();
  if (prefs.menu_bar_icon_enabled && app.has_tray_host()) QUORIN_TRY(build_tray(app));
  return Json(nullptr);
}

Result<Json> set_menu_bar_icon_enabled(AppHandle& app, bool enabled) {
  QUORIN_TRY(apply_menu_bar_icon(app, enabled));
  return Json(nullptr);
}

}  // namespace quorin::commands
