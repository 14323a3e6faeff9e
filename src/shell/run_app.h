#pragma once
// Start-up of the desktop program.

#include "shell/shell_app.h"

namespace quorin::shell {

// Runs the program and returns its exit code. `extra_command` is set by test builds only.
int run_app(int argc, char** argv, decltype(ShellHooks::extra_command) extra_command = nullptr);

}  // namespace quorin::shell
