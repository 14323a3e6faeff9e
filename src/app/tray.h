#pragma once
// The tray icon and its menu: "tray-show" (show or hide the main window), a separator and
// "tray-quit". The icon exists exactly while the shell holds one with kTrayIconId; the program
// keeps no handle of its own. Its menu texts follow the language saved when it was created.
// Everything here runs on the event loop or under the storage lock (the two commands).

#include <string>
#include <string_view>

#include "core/app_error.h"
#include "core/app_handle.h"

namespace quorin {

inline constexpr std::string_view kTrayIconId = "quorin-note-editor-tray";
inline constexpr std::string_view kTrayTooltip = "QuorinNoteEditor";
inline constexpr std::string_view kTrayShowItem = "tray-show";
inline constexpr std::string_view kTrayQuitItem = "tray-quit";
inline constexpr std::string_view kMainWindowLabel = "main";

// The prefixes of the shell's tray failures, each followed by the shell's own error text.
inline constexpr std::string_view kTrayImageFailed = "无法加载托盘图标：";
inline constexpr std::string_view kTrayMenuFailed = "无法创建托盘菜单：";
inline constexpr std::string_view kTrayCreateFailed = "无法创建托盘：";

// English only for exactly "en"; Chinese for any other value.
TrayMenuTexts tray_menu_texts(const std::string& language);

// Creates the tray icon unless it exists (an existing icon keeps its menu and texts).
Status build_tray(AppHandle& app);

// Saves the setting, then creates or removes the icon; a failed save leaves the tray alone.
Status apply_menu_bar_icon(AppHandle& app, bool enabled);

// Shows "main" (then focuses and restores it) when hidden, hides it when visible; failures are
// ignored, and nothing happens when there is no "main".
void toggle_main_window(AppHandle& app);

// A tray menu item was chosen, by its id.
void on_menu_event(AppHandle& app, std::string_view item_id);

// The release of a left click on the icon; the shell ignores every other icon event.
void on_tray_left_click(AppHandle& app);

}  // namespace quorin
