#pragma once
// The PDF export command (see core/command.h for what a handler may assume).

#include "core/command.h"

namespace quorin::commands {

// Asynchronous body: it runs on the blocking pool and never takes the storage lock.
Result<Json> save_pdf(AppHandle& app, const Text& window, const Text& destination);

}  // namespace quorin::commands
