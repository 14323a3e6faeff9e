#pragma once
// The setup hook: runs once on the command thread as the program starts, before any command that
// thread runs (the tray is made on the event loop, which it waits for).

#include "core/app_handle.h"

namespace quorin {

// Checks the library, then shows the tray icon when the preferences enable it (saving them
// first: a first start writes the defaults, a faulty file is replaced). Every failure is
// dropped; a failed save leaves the program without a tray icon. The shell connects the tray
// menu to on_menu_event (lib/tray.h) before calling it.
void setup_app(AppHandle& app);

}  // namespace quorin
