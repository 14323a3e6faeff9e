#pragma once
// The shell services of the page besides commands: further windows, the native open and save
// dialogs (asynchronous: no nested event loop ever re-enters the dispatcher) and opening a link
// with the system. Event loop only.

#include "core/app_error.h"
#include "core/json.h"
#include "shell/app_config.h"
#include "shell/shell_app.h"

namespace quorin::shell {

class ShellWindow;

// Checks windows.create's arguments {label, options}: a free label "content-…", an address on the
// program's own origin, sizes defaulting to the configured ones.
Result<WindowConfig> create_content_window(const ShellApp& app, const Json& args);

void open_file_dialog(ShellWindow& window, const Json& options, Answer answer);
void save_file_dialog(ShellWindow& window, const Json& options, Answer answer);
// http, https and mailto only.
void open_external(const Json& args, Answer answer);

}  // namespace quorin::shell
