#include "server/task_queue.h"

namespace tallyvane {

ElasticTaskQueue::ElasticTaskQueue(size_t initial_workers, size_t max_workers)
    : max_workers_(max_workers) {
  std::lock_guard<std::mutex> lock(mutex_);
  for (size_t i = 0; i < initial_workers; ++i) threads_.emplace_back([this] { work(); });
}

ElasticTaskQueue::~ElasticTaskQueue() { shutdown(); }

void ElasticTaskQueue::enqueue(std::function<void()> task) {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    if (stopping_) return;
    tasks_.push_back(std::move(task));
    // Idle workers that are already woken count against the queued tasks.
    if (tasks_.size() > idle_ && threads_.size() < max_workers_) {
      threads_.emplace_back([this] { work(); });
    }
  }
  ready_.notify_one();
}

void ElasticTaskQueue::shutdown() {
  std::vector<std::thread> threads;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    if (stopping_ && threads_.empty()) return;
    stopping_ = true;
    threads.swap(threads_);
  }
  ready_.notify_all();
  for (std::thread& thread : threads) thread.join();
}

size_t ElasticTaskQueue::workers() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return threads_.size();
}

void ElasticTaskQueue::work() {
  for (;;) {
    std::function<void()> task;
    {
      std::unique_lock<std::mutex> lock(mutex_);
      ++idle_;
      ready_.wait(lock, [this] { return stopping_ || !tasks_.empty(); });
      --idle_;
      if (tasks_.empty()) return;  // stopping with nothing left to do
      task = std::move(tasks_.front());
      tasks_.pop_front();
    }
    task();
  }
}

}  // namespace tallyvane
