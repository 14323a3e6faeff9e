/*
 * Guards compare the uncaught-exception count at release with the one taken at acquisition, which
 * tells unwinding from a normal exit.
 */
#include "app/storage_lock.h"

#include <atomic>
#include <exception>

namespace quorin {
namespace {
std::mutex g_storage_mutex;
std::atomic<bool> g_broken{false};
}  // namespace

StorageGuard::StorageGuard(std::unique_lock<std::mutex> lock)
    : lock_(std::move(lock)), uncaught_at_start_(std::uncaught_exceptions()) {}

StorageGuard::~StorageGuard() {
  // This body runs before lock_ unlocks, so the next waiter sees the flag; a moved-from guard owns
  // nothing and skips it.
  if (lock_.owns_lock() && std::uncaught_exceptions() > uncaught_at_start_) g_broken = true;
}

Result<StorageGuard> lock_storage() {
  std::unique_lock<std::mutex> lock(g_storage_mutex);
  if (g_broken) return AppError::message(std::string(kStorageLockBroken));
  return StorageGuard(std::move(lock));
}

}  // namespace quorin
