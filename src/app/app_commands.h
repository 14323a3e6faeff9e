#pragma once
// The command layer's own commands: the library's place, showing a file, the preferences
// (see core/command.h for what a handler may assume).

#include "core/command.h"

namespace quorin::commands {

Result<Json> library_root_path();
Result<Json> reveal_in_finder(const Text& path);
Result<Json> set_app_language(AppHandle& app, const Text& language);
Result<Json> set_menu_bar_icon_enabled(AppHandle& app, bool enabled);

}  // namespace quorin::commands
