#pragma once
// The page's answer to a close or quit request (see core/command.h for what a handler may assume).

#include "core/command.h"

namespace quorin::commands {

// Never takes the storage lock.
Result<Json> finish_close(AppHandle& app, const Text& window, bool quit, const Text& request_id,
                          bool success);

}  // namespace quorin::commands
