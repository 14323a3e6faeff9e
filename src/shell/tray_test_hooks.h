#pragma once
// Commands of the end-to-end test build that look at and work the tray (no real clicks reach a
// tray under Xvfb):
//   test_tray_state        {exists, tooltip, visible, items: [{id, text} or "separator"]}
//   test_tray_click        a left click on the icon
//   test_tray_menu {item}  chooses the menu item; without an icon, hands the id to the menu handler

#include <string>

#include "shell/shell_app.h"

namespace quorin::shell {

bool tray_test_command(ShellApp& app, const std::string& name, const Json& args,
                       const Answer& answer);

}  // namespace quorin::shell
