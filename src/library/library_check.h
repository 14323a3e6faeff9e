#pragma once
// The library check: creates the data folder and "Trash", and seeds the sample library
// "Notebooks" when it is missing (the first run). Commands that list or write the library run it
// right after taking the storage lock; the setup hook runs it once at start-up without the lock.

#include "core/app_error.h"

namespace quorin {

Status ensure_library();

}  // namespace quorin
