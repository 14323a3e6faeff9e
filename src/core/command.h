#pragma once
// What every command handler is given besides its arguments, and the argument types the handlers'
// signatures use. The handlers are declared per folder (library/library_commands.h and the like);
// the dispatcher in src/app decodes the arguments and, for the commands that take it, holds the
// storage lock around the call: a handler never takes it. Each handler returns its JSON result
// (null where there is nothing) or an AppError.

#include <optional>
#include <string>
#include <vector>

#include "core/app_error.h"
#include "core/app_handle.h"
#include "core/json.h"

namespace quorin {

struct CommandContext {
  AppHandle& app;
  std::string window;  // the calling window's label
};

namespace commands {

using Text = std::string;
using OptText = std::optional<std::string>;
using TextList = std::vector<std::string>;

}  // namespace commands
}  // namespace quorin
