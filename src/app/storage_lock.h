#pragma once
// The one process-wide lock that serialises all library work. It guards no data: nothing of the
// library is cached, every command reads the disk. If a holder unwinds through an internal fault,
// the lock is marked broken for the rest of the process and every later lock_storage fails.

#include <mutex>

#include "core/app_error.h"

namespace quorin {

inline constexpr std::string_view kStorageLockBroken = "存储锁异常，请重新打开应用";

class StorageGuard {
 public:
  StorageGuard(StorageGuard&& other) noexcept = default;
  StorageGuard& operator=(StorageGuard&&) = delete;
  ~StorageGuard();

 private:
  friend Result<StorageGuard> lock_storage();
  explicit StorageGuard(std::unique_lock<std::mutex> lock);
  std::unique_lock<std::mutex> lock_;
  int uncaught_at_start_;
};

// Waits without a time limit for the lock. Not re-entrant: a holder never calls it again.
Result<StorageGuard> lock_storage();

}  // namespace quorin
