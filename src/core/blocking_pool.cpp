/*
 * Queues tasks for detached worker threads, which are started on demand and then loop waiting for
 * more work. One mutex guards both the queue and the idle count.
 */
#include "core/blocking_pool.h"

#include <condition_variable>
#include <deque>
#include <exception>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace quorin {
namespace {

class BlockingPool {
 public:
  static BlockingPool& shared() {
    // Never deleted, because detached workers may still be using the mutex and condition variable
    // while static objects are destroyed at exit.
    static BlockingPool* pool = new BlockingPool();  // lives until exit; workers are detached
    return *pool;
  }

  void spawn(std::function<void()> task) {
    std::lock_guard<std::mutex> lock(mutex_);
    queue_.push_back(std::move(task));
    if (idle_ == 0) {
      std::thread([this] { work(); }).detach();
      ++idle_;  // the new worker counts as idle until it takes a task
    }
    ready_.notify_one();
  }

 private:
  void work() {
    std::unique_lock<std::mutex> lock(mutex_);
    for (;;) {
      ready_.wait(lock, [this] { return !queue_.empty(); });
      auto task = std::move(queue_.front());
      queue_.pop_front();
      --idle_;
      // The lock is dropped during the task so that spawn and the other workers can proceed. An
      // exception escaping here would end the process, so spawn_blocking wraps the task in its own
      // try block.
      lock.unlock();
      task();
      lock.lock();
      ++idle_;
    }
  }

  std::mutex mutex_;
  std::condition_variable ready_;
  std::deque<std::function<void()>> queue_;
  int idle_ = 0;
};

}  // namespace

void spawn_blocking(std::function<void()> task, std::function<void(const std::string&)> on_fault) {
  BlockingPool::shared().spawn([task = std::move(task), on_fault = std::move(on_fault)] {
    try {
      task();
    } catch (const std::exception& e) {
      on_fault(std::string("task panicked: ") + e.what());
    } catch (...) {
      on_fault("task panicked");
    }
  });
}

}  // namespace quorin
