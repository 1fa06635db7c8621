/*
 * Runs a worker pool that starts `initial_workers` threads in the constructor and adds one thread
 * per enqueue while queued tasks outnumber idle workers and `max_workers_` allows. Threads above
 * the initial number exit after `idle_ms_` without work. The task deque, both thread lists, the
 * idle count and the stopping flag are all guarded by one mutex, and workers sleep on `ready_`. A
 * worker that exits cannot join itself, so it moves its own std::thread into `gone_`, and the next
 * enqueue or shutdown joins it. Shutdown refuses new tasks, wakes every worker, lets them drain
 * what is queued and joins them all.
 */
#include "server/task_queue.h"

#include <chrono>

namespace tallyvane {

ElasticTaskQueue::ElasticTaskQueue(size_t initial_workers, size_t max_workers, int64_t idle_ms)
    : initial_workers_(initial_workers), max_workers_(max_workers), idle_ms_(idle_ms) {
  // The lock makes freshly started workers wait until every thread is in `threads_`, so none reads
  // or searches the vector while it may still reallocate.
  std::lock_guard<std::mutex> lock(mutex_);
  for (size_t i = 0; i < initial_workers; ++i) threads_.emplace_back([this] { work(); });
}

// Shutdown returns at once when it has already run and no threads remain, so an explicit shutdown
// followed by destruction joins nothing twice.
ElasticTaskQueue::~ElasticTaskQueue() { shutdown(); }

void ElasticTaskQueue::enqueue(std::function<void()> task) {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    // Once stopping, a task is dropped without running and without any signal to the caller.
    if (stopping_) return;
    // Threads in `gone_` have already left their loop, so joining them here waits only for them to
    // finish returning.
    reap();
    tasks_.push_back(std::move(task));
    // Idle workers that are already woken count against the queued tasks.
    if (tasks_.size() > idle_ && threads_.size() < max_workers_) {
      threads_.emplace_back([this] { work(); });
    }
  }
  // Notifying after the lock is released lets the woken worker take the mutex without blocking on
  // it at once.
  ready_.notify_one();
}

void ElasticTaskQueue::shutdown() {
  // Threads are joined outside the lock because a finishing worker must take the mutex to leave
  // its loop; joining under the lock would deadlock.
  std::vector<std::thread> threads;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    // When stopping is already set and no thread is left, an earlier shutdown has finished.
    if (stopping_ && threads_.empty()) return;
    stopping_ = true;
    threads.swap(threads_);
    // Workers that exited by idling and were not yet reaped are joined here too, so no std::thread
    // is destroyed while still joinable.
    for (std::thread& thread : gone_) threads.push_back(std::move(thread));
    gone_.clear();
  }
  ready_.notify_all();
  for (std::thread& thread : threads) thread.join();
}

size_t ElasticTaskQueue::workers() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return threads_.size();
}

// Called only with `mutex_` held; it clears `gone_` so each handle is joined exactly once.
void ElasticTaskQueue::reap() {
  for (std::thread& thread : gone_) thread.join();
  gone_.clear();
}

void ElasticTaskQueue::work() {
  for (;;) {
    std::function<void()> task;
    {
      std::unique_lock<std::mutex> lock(mutex_);
      // `idle_` counts workers inside the wait, which is what enqueue compares the queue length
      // against when it decides whether to grow.
      ++idle_;
      const bool woken = ready_.wait_for(lock, std::chrono::milliseconds(idle_ms_),
                                         [this] { return stopping_ || !tasks_.empty(); });
      --idle_;
      // The wait timed out with no task and no stop request.
      if (!woken) {
        // Idle too long: a worker above the initial number goes (it is
        // joined by the next enqueue or at shutdown).
        if (threads_.size() <= initial_workers_) continue;
        const auto self = std::this_thread::get_id();
        for (auto it = threads_.begin(); it != threads_.end(); ++it) {
          if (it->get_id() == self) {
            // Erasing its entry keeps `threads_.size()` equal to the number of live workers, which
            // enqueue's ceiling and `workers()` both rely on.
            gone_.push_back(std::move(*it));
            threads_.erase(it);
            return;
          }
        }
        // If its own handle is not in `threads_`, the worker keeps waiting rather than exit
        // without being recorded for a join.
        continue;
      }
      // Woken with an empty queue can only mean stopping, so remaining tasks are drained before
      // any worker returns.
      if (tasks_.empty()) return;  // stopping with nothing left to do
      task = std::move(tasks_.front());
      tasks_.pop_front();
    }
    // The task runs without the lock, so enqueue and other workers proceed; a long-lived
    // connection keeps this worker busy the whole time.
    task();
  }
}

}  // namespace tallyvane
