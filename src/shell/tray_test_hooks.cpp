/*
 * Runs a tray command chosen by name and replies through the answer callback. A known name gets
 * exactly one answer and returns true; any other name returns false unanswered, leaving it to the
 * caller. Clicks and menu choices go through the icon's own signal and actions, so they reach the
 * handlers that create_tray_icon connected. The icon is used directly, without on_loop, so calls
 * belong on the event loop's thread.
 */
#include "shell/tray_test_hooks.h"

#include <QAction>
#include <QMenu>
#include <QSystemTrayIcon>

#include "app/tray.h"

namespace quorin::shell {

bool tray_test_command(ShellApp& app, const std::string& name, const Json& args,
                       const Answer& answer) {
  QSystemTrayIcon* icon = app.tray_icon();
  if (name == "test_tray_state") {
    Json state = Json::object();
    state["exists"] = icon != nullptr;
    if (icon) {
      state["id"] = icon->objectName().toStdString();
      state["tooltip"] = icon->toolTip().toStdString();
      state["visible"] = icon->isVisible();
      Json items = Json::array();
      for (QAction* action : icon->contextMenu()->actions()) {
        if (action->isSeparator()) {
          items.push_back("separator");
          continue;
        }
        Json item = Json::object();
        item["id"] = action->objectName().toStdString();
        item["text"] = action->text().toStdString();
        item["enabled"] = action->isEnabled();
        items.push_back(item);
      }
      state["items"] = items;
    }
    answer(true, state);
    return true;
  }
  if (name == "test_tray_click") {
    if (!icon) return answer(false, Json("no tray icon")), true;
    // On the icon's own thread the connected handler runs inside this emit, so the answer follows
    // its return.
    Q_EMIT icon->activated(QSystemTrayIcon::Trigger);
    answer(true, Json(nullptr));
    return true;
  }
  if (name == "test_tray_menu") {
    // A missing or non-string item becomes an empty id, not an error.
    std::string item = args.is_object() && args.contains("item") && args["item"].is_string()
                           ? args["item"].get<std::string>()
                           : "";
    answer(true, Json(nullptr));  // answered first: the quit item may end the program
    if (!icon) {
      on_menu_event(app, item);
      return true;
    }
    // Matches the object names set at creation; trigger does nothing on a disabled action.
    for (QAction* action : icon->contextMenu()->actions())
      if (action->objectName().toStdString() == item) action->trigger();
    return true;
  }
  return false;
}

}  // namespace quorin::shell
