/*
 * Runs posted tasks one at a time on its own thread; mutex_ guards the queue and both flags, and
 * is released while a task or idle step runs, so post can get in.
 */
#include "shell/command_thread.h"

namespace quorin::shell {

CommandThread::CommandThread(std::function<bool()> idle)
    : idle_(std::move(idle)), thread_([this] { run(); }) {}

CommandThread::~CommandThread() {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    stopping_ = true;
    queue_.clear();
  }
  ready_.notify_all();
  thread_.join();
}

void CommandThread::post(std::function<void()> task) {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    if (stopping_) return;
    queue_.push_back(std::move(task));
  }
  ready_.notify_one();
}

void CommandThread::run() {
  std::unique_lock<std::mutex> lock(mutex_);
  for (;;) {
    ready_.wait(lock, [this] { return stopping_ || !queue_.empty() || idle_due_; });
    if (stopping_) return;
    // Awake with nothing queued and not stopping means idle work is due.
    if (queue_.empty()) {
      lock.unlock();
      bool more = idle_();
      lock.lock();
      idle_due_ = more;
      continue;
    }
    auto task = std::move(queue_.front());
    queue_.pop_front();
    lock.unlock();
    task();  // the dispatcher answers every fault itself
    lock.lock();
    // Stays false without an idle function, so an empty one is never called.
    idle_due_ = bool(idle_);
  }
}

}  // namespace quorin::shell
