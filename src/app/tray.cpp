/*
 * Turns tray clicks and menu choices into window and quit actions, and creates or removes the icon
 * when its setting changes. No state is kept here: the AppHandle is asked, or the preferences are
 * loaded, afresh on each call.
 */
#include "app/tray.h"

#include <algorithm>

#include "app/app_prefs.h"
#include "lifecycle/lifecycle.h"

namespace quorin {

TrayMenuTexts tray_menu_texts(const std::string& language) {
  if (language == "en") return {"Show / Hide Main Window", "Quit"};
  return {"显示 / 隐藏主窗口", "退出"};
}

Status build_tray(AppHandle& app) {
  if (app.has_tray_icon()) return {};
  return app.create_tray_icon(tray_menu_texts(load_app_prefs().language));
}

Status apply_menu_bar_icon(AppHandle& app, bool enabled) {
  // The whole record is loaded first, so saving it changes this one field and keeps the others.
  AppPrefs prefs = load_app_prefs();
  prefs.menu_bar_icon_enabled = enabled;
  QUORIN_TRY(save_app_prefs(prefs));
  if (enabled) return build_tray(app);
  app.remove_tray_icon();
  return {};
}

void toggle_main_window(AppHandle& app) {
  const std::string main(kMainWindowLabel);
  auto labels = app.window_labels();
  if (std::find(labels.begin(), labels.end(), main) == labels.end()) return;
  auto visible = app.is_window_visible(main);
  if (!visible.ok()) return;
  // A minimized window counts as visible, so a toggle hides it; the next toggle shows and restores
  // it.
  if (*visible) {
    (void)app.hide_window(main);
    return;
  }
  (void)app.show_window(main);
  (void)app.focus_window(main);
  (void)app.unminimize_window(main);
}

void on_menu_event(AppHandle& app, std::string_view item_id) {
  if (item_id == kTrayShowItem) {
    toggle_main_window(app);
  } else if (item_id == kTrayQuitItem) {
    if (app.window_labels().empty())
      exit_app(app);
    else
      app.lifecycle().begin_quit(app);
  }
}

void on_tray_left_click(AppHandle& app) { toggle_main_window(app); }

}  // namespace quorin
