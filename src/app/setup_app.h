#pragma once
// The start-up work of the command thread: the library check before any command, the tray once
// the first page has loaded (it waits for the event loop, which serves the loading page).

#include "core/app_handle.h"

namespace quorin {

// Claims and checks the library (seeding the sample notebooks on a first start). Every failure is
// dropped: the commands report their own.
void check_library_at_start();

// Shows the tray icon when the preferences enable it (saving them first: a first start writes
// the defaults, a faulty file is replaced). Every failure is
// dropped; a failed save leaves the program without a tray icon. The shell connects the tray
// menu to on_menu_event (app/tray.h) before calling it.
void setup_app(AppHandle& app);

}  // namespace quorin
