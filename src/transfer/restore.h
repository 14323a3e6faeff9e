#pragma once
// Restore of a backup as one new top-level notebook "恢复 <local time>", whose trash entries join
// the live trash under new ids. Everything is rebuilt and verified in a staging folder first; the
// live library and trash are only ever added to, and a failure leaves them as they were.

#include <string>

#include "core/app_error.h"
#include "core/json.h"

namespace quorin {

inline constexpr uint64_t kBackupMaxFileBytes = 536870912;

Result<Json> restore_backup(const std::string& backup_file);

// The first free top-level name among base, "base 2" … "base 9999".
Result<std::string> unique_notebook_name(const std::string& base);

}  // namespace quorin
