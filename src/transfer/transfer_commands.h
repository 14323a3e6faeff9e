#pragma once
// The transfer command (see core/command.h for what a handler may assume).

#include "core/command.h"

namespace quorin::commands {

// Asynchronous body: it runs on the blocking pool, inside the storage lock.
Result<Json> transfer_library(const Text& operation, const TextList& paths,
                              const OptText& target_notebook_path);

}  // namespace quorin::commands
