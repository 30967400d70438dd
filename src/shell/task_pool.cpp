/*
 * Runs queued tasks on detached threads started on demand, up to a limit. One mutex guards the
 * queue and the counters and is released while a task runs. Destruction waits until the workers
 * have drained the queue and left.
 */
#include "shell/task_pool.h"

#include <chrono>
#include <cstdio>
#include <thread>

namespace rh::shell {

TaskPool::TaskPool(std::size_t max_threads) : max_threads_(max_threads) {}

TaskPool::~TaskPool() {
  std::unique_lock lock(mu_);
  stopping_ = true;
  cv_.notify_all();
  done_cv_.wait(lock, [this] { return threads_ == 0; });
}

void TaskPool::spawn(std::function<void()> task) {
  std::lock_guard lock(mu_);
  queue_.push_back(std::move(task));
  // A notified worker counts as idle until it wakes, so idle workers are weighed against the whole
  // queue: one idle and two queued start another thread.
  if (idle_ >= queue_.size() || threads_ >= max_threads_) {
    cv_.notify_one();
    return;
  }
  ++threads_;
  try {
    std::thread([this] { worker(); }).detach();
  } catch (const std::system_error&) {
    --threads_;  // the queued task waits for a worker that is already running
    cv_.notify_one();
  }
}

void TaskPool::worker() {
  std::unique_lock lock(mu_);
  for (;;) {
    ++idle_;
    bool woke = cv_.wait_for(lock, std::chrono::seconds(10),
                             [this] { return stopping_ || !queue_.empty(); });
    --idle_;
    if (!woke || (stopping_ && queue_.empty())) break;
    auto task = std::move(queue_.front());
    queue_.pop_front();
    lock.unlock();
    try {
      task();
    } catch (...) {
      std::fputs("[RH] task ended with an exception\n", stderr);
    }
    lock.lock();
  }
  --threads_;
  done_cv_.notify_all();
}

}  // namespace rh::shell
