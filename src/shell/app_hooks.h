#pragma once
// Connects the shell's window, exit and setup hooks to the close handshake and the setup hook.

#include "shell/shell_app.h"

namespace quorin::shell {

void install_app_hooks(ShellHooks& hooks);

}  // namespace quorin::shell
